#pragma once

// The check details of one supplier's catalogue: articles whose discount code finds no rate, the
// unknown codes, and a price sample with a model purchase price; the table on screen as a CSV
// check list; and a supplier-confirmed rate for an unknown code, kept as a manual rate.

#include <QDialog>
#include <QSqlDatabase>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;

class DnCheckDetails : public QDialog
{
public:
    DnCheckDetails(QSqlDatabase db, int supplierId, const QString &supplierText, QWidget *parent = nullptr);

    // Fills all three tabs; false with errorText() set when a query failed.
    bool fillAll();
    // Appends the supplier's rows to one tab's table; false with errorText() set on failure.
    bool fillMissingRates();
    bool fillUnknownCodes();
    void fillPriceSample();
    void updateManualRateButton();
    void enterManualDiscountRate();
    QString errorText() const { return m_error; }

    QLabel *introLabel = nullptr;
    QTabWidget *tabs = nullptr;
    QTableWidget *missingTable = nullptr;
    QTableWidget *unknownTable = nullptr;
    QTableWidget *sampleTable = nullptr;
    QPushButton *manualRateButton = nullptr;

private:
    QSqlDatabase m_db;
    int m_supplierId = 0;
    QString m_error;
};

void showCheckDetails(QWidget *parent, QComboBox *supplierBox, QSqlDatabase db, int supplierId);

// A cell of the check list: quoted, inner quotes doubled, and a leading apostrophe where a
// spreadsheet would take supplier text for a formula.
QString quoteCheckListCell(const QString &text);

// Writes the current tab's table as a CSV check list to a file the user chooses.
void exportCheckListCsv(QTabWidget *tabs, QWidget *dialog);
// The text of that file for one table, lines ended by "\n".
QString checkListCsvText(const QTableWidget *table);

// Stores the rate when confirmed, in one transaction; accepts the rate dialog on success.
void saveManualDiscountRate(QCheckBox *confirmed, QDialog *rateDialog, QSqlDatabase db, int supplierId,
                            const QString &code, QDoubleSpinBox *rateSpin);
