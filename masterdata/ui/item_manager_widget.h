#pragma once

#include "masterdata/item_records.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

// Own items and services (the one class of the program with a meta-object of its own).
class ItemManagerWidget : public QWidget
{
    Q_OBJECT
public:
    // fillNow false leaves the list empty until reloadItemList (the main window fills it when
    // the page is first shown).
    ItemManagerWidget(QSqlDatabase db, QWidget *parent = nullptr, bool fillNow = true);
    ~ItemManagerWidget() override;

    void reloadItemList();
    // Id of the table's current row, -1 when there is none.
    int currentItemId() const;
    void toggleItemActive();
    void deleteOwnItem();

    QSqlDatabase database() const { return db; }

private:
    // The rows are all there for scrolling, but their cells are filled a block at a time, when the
    // block comes into view (or holds the row that becomes current).
    static constexpr int kBlockRows = 100;
    void fillVisibleRows();
    void fillBlock(int block);

    QSqlDatabase db;
    QTableWidget *table = nullptr;
    QLineEdit *searchEdit = nullptr;
    QComboBox *filterBox = nullptr;
    QLabel *countLabel = nullptr;

    // What the last reload listed: its search and filter, the blocks filled, and per filled block
    // the keys of its last and first row, from which the blocks beside it are read.
    QString listedSearch;
    int listedFilter = 0;
    QSet<int> filledBlocks;
    QHash<int, ItemListKey> blockEnds;
    QHash<int, ItemListKey> blockStarts;
};
