#pragma once

#include "protocol/cardcsv.h"

#include <QList>
#include <QString>

// Writes listed cards to a CSV file the way spreadsheet programs read it.
class CardExport
{
public:
    // False with the reason in error when the file could not be written.
    static bool write(const QString &path, const QList<CardCsv::Row> &rows, QString *error);
};
