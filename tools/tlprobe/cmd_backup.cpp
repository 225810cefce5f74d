/*
 * Registers a command that makes one backup and reports where it went. It reads the database path
 * from a short-lived connection, derives the target folder from the trimmed location and lets
 * createBackup do the work on a worker thread. On success the target path is printed; on failure
 * the error text is printed and the exit code is 1.
 */
#include "tools/tlprobe/probe.h"
#include "tools/tlprobe/worker_thread.h"

#include "backup/backup_format.h"
#include "backup/backup_writer.h"
#include "output/template_store.h"

#include <QSqlDatabase>
#include <QUuid>

// Writes a backup of the program's database and data folders into LOCATION, on a worker thread.
static Probe::Registrar
    backupCommand(QStringLiteral("backup"),
                  QStringLiteral("backup LOCATION    write a backup folder into LOCATION, print its path"),
                  [](const QStringList &args) {
                      if (args.size() != 1)
                          return Probe::fail(QStringLiteral("Aufruf: backup LOCATION"));
                      QString connection;
                      QString error;
                      if (!Probe::openDatabase(&connection, &error))
                          return Probe::fail(error);
                      // createBackup takes a file path, so the connection is needed only for this
                      // name and is closed before the worker starts.
                      const QString databasePath = QSqlDatabase::database(connection).databaseName();
                      Probe::closeDatabase(connection);

                      const QString location = args.first().trimmed();
                      const QString target = BackupFormat::newBackupFolderPath(location);
                      const QString templates = templatesFolderPath();
                      bool ok = false;
                      // The routine captures locals by reference, and ok and error are read right
                      // after it, so runOnWorker must not return before the work is finished.
                      Probe::runOnWorker([&] {
                          ok = createBackup(databasePath, location, target,
                                            QUuid::createUuid().toString(QUuid::WithoutBraces), templates,
                                            &error);
                      });
                      if (!ok) {
                          Probe::print(error);
                          return 1;
                      }
                      Probe::print(target);
                      return 0;
                  });
