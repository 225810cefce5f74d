#pragma once

// The offer editor: a modal dialog whose lines live in a list in memory; every change of a line
// goes through the line dialog and the table only shows the list.

#include "sales/offer_records.h"

#include <QList>
#include <QSqlDatabase>

class OfferManagerWidget;
class QComboBox;
class QDateEdit;
class QDialog;
class QLabel;
class QLocale;
class QPlainTextEdit;
class QTableWidget;
class QWidget;

// Object names of the dialogs and their fields, for tools and tests that fill them.
namespace OfferEditorNames {
inline constexpr const char *Dialog = "tl_offer_editor";
inline constexpr const char *Customer = "offerCustomer";
inline constexpr const char *OfferDate = "offerDate";
inline constexpr const char *ValidUntil = "offerValidUntil";
inline constexpr const char *Lines = "offerLines";
inline constexpr const char *Totals = "offerTotals";
inline constexpr const char *Notes = "offerNotes";
inline constexpr const char *LineDialog = "tl_offer_line_editor";
inline constexpr const char *LineSku = "offerLineSku";
inline constexpr const char *LineDescription = "offerLineDescription";
inline constexpr const char *LineUnit = "offerLineUnit";
inline constexpr const char *LineQuantity = "offerLineQuantity";
inline constexpr const char *LinePrice = "offerLinePrice";
inline constexpr const char *LineDiscount = "offerLineDiscount";
inline constexpr const char *LineVat = "offerLineVat";
inline constexpr const char *LineOwnItem = "offerLineOwnItem";
} // namespace OfferEditorNames

// Opens the editor for a new offer or for the offer marked on the page; reloads the list after a save.
void editOffer(OfferManagerWidget *page, bool isNew);

// The line dialog; true when the user saved, with the line updated. When the line is also to be
// stored as an own item and that is refused, the line keeps its item number and source tag.
bool editOfferLine(QWidget *parent, QSqlDatabase db, OfferLine &line);

// Rebuilds the table from the lines and writes the totals.
void fillOfferLineTable(QTableWidget *table, const QList<OfferLine> &lines, const QLocale &locale,
                        QLabel *totals);

// "Netto: …     Umsatzsteuer: …     Brutto: …" by the per-line arithmetic.
void showOfferTotals(QLabel *totals, const QList<OfferLine> &lines);

// Sets every row's height from its line's description and the current width of the text column.
void fitOfferRowHeights(QTableWidget *table, const QList<OfferLine> &lines);

// The editor's save: checks, the DATANORM price question, the transaction; accepts the dialog on
// success and leaves it open with nothing written otherwise.
void saveOffer(OfferManagerWidget *page, QDialog *dialog, const QList<OfferLine> &lines, QDateEdit *offerDate,
               QDateEdit *validUntil, QComboBox *customer, QPlainTextEdit *notes, qint64 offerId, bool isNew);
