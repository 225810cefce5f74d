#pragma once

#include <QSqlDatabase>
#include <QString>

class InvoiceManagerWidget;

// Creates or completes the invoice tables, views and lock triggers, then the payment journal.
// Shows its failures in critical boxes on the page; false without a box when the page's
// connection is not open or the column list of tl_invoices cannot be read.
bool ensureInvoiceSchema(InvoiceManagerWidget *page);

// The same on a plain connection (tools, tests, other features). On failure `error` holds the
// text the page would show and `messageTitle` its box title ("Rechnungsdatenbank" or
// "Zahlungsdatenbank"); the title stays empty for the failures the page shows no box for.
bool ensureInvoiceSchema(QSqlDatabase db, QString *error = nullptr, QString *messageTitle = nullptr);

// The small-business snapshot table and its triggers; created right before the first snapshot
// row is written, inside the caller's transaction. Shows nothing.
bool ensureSmallBusinessSnapshotSchema(QSqlDatabase db, QString *error = nullptr);
