#pragma once

#include <QByteArray>
#include <QString>

// The scale factor given as the program's first argument. Accepted: a
// decimal number from MinScale to MaxScale; anything else is refused and
// the program starts at scale 1.
struct ScaleFactor
{
    static constexpr double MinScale = 0.5;
    static constexpr double MaxScale = 4.0;

    // The text for QT_SCALE_FACTOR: the argument as given when usable, else
    // "1" with the sentence for stderr in refusal.
    static QByteArray fromArgument(const QByteArray &argument, QString *refusal);
};
