#include "core/db_util.h"

#include <QSqlError>

TlTransaction::TlTransaction(QSqlDatabase db, bool immediate) : m_db(db)
{
    QSqlQuery query(m_db);
    m_active = query.exec(immediate ? QStringLiteral("BEGIN IMMEDIATE TRANSACTION")
                                    : QStringLiteral("BEGIN TRANSACTION"));
    if (!m_active)
        m_error = query.lastError().text();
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
        m_error = query.lastError().text();
        if (error)
            *error = m_error;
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
    m_active = false;
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("ROLLBACK"));
}

QStringList connectionPragmas()
{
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
