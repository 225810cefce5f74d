#pragma once

// Read-only control view over one supplier's catalogue rows, 200 a page: raw list price, price
// and discount group, the rate that applies to the group (manual before DATANORM.RAB) and a check
// status. No purchase price is computed, released or stored here.

#include <QDialog>
#include <QSqlDatabase>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class DnPriceDiscountCheck : public QDialog
{
public:
    static constexpr int kPageSize = 200;

    DnPriceDiscountCheck(QSqlDatabase db, QWidget *parent = nullptr);

    // Fills the supplier box; false with the driver's text.
    bool fillSuppliers(QString *error);
    // Reloads the current page of the chosen supplier, clamped to the pages there are.
    void loadPriceDiscountCheckPage();
    void firstPage();
    void previousPage();
    void nextPage();

    int page() const { return m_page; }

    QComboBox *supplierBox = nullptr;
    QLineEdit *searchEdit = nullptr;
    QCheckBox *problemsOnlyBox = nullptr;
    QLabel *summaryLabel = nullptr;
    QTableWidget *table = nullptr;
    QLabel *pageLabel = nullptr;
    QPushButton *previousButton = nullptr;
    QPushButton *nextButton = nullptr;

private:
    QSqlDatabase m_db;
    int m_page = 0;
};

// The check page opened from the item page; refuses a closed connection or missing tables.
void showPriceDiscountCheck(QWidget *parent, QSqlDatabase db);
