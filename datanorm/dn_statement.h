#pragma once

// Prepared statements of the DATANORM jobs straight on SQLite, below the job's Qt connection:
// a catalogue has up to a million rows, and the Qt layer's per-value binding would cost more
// than the insert itself. Every statement still runs on that connection and its transaction.

#include <QSqlDatabase>
#include <QString>
#include <QStringEncoder>
#include <QtGlobal>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The SQLite handle behind an open Qt connection; null (with error) when the driver gives none.
sqlite3 *dnSqliteHandle(const QSqlDatabase &db, QString *error);

// Texts are bound as UTF-8 from buffers the statement keeps from row to row. The database is
// UTF-8: a UTF-16 text would be converted by SQLite into a fresh heap block for every value,
// which costs more than the rest of the write.
class DnStatement
{
public:
    DnStatement() = default;
    ~DnStatement();
    DnStatement(const DnStatement &) = delete;
    DnStatement &operator=(const DnStatement &) = delete;

    bool prepare(sqlite3 *db, const QString &sql);
    bool isPrepared() const { return m_stmt != nullptr; }
    // A copy of the text is bound; a null text goes in as an empty text, never as NULL.
    void bind(int index, const QString &text);
    void bind(int index, qint64 value);
    // The text bound to parameter from of another statement, for parameter index.
    void bindCopy(int index, const DnStatement &other, int from);
    // The text bound to parameter from, once more for parameter index.
    void bindAgain(int index, int from);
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
    struct Buffer
    {
        std::vector<char> bytes;
        int size = 0;
    };
    bool fail();
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<Buffer> m_buffers;
    QStringEncoder m_encoder{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
    bool m_failed = false;
    QString m_error;
};
