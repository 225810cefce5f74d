/*
 * Tells abandoned work from work in progress by an flock on the file or folder itself, which the
 * kernel drops once the holding process is gone. The cleanup tries to take the same hold on each
 * matching entry and deletes only where that succeeds. A job therefore has to keep its TlJobHold
 * alive for as long as it builds.
 */
#include "core/job_leftovers.h"

#include "core/file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TlJobHold::TlJobHold(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_RDONLY opens folders as well as files; the lock belongs to this open file, so a second
    // hold in the same process is refused too.
    m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (m_fd < 0)
        return;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting for that job to end.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

TlJobHold::~TlJobHold()
{
    release();
}

void TlJobHold::release()
{
    // Lets the destructor follow an explicit release() without closing a descriptor number that
    // may be in use again.
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

bool isProgramWorkName(const QString &fileName)
{
    return isLeftoverWriteName(fileName) || fileName.endsWith(QLatin1String(".unfertig")) ||
           fileName.endsWith(QLatin1String(".partial"));
}

int removeAbandonedJobFiles(const QString &folder, const QStringList &nameFilters)
{
    int removed = 0;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(nameFilters, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        // Lives to the end of the iteration, so the lock covers the deletion too.
        TlJobHold hold(entry.absoluteFilePath());
        if (!hold.isHeld())
            continue;
        const bool gone = entry.isDir() ? QDir(entry.absoluteFilePath()).removeRecursively()
                                        : QFile::remove(entry.absoluteFilePath());
        if (gone)
            ++removed;
    }
    return removed;
}
