#pragma once

// The stored form of incoming (supplier) invoices: tl_incoming_invoices and tl_incoming_payments,
// the paid state derived from the payments, and the receipts folder "Eingangsbelege" beside the
// database file with the rule by which a stored receipt path is found again.

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class QWidget;

// A refused or failed step with the box that reports it.
struct IncomingFailure
{
    bool critical = false; // a critical box, otherwise a warning
    QString title;
    QString text;
};

// Creates what is missing and takes payments over from the older paid flag; stops at the first
// failing step. Shows nothing (tools, tests); `failure` tells what the page would show.
bool createIncomingSchema(QSqlDatabase db, IncomingFailure *failure = nullptr);

// Shows the failure in its box (critical, else warning) under parent.
void showIncomingFailure(QWidget *parent, const IncomingFailure &failure);

// The same with the failure shown in its box under `parent`; the result is the page's schemaReady.
bool ensureIncomingSchema(QWidget *parent, QSqlDatabase db);

// Recomputes paid, paid_date and updated_at of one invoice from its payments; false when the
// statement failed (the row is unchanged then). Runs inside the caller's transaction.
bool updateIncomingPaidFlag(QSqlDatabase db, qint64 invoiceId, QString *error = nullptr);

// "Eingangsbelege" in the folder of the connection's database file; under the per-user application
// data location when the connection has no database name. Touches no file.
QString receiptsFolder(QSqlDatabase db);
QString receiptsFolderForDatabase(const QString &databaseName);

// Whether a suffix (in lower case) is one of the six a receipt may have: pdf, png, jpg, jpeg, webp, xml.
bool isReceiptSuffix(const QString &suffix);

// Whether a file name is one the editor gives a stored receipt (UUID and one of six suffixes).
bool isStoredReceiptName(const QString &fileName);

// The absolute path under which a stored file_path value is opened, or empty when the value is
// not acceptable. Creates nothing.
QString resolveReceiptPath(QSqlDatabase db, const QString &storedPath);
QString resolveReceiptPathIn(const QString &receiptsFolderPath, const QString &storedPath);
