#pragma once

// Prepared statements of the DATANORM jobs straight on SQLite, below the job's Qt connection:
// a catalogue has up to a million rows, and the Qt layer's per-value binding would cost more
// than the insert itself. Every statement still runs on that connection and its transaction.

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

struct sqlite3;
struct sqlite3_stmt;

// The SQLite handle behind an open Qt connection; null (with error) when the driver gives none.
sqlite3 *dnSqliteHandle(const QSqlDatabase &db, QString *error);

class DnStatement
{
public:
    DnStatement() = default;
    ~DnStatement();
    DnStatement(const DnStatement &) = delete;
    DnStatement &operator=(const DnStatement &) = delete;

    bool prepare(sqlite3 *db, const QString &sql);
    bool isPrepared() const { return m_stmt != nullptr; }
    // Texts are bound by reference: they must live until step() has returned.
    void bind(int index, const QString &text);
    void bind(int index, qint64 value);
    // Runs a statement that returns no rows; false with errorText() on failure.
    bool exec();
    // Row by row; false at the end or on failure (then failed() is true).
    bool next();
    QString text(int column) const;
    qint64 integer(int column) const;
    bool isNull(int column) const;
    // Rows changed by the last exec().
    qint64 changes() const;
    bool failed() const { return m_failed; }
    QString errorText() const { return m_error; }
    void reset();
    void finalize();

private:
    bool fail();
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    bool m_failed = false;
    QString m_error;
};
