#pragma once

class QTableWidget;

// Fills a table in one pass: the row count is set once, nothing is drawn and no model signal
// runs per cell while the items are set; one dataChanged for the whole table and one repaint
// follow at the end. Lists of many thousand rows otherwise spend most of their time there.
// The table must not sort while it is filled.
class TlTableFill
{
public:
    TlTableFill(QTableWidget *table, int rowCount);
    ~TlTableFill();
    // Ends the fill before the guard goes out of scope; runs once.
    void finish();
    TlTableFill(const TlTableFill &) = delete;
    TlTableFill &operator=(const TlTableFill &) = delete;

private:
    QTableWidget *m_table;
    bool m_open = true;
    bool m_wasBlocked = false;
    bool m_hadUpdates = true;
};
