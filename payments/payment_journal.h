#pragma once

// The journal of all payments and counter-bookings as the page "Zahlungen" lists it, read without
// widgets: newest first, filtered in SQL, in blocks, with the counts its footer reports.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// Rows of one block: enough to fill a tall window, few enough to read at once.
inline constexpr int kPaymentJournalBlock = 200;

struct PaymentJournalFilter
{
    // Trimmed and matched with LIKE against invoice number, draft code, customer, reference and
    // method; a typed "%" or "_" acts as a wildcard. Empty: every row passes.
    QString search;
    // Exact method ("Gegenbuchung" for the counter-bookings); empty: every method passes.
    QString method;
    int limit = kPaymentJournalBlock; // rows of one block
};

// Where a booking stands in the journal's order: payment date descending, then row id descending,
// a counter-booking before the payment of the same date and id (the two tables count their ids
// apart, so date and id alone do not tell two bookings apart).
struct PaymentJournalKey
{
    QString paymentDate;
    qint64 id = 0;
    int source = 0; // 0 payment, 1 counter-booking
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
    qint64 bookingId = 0; // the row id in its table
    int source = 0;       // 0 payment, 1 counter-booking

    PaymentJournalKey key() const { return {paymentDate, bookingId, source}; }
};

struct PaymentJournal
{
    QList<PaymentJournalRow> rows; // the first block
    bool more = false;             // rows follow the block
    qint64 matchCount = 0;         // every row that passes the filter
    qint64 matchSumCents = 0;      // and their sum
    qint64 storedCount = 0;        // every payment and counter-booking stored
    qint64 orphanCount = 0;        // payments whose invoice row is gone
};

// The footer's figures from one aggregate, then the first block; the payment schema must exist.
// False with the text the page's footer shows: what failed, then the driver's text.
bool loadPaymentJournal(QSqlDatabase db, const PaymentJournalFilter &filter, PaymentJournal *journal,
                        QString *error);
// The footer's figures alone (rows and more untouched); the same failure texts.
bool loadPaymentJournalCounts(QSqlDatabase db, const PaymentJournalFilter &filter, PaymentJournal *journal,
                              QString *error);

// The block of rows after `after` in the journal's order, or the first without it (keyset: no
// row read twice, none lost when bookings arrive meanwhile at the top). more tells whether rows
// follow it.
bool loadPaymentJournalBlock(QSqlDatabase db, const PaymentJournalFilter &filter,
                             const PaymentJournalKey *after, QList<PaymentJournalRow> *rows, bool *more,
                             QString *error);

// The invoice number of a journal row's invoice (empty for a draft); false when its row is gone.
bool readJournalInvoiceNumber(QSqlDatabase db, qint64 invoiceId, QString *number);
