#include "incoming/pending.h"

#include <QDir>
#include <QFileInfo>

QString receiptsFolderPath(const QString &databasePath)
{
    return QDir(QFileInfo(databasePath).absolutePath()).filePath(QStringLiteral("Eingangsbelege"));
}
