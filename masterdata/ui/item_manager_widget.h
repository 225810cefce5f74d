#pragma once

#include <QSqlDatabase>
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
    QSqlDatabase db;
    QTableWidget *table = nullptr;
    QLineEdit *searchEdit = nullptr;
    QComboBox *filterBox = nullptr;
    QLabel *countLabel = nullptr;
};
