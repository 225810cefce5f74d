/*
 * Writes files so that an existing target keeps its old content until the new one is complete.
 * TlStreamedFile collects the output in a hidden temporary file in the target's folder, and its
 * commit() checks, syncs and renames it; the whole-file, copy and PDF functions all end there. The
 * first failure removes the temporary file and stays in m_reason, which commit() hands out.
 * Temporary names carry the process id, so that sweepOnce can have the files of a killed run
 * deleted on the first write to a folder.
 */
#include "core/file_write.h"

#include "core/test_seams.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Big enough that a row-by-row writer makes few system calls, small enough to fail early.
constexpr qint64 kChunk = 64 * 1024;
// A writer that still runs touches its file all the time; one untouched for this long is left over
// even if its process id has been reused since.
constexpr qint64 kStaleSeconds = 12 * 3600;

// The pointer from constData() lives only as long as the returned array, so a path used more than
// once is kept in a local.
QByteArray nativePath(const QString &path)
{
    return QFile::encodeName(path);
}

// write() with the test seam in front of it: offset is what this file holds so far.
ssize_t writeSome(int fd, const char *data, qint64 size, qint64 offset)
{
    // A negative limit means that no fault is set. With a limit of 100, a write of 80 bytes at
    // offset 0 passes whole, one of 80 at offset 80 is cut to 20, and the next at offset 100 fails
    // with the set errno.
    const qint64 limit = TestSeams::fileWriteFault.acceptedBytes.load();
    if (limit >= 0) {
        if (offset >= limit) {
            errno = TestSeams::fileWriteFault.errorNumber.load();
            return -1;
        }
        size = qMin(size, limit - offset);
    }
    return ::write(fd, data, size_t(size));
}

const QRegularExpression &leftoverPattern()
{
    // Matches the names TlStreamedFile::open() builds, such as ".liste.csv.4711-aB3xY9.tlpart",
    // with the process id 4711 as capture 1. A change to the name there has to be made here too,
    // or leftovers are no longer found.
    static const QRegularExpression pattern(QStringLiteral("^\\..*\\.(\\d+)-[A-Za-z0-9]{6}\\.tlpart$"));
    return pattern;
}

// Each folder is swept once per run, on its first write: what a killed run left is there by then.
void sweepOnce(const QString &folder)
{
    static QMutex mutex;
    static QSet<QString> swept;
    {
        // The lock covers the set and not the sweep, so a second thread may write to the folder
        // while the first still deletes. Its fresh file is kept, because its process is running.
        QMutexLocker lock(&mutex);
        if (swept.contains(folder))
            return;
        swept.insert(folder);
    }
    removeLeftoverWrites(folder);
}

QString randomTag()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString tag;
    // sizeof counts the closing zero byte, so the index runs from 0 to 61 over the 62 characters.
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    return tag;
}

// The renamed entry outlasts a power cut only once the folder itself is synced. Errors are
// ignored, because the target is already in place by then.
void syncFolder(const QString &folder)
{
    const int fd = ::open(nativePath(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Answers taken to mean that the filesystem lacks the call. EEXIST is not among them: for
// renameNoReplace it means that the name is held, and trying the next way would be pointless.
bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM;
}

// Moves the finished temporary file onto a name nobody holds; errno on failure.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (!unsupported(errno))
        return false;
    // Filesystems without the flag: a hard link fails just as well on an existing name.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (!unsupported(errno))
        return false;
    // Without hard links either: claim the name first, then move onto the claimed empty file.
    const int fd = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    // A plain rename may replace the file here, because O_EXCL has shown that the empty file was
    // created just above. Others can see that empty file until the rename is done.
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    // unlink() may change errno, which the caller turns into the reason.
    const int error = errno;
    ::unlink(to.constData());
    errno = error;
    return false;
}

} // namespace

QString fileWriteReason(int errorNumber)
{
    switch (errorNumber) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Auf dem Datenträger ist nicht genug Speicherplatz frei.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Keine Berechtigung zum Schreiben in diesen Ordner oder diese Datei.");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Der Zielordner existiert nicht.");
    case EEXIST:
        return QStringLiteral("Eine Datei dieses Namens gibt es schon.");
    case EISDIR:
        return QStringLiteral("Unter diesem Namen liegt ein Ordner.");
    case ENAMETOOLONG:
        return QStringLiteral("Der Dateiname ist zu lang.");
    case EFBIG:
        return QStringLiteral("Die Datei ist für den Datenträger zu groß.");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler des Datenträgers.");
    default:
        return QStringLiteral("Systemfehler %1 (%2).")
            .arg(errorNumber)
            .arg(QString::fromLocal8Bit(strerror(errorNumber)));
    }
}

