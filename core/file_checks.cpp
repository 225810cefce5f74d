#include "core/file_checks.h"

#include <QFileInfo>

bool isReadableFileKind(const QString &path)
{
    const QFileInfo info(path);
    // stat() alone: it never waits for the other end of a pipe, unlike open().
    return !info.exists() || info.isFile() || info.isDir();
}

QString notRegularFileText(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return QStringLiteral("„%1“ ist keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät) und wird "
                          "nicht gelesen.")
        .arg(name.isEmpty() ? path : name);
}

bool checkRegularFile(const QString &path, QString *error)
{
    if (isReadableFileKind(path))
        return true;
    if (error)
        *error = notRegularFileText(path);
    return false;
}
