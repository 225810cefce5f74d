#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// A small demo data set of invoices around `today`: drafts, issued invoices of two years with an
// advance, the final invoice deducting it and a cancellation, a paid advance with the draft of its
// final invoice, payments and a reversal. Written only into an empty invoice table, so a second run
// adds nothing. Uses the active customers (inserts three when there are none). Needs the offer and
// invoice schemas.
//
// beforeIssue, when set, runs for every issued demo invoice right before its status change: rows that
// belong to an issued invoice (such as its XRechnung data) can only be written up to then.
struct DemoIssue
{
    qint64 invoiceId = 0;
    QString number;
    QString sellerIban;
};
using DemoIssueHook = std::function<bool(QSqlDatabase db, const DemoIssue &invoice, QString *error)>;
bool seedInvoiceDemoData(QSqlDatabase db, const QDate &today, QString *error = nullptr,
                         const DemoIssueHook &beforeIssue = {});
