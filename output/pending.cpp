#include "output/pending.h"

#include "core/pending_feature.h"
#include "core/settings.h"

#include <QDir>

QString templatesFolderPath()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("Vorlagen"));
}
