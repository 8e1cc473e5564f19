#include "app/scalefactor.h"

#include <cmath>

QByteArray ScaleFactor::fromArgument(const QByteArray &argument, QString *refusal)
{
    bool ok = false;
    const double value = argument.trimmed().toDouble(&ok);
    // A negative or zero factor crashes or hides the window; a huge one
    // cannot fit any screen.
    if (ok && std::isfinite(value) && value >= MinScale && value <= MaxScale)
        return argument.trimmed();
    if (refusal != nullptr)
        *refusal = QStringLiteral("netkite: scale factor \"%1\" refused: use a number from %2 to %3; starting at 1")
                       .arg(QString::fromLocal8Bit(argument))
                       .arg(MinScale)
                       .arg(MaxScale);
    return QByteArrayLiteral("1");
}
