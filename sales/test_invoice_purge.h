#pragma once

// Removing every outgoing invoice of a database that only ever held test invoices: after a summary,
// a typed confirmation and a verified safety copy, in one transaction that lifts the protective
// delete triggers and restores them word for word.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// The text the user must type to go on.
inline constexpr char kPurgeConfirmation[] = "TESTRECHNUNGEN LÖSCHEN";
// The log of the removed invoices, next to the safety copy.
inline constexpr char kPurgeLogName[] = "Geloeschte_Testrechnungen.txt";

// The steps the purge takes from its caller (sales/ui/test_invoice_purge_dialog.h): the summary of
// the invoices to remove, true when confirmed, and the verified safety copy, false with the reason
// (copyPath set as soon as it is known).
struct TestInvoicePurgeSteps
{
    std::function<bool(const QStringList &invoices)> confirmSummary;
    std::function<bool(QSqlDatabase db, QString *copyPath, QString *error)> safetyCopy;
};

// True when the invoices were removed or there were none (the caller then reloads its list); false on
// every refusal, cancellation and failure, each shown in its box on parent.
bool purgeTestInvoices(QWidget *parent, QSqlDatabase db, const TestInvoicePurgeSteps &steps);

// Rolls back the purge's open transaction and shows why, with the safety copy's path. Always false.
bool rollbackPurge(QSqlDatabase db, QWidget *parent, const QString &backupPath, const QString &reason);
