#pragma once

// Payments on one incoming invoice: listing, adding and deleting them together with the paid state.

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// The outcome of a change; on failure the title and text of the box to show.
struct IncomingPaymentResult
{
    bool ok = false;
    qint64 paymentId = 0;
    QString title;
    QString text;
};

// Books one payment in one transaction with the paid state. The gross amount and the paid sum are
// read again inside the transaction, so a stale dialog cannot book past the open rest.
IncomingPaymentResult addIncomingPaymentRecord(QSqlDatabase db, qint64 invoiceId, const QDate &paidOn,
                                               qint64 amountCents, const QString &note);

// Deletes one payment of the invoice and recomputes its paid state; no matching row is success.
IncomingPaymentResult deleteIncomingPaymentRecord(QSqlDatabase db, qint64 invoiceId, qint64 paymentId);

// The refusal when an amount is not above zero or goes past the open rest.
QString incomingPaymentAmountRule();

// What the payments dialog's header shows of its invoice.
struct IncomingPaymentHeader
{
    QString supplierName;
    QString invoiceNumber;
    qint64 grossCents = 0;
    QDate invoiceDate; // invalid when the stored date is none
};

// False when the invoice cannot be read or its row is gone.
bool loadIncomingPaymentHeader(QSqlDatabase db, qint64 invoiceId, IncomingPaymentHeader *header);

struct IncomingPaymentRow
{
    qint64 id = 0;
    QString paidOn; // as stored (ISO)
    qint64 amountCents = 0;
    QString note;
};

// The invoice's payments by payment date, then id; false with the driver's text.
bool loadIncomingPaymentRows(QSqlDatabase db, qint64 invoiceId, QList<IncomingPaymentRow> *payments,
                             QString *error = nullptr);
