/*
 * Runs prepared SQLite statements directly on the handle held by a Qt connection. Preparing a
 * statement sets up one text buffer per parameter; binding encodes texts into these buffers and
 * gives SQLite pointers to them, and stepping then reads them from there. A write loop can bind
 * and run again and again, because running resets the statement by itself. A read loop has to
 * reset before it binds new values.
 */
#include "datanorm/dn_statement.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

sqlite3 *dnSqliteHandle(const QSqlDatabase &db, QString *error)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    sqlite3 *sqlite = nullptr;
    // The type name is checked first, because the cast below reads the variant's raw storage as a
    // sqlite3 pointer.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        sqlite = *static_cast<sqlite3 *const *>(handle.constData());
    if (!sqlite) {
        *error = QStringLiteral("Die SQLite-Verbindung ist nicht verfuegbar.");
        return nullptr;
    }
    return sqlite;
}

DnStatement::~DnStatement()
{
    finalize();
}

bool DnStatement::prepare(sqlite3 *db, const QString &sql)
{
    finalize();
    m_db = db;
    m_failed = false;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_stmt, nullptr) != SQLITE_OK) {
        m_stmt = nullptr;
        return fail();
    }
    // SQLite numbers parameters from 1, so slot 0 stays unused: three parameters give four
    // buffers.
    m_buffers.assign(size_t(sqlite3_bind_parameter_count(m_stmt)) + 1, Buffer());
    return true;
}

void DnStatement::bind(int index, const QString &text)
{
    Buffer &buffer = m_buffers[size_t(index)];
    // requiredSpace is an upper bound. The extra byte keeps the buffer allocated even for an empty
    // text, since SQLite would bind a null pointer as NULL.
    const size_t space = size_t(m_encoder.requiredSpace(text.size())) + 1;
    if (buffer.bytes.size() < space)
        buffer.bytes.resize(space * 2);
    buffer.size = int(m_encoder.appendToBuffer(buffer.bytes.data(), text) - buffer.bytes.data());
    // SQLITE_STATIC means that SQLite keeps the pointer without copying, so the buffer must stay
    // unchanged until the statement has been stepped.
    sqlite3_bind_text(m_stmt, index, buffer.bytes.data(), buffer.size, SQLITE_STATIC);
}

void DnStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

void DnStatement::bindCopy(int index, const DnStatement &other, int from)
{
    // The bytes are copied, so the other statement may bind its next row without disturbing this
    // one. Its parameter must have had a text bound, as integers bypass the buffers.
    Buffer &buffer = m_buffers[size_t(index)];
    buffer = other.m_buffers[size_t(from)];
    sqlite3_bind_text(m_stmt, index, buffer.bytes.data(), buffer.size, SQLITE_STATIC);
}

void DnStatement::bindAgain(int index, int from)
{
    // Both parameters share one buffer, so this call must be repeated after each new text for the
    // parameter it takes from.
    const Buffer &buffer = m_buffers[size_t(from)];
    sqlite3_bind_text(m_stmt, index, buffer.bytes.data(), buffer.size, SQLITE_STATIC);
}

bool DnStatement::exec()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        fail();
        sqlite3_reset(m_stmt);
        return false;
    }
    // The reset keeps the bindings; parameters that stay the same from row to row need not be
    // bound again.
    sqlite3_reset(m_stmt);
    return true;
}

bool DnStatement::next()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

QString DnStatement::text(int column) const
{
    // The text is fetched before its length, because that call may convert the value to UTF-16.
    // The length comes in bytes: 6 bytes make 3 characters.
    const void *data = sqlite3_column_text16(m_stmt, column);
    if (!data)
        return QString();
    return QString(static_cast<const QChar *>(data),
                   sqlite3_column_bytes16(m_stmt, column) / int(sizeof(char16_t)));
}

qint64 DnStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

bool DnStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 DnStatement::changes() const
{
    // The number belongs to the connection, so read it before another statement there changes
    // rows.
    return sqlite3_changes64(m_db);
}

void DnStatement::reset()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
    m_failed = false;
}

void DnStatement::finalize()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

bool DnStatement::fail()
{
    m_failed = true;
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}
