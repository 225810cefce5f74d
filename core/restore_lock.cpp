/*
 * Keeps the program and the restore script apart through a lock file, and finds or clears what an
 * interrupted restore left in the data folder. RestoreLock holds the lock for as long as its
 * descriptor is open, so release() or the destructor gives it up by closing the file. The free
 * functions look only at names in the folder and take no lock themselves.
 */
#include "core/restore_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

RestoreLock::RestoreLock(const QString &dataFolder)
    : m_path(QDir(dataFolder).filePath(QLatin1String(kRestoreLockName)))
{
}

RestoreLock::~RestoreLock()
{
    release();
}

bool RestoreLock::acquireShared(QString *error)
{
#ifdef Q_OS_UNIX
    // A repeated call keeps the descriptor it has instead of opening a second one.
    if (m_fd >= 0)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Close-on-exec: a child that inherited the descriptor (the restore script itself, a viewer)
    // would keep the shared lock after the program has ended.
    const QByteArray path = QFile::encodeName(m_path);
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // flock() needs no write access, so a lock file that can only be read still serves.
    if (fd < 0)
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return true;
    int result;
    do {
        result = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        // Read before close(), which may change errno. Only EWOULDBLOCK means that another process
        // holds a conflicting lock; after any other failure the start goes on without a lock and
        // isHeld() stays false.
        const bool restoreRunning = errno == EWOULDBLOCK;
        ::close(fd);
        if (!restoreRunning)
            return true;
        if (error)
            *error = restoreRunningText();
        return false;
    }
    m_fd = fd;
#else
    Q_UNUSED(error);
#endif
    return true;
}

void RestoreLock::release()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
#endif
    m_fd = -1;
}

QString restoreRunningText()
{
    return QStringLiteral("Eine Wiederherstellung läuft gerade. Bitte warte, bis sie abgeschlossen ist, und "
                          "starte Tolvanis dann erneut.");
}

bool restoreSwapInterrupted(const QString &dataFolder)
{
    const QFileInfo marker(QDir(dataFolder).filePath(QLatin1String(kRestoreMarkerName)));
    // exists() follows links and is false for a dangling one, so the link itself is checked too.
    return marker.exists() || marker.isSymLink();
}

bool hasRestoreLeftovers(const QString &dataFolder)
{
    if (restoreSwapInterrupted(dataFolder))
        return true;
    // The names start with a dot, hence QDir::Hidden. The prefix ends in a dot as well, so neither
    // the marker nor its draft, which go on with a hyphen, matches here.
    const QStringList stages =
        QDir(dataFolder)
            .entryList({QLatin1String(kRestoreStagePrefix) + QLatin1Char('*')},
                       QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    return !stages.isEmpty();
}

bool removeRestoreMarkerDraft(const QString &dataFolder)
{
    const QString draft =
        QDir(dataFolder)
            .filePath(QLatin1String(kRestoreMarkerName) + QLatin1String(kRestoreMarkerDraftSuffix));
    const QFileInfo info(draft);
    // Nothing to remove counts as success; false means that a draft is there and could not be
    // deleted.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(draft);
}
