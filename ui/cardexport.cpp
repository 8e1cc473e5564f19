#include "ui/cardexport.h"

#include "core/logcategories.h"

#include <QSaveFile>

bool CardExport::write(const QString &path, const QList<CardCsv::Row> &rows, QString *error)
{
    QSaveFile file(path);
    // The byte order mark lets spreadsheet programs on Windows read the
    // file as UTF-8, which Chinese serial numbers need.
    const QByteArray text = QByteArray("\xef\xbb\xbf") + CardCsv::document(rows);
    if (file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit())
        return true;
    qCWarning(lcUi) << "export to" << path << "failed:" << file.errorString();
    if (error != nullptr)
        *error = file.errorString();
    return false;
}