QString fileWriteFailedText(const QString &reason)
{
    return QStringLiteral("Datei konnte nicht geschrieben werden: ") + reason;
}

bool writeFileWhole(const QString &path, const QByteArray &bytes, QString *reason, FileWriteMode mode)
{
    TlStreamedFile file(path, mode);
    if (!file.open(reason))
        return false;
    // Only a short write without a recorded failure is worded here. After a recorded one the code
    // goes on to commit(), which finds no open descriptor and returns the first reason.
    if (file.write(bytes) != bytes.size() && !file.hasFailed()) {
        if (reason)
            *reason = QStringLiteral("Die Datei wurde nicht vollständig geschrieben.");
        return false;
    }
    return file.commit(reason);
}

bool copyFileWhole(const QString &source, const QString &target, QString *reason, FileWriteMode mode)
{
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        if (reason)
            *reason = QStringLiteral("Die Quelldatei konnte nicht gelesen werden.");
        return false;
    }
    // Taken before the read, so a source that grows or shrinks meanwhile gives a different byte
    // count and is refused instead of being copied in part.
    const qint64 size = file.size();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || bytes.size() != size) {
        if (reason)
            *reason = QStringLiteral("Die Quelldatei konnte nicht vollständig gelesen werden.");
        return false;
    }
    return writeFileWhole(target, bytes, reason, mode);
}

bool pdfBytesLookWhole(const QByteArray &pdf)
{
    if (!pdf.startsWith("%PDF-"))
        return false;
    // Trailing line ends, blanks and zero bytes are passed over, so a file ending in "%%EOF\r\n"
    // counts as whole. Only both ends are looked at, not the content between them.
    qsizetype end = pdf.size();
    while (end > 0 && (pdf.at(end - 1) == '\n' || pdf.at(end - 1) == '\r' || pdf.at(end - 1) == ' ' ||
                       pdf.at(end - 1) == '\t' || pdf.at(end - 1) == '\0'))
        --end;
    return end >= 5 && pdf.mid(end - 5, 5) == "%%EOF";
}

bool writePdfFile(const QString &path, const QByteArray &pdf, QString *reason, FileWriteMode mode)
{
    if (!pdfBytesLookWhole(pdf)) {
        if (reason)
            *reason = QStringLiteral("Die PDF-Datei wurde nicht vollständig erzeugt.");
        return false;
    }
    return writeFileWhole(path, pdf, reason, mode);
}

TlStreamedFile::TlStreamedFile(const QString &path, FileWriteMode mode, QObject *parent)
    : QIODevice(parent), m_target(path), m_mode(mode)
{
}

// Giving up the object without commit() removes the temporary file; after a successful commit()
// nothing is left to discard.
TlStreamedFile::~TlStreamedFile()
{
    discard();
}

bool TlStreamedFile::open(OpenMode mode)
{
    // ReadWrite contains this bit and is refused too. Other flags make no difference: even with
    // Append, writing starts with an empty file.
    if (mode & ReadOnly)
        return false;
    QString ignored;
    return open(&ignored);
}

