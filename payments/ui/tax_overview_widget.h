#pragma once

#include "payments/tax_evaluation.h"

#include <QList>
#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

#include <utility>

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

// The page "Steuerauswertung": basis, period and reference date, the evaluation in three tabs and
// the export menu. It renders evaluateTax; the exports read its tables, labels and exportAllowed.
class TlTaxOverviewWidget : public QWidget
{
public:
    // fillNow false leaves the evaluation empty until the page is first shown (the main window's start-up).
    TlTaxOverviewWidget(QSqlDatabase connection, QWidget *parent = nullptr, bool fillNow = true);
    ~TlTaxOverviewWidget() override;

    void refreshTaxEvaluation();
    std::pair<QString, QString> taxPeriodBounds() const;
    QString taxPeriodText() const;
    void addTaxSummaryRow(int &row, const QString &label, qint64 netCents, qint64 taxCents,
                          const QString &note);
    TaxBasis basis() const;

    QSqlDatabase connection;
    QComboBox *basisBox = nullptr;
    QComboBox *periodBox = nullptr;
    QDateEdit *referenceDate = nullptr;
    QLabel *summaryLabel = nullptr;
    QLabel *notesLabel = nullptr;
    QTableWidget *sumsTable = nullptr;
    QTableWidget *detailTable = nullptr;
    QList<TaxDetailRow> detailRows;
    QLocale locale;
    bool exportAllowed = false;
};

// The stored basis: "tax/assessment_mode", 1 for cash, anything else accrual.
int storedTaxAssessmentMode();
void storeTaxAssessmentMode(int mode);
