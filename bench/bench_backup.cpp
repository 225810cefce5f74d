/*
 * Builds a throwaway data folder with random receipt files, times one backup of it on a worker
 * thread, then hashes the finished backup's files twice: with sha256OfFile and with openssl
 * processes. Order matters: the environment variables are set before the database is created, and
 * the hashing reads what the backup has just written. The steps share one error string, and a
 * failing step ends the run through Probe::fail, so the three figures are printed only when all of
 * them have succeeded.
 */
#include "tools/tlprobe/probe.h"
#include "tools/tlprobe/worker_thread.h"

#include "app/database_setup.h"
#include "backup/backup_format.h"
#include "backup/backup_writer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

// Time of one backup of a generated data folder, and the backup's hashing throughput next to
// "openssl dgst -sha256" over the same files in the same run. Asserts nothing.
namespace {

// Writes exactly totalBytes, because each size is capped by what is still due: with 1 MiB wanted
// and a first file of 700 KiB, the next one gets at most 324 KiB. On failure, error is set and the
// files written so far stay behind.
bool writeReceipts(const QString &folder, qint64 totalBytes, QString *error)
{
    QDir().mkpath(folder);
    // The fixed seed repeats the same sizes and contents in each run; only the file names differ.
    QRandomGenerator random(20261216);
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    qint64 written = 0;
    while (written < totalBytes) {
        // Receipts of 100 KiB to 4 MiB, like scanned invoices.
        const qint64 size = qMin<qint64>(totalBytes - written, 100 * 1024 + random.bounded(4 * 1024 * 1024));
        QFile file(QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                         QStringLiteral(".pdf")));
        if (!file.open(QIODevice::WriteOnly)) {
            *error = file.errorString();
            return false;
        }
        // A file of 2.5 MiB goes out as parts of 1, 1 and 0.5 MiB, with fresh random data for each
        // part.
        for (qint64 left = size; left > 0;) {
            const qint64 part = qMin<qint64>(left, block.size());
            // The count is in 32-bit words, so a block of 1 MiB takes 262144 of them.
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), int(block.size() / 4));
            if (file.write(block.constData(), part) != part) {
                *error = file.errorString();
                return false;
            }
            left -= part;
        }
        written += size;
    }
    return true;
}

// Counts in units of 1024 * 1024 bytes: 200 of them in 500000000 ns give 400.0. A time of zero or
// less yields 0.0 and avoids the division.
double megabytesPerSecond(qint64 bytes, qint64 nanoseconds)
{
    return nanoseconds <= 0 ? 0.0 : (double(bytes) / (1024.0 * 1024.0)) / (double(nanoseconds) / 1e9);
}

} // namespace

static Probe::Registrar benchBackup(
    QStringLiteral("bench-backup"),
    QStringLiteral("bench-backup MEGABYTES  time a backup of generated receipts; hash speed vs openssl"),
    [](const QStringList &args) {
        bool numberOk = false;
        const int megabytes = args.value(0).toInt(&numberOk);
        // A missing argument reads as an empty string, whose toInt() fails just as it does for a
        // word.
        if (args.size() != 1 || !numberOk || megabytes < 1)
            return Probe::fail(QStringLiteral("Aufruf: bench-backup MEGABYTES"));

        // Everything lives in a temporary folder: the data root follows XDG_DATA_HOME, so the
        // backup reads no folder of the real user.
        QTemporaryDir root;
        if (!root.isValid())
            return Probe::fail(QStringLiteral("Temporärer Ordner fehlt."));
        qputenv("XDG_DATA_HOME", QDir(root.path()).filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", QDir(root.path()).filePath(QStringLiteral("config")).toLocal8Bit());
        const QString dataFolder = QDir(root.path()).filePath(QStringLiteral("daten"));
        QDir().mkpath(dataFolder);
        const QString databasePath = QDir(dataFolder).filePath(QStringLiteral("tolvanis.sqlite"));
        QString error;
        {
            // The inner block ends the lifetime of setup before the receipts are written and the
            // clock starts.
            DatabaseSetup setup;
            if (!setup.openFile(databasePath, &error))
                return Probe::fail(error);
        }
        // The cast comes before the multiplication, since 2048 * 1024 * 1024 no longer fits a
        // 32-bit int.
        if (!writeReceipts(QDir(dataFolder).filePath(QStringLiteral("Eingangsbelege")),
                           qint64(megabytes) * 1024 * 1024, &error))
            return Probe::fail(error);

        const QString location = QDir(root.path()).filePath(QStringLiteral("Sicherungen"));
        const QString target = BackupFormat::newBackupFolderPath(location);
        const QString templates = QDir(root.path()).filePath(QStringLiteral("Vorlagen"));
        bool ok = false;
        QElapsedTimer clock;
        clock.start();
        // The job writes ok and error by reference and both are read straight afterwards, so
        // runOnWorker must not return before the job has ended.
        Probe::runOnWorker([&] {
            ok = createBackup(databasePath, location, target,
                              QUuid::createUuid().toString(QUuid::WithoutBraces), templates, &error);
        });
        const qint64 backupMs = clock.elapsed();
        if (!ok)
            return Probe::fail(error);

        // The same files for both: the copies inside the backup folder, warm in the page cache.
        QStringList files{QDir(target).filePath(QLatin1String(BackupFormat::kDatabaseName))};
        const QDir receipts(QDir(target).filePath(QLatin1String(BackupFormat::kReceiptsPrefix)));
        for (const QString &name : receipts.entryList(QDir::Files, QDir::Name))
            files << receipts.filePath(name);
        qint64 bytes = 0;
        for (const QString &file : std::as_const(files))
            bytes += QFileInfo(file).size();

        clock.restart();
        for (const QString &file : std::as_const(files)) {
            if (sha256OfFile(file, &error).isEmpty())
                return Probe::fail(error);
        }
        const qint64 ownNs = clock.nsecsElapsed();

        clock.restart();
        // Batches of 200 keep the command line bounded: 450 files make three processes with 200,
        // 200 and 50. Starting these processes counts towards the openssl time.
        for (qsizetype first = 0; first < files.size(); first += 200) {
            QProcess openssl;
            openssl.setStandardOutputFile(QProcess::nullDevice());
            openssl.start(QStringLiteral("openssl"),
                          QStringList{QStringLiteral("dgst"), QStringLiteral("-sha256")} +
                              files.mid(first, 200));
            // The -1 removes the time limit. A program that can't be started also ends up here,
            // because waitForFinished() then returns false.
            if (!openssl.waitForFinished(-1) || openssl.exitStatus() != QProcess::NormalExit ||
                openssl.exitCode() != 0)
                return Probe::fail(QStringLiteral("openssl dgst fehlgeschlagen."));
        }
        const qint64 opensslNs = clock.nsecsElapsed();

        Probe::print(QStringLiteral("backup-ms %1").arg(backupMs));
        Probe::print(QStringLiteral("hash-mb-per-s %1").arg(megabytesPerSecond(bytes, ownNs), 0, 'f', 1));
        Probe::print(
            QStringLiteral("openssl-mb-per-s %1").arg(megabytesPerSecond(bytes, opensslNs), 0, 'f', 1));
        return 0;
    });
