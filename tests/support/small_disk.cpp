/*
 * Mounts a tmpfs of a given size and fills it with one file, so that tests can run out of disk
 * space; mount() must succeed before leaveFree(), which writes into the mounted folder.
 */
#include "tests/support/small_disk.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace TlTest {

SmallDisk::~SmallDisk()
{
    // The lazy unmount detaches the folder even while a file in it is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::mount(const QString &folder, qint64 size, QString *why)
{
    m_folder = folder;
    const QByteArray options = "size=" + QByteArray::number(size);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) != 0) {
        *why = QStringLiteral("no tmpfs could be mounted (%1); the small-disk cases need root")
                   .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_mounted = true;
    return true;
}

bool SmallDisk::leaveFree(qint64 free)
{
    const QByteArray filler = QFile::encodeName(m_folder + QLatin1Char('/') + fillerName());
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    qint64 size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        // A partly written block counts with the bytes it got; the loop ends when the disk takes
        // no more.
        if (n <= 0)
            break;
        size += n;
    }
    // Cutting the end off frees the space: 1048576 bytes written and 8192 asked for leave a filler
    // of 1040384. Asking for more than was written empties it.
    const bool ok = ::ftruncate(fd, qMax<qint64>(0, size - free)) == 0;
    ::close(fd);
    return ok;
}

QString SmallDisk::fillerName()
{
    return QStringLiteral(".fuellung");
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs info;
    return ::statvfs(QFile::encodeName(m_folder).constData(), &info) == 0
               ? qint64(info.f_bavail) * qint64(info.f_frsize)
               : -1;
}

} // namespace TlTest
