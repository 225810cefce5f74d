#pragma once

// The verified single-file copy of the database that the purge of test invoices needs before it
// deletes anything.

#include <QSqlDatabase>
#include <QString>

// Copies the database of db (the purge's own connection, outside any transaction) into a new folder
// "Datensicherungen/Testrechnungen_<yyyyMMdd_HHmmss_zzz>" of the data root and accepts the copy only
// when an integrity check on a read-only connection of its own answers exactly "ok". copyPath is set
// as soon as it is known, also when a later step fails; error holds the reason on failure. The copy
// is made as "<name>.unfertig" and named only after the check; a failure removes it with its
// folder, and unfinished copies of killed runs are removed by the next call.
bool backupBeforeTestCleanup(QSqlDatabase db, QString *copyPath, QString *error);

// The same below another root folder (tests).
bool backupBeforeTestCleanupIn(const QString &rootFolder, QSqlDatabase db, QString *copyPath, QString *error);

// The check of a copy on a read-only connection of its own: the file must exist with at least one page
// and its integrity check must answer exactly "ok".
bool verifyTestCleanupCopy(const QString &path, QString *error);

// Below this size a file cannot be a database copy: SQLite's smallest database is one 4096-byte page.
inline constexpr qint64 kMinimumDatabaseCopyBytes = 4096;
