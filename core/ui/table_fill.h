#pragma once

class QString;
class QTableWidget;
class QTableWidgetItem;

// Fills a table in one pass: the row count is set once, nothing is drawn and no model signal
// runs per cell while the items are set; one dataChanged for the whole table and one repaint
// follow at the end. Lists of many thousand rows otherwise spend most of their time there.
// The table must not sort while it is filled. The selection and current cell are the caller's:
// rows that are kept keep them.
class TlTableFill
{
public:
    TlTableFill(QTableWidget *table, int rowCount);
    ~TlTableFill();
    // Ends the fill before the guard goes out of scope; runs once.
    void finish();

    // The item at (row, column) now showing `text`: the one already there, or a new one. Lists that
    // reload the same rows again keep their items instead of deleting and making hundreds of
    // thousands anew; callers set every other role they use on each row, since a kept item still
    // has the roles of its last use.
    QTableWidgetItem *cell(int row, int column, const QString &text);
    TlTableFill(const TlTableFill &) = delete;
    TlTableFill &operator=(const TlTableFill &) = delete;

private:
    QTableWidget *m_table;
    bool m_open = true;
    bool m_wasBlocked = false;
    bool m_hadUpdates = true;
};
