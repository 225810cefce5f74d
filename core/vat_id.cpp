/*
 * Reduces VAT ids to one comparable spelling and checks their prefix against the country table,
 * with Greece's EL accepted besides it.
 */
#include "core/vat_id.h"

#include "core/country_table.h"

QString normalizedVatId(const QString &vatId)
{
    QString v;
    v.reserve(vatId.size());
    for (const QChar c : vatId) {
        if (!c.isSpace())
            v.append(c);
    }
    // Never null: the stored columns are NOT NULL.
    return v.isEmpty() ? QStringLiteral("") : v.toUpper();
}

bool isVatIdPrefix(const QString &prefix)
{
    return prefix == QLatin1String("EL") || isKnownCountryCode(prefix);
}
