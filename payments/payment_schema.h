#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// The append-only payment journal: tl_invoice_payments, tl_payment_reversals and their guards.
// Safe to run any number of times; shows nothing, stops at the first failing statement.
bool ensurePaymentSchema(QSqlDatabase db, QString *error = nullptr);

// A WHERE condition on payment_date (unqualified) that holds for a booking whose first ten
// characters are no valid ISO calendar date. Both journal tables have a partial index on exactly
// this condition, so a query that uses it reads only such bookings.
QString undatedBookingCondition();

// Paid cents per invoice id: payments minus reversals, over all dates, in one query.
// Invoices without bookings are absent (paid 0). A failed read returns false with the driver's
// text and leaves `paid` empty: callers must not read that as "nothing paid".
bool paidCentsByInvoice(QSqlDatabase db, QMap<qint64, qint64> &paid, QString *error = nullptr);

// Paid cents (payments minus reversals) of the given invoices only, as paidCentsByInvoice gives
// them for all: a reader of a few invoices reads their bookings alone. Invoices without bookings
// are absent (paid 0). A failed read returns false with the driver's text and leaves `paid` empty.
bool paidCentsForInvoices(QSqlDatabase db, const QList<qint64> &invoiceIds, QMap<qint64, qint64> &paid,
                          QString *error = nullptr);
