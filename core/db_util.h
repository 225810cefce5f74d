#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// Rolls back unless commit() was reached, so every early return leaves the database as it was.
class TlTransaction
{
public:
    // immediate: take the write lock at once ("BEGIN IMMEDIATE"), otherwise a deferred transaction.
    explicit TlTransaction(QSqlDatabase db, bool immediate = false);
    ~TlTransaction();
    TlTransaction(const TlTransaction &) = delete;
    TlTransaction &operator=(const TlTransaction &) = delete;

    bool isActive() const { return m_active; }
    QString errorText() const { return m_error; }
    bool commit(QString *error = nullptr);
    void rollback();

private:
    QSqlDatabase m_db;
    bool m_active = false;
    QString m_error;
};

// The settings every connection of the program runs with, in order: foreign keys, a busy timeout
// of 5000 ms and recursive triggers, without which REPLACE removes rows past their delete guards.
QStringList connectionPragmas();

// Column names of a table in their order (PRAGMA table_info); ok=false when the pragma fails.
QStringList tableColumns(QSqlDatabase db, const QString &table, bool *ok = nullptr, QString *error = nullptr);

// Appends every column definition ("name TYPE ...") whose name the table lacks, in the given order.
bool addMissingColumns(QSqlDatabase db, const QString &table, const QStringList &definitions,
                       QString *error = nullptr);

// Runs schema statements in order; stops at the first failure with the driver's text.
bool runStatements(QSqlDatabase db, const QStringList &statements, QString *error = nullptr);

// prepare() that keeps the driver's text: exec() after a failed prepare() would report a parameter
// count mismatch instead of the reason.
bool prepareQuery(QSqlQuery &query, const QString &statement, QString *error = nullptr);

// prepare() + exec() of a query whose values are already bound; the driver's text on failure.
bool execPrepared(QSqlQuery &query, QString *error = nullptr);
