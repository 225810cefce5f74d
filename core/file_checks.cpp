#include "core/file_checks.h"

#include <QFileInfo>

bool isReadableFileKind(const QString &path)
{
    const QFileInfo info(path);
    // stat() alone: it never waits for the other end of a pipe, unlike open().
    return !info.exists() || info.isFile();
}

QString notRegularFileText(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName().isEmpty() ? path : info.fileName();
    if (info.isDir())
        return QStringLiteral("„%1“ ist ein Ordner, keine Datei.").arg(name);
    return QStringLiteral("„%1“ ist keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät) und wird "
                          "nicht gelesen.")
        .arg(name);
}

bool checkRegularFile(const QString &path, QString *error)
{
    if (isReadableFileKind(path))
        return true;
    if (error)
        *error = notRegularFileText(path);
    return false;
}
