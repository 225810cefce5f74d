/*
 * Registers a command that has a backup folder inspected on a worker thread, then prints the
 * inspection's message or error and turns its result into exit code 0 or 1.
 */
#include "tools/tlprobe/probe.h"
#include "tools/tlprobe/worker_thread.h"

#include "backup/backup_check.h"
#include "output/template_store.h"

// Checks a backup folder's lists against its files, on a worker thread.
static Probe::Registrar backupCheckCommand(
    QStringLiteral("backup-check"), QStringLiteral("backup-check FOLDER  verify a backup folder's checksums"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: backup-check FOLDER"));
        const QString templates = templatesFolderPath();
        BackupInspection result;
        // result is filled through a reference, so it may be read only once runOnWorker has
        // returned.
        Probe::runOnWorker([&] { result = inspectBackupFolder(args.first(), templates, false); });
        Probe::print(result.ok ? result.message : result.error);
        return result.ok ? 0 : 1;
    });
