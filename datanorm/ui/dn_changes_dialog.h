#pragma once

// The read-only preview of what a DATANORM update would change in a supplier's catalogue.

#include "datanorm/dn_change_records.h"

#include <QDialog>
#include <QSqlDatabase>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace TlDnChanges0966 {

class Dialog : public QDialog
{
public:
    Dialog(QSqlDatabase db, QWidget *parent = nullptr);
    void runChangesCompare();

    QComboBox *supplierBox = nullptr;
    QLineEdit *articleEdit = nullptr;
    QLineEdit *discountEdit = nullptr;
    QComboBox *codePageBox = nullptr;
    QSpinBox *articleSpin = nullptr;
    QSpinBox *descriptionSpin = nullptr;
    QSpinBox *unitSpin = nullptr;
    QSpinBox *priceSpin = nullptr;
    QSpinBox *discountGroupSpin = nullptr;
    QSpinBox *priceGroupSpin = nullptr;
    QLabel *summaryLabel = nullptr;
    QTableWidget *sampleTable = nullptr;

private:
    QSqlDatabase m_db;
};

// Builds and runs the dialog modally; a closed connection gets a warning instead.
void show(QWidget *parent, QSqlDatabase db);

} // namespace TlDnChanges0966

// Shared by the preview and the update dialog.
// A read-only path field with its choose button beside it.
QHBoxLayout *makeDnFileRow(QLineEdit **edit, QPushButton **button, const QString &buttonText,
                           QWidget *parent);
// The code page choice (UTF-8, Latin-1, DOS / CP850) with DOS preselected; the index is the codePage.
QComboBox *makeDnCodePageBox(QWidget *parent);
// A spin box 0..40 with its label, appended to row; 0 means the field is not assigned.
QSpinBox *addDnFieldSpin(QHBoxLayout *row, QWidget *parent, const QString &text, int value);
// "Lieferant auswählen" (-1) and then every supplier, inactive ones too.
void fillDnSupplierBox(QComboBox *box, QSqlDatabase db);
// A read-only sample table with the given headers and column widths.
QTableWidget *makeDnSampleTable(QWidget *parent, const QStringList &headers, const QList<int> &widths);
// The samples into the table, each cell with its text as tooltip.
void fillDnSampleTable(QTableWidget *table, const QList<DnChangeSample> &samples);
// Runs the compare on a worker thread behind the cancellable progress dialog.
DnCompareResult runDnCompareWithProgress(QWidget *parent, const QString &label,
                                         const DnChangeOptions &options);
