#pragma once

// Removing every outgoing invoice of a database that only ever held test invoices: after a summary,
// a typed confirmation and a verified safety copy, in one transaction that lifts the protective
// delete triggers and restores them word for word.

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class QWidget;

// The text the user must type to go on.
inline constexpr char kPurgeConfirmation[] = "TESTRECHNUNGEN LÖSCHEN";
// The log of the removed invoices, next to the safety copy.
inline constexpr char kPurgeLogName[] = "Geloeschte_Testrechnungen.txt";

// One invoice the purge removes, as the summary and the log name it.
struct TestInvoicePurgeRow
{
    qint64 id = 0;
    QString line; // number or draft code, then the status in brackets
};

// What the purge found to remove, before anything is asked.
struct TestInvoicePurgePlan
{
    QList<TestInvoicePurgeRow> invoices; // all of them, by id
    QMap<QString, QString> linkedTables; // each table that refers to invoices, with its column
    QStringList summary() const;
};

// The verified safety copy the purge needs first (backup/test_cleanup_backup.h): false with the
// reason, copyPath set as soon as it is known.
using TestInvoiceSafetyCopy = std::function<bool(QSqlDatabase db, QString *copyPath, QString *error)>;

// The steps of the purge; the window shows the summary and asks for the typed confirmation between
// them (purgeTestInvoices, sales/ui/test_invoice_purge_dialog.h). Every refusal and failure is a box
// on parent.
//
// Reads the invoices and checks that every table referring to them is one the purge knows. True with
// an empty plan, after its information box, when there is nothing to remove.
bool planTestInvoicePurge(QWidget *parent, QSqlDatabase db, TestInvoicePurgePlan *plan);
// The safety copy and its log of the invoices, then the removal; true once committed.
bool runTestInvoicePurge(QWidget *parent, QSqlDatabase db, const TestInvoicePurgePlan &plan,
                         const TestInvoiceSafetyCopy &safetyCopy);

// Rolls back the purge's open transaction and shows why, with the safety copy's path. Always false.
bool rollbackPurge(QSqlDatabase db, QWidget *parent, const QString &backupPath, const QString &reason);
