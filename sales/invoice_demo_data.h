#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// A small demo data set of invoices around `today`: drafts, issued invoices of two years with an
// advance, the final invoice deducting it and a cancellation, a paid advance with the draft of its
// final invoice, payments and a reversal. Written only into an empty invoice table, so a second run
// adds nothing. Uses the active customers (inserts three when there are none). Needs the offer and
// invoice schemas.
bool seedInvoiceDemoData(QSqlDatabase db, const QDate &today, QString *error = nullptr);
