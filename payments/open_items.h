#pragma once

// Open items of issued invoices and the stored reminder PDFs of one invoice; no widgets here.

#include <QDate>
#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QSqlQuery;

// What the open-amount rule needs to know of one invoice, as stored.
struct InvoiceOpenFacts
{
    QString status;
    QString documentKind;
    bool cancelled = false;   // another invoice cancels it
    bool usedAdvance = false; // an advance that a final invoice has deducted (tl_invoice_used_advances)
    qint64 grossCents = 0;    // invoiceGrossTotals or invoiceGrossTotalsFor
    qint64 paidCents = 0;     // paidCentsByInvoice or paidCentsForInvoices
    QString dueDate;          // ISO as stored
};

struct InvoiceOpenState
{
    bool issued = false;
    bool cancellationRelated = false; // cancelled, or a cancellation invoice itself
    qint64 openCents = 0;             // gross minus paid; 0 when cancellation-related or a used advance
    bool open = false;                // issued, not cancellation-related, no used advance, openCents above 0
    bool overdue = false;             // open with a valid due date before today (due today is not overdue)
};

// The one rule of what an invoice still owes, shared by the open items, the invoice list and its
// filters: a used advance is claimed by its final invoice, a cancelled invoice by nobody.
InvoiceOpenState invoiceOpenState(const InvoiceOpenFacts &facts, const QDate &today);

// The stored facts of an invoice i as five columns of a SELECT (status, kind, due date, cancelled,
// used advance); invoiceOpenFactsAt reads them back from the first of these columns on.
QString invoiceOpenFactsColumns();
InvoiceOpenFacts invoiceOpenFactsAt(const QSqlQuery &query, int firstColumn);
// Fills gross and paid cents of the invoices in facts from their own lines and bookings only.
// False with the driver's text; the facts then stay as they were.
bool addInvoiceSums(QSqlDatabase db, QMap<qint64, InvoiceOpenFacts> &facts, QString *error = nullptr);

struct OpenItem
{
    qint64 invoiceId = 0;
    QString number;      // invoice_number as stored
    QString customer;    // customer_name as stored
    QString invoiceDate; // ISO as stored
    QString dueDate;     // ISO as stored
    qint64 grossCents = 0;
    qint64 openCents = 0;
    bool overdue = false; // a valid due date before today
};

// Every invoice that invoiceOpenState calls open, by due date then id. A failed read of the list, the gross
// totals or the paid sums returns false with the error: an unreadable sum must not look like "nothing open".
bool computeOpenItems(QSqlDatabase db, const QDate &today, QList<OpenItem> &items, QString *error = nullptr);

// The invoice number as it stands in reminder file names: trimmed, every character but A-Z, a-z,
// 0-9, "_" and "-" replaced by "_"; the row id when nothing is left.
QString reminderSafeNumber(const QString &invoiceNumber, qint64 invoiceId);
// "Mahnungen" in the data root; not created here.
QString remindersFolder();
// File names of the stored reminders of exactly this invoice, newest first.
QStringList findReminderPdfs(const QString &folder, const QString &invoiceNumber, qint64 invoiceId);
