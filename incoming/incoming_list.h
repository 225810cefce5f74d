#pragma once

// What the page "Eingangsrechnungen" shows, read without widgets: the invoices with their paid sums
// and states, the input-tax sums of a period, and the stored receipt path of one invoice.

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// One invoice of the list.
struct IncomingInvoiceRow
{
    qint64 id = 0;
    QString supplier; // the linked partner's name, else the supplier name as typed
    QString invoiceNumber;
    QString invoiceDate; // as stored (ISO)
    QString dueDate;     // as stored (ISO)
    qint64 netCents = 0;
    qint64 vatCents = 0;
    qint64 grossCents = 0;
    qint64 paidCents = 0;
    qint64 restCents = 0; // gross minus paid, never below 0
    QString state;
    bool hasReceipt = false; // a file path is stored; whether the file still exists plays no part
};

// "Bezahlt" without a rest, "Teilbezahlt" with a rest and payments, else "Offen"; a rest on an
// invoice whose due date lies before today adds " · Überfällig".
QString incomingInvoiceState(qint64 restCents, qint64 paidCents, const QString &dueDate, const QDate &today);

// Every incoming invoice, newest invoice date first, then newest id; states against today.
// False with the driver's text.
bool loadIncomingInvoiceRows(QSqlDatabase db, const QDate &today, QList<IncomingInvoiceRow> *rows,
                             QString *error = nullptr);

// The summary's period around a date: index 0 its month, 1 its quarter, any other its year.
// The end is exclusive.
void incomingSummaryPeriod(int periodIndex, const QDate &date, QDate *start, QDate *end);

struct IncomingInputTaxSum
{
    qint64 count = 0;
    qint64 netCents = 0;
    qint64 vatCents = 0;
    qint64 grossCents = 0;
};

// Count and sums of the invoices dated from start to before end; payments play no part.
bool loadIncomingInputTaxSum(QSqlDatabase db, const QDate &start, const QDate &end, IncomingInputTaxSum *sum);

// The file_path value of one invoice as stored; false when it cannot be read or the row is gone.
bool readIncomingStoredPath(QSqlDatabase db, qint64 invoiceId, QString *storedPath);
