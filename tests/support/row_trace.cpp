/*
 * Registers a SQLite trace callback on the connection's raw handle and adds up rows and virtual
 * machine steps until the object is destroyed, which must happen while the connection is still
 * open.
 */
#include "tests/support/row_trace.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

RowTrace::RowTrace(QSqlDatabase db)
{
    const QVariant handle = db.driver()->handle();
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        m_handle = *static_cast<sqlite3 *const *>(handle.data());
    if (!m_handle ||
        sqlite3_trace_v2(static_cast<sqlite3 *>(m_handle), SQLITE_TRACE_ROW | SQLITE_TRACE_PROFILE,
                         &RowTrace::onEvent, this) != SQLITE_OK)
        qFatal("row trace not available");
}

RowTrace::~RowTrace()
{
    sqlite3_trace_v2(static_cast<sqlite3 *>(m_handle), 0, nullptr, nullptr);
}

// The final 1 resets the statement's step counter on reading, so two runs of 40 steps add 40 each
// and not 40 and then 80.
int RowTrace::onEvent(unsigned kind, void *context, void *statement, void *)
{
    auto *trace = static_cast<RowTrace *>(context);
    if (kind == SQLITE_TRACE_ROW)
        ++trace->m_rows;
    // A statement that has finished: its steps since it last finished.
    if (kind == SQLITE_TRACE_PROFILE)
        trace->m_steps +=
            sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
    return 0;
}
