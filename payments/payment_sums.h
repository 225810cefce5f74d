#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

// Paid cents (payments minus reversals) of the given invoices only, as paidCentsByInvoice gives
// them for all; the invoice list reads just the invoices it shows. Invoices without bookings are
// absent (paid 0). A failed read returns false with the driver's text and leaves `paid` empty.
bool paidCentsForInvoices(QSqlDatabase db, const QList<qint64> &invoiceIds, QMap<qint64, qint64> &paid,
                          QString *error = nullptr);
