#pragma once

// Counts the result rows SQLite hands to the program on one connection while the object lives:
// work a reader does, so a test can show that it does not grow with data it has no business with.

#include <QSqlDatabase>

class RowTrace
{
public:
    explicit RowTrace(QSqlDatabase db);
    ~RowTrace();
    RowTrace(const RowTrace &) = delete;
    RowTrace &operator=(const RowTrace &) = delete;

    int rows() const { return m_rows; }

private:
    static int onEvent(unsigned kind, void *context, void *statement, void *detail);

    void *m_handle = nullptr;
    int m_rows = 0;
};