bool TlStreamedFile::open(QString *reason)
{
    // A second call on an open file keeps what has been written so far.
    if (m_fd >= 0)
        return true;
    // After a failure the descriptor is gone while the device still counts as open. Closing it and
    // resetting the counters lets the same object start afresh.
    if (isOpen())
        QIODevice::close();
    m_reason.clear();
    m_accepted = 0;
    m_onDisk = 0;
    m_buffer.clear();

    QFileInfo info(m_target);
    // Made absolute, so a change of the working folder between open() and commit() does not move
    // the target.
    m_target = info.absoluteFilePath();
    // Write through a link to the file it names, not over the link itself.
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            m_target = resolved;
    }
    // Taken after the link is resolved: rename() cannot cross filesystems, so the temporary file
    // has to lie beside the real target.
    const QString folder = QFileInfo(m_target).absolutePath();
    sweepOnce(folder);

    // Records the reason through fail() as well, so that a later commit() can still give it.
    auto refuse = [&](const QString &text) {
        fail(text);
        if (reason)
            *reason = text;
        return false;
    };
    const QByteArray target = nativePath(m_target);
    struct stat old;
    mode_t permissions = 0666;
    bool keepPermissions = false;
    if (::stat(target.constData(), &old) == 0) {
        if (S_ISDIR(old.st_mode))
            return refuse(fileWriteReason(EISDIR));
        // Refuses early, before anything is written. The name can still be taken until commit(),
        // where renameNoReplace has the last word.
        if (m_mode == FileWriteMode::CreateNew)
            return refuse(fileWriteReason(EEXIST));
        // A rename would replace a write-protected file too; refuse it as writing in place would.
        if (::access(target.constData(), W_OK) != 0)
            return refuse(fileWriteReason(errno));
        // The rename puts a new file in place of the old one, with its own mode: under a umask of
        // 022 a file with 0640 would come back as 0644.
        permissions = old.st_mode & 07777;
        keepPermissions = true;
    } else if (errno != ENOENT) {
        // ENOENT goes on instead: either the name is free, or the folder is missing, which
        // creating the temporary file then reports.
        return refuse(fileWriteReason(errno));
    }

    // Long target names are cut so the temporary name stays within the filesystem's limit.
    const QString name = QFileInfo(m_target).fileName().left(120);
    // O_EXCL refuses a name that exists, so a clash only leads to another random tag, up to 50
    // times. Other errors end the search at once.
    for (int attempt = 0; attempt < 50 && m_fd < 0; ++attempt) {
        const QString candidate = folder + QStringLiteral("/.") + name + QLatin1Char('.') +
                                  QString::number(::getpid()) + QLatin1Char('-') + randomTag() +
                                  QStringLiteral(".tlpart");
        m_fd = ::open(nativePath(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            m_temporary = candidate;
        else if (errno != EEXIST)
            return refuse(fileWriteReason(errno));
    }
    if (m_fd < 0)
        return refuse(fileWriteReason(EEXIST));
    // fchmod() is not reduced by the umask, unlike the mode given to open().
    if (keepPermissions)
        ::fchmod(m_fd, permissions);
    // The base class has to be named: the open(OpenMode) of this class would lead back here, find
    // m_fd set and return without opening the device.
    QIODevice::open(WriteOnly | Unbuffered);
    return true;
}

qint64 TlStreamedFile::readData(char *, qint64)
{
    return -1;
}

qint64 TlStreamedFile::writeData(const char *data, qint64 size)
{
    if (m_fd < 0) {
        if (!hasFailed())
            setErrorString(QStringLiteral("Die Datei ist nicht geöffnet."));
        return -1;
    }
    // With 65000 bytes buffered, 500 more make 65500 and are kept, since that is below 65536.
    // Another 600 would make 66100, so the buffer is flushed and the 600 go straight to the file.
    if (m_buffer.size() + size < kChunk) {
        m_buffer.append(data, size);
        m_accepted += size;
        return size;
    }
    // The buffer holds the earlier bytes, so it has to reach the file first to keep the order.
    if (!flushBuffer())
        return -1;
    // Large writes go straight to the file instead of through the buffer.
    const qint64 requested = size;
    // m_accepted counts what the caller handed over, m_onDisk what the system took. Between
    // successful calls they differ by the size of the buffer.
    m_accepted += size;
    while (size > 0) {
        const ssize_t written = writeSome(m_fd, data, size, m_onDisk);
        if (written < 0) {
            // A signal came before anything was written; the same bytes are tried again.
            if (errno == EINTR)
                continue;
            fail(fileWriteReason(errno));
            return -1;
        }
        // A write that takes nothing would keep the loop running forever, so it is reported as a
        // full disk.
        if (written == 0) {
            fail(fileWriteReason(ENOSPC));
            return -1;
        }
        data += written;
        size -= written;
        m_onDisk += written;
    }
    return requested;
}

bool TlStreamedFile::flushBuffer()
{
    const char *data = m_buffer.constData();
    qint64 left = m_buffer.size();
    while (left > 0) {
        const ssize_t written = writeSome(m_fd, data, left, m_onDisk);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(fileWriteReason(errno));
        }
        // As in writeData, no progress ends the loop. fail() also empties the buffer, so the rest
        // is not written later.
        if (written == 0)
            return fail(fileWriteReason(ENOSPC));
        data += written;
        left -= written;
        m_onDisk += written;
    }
    m_buffer.clear();
    return true;
}

