#pragma once

// The read-only view of an invoice or draft as stored, with signed amounts and totals.

#include <QString>

class InvoiceManagerWidget;
class QTableWidget;

namespace DocumentViewNames {
inline constexpr const char *Header = "documentHeader";
inline constexpr const char *Lines = "documentLines";
inline constexpr const char *Totals = "documentTotals";
inline constexpr const char *State = "documentState";
} // namespace DocumentViewNames

// Result code of the view when the user chose to edit the draft.
constexpr int kEditDraftResult = 2;

// Shows the invoice marked on the page; "Entwurf bearbeiten ..." switches to the draft editor.
void showInvoiceDocument(InvoiceManagerWidget *page);

// The full description of a row of the view's table in a dialog of its own.
void showFullItemText(QTableWidget *table, int row);
