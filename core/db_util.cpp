/*
 * Holds the SQLite groundwork for database code: transactions, connection settings, schema
 * changes, prepared queries and failure texts. A TlTransaction begins in its constructor, and its
 * m_active flag decides what commit, rollback and the destructor still have to do. Transaction
 * failures pass through databaseFailureText, which puts the busy message in place of the specific
 * one when isDatabaseBusy recognises a lock. The schema and query helpers hand back the bare
 * driver text instead.
 */
#include "core/db_util.h"

#include <QFileInfo>
#include <QSqlError>

namespace {

QString beginFailureText(const QSqlDatabase &db, const QSqlError &error)
{
    return databaseFailureText(QStringLiteral("Der Schreibvorgang in der Datenbank %1 konnte nicht beginnen.")
                                   .arg(databaseFileName(db)),
                               error);
}

} // namespace

// A failed BEGIN shows only in isActive() and errorText(), and a later commit() returns the same
// text. After a refused lock SQLite would commit each following statement by itself, so isActive()
// has to be checked before writing.
TlTransaction::TlTransaction(QSqlDatabase db, bool immediate) : m_db(db)
{
    QSqlQuery query(m_db);
    m_active = query.exec(immediate ? QStringLiteral("BEGIN IMMEDIATE TRANSACTION")
                                    : QStringLiteral("BEGIN TRANSACTION"));
    if (!m_active)
        m_error = beginFailureText(m_db, query.lastError());
}

bool beginWriteTransaction(QSqlDatabase db, QString *error)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("BEGIN IMMEDIATE TRANSACTION")))
        return true;
    if (error)
        *error = beginFailureText(db, query.lastError());
    return false;
}

TlTransaction::~TlTransaction()
{
    rollback();
}

bool TlTransaction::commit(QString *error)
{
    if (!m_active) {
        if (error)
            *error = m_error;
        return false;
    }
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("COMMIT"))) {
        m_error = databaseFailureText(QStringLiteral("Die Änderungen konnten nicht in die Datenbank %1 "
                                                     "geschrieben werden.")
                                          .arg(databaseFileName(m_db)),
                                      query.lastError());
        if (error)
            *error = m_error;
        // SQLite can keep the transaction open after a refused COMMIT, for instance when the
        // database is busy. Ending it here frees the connection for the next BEGIN.
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void TlTransaction::rollback()
{
    if (!m_active)
        return;
    // Cleared first, so a second call, or the destructor after an explicit rollback, sends no
    // further ROLLBACK.
    m_active = false;
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("ROLLBACK"));
}

QString databaseBusyText()
{
    return QStringLiteral("Die Datenbank wird gerade von einem anderen Vorgang benutzt. Bitte gleich noch "
                          "einmal versuchen.");
}

bool isDatabaseBusy(const QSqlError &error)
{
    bool ok = false;
    // The primary code: extended codes such as SQLITE_BUSY_SNAPSHOT carry it in the low byte.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    // 5 is SQLITE_BUSY and 6 is SQLITE_LOCKED. SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff gives
    // 5.
    if (ok && (code == 5 || code == 6))
        return true;
    // Reached also when the error carries no numeric code; then SQLite's own wording decides.
    return error.databaseText().contains(QLatin1String("database is locked")) ||
           error.databaseText().contains(QLatin1String("database table is locked"));
}

QString databaseFailureText(const QString &what, const QSqlError &error)
{
    // Trimmed so that an error without text adds no empty second line.
    const QString driver = error.text().trimmed();
    const QString first = isDatabaseBusy(error) ? databaseBusyText() : what;
    return driver.isEmpty() ? first : first + QLatin1Char('\n') + driver;
}

QString databaseFileName(const QSqlDatabase &db)
{
    const QString name = db.databaseName();
    // An in-memory database has no file; absoluteFilePath() would turn ":memory:" into a path
    // below the working folder.
    if (name.isEmpty() || name == QLatin1String(":memory:"))
        return name;
    return QFileInfo(name).absoluteFilePath();
}

QStringList connectionPragmas()
{
    // SQLite ignores a change of foreign_keys inside a transaction, so these have to run before
    // the first BEGIN of a connection.
    return {QStringLiteral("PRAGMA foreign_keys = ON"), QStringLiteral("PRAGMA busy_timeout = 5000"),
            QStringLiteral("PRAGMA recursive_triggers = ON")};
}

QStringList tableColumns(QSqlDatabase db, const QString &table, bool *ok, QString *error)
{
    QStringList names;
    QSqlQuery query(db);
    // Table names are program constants, never user input.
    const bool success = query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
    if (ok)
        *ok = success;
    if (!success) {
        if (error)
            *error = query.lastError().text();
        return names;
    }
    // Column 1 of table_info is the name, column 0 the position. A table that does not exist gives
    // no rows and no error, so the list is empty while ok is true.
    while (query.next())
        names << query.value(1).toString();
    return names;
}

bool addMissingColumns(QSqlDatabase db, const QString &table, const QStringList &definitions, QString *error)
{
    bool ok = false;
    const QStringList existing = tableColumns(db, table, &ok, error);
    if (!ok)
        return false;
    for (const QString &definition : definitions) {
        // Everything before the first blank is the name: "note TEXT" gives "note". A definition
        // must not start with a blank, and its letter case must match the stored column, because
        // SQLite takes "Note" and "note" for the same one and refuses the ALTER.
        const QString name = definition.section(QLatin1Char(' '), 0, 0);
        if (existing.contains(name))
            continue;
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(table, definition))) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

// Opens no transaction: statements that ran before a failure stay in effect unless the caller has
// one open to roll back.
bool runStatements(QSqlDatabase db, const QStringList &statements, QString *error)
{
    for (const QString &statement : statements) {
        QSqlQuery query(db);
        if (!query.exec(statement)) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

bool prepareQuery(QSqlQuery &query, const QString &statement, QString *error)
{
    if (query.prepare(statement))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool execPrepared(QSqlQuery &query, QString *error)
{
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool tableWithTriggersExists(QSqlDatabase db, const QString &table, const QStringList &triggers)
{
    QSqlQuery query(db);
    if (!query.prepare(
            QStringLiteral("SELECT type,name FROM sqlite_master WHERE type IN ('table','trigger')")) ||
        !query.exec())
        return false;
    int found = 0;
    while (query.next()) {
        const QString name = query.value(1).toString();
        if (query.value(0).toString() == QLatin1String("table") ? name == table : triggers.contains(name))
            ++found;
    }
    // With two triggers the count must reach 3. The trigger names must be distinct, since a name
    // given twice is found once but expected twice.
    return found == 1 + triggers.size();
}

QString escapeLikeText(const QString &text)
{
    QString escaped = text;
    // The backslash goes first; later it would double the ones just put before "%" and "_".
    // "50%_a" becomes "50\%\_a".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return escaped;
}

// Both counters belong to the connection, so only stamps taken on the same one can be compared. A
// counter that cannot be read stays -1.
DatabaseStamp databaseStamp(QSqlDatabase db)
{
    DatabaseStamp stamp;
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("PRAGMA data_version")) && query.next())
        stamp.dataVersion = query.value(0).toLongLong();
    if (query.exec(QStringLiteral("SELECT total_changes()")) && query.next())
        stamp.totalChanges = query.value(0).toLongLong();
    return stamp;
}
