#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// Rolls back unless commit() was reached, so every early return leaves the database as it was.
// The write lock is taken at once ("BEGIN IMMEDIATE"): a deferred transaction that reads first
// cannot wait for another writer (SQLite refuses the lock upgrade at once to avoid a deadlock),
// while a waiting BEGIN IMMEDIATE gets the whole busy timeout. Read queries of the transaction
// must be finished before commit(), or the connection keeps its read lock past the commit.
class TlTransaction
{
public:
    // immediate = false only for a read-only snapshot over several statements.
    explicit TlTransaction(QSqlDatabase db, bool immediate = true);
    ~TlTransaction();
    TlTransaction(const TlTransaction &) = delete;
    TlTransaction &operator=(const TlTransaction &) = delete;

    bool isActive() const { return m_active; }
    // German, naming the file, the driver's text on the second line (databaseFailureText).
    QString errorText() const { return m_error; }
    bool commit(QString *error = nullptr);
    void rollback();

private:
    QSqlDatabase m_db;
    bool m_active = false;
    QString m_error;
};

// BEGIN IMMEDIATE for code that ends its transaction through QSqlDatabase::commit() or rollback()
// (the driver runs plain COMMIT and ROLLBACK). On failure the text TlTransaction gives.
bool beginWriteTransaction(QSqlDatabase db, QString *error = nullptr);

// "Die Datenbank wird gerade von einem anderen Vorgang benutzt. ...": a lock held past the busy timeout.
QString databaseBusyText();

// SQLite refused because another connection holds the database (SQLITE_BUSY, SQLITE_LOCKED).
bool isDatabaseBusy(const QSqlError &error);

// A database failure as the user reads it: what failed in German (naming the file), then the
// driver's text as a second line. A lock held past the busy timeout gives databaseBusyText() in
// place of what failed, because waiting and trying again is all there is to do.
QString databaseFailureText(const QString &what, const QSqlError &error);

// The file behind a connection, for the texts above.
QString databaseFileName(const QSqlDatabase &db);

// The settings every connection of the program runs with, in order: foreign keys, a busy timeout
// of 5000 ms and recursive triggers, without which REPLACE removes rows past their delete guards.
QStringList connectionPragmas();

// Column names of a table in their order (PRAGMA table_info); ok=false when the pragma fails.
QStringList tableColumns(QSqlDatabase db, const QString &table, bool *ok = nullptr, QString *error = nullptr);

// Appends every column definition ("name TYPE ...") whose name the table lacks, in the given order.
bool addMissingColumns(QSqlDatabase db, const QString &table, const QStringList &definitions,
                       QString *error = nullptr);

// The table and every one of the triggers exist (a failed read answers false).
bool tableWithTriggersExists(QSqlDatabase db, const QString &table, const QStringList &triggers);

// Runs schema statements in order; stops at the first failure with the driver's text.
bool runStatements(QSqlDatabase db, const QStringList &statements, QString *error = nullptr);

// Changes when this connection or another one has written since it was taken: PRAGMA
// data_version sees the other connections only, total_changes() this one. A page that shows rows
// reads them again on a visit only when its stamp moved.
struct DatabaseStamp
{
    qint64 dataVersion = -1;
    qint64 totalChanges = -1;
    bool operator==(const DatabaseStamp &other) const = default;
};
DatabaseStamp databaseStamp(QSqlDatabase db);

// The text with "\", "%" and "_" escaped for LIKE ... ESCAPE '\', so each matches only itself.
QString escapeLikeText(const QString &text);

// prepare() that keeps the driver's text: exec() after a failed prepare() would report a parameter
// count mismatch instead of the reason.
bool prepareQuery(QSqlQuery &query, const QString &statement, QString *error = nullptr);

// prepare() + exec() of a query whose values are already bound; the driver's text on failure.
bool execPrepared(QSqlQuery &query, QString *error = nullptr);
