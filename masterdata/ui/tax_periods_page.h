#pragma once

#include <QSqlDatabase>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

// The tax status page with its form and period list.
class TlCompanyTaxV11 : public QWidget
{
public:
    TlCompanyTaxV11(QSqlDatabase db, QWidget *parent = nullptr);
    ~TlCompanyTaxV11() override;

    void reloadTaxPeriods();
    void saveTaxPeriod();

private:
    QSqlDatabase m_db;
    QComboBox *kindBox = nullptr;
    QDateEdit *fromEdit = nullptr;
    QDateEdit *untilEdit = nullptr;
    QCheckBox *openEndBox = nullptr;
    QTableWidget *periodTable = nullptr;
    QLabel *statusLabel = nullptr;
};

// The tax status page in its own modal window.
void openTaxPeriodsWindow(QWidget *parent, QSqlDatabase db);
