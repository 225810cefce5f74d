#pragma once

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

// Created on the first saved period; readers test whether it exists.
bool createTaxPeriodTable(QSqlDatabase db, QString *error);

struct TaxPeriod
{
    QDate validFrom;
    QDate validUntil; // null: open end
    QString taxKind;  // "regular" or "small"
};

// Periods by start date; an empty list when the table does not exist yet.
bool loadTaxPeriods(QSqlDatabase db, QList<TaxPeriod> *periods, QString *error);

// Adds a period in one transaction. Refuses an end before the start and any overlap with a stored
// period (refused = true, nothing written); database failures leave refused = false.
bool addTaxPeriod(QSqlDatabase db, const TaxPeriod &period, QString *error, bool *refused = nullptr);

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
