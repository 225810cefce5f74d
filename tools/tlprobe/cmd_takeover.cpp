/*
 * Runs a backup folder's inspection with takeover on a worker thread and prints three counters,
 * one per line with a fixed key in front.
 */
#include "tools/tlprobe/probe.h"
#include "tools/tlprobe/worker_thread.h"

#include "backup/backup_check.h"
#include "output/template_store.h"

// Checks a backup folder and takes over its additional files and missing settings, on a worker thread.
static Probe::Registrar takeoverCommand(
    QStringLiteral("takeover"),
    QStringLiteral("takeover FOLDER    take over a backup's additional files and missing settings"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: takeover FOLDER"));
        const QString templates = templatesFolderPath();
        BackupInspection result;
        // The lambda writes to a local by reference and the result is read on the next line, so
        // runOnWorker must not return before the work is finished.
        Probe::runOnWorker([&] { result = inspectBackupFolder(args.first(), templates, true); });
        if (!result.ok) {
            Probe::print(result.error);
            return 1;
        }
        Probe::print(QStringLiteral("files-copied %1").arg(result.filesCopied));
        Probe::print(QStringLiteral("files-kept %1").arg(result.filesKept));
        Probe::print(QStringLiteral("settings-added %1").arg(result.settingsAdded));
        return 0;
    });
