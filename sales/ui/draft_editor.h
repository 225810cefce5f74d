#pragma once

// The invoice draft editor and the helpers for multi-line item texts in tables.

#include "sales/invoice_records.h"

#include <QList>
#include <QString>
#include <QtGlobal>

class InvoiceManagerWidget;
class QComboBox;
class QDateEdit;
class QDialog;
class QLineEdit;
class QObject;
class QTableView;
class QTableWidget;
class QWidget;

// Object names of the editor's fields, for tools and tests that fill the dialog.
namespace DraftEditorNames {
inline constexpr const char *Customer = "draftCustomer";
inline constexpr const char *InvoiceDate = "draftInvoiceDate";
inline constexpr const char *DueDate = "draftDueDate";
inline constexpr const char *PaymentTerms = "draftPaymentTerms";
inline constexpr const char *Notes = "draftNotes";
inline constexpr const char *Lines = "draftLines";
inline constexpr const char *Totals = "draftTotals";
inline constexpr const char *TaxStatus = "draftTaxStatus";
} // namespace DraftEditorNames

// Columns of the editor's lines table.
namespace DraftColumn {
constexpr int Sku = 0;
constexpr int Description = 1;
constexpr int Unit = 2;
constexpr int Quantity = 3;
constexpr int Price = 4;
constexpr int Discount = 5;
constexpr int Vat = 6;
} // namespace DraftColumn

// Opens the editor for a new draft or for the draft marked on the page.
void editInvoiceDraft(InvoiceManagerWidget *page, bool isNew);

// Runs the checks and the save of the editor's content; closes the dialog on success.
void saveInvoiceDraft(InvoiceManagerWidget *page, QDialog *dialog, QDateEdit *invoiceDate, QDateEdit *dueDate,
                      QComboBox *customer, QTableWidget *lines, QLineEdit *notes, QLineEdit *paymentTerms,
                      qint64 draftId, bool isNew);

// The rows of the editor's table as lines to save.
QList<DraftLine> collectDraftLines(QTableWidget *lines);

// The due date follows the invoice date by 14 days until the user sets it by hand.
void wireDueDate(QDateEdit *invoiceDate, QDateEdit *dueDate, QObject *context);

// Modal dialog for a long item text; true and the trimmed text when a non-blank text was accepted.
bool editLongText(QWidget *parent, QString &text, const QString &title);

// "\r\n" and lone "\r" become "\n".
QString normalizeLineBreaks(const QString &text);

// Pixel height (40 to 240) of a row whose cell in the column shows the text.
int rowHeightForText(QTableView *view, int column, const QString &text);

// Fits every row to the full text (user data) of its item in the column, then scrolls to the top.
void fitDescriptionRowHeights(QTableWidget *table, int column);

// "19 %", "16 %", "7,5 %": a rate in basis points as the VAT combo shows it.
QString vatRateText(int basisPoints);
