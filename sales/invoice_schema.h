#pragma once

#include <QSqlDatabase>
#include <QString>

// Creates or completes the invoice tables, views and lock triggers, then the payment journal.
// On failure `error` holds the text the invoice page shows and `messageTitle` its box title
// ("Rechnungsdatenbank" or "Zahlungsdatenbank"); the title stays empty for the failures the page
// shows no box for (connection not open, column list of tl_invoices unreadable).
bool ensureInvoiceSchema(QSqlDatabase db, QString *error = nullptr, QString *messageTitle = nullptr);

// The small-business snapshot table and its triggers; created right before the first snapshot
// row is written, inside the caller's transaction. Shows nothing.
bool ensureSmallBusinessSnapshotSchema(QSqlDatabase db, QString *error = nullptr);

// The XRechnung data table of issued invoices and its lock triggers; created on first use, inside
// the caller's transaction. Shows nothing.
bool ensureXRechnungDataSchema(QSqlDatabase db, QString *error = nullptr);
