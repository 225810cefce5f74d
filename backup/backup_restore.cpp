/*
 * Hands a restore over to an external shell script and finishes one that was interrupted. For a
 * new restore the script is started detached with this program's process id, so that it can
 * outlive the program. For an interrupted one the program waits for the script and takes its
 * output as the message. Both ways use the same shell and make the data folder the working
 * directory.
 */
#include "backup/backup_restore.h"

#include "backup/backup_format.h"
#include "core/edition.h"
#include "core/file_checks.h"
#include "core/test_seams.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Tests can set another shell through the seam; an empty value means the system shell.
QString shellProgram()
{
    return TestSeams::restoreShellProgram.isEmpty() ? QStringLiteral("/bin/sh")
                                                    : TestSeams::restoreShellProgram;
}

} // namespace

QString restoreScriptPathBesideExecutable()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kRestoreScriptName));
}

// A quick look at the format name and the presence of the database; no checksum is compared here.
// That is the task of checkBackupForRestore.
bool looksLikeRestorableBackup(const QString &backupFolder, QString *error)
{
    const QDir folder(backupFolder);
    QFile manifest(folder.filePath(QLatin1String(BackupFormat::kManifestName)));
    if (!isReadableFileKind(manifest.fileName()) || !manifest.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Der ausgewählte Ordner enthält kein manifest.json.");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(manifest.readAll(), &parseError);
    const bool accepted = parseError.error == QJsonParseError::NoError && document.isObject() &&
                          document.object().value(QStringLiteral("format")).toString() ==
                              QLatin1String(BackupFormat::kManifestFormat) &&
                          QFileInfo::exists(folder.filePath(QLatin1String(BackupFormat::kDatabaseName)));
    if (!accepted)
        *error =
            QStringLiteral("Die ausgewählte Sicherung ist unvollständig oder hat ein unbekanntes Format.");
    return accepted;
}

// Each argument is its own list element, so paths with blanks need no quoting. The script path
// must come first, because the shell runs its first operand as the script and passes on the rest.
QStringList restoreScriptArguments(const QString &scriptPath, const QString &backupFolder,
                                   const QString &dataFolder, qint64 processId, bool profileEdition)
{
    QStringList arguments{scriptPath,
                          QStringLiteral("-BackupPath"),
                          backupFolder,
                          QStringLiteral("-DataPath"),
                          dataFolder,
                          QStringLiteral("-WaitForPid"),
                          QString::number(processId)};
    if (profileEdition)
        arguments << QStringLiteral("-Vennat");
    return arguments;
}

bool startRestoreScript(const QString &scriptPath, const QString &backupFolder, const QString &dataFolder)
{
    QProcess process;
    process.setProgram(shellProgram());
    process.setArguments(restoreScriptArguments(scriptPath, backupFolder, dataFolder,
                                                QCoreApplication::applicationPid(), isProfileEdition()));
    process.setWorkingDirectory(dataFolder);
    // The script writes its own log; it must not hold the program's terminal or pipes.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // True means that the script was started; its outcome is not known here.
    return process.startDetached();
}

// Blocks the caller until the script ends or the time limit is reached. On success message holds
// the script's output, which may be empty.
bool settleInterruptedRestore(const QString &scriptPath, const QString &dataFolder, QString *message)
{
    if (!QFileInfo(scriptPath).isFile()) {
        *message = QStringLiteral("Wiederherstellungsskript fehlt:\n") + scriptPath;
        return false;
    }
    QProcess process;
    process.setProgram(shellProgram());
    process.setArguments({scriptPath, QStringLiteral("-Resume"), QStringLiteral("-DataPath"), dataFolder});
    process.setWorkingDirectory(dataFolder);
    // Standard output is not redirected here, unlike in startRestoreScript, because it is read
    // below as the message.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // Renames and the removal of a staging folder; the script waits at most a few seconds for the lock.
    const bool finished = process.waitForStarted() && process.waitForFinished(120000);
    if (!finished) {
        // Reached when the start failed or 120 seconds have passed. After the kill, the short wait
        // lets the process end before its output is read.
        process.kill();
        process.waitForFinished(5000);
    }
    *message = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // The exit code has meaning only after a normal exit, so a crash or a timeout counts as
    // failure whatever the code says.
    const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && message->isEmpty())
        *message = QStringLiteral("Eine unterbrochene Wiederherstellung ließ sich nicht abschließen. Das "
                                  "Protokoll liegt im Datenordner:\n") +
                   dataFolder;
    return ok;
}
