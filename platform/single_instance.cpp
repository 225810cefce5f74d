/*
 * Uses an exclusive file lock to decide whether this process is the first instance, and otherwise
 * asks the first one to show its window. The lock holder creates the mapped block and then listens
 * on a local socket; a start that finds the lock taken reads process id and window handle from the
 * block and sends the handle over the socket. The handle stays 0 until publishWindow() runs, so
 * later starts poll until a window exists. The first instance compares the received handle with
 * its own before it raises anything. Teardown gives up the lock last, after server and block.
 */
#include "platform/single_instance.h"

#include "core/edition.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Two processes reach the handle through a shared mapping; an atomic that falls back on a lock
// inside one process would not hold off the other.
static_assert(std::atomic_ref<quint64>::is_always_lock_free, "the window handle needs a lock-free exchange");

namespace {

// With the pause below, 100 tries that fail at once take about 10 s; slow connects and replies
// stretch this until the overall limit stops new tries.
constexpr int activationTries = 100;
constexpr int pauseMs = 100;
constexpr int connectWaitMs = 300;
constexpr int replyWaitMs = 2000;
// Bounds a later start even when the first instance accepts but never answers.
constexpr int overallLimitMs = 20000;
// Window systems answer an activation request asynchronously.
constexpr int activeCheckDelayMs = 250;
// The longest valid request has 32 bytes: 11 for the prefix, up to 20 digits of a 64-bit number
// and the newline.
constexpr qint64 maxRequestLength = 64;

// Both sides of the socket use these texts. The handle follows the prefix as a decimal number, and
// a newline ends requests and replies alike.
const QByteArray requestPrefix = QByteArrayLiteral("aktivieren ");
const QByteArray replyOk = QByteArrayLiteral("ok\n");
const QByteArray replyRefused = QByteArrayLiteral("nein\n");

// Turns an object name into a single path component: "Local\A\B" loses its 6-character prefix and
// becomes "A_B". A separator left in the name would point into a subfolder.
QString objectFileName(const QString &name)
{
    QString fileName = name;
    if (fileName.startsWith(QLatin1String("Local\\")))
        fileName.remove(0, 6);
    fileName.replace(QLatin1Char('\\'), QLatin1Char('_'));
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    return fileName;
}

// Repeats an open that a signal interrupted; any other failure comes back as -1. The mode matters
// only together with O_CREAT.
int openRetrying(const QString &path, int flags, mode_t mode = 0)
{
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// An empty result means that no folder is available; setUp() turns it into a failure message.
QString instanceFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    // Without a usable runtime folder stay in the user's own cache folder, never in the shared /tmp,
    // where another user could occupy the names.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString folder = cache + QStringLiteral("/tolvanis-einzelinstanz");
    if (!QDir().mkpath(folder))
        return QString();
    // mkpath() leaves the mode to the umask, so owner-only access is requested afterwards, also
    // for a folder that was there before.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

// The instance folder is the user's own already; the fallback folder below the shared /tmp must
// be made private, and refused when someone else made it first.
bool ensurePrivateFolder(const QString &folder)
{
    const QByteArray native = QFile::encodeName(folder);
    // An existing entry is no error yet; the checks below decide whether it is acceptable.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    // lstat() does not follow a symbolic link, so a link to a directory fails the S_ISDIR test.
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // The mask 077 covers the rights of group and others: mode 0700 passes, while 0750 leaves 050
    // and is refused.
    return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool processAlive(quint32 pid)
{
    // kill() takes 0 and negative numbers as process groups, and a value above INT_MAX would turn
    // negative in the cast. Signal 0 below only tests for existence.
    if (pid == 0 || pid > quint32(INT_MAX))
        return false;
    // EPERM means a process of another user, which cannot be our first instance.
    return ::kill(pid_t(pid), 0) == 0;
}

// The local socket tells who listens on it; it must be the process named in the block.
bool peerIsProcess(const QLocalSocket &socket, quint32 pid)
{
#ifdef SO_PEERCRED
    // The kernel fills in these credentials, so the comparison does not rest on anything the peer
    // sends.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return quint32(credentials.pid) == pid;
#else
    Q_UNUSED(socket);
    Q_UNUSED(pid);
    return true;
#endif
}

// Copy of the block in host byte order, usable after the mapping is gone.
struct BlockReading
{
    quint32 processId = 0;
    quint64 windowHandle = 0;
};

// True means only that the block could be read; the handle in it may still be 0. On failure the
// reading keeps its previous values.
bool readBlock(const QString &path, BlockReading *reading)
{
    const int fd = openRetrying(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info;
    // The size is checked before mapping because touching a mapped page that lies wholly beyond
    // the end of the file raises SIGBUS.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
              info.st_size >= qint64(sizeof(InstanceWindowBlock));
    if (ok) {
        void *view = ::mmap(nullptr, sizeof(InstanceWindowBlock), PROT_READ, MAP_SHARED, fd, 0);
        ok = view != MAP_FAILED;
        if (ok) {
            auto *block = static_cast<InstanceWindowBlock *>(view);
            // The first instance may exchange the handle at this very moment, hence the atomic
            // load. The process id is written before the block gets its final name, so a plain
            // read is enough.
            reading->windowHandle = qFromLittleEndian(std::atomic_ref<quint64>(block->windowHandle).load());
            reading->processId = qFromLittleEndian(block->processId);
            ::munmap(view, sizeof(InstanceWindowBlock));
        }
    }
    ::close(fd);
    return ok;
}

// Sends one request and waits for the answer. Every false result, including a refusal, lets
// activateFirstInstance() try again.
bool askToRaise(const QString &socketPath, const BlockReading &reading, QDeadlineTimer overall)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(connectWaitMs))
        return false;
    if (!peerIsProcess(socket, reading.processId))
        return false;
    socket.write(requestPrefix + QByteArray::number(reading.windowHandle) + '\n');
    // The reply wait never outlasts the overall limit: with 500 ms left, the deadline is 500 ms
    // instead of 2000.
    QDeadlineTimer deadline(qMin<qint64>(replyWaitMs, overall.remainingTime()));
    QByteArray reply;
    while (!reply.contains('\n') && !deadline.hasExpired()) {
        // This function blocks without an event loop, so the wait calls have to move the data:
        // first the request out, then the reply in.
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(int(deadline.remainingTime()));
        else if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.readAll();
    }
    // The first instance hangs up right after answering, which can end the wait while bytes are
    // still buffered.
    reply += socket.readAll();
    // The whole reply must match; a cut-off "ok" without its newline counts as failure.
    return reply == replyOk;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const EditionNames &names)
    : SingleInstanceGuard(names, instanceFolder())
{
}

SingleInstanceGuard::SingleInstanceGuard(const EditionNames &names, const QString &folder)
{
    setUp(names, folder);
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // The server removes its socket file; that must happen while the lock is still ours.
    m_server.reset();
    if (m_block) {
        // A later start that reads the block from now on sees no window and does not connect.
        std::atomic_ref<quint64>(m_block->windowHandle).exchange(0);
        ::munmap(m_block, sizeof(InstanceWindowBlock));
        m_block = nullptr;
    }
    if (m_blockFd >= 0) {
        ::close(m_blockFd);
        m_blockFd = -1;
    }
    // The lock file itself stays on disk. If it were removed, one start could lock the old file it
    // had already opened while another locked a newly created one.
    releaseLock();
}

QString SingleInstanceGuard::lockFileName(const EditionNames &names)
{
    return objectFileName(names.mutexName) + QStringLiteral(".lock");
}

QString SingleInstanceGuard::blockFileName(const EditionNames &names)
{
    return objectFileName(names.blockName);
}

// Both processes compute the path from the same names and folder, so it need not be passed between
// them.
QString SingleInstanceGuard::socketPath(const EditionNames &names, const QString &folder)
{
    const QByteArray blockHash =
        QCryptographicHash::hash(names.blockName.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString inFolder =
        QDir(folder).filePath(QStringLiteral("tl-%1.sock").arg(QLatin1String(blockHash)));
    // The strict comparison leaves room for the terminating null. The file name has 24 characters,
    // so with the 108-byte field of Linux a folder path of up to 82 bytes still fits.
    if (QFile::encodeName(inFolder).size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return inFolder;
    // The folder takes part in the hash, so instances in different folders keep apart here too.
    const QByteArray folderHash =
        QCryptographicHash::hash(QFile::encodeName(folder) + '\0' + names.blockName.toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    // For user id 1000 the folder is /tmp/tolvanis-1000. The null byte in the hashed text
    // separates folder and block name, so "a" with "bc" and "ab" with "c" hash differently.
    return QStringLiteral("/tmp/tolvanis-%1/tl-%2.sock").arg(::geteuid()).arg(QLatin1String(folderHash));
}

// Ends in one of three states: primary, failed with a message, or neither, which means that
// another process holds the lock.
void SingleInstanceGuard::setUp(const EditionNames &names, const QString &folder)
{
    if (folder.isEmpty()) {
        m_failure = QStringLiteral("Für die Einzelinstanz-Prüfung steht kein Laufzeitordner zur Verfügung.");
        return;
    }
    const QDir dir(folder);
    m_lockPath = dir.filePath(lockFileName(names));
    m_blockPath = dir.filePath(blockFileName(names));
    m_socketPath = socketPath(names, folder);

    // Close-on-exec: a child such as a detached script must not inherit the lock and block later starts.
    m_lockFd = openRetrying(m_lockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) {
        // errno is saved first, since the calls that build the message may change it.
        const int error = errno;
        m_failure = QStringLiteral("Die Sperrdatei „%1“ konnte nicht geöffnet werden: %2")
                        .arg(shownPath(m_lockPath), qt_error_string(error));
        return;
    }
    int result;
    do {
        result = ::flock(m_lockFd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            // This descriptor does not hold the lock; it stays open until the destructor closes
            // it.
            activateFirstInstance();
            return;
        }
        m_failure = QStringLiteral("Die Sperrdatei „%1“ konnte nicht gesperrt werden: %2")
                        .arg(shownPath(m_lockPath), qt_error_string(error));
        releaseLock();
        return;
    }
    if (!createBlock()) {
        releaseLock();
        return;
    }
    if (!listenForRequests()) {
        ::munmap(m_block, sizeof(InstanceWindowBlock));
        m_block = nullptr;
        ::close(m_blockFd);
        m_blockFd = -1;
        releaseLock();
        return;
    }
    // Set last, so publishWindow() has no effect unless lock, block and server all exist.
    m_isPrimary = true;
}

bool SingleInstanceGuard::listenForRequests()
{
    const auto fail = [this](const QString &reason) {
        m_failure =
            QStringLiteral("Der Kanal „%1“ für spätere Programmstarts konnte nicht geöffnet werden: %2")
                .arg(shownPath(m_socketPath), reason);
        m_server.reset();
        return false;
    };
    const QString socketFolder = QFileInfo(m_socketPath).absolutePath();
    // Only the fallback path lies outside the folder of the lock file, so only that folder is
    // created and checked here.
    if (socketFolder != QFileInfo(m_lockPath).absolutePath() && !ensurePrivateFolder(socketFolder))
        return fail(QStringLiteral("Der Ordner „%1“ gehört nicht allein diesem Benutzer.")
                        .arg(shownPath(socketFolder)));
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file of a crashed instance would refuse the name; the lock makes it ours to remove.
    QLocalServer::removeServer(m_socketPath);
    // Without the server a later start could not raise this window and would end silently.
    if (!m_server->listen(m_socketPath))
        return fail(m_server->errorString());
    // With the server as context object the connection ends together with it, before the rest of
    // the guard is torn down.
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(),
                     [this] { acceptRequests(); });
    return true;
}

bool SingleInstanceGuard::createBlock()
{
    // The block is made complete under a temporary name and then renamed over whatever a crashed
    // process left behind, so a reader never sees a half-made block.
    const QString tempPath = m_blockPath + QStringLiteral(".%1.neu").arg(::getpid());
    const QByteArray nativeTemp = QFile::encodeName(tempPath);
    ::unlink(nativeTemp.constData());
    // The lambda captures both by reference and undoes just the steps that were reached.
    int fd = -1;
    void *view = MAP_FAILED;
    const auto fail = [&](int error) {
        m_failure = QStringLiteral("Der gemeinsame Fensterblock „%1“ konnte nicht angelegt werden: %2")
                        .arg(shownPath(m_blockPath), qt_error_string(error));
        if (view != MAP_FAILED)
            ::munmap(view, sizeof(InstanceWindowBlock));
        if (fd >= 0)
            ::close(fd);
        ::unlink(nativeTemp.constData());
        return false;
    };

    // O_EXCL makes the open fail if the name exists again after the unlink, so the block always
    // starts as a new file.
    fd = openRetrying(tempPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return fail(errno);
    if (::ftruncate(fd, sizeof(InstanceWindowBlock)) != 0)
        return fail(errno);
    view = ::mmap(nullptr, sizeof(InstanceWindowBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return fail(errno);
    auto *block = static_cast<InstanceWindowBlock *>(view);
    // ftruncate zero-filled the block; reserved stays untouched.
    block->processId = qToLittleEndian(quint32(::getpid()));
    std::atomic_ref<quint64>(block->windowHandle).exchange(0);
    if (::rename(nativeTemp.constData(), QFile::encodeName(m_blockPath).constData()) != 0)
        return fail(errno);

    // Descriptor and mapping belong to the file, not to its name, and remain valid after the
    // rename.
    m_blockFd = fd;
    m_block = block;
    return true;
}

void SingleInstanceGuard::activateFirstInstance()
{
    const QDeadlineTimer overall(overallLimitMs);
    for (int attempt = 0; attempt < activationTries && !overall.hasExpired(); ++attempt) {
        // The block is read anew on each try: the first instance may not have published its window
        // yet, or a new process may have replaced the block.
        BlockReading reading;
        if (readBlock(m_blockPath, &reading) && reading.windowHandle != 0 &&
            processAlive(reading.processId) && askToRaise(m_socketPath, reading, overall))
            return;
        QThread::msleep(pauseMs);
    }
}

void SingleInstanceGuard::publishWindow(QWidget *window)
{
    if (!m_isPrimary || !m_block || !window)
        return;
    // winId() creates the native window if there is none yet.
    const quint64 handle = quint64(window->winId());
    if (handle == 0)
        return;
    // Kept in host byte order for the comparison in acceptRequests(); the block gets the
    // little-endian form, which ends the polling of later starts.
    m_window = window;
    m_publishedHandle = handle;
    std::atomic_ref<quint64>(m_block->windowHandle).exchange(qToLittleEndian(handle));
}

void SingleInstanceGuard::setActivationObserver(std::function<void(bool)> observer)
{
    m_observer = std::move(observer);
}

void SingleInstanceGuard::acceptRequests()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // A request may arrive in pieces. Without a newline the handler waits for the next
            // readyRead, but more than 64 bytes without one end the connection.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxRequestLength) {
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            const QByteArray line = socket->readLine(maxRequestLength).trimmed();
            bool number = false;
            // "aktivieren 42" gives 42. A missing prefix, other characters or a number beyond 64
            // bits leave the flag false.
            const quint64 handle =
                line.startsWith(requestPrefix) ? line.mid(requestPrefix.size()).toULongLong(&number) : 0;
            // The handle must be the published one, and m_window turns null once the widget is
            // destroyed, so a stale handle is refused.
            const bool ours = number && handle != 0 && handle == m_publishedHandle && m_window;
            socket->write(ours ? replyOk : replyRefused);
            // Pending bytes are still written before the socket closes, and the answer is queued
            // before the window work starts.
            socket->disconnectFromServer();
            if (ours)
                raiseWindow();
        });
    }
}

void SingleInstanceGuard::raiseWindow()
{
    QWidget *window = m_window;
    if (!window)
        return;
    // Clears only the minimized bit, so a maximized window comes back maximized.
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    QPointer<QWidget> watched(window);
    // The server as context object cancels the check when the guard is destroyed; the QPointer
    // covers a window that is closed during the delay.
    QTimer::singleShot(activeCheckDelayMs, m_server.get(), [this, watched] {
        if (!watched)
            return;
        const bool active = watched->isActiveWindow();
        if (!active)
            QApplication::alert(watched);
        if (m_observer)
            m_observer(active);
    });
}

void SingleInstanceGuard::releaseLock()
{
    if (m_lockFd < 0)
        return;
    // Closing the descriptor drops the flock.
    ::close(m_lockFd);
    // The reset makes a second call do nothing, so the destructor may follow an earlier release.
    m_lockFd = -1;
}
