/*
 * Sorts out pipes, devices and sockets before they are opened, and reads files up to a byte limit.
 * readFileLimited empties the result, asks checkRegularFile and only then opens the file, so bytes
 * are handed over for Ok alone.
 */
#include "core/file_checks.h"

#include <QFile>
#include <QFileInfo>

bool isReadableFileKind(const QString &path)
{
    const QFileInfo info(path);
    // stat() alone: it never waits for the other end of a pipe, unlike open().
    return !info.exists() || info.isFile() || info.isDir();
}

bool isRegularFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

QString notRegularFileText(const QString &path)
{
    // Empty for a path that ends in a slash; the whole path is shown then.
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

LimitedRead readFileLimited(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *reason)
{
    bytes->clear();
    if (!checkRegularFile(path, reason))
        return LimitedRead::NotRegular;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = file.errorString();
        return LimitedRead::CannotOpen;
    }
    // The size is checked before anything is read into memory.
    if (file.size() > maxBytes)
        return LimitedRead::TooLarge;
    // The extra byte tells a file that just fits from one that is too long: with a limit of 10, 10
    // bytes are Ok and 11 are TooLarge.
    QByteArray read = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return LimitedRead::CannotOpen;
    }
    // TooLarge leaves reason untouched, so the caller has to word it.
    if (read.size() > maxBytes)
        return LimitedRead::TooLarge;
    *bytes = std::move(read);
    return LimitedRead::Ok;
}
