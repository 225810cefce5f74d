/*
 * Holds the integer price arithmetic and the reading of fields from a semicolon-separated record.
 * dnNetPurchaseCents joins them: it reaches dnDiscountedCents only after price, rate and price
 * basis have passed. No function keeps state.
 */
#include "datanorm/dn_price_rules.h"

#include "core/value_helpers.h"

#include <QStringList>

bool dnRateUsable(const QVariant &rateBp)
{
    if (rateBp.isNull())
        return false;
    const qint64 bp = rateBp.toLongLong();
    return bp >= 0 && bp <= 10000;
}

qint64 dnDiscountedCents(qint64 priceCents, qint64 rateBp)
{
    // Widened to 128 bits before multiplying, so a large price cannot overflow the product. 999
    // cents at 1550 give 8446550 / 10000 = 844.
    const __int128 product = __int128(10000 - rateBp) * priceCents + 5000;
    return qint64(product / 10000);
}

QString dnRateText(qint64 rateBp)
{
    return germanLocale().toString(rateBp / 100.0, 'f', 2) + QStringLiteral(" %");
}

QString dnRecordField(const QString &rawRecord, int n)
{
    const QStringList parts = rawRecord.split(QLatin1Char(';'));
    if (n < 1 || n > parts.size())
        return QString();
    const QString field = parts.at(n - 1).trimmed();
    // An empty field that exists is an empty, not a null, text.
    return field.isNull() ? QStringLiteral("") : field;
}

bool dnPriceBasisConfirmed(const QString &rawRecord, int minimumFields)
{
    const QStringList parts = rawRecord.split(QLatin1Char(';'));
    // The count is tested first and guards at(6) and at(7), so minimumFields must be at least 8.
    return parts.size() >= minimumFields && parts.at(6).trimmed() == QLatin1String("1") &&
           parts.at(7).trimmed() == QLatin1String("0");
}

QVariant dnNetPurchaseCents(const QVariant &priceCents, const QVariant &rateBp, const QString &rawRecord)
{
    // No price is no amount: reading it as 0 would show a purchase price of 0,00 €.
    if (priceCents.isNull() || !dnRateUsable(rateBp) || !dnPriceBasisConfirmed(rawRecord))
        return QVariant();
    return dnDiscountedCents(priceCents.toLongLong(), rateBp.toLongLong());
}
