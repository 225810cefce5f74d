#pragma once

// The price rules every DATANORM check and browser shares: which discount rate is usable, the
// provisional purchase price it gives, the rate text and the price basis of a stored A record.

#include <QString>
#include <QVariant>
#include <QtGlobal>

// A stored rate (NULL when the group has none) is usable between 0 and 10000 basis points.
bool dnRateUsable(const QVariant &rateBp);

// The list price less the rate, in whole cents, half a cent rounded up, exactly in integers:
// ((10000 - rate) * price + 5000) / 10000. Every check gives the same cents for the same article.
qint64 dnDiscountedCents(qint64 priceCents, qint64 rateBp);

// "15,50 %" for 1550.
QString dnRateText(qint64 rateBp);

// Field n (1 = record type) of a stored record, surrounding blanks removed; null when it has fewer.
QString dnRecordField(const QString &rawRecord, int n);

// True when the stored A record has at least minimumFields fields, field 7 is "1" and field 8 is
// "0": the price is for one unit, without a price unit factor.
bool dnPriceBasisConfirmed(const QString &rawRecord, int minimumFields = 11);

// The provisional net purchase price in cents; invalid when there is no price, no usable rate or
// the price basis is not confirmed.
QVariant dnNetPurchaseCents(const QVariant &priceCents, const QVariant &rateBp, const QString &rawRecord);
