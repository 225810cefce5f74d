#pragma once

// Substring search over the invoice list's texts (draft code, invoice number, customer name)
// without reading every invoice: an FTS5 trigram table (tl_invoice_search, rowid = invoice id)
// holds the three texts joined, kept in step by triggers on tl_invoices. The index names the
// invoices that hold every three characters of the search's start; the list's LIKE conditions,
// applied to those invoices only, decide, so the hits are exactly those of the plain statement.
// A search text is looked up through it where dnIndexedSearchText allows (no LIKE wildcard, at
// least three characters).

#include <QSqlDatabase>
#include <QString>

// The table and every trigger that keeps it in step are in place.
bool invoiceSearchIndexUsable(QSqlDatabase db);

// Creates the table and its triggers where anything is missing, filled with every invoice, in one
// transaction; false with the driver's text (the list then searches without it).
bool ensureInvoiceSearchIndex(QSqlDatabase db, QString *error = nullptr);
