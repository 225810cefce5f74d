#pragma once

// The journal of all payments and counter-bookings as the page "Zahlungen" lists it, read without
// widgets: newest first, filtered in SQL, with the counts its footer reports.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// The most rows one reload shows; the stored count still reports all.
inline constexpr int kPaymentJournalLimit = 10000;

struct PaymentJournalFilter
{
    // Trimmed and matched with LIKE against invoice number, draft code, customer, reference and
    // method; a typed "%" or "_" acts as a wildcard. Empty: every row passes.
    QString search;
    // Exact method ("Gegenbuchung" for the counter-bookings); empty: every method passes.
    QString method;
    int limit = kPaymentJournalLimit;
};

struct PaymentJournalRow
{
    qint64 invoiceId = 0;
    QString paymentDate;    // ISO as stored
    QString invoiceText;    // invoice number, else draft code, else "Rechnung fehlt"
    QString customer;       // "Rechnung fehlt" when the invoice row is gone
    qint64 amountCents = 0; // counter-bookings negative
    QString method;         // "Gegenbuchung" for counter-bookings
    QString reference;      // the reason for counter-bookings
    QString createdAt;
};

struct PaymentJournal
{
    QList<PaymentJournalRow> rows; // payment date descending, then row id descending
    qint64 sumCents = 0;           // of the rows listed
    qint64 storedCount = 0;        // every payment and counter-booking stored
    qint64 orphanCount = 0;        // payments whose invoice row is gone; 0 when that count fails
};

// Reads counts and rows; the payment schema must exist. False with the text the page's footer
// shows: what failed, then the driver's text.
bool loadPaymentJournal(QSqlDatabase db, const PaymentJournalFilter &filter, PaymentJournal *journal,
                        QString *error);

// The invoice number of a journal row's invoice (empty for a draft); false when its row is gone.
bool readJournalInvoiceNumber(QSqlDatabase db, qint64 invoiceId, QString *number);