bool TlStreamedFile::commit(QString *reason)
{
    auto result = [&](bool ok) {
        if (!ok && reason)
            *reason = m_reason;
        return ok;
    };
    // Covers a file that was never opened, was cancelled or is already committed, so a second
    // commit() returns false. After a recorded failure the first reason is kept.
    if (m_fd < 0) {
        if (!hasFailed())
            fail(QStringLiteral("Die Datei ist nicht geöffnet."));
        return result(false);
    }
    if (!flushBuffer())
        return result(false);

    // The size the system reports, the bytes it took and the bytes the caller handed over must
    // agree: with 1000 accepted and 990 in the file, commit() fails while the old target is still
    // untouched.
    struct stat written;
    if (::fstat(m_fd, &written) != 0)
        return result(fail(fileWriteReason(errno)));
    if (written.st_size != m_accepted || m_onDisk != m_accepted)
        return result(fail(QStringLiteral("Die Datei wurde nicht vollständig geschrieben (%1 von %2 Bytes).")
                               .arg(qint64(written.st_size))
                               .arg(m_accepted)));
    // A full disk may only show here, when delayed blocks are allocated (ext4, NFS).
    if (::fsync(m_fd) != 0)
        return result(fail(fileWriteReason(errno)));
    // m_fd is cleared before close(), because Linux releases the descriptor even when close()
    // reports an error. Closing the number again in dropTemporary() could hit a file another
    // thread has just opened.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(nativePath(m_temporary).constData());
        return result(fail(fileWriteReason(error)));
    }

    // The rename comes only after fsync() and close() have succeeded; renamed earlier, the target
    // could be left empty or cut short by a power cut.
    const QByteArray from = nativePath(m_temporary);
    const QByteArray to = nativePath(m_target);
    const bool moved = m_mode == FileWriteMode::CreateNew ? renameNoReplace(from, to)
                                                          : ::rename(from.constData(), to.constData()) == 0;
    if (!moved) {
        const int error = errno;
        ::unlink(from.constData());
        return result(fail(fileWriteReason(error)));
    }
    // The temporary name is gone after the move, so a later discard() has nothing to unlink.
    m_temporary.clear();
    syncFolder(QFileInfo(m_target).absolutePath());
    QIODevice::close();
    return result(true);
}

void TlStreamedFile::cancel()
{
    discard();
}

void TlStreamedFile::close()
{
    // Closing without commit() keeps the old target, as cancel() does.
    discard();
}

// The first reason wins, because later failures mostly follow from it. The fixed false lets
// callers write "return fail(...)".
bool TlStreamedFile::fail(const QString &reason)
{
    if (m_reason.isEmpty())
        m_reason = reason;
    setErrorString(m_reason);
    // The temporary file goes at once, so a full disk gets its space back before the caller reacts.
    // The device stays open, so later writes of a row-by-row writer fail quietly.
    dropTemporary();
    return false;
}

void TlStreamedFile::discard()
{
    dropTemporary();
    if (isOpen())
        QIODevice::close();
}

// Closes and removes only what is still there, so repeated calls do no harm. The target is not
// touched.
void TlStreamedFile::dropTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(nativePath(m_temporary).constData());
        m_temporary.clear();
    }
    m_buffer.clear();
}

TlPdfFile::TlPdfFile(const QString &path, FileWriteMode mode) : m_file(path, mode) {}

bool TlPdfFile::open(QString *reason)
{
    // The target is checked and the temporary file created before any PDF is produced, so a
    // missing permission shows before the work and not after it.
    if (!m_file.open(reason))
        return false;
    // Has to come before open(), since QBuffer does not take new data while it is open.
    m_buffer.setData(QByteArray());
    return m_buffer.open(QIODevice::WriteOnly);
}

bool TlPdfFile::commit(QString *reason)
{
    // The document stays in memory until it is complete; a broken one never reaches the temporary
    // file, which cancel() removes.
    if (!pdfBytesLookWhole(m_buffer.data())) {
        m_file.cancel();
        if (reason)
            *reason = QStringLiteral("Die PDF-Datei wurde nicht vollständig erzeugt.");
        return false;
    }
    // The result needs no check here: after a failed write, commit() returns false with the
    // recorded reason.
    m_file.write(m_buffer.data());
    return m_file.commit(reason);
}

void TlPdfFile::cancel()
{
    m_buffer.close();
    m_file.cancel();
}

bool isLeftoverWriteName(const QString &fileName)
{
    return leftoverPattern().match(fileName).hasMatch();
}

int removeLeftoverWrites(const QString &folder)
{
    const QDir dir(folder);
    // The temporary names start with a dot, so QDir lists them only with the Hidden filter.
    const QStringList names = dir.entryList({QStringLiteral("*.tlpart")},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    for (const QString &name : names) {
        const QRegularExpressionMatch match = leftoverPattern().match(name);
        if (!match.hasMatch())
            continue;
        const QString path = dir.filePath(name);
        struct stat info;
        // lstat() does not follow links, so a link with a matching name is passed over.
        if (::lstat(nativePath(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        bool pidOk = false;
        const qint64 pid = match.captured(1).toLongLong(&pidOk);
        // Signal 0 delivers nothing and only asks whether the process exists; EPERM means that it
        // does, under another user. The range check comes first, because kill() takes 0 for the
        // own process group and a larger number would be cut by the cast.
        const bool writerRuns = pidOk && pid > 0 && pid <= std::numeric_limits<pid_t>::max() &&
                                (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
        const bool recent = now - qint64(info.st_mtime) < kStaleSeconds;
        // Both must hold for a file to be kept. With a running process 4711, a file touched an
        // hour ago stays and one untouched for 13 hours goes; without that process both go.
        if (writerRuns && recent)
            continue;
        if (::unlink(nativePath(path).constData()) == 0)
            ++removed;
    }
    return removed;
}
