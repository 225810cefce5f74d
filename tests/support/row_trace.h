#pragma once

// Counts the work SQLite does on one connection while the object lives: the result rows it hands
// to the program, and the virtual machine steps of its statements (which count the rows an OFFSET
// skips or a scan passes too). A test can show with them that a reader's work does not grow with
// data it has no business with.

#include <QSqlDatabase>

class RowTrace
{
public:
    explicit RowTrace(QSqlDatabase db);
    ~RowTrace();
    RowTrace(const RowTrace &) = delete;
    RowTrace &operator=(const RowTrace &) = delete;

    int rows() const { return m_rows; }
    qint64 steps() const { return m_steps; }

private:
    static int onEvent(unsigned kind, void *context, void *statement, void *detail);

    void *m_handle = nullptr;
    int m_rows = 0;
    qint64 m_steps = 0;
};
