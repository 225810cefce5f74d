/*
 * Reports which discount rate applies to a supplier's articles by joining the catalogue with two
 * rate tables, where a manual rate goes before the one from DATANORM.RAB. The filtered count and
 * its pages share one set of conditions, and the two lists of missing rates share another, so
 * their numbers and rows follow the same rules. dnMissingDiscountCheckTable() names an absent
 * table, since the queries need all three. The readers return false with an error text, or else
 * fill the caller's struct or append to its list.
 */
#include "datanorm/dn_discount_check.h"

#include "core/db_util.h"
#include "datanorm/dn_paged_query.h"
#include "datanorm/dn_price_rules.h"

#include <QSqlQuery>

namespace {

// The control page's rows: the supplier's articles matching the text, with both rates.
const QString kCommon = QStringLiteral(
    " FROM datanorm_catalog c LEFT JOIN supplier_discount_groups m ON m.supplier_id=c.supplier_id AND "
    "m.discount_group=c.discount_group_raw LEFT JOIN supplier_datanorm_discount_groups r ON "
    "r.supplier_id=c.supplier_id AND r.discount_group=c.discount_group_raw WHERE c.supplier_id=? AND "
    "(c.supplier_sku LIKE ? OR c.description LIKE ?) ");
// Selects articles without a rate or with one outside 0 to 10000 basis points, that is 0 to 100
// percent. COALESCE takes the manual rate even when it is out of range, so a manual 12000 beside a
// file rate of 1500 is a problem. The IS NULL test is needed because NOT BETWEEN on NULL is not
// true in SQL.
const QString kProblems = QStringLiteral(" AND (COALESCE(m.discount_bp,r.discount_bp) IS NULL OR "
                                         "COALESCE(m.discount_bp,r.discount_bp) NOT BETWEEN 0 "
                                         "AND 10000) ");

// The check details' rows: every article of the supplier with both rates.
const QString kJoin =
    QStringLiteral(" FROM datanorm_catalog c"
                   " LEFT JOIN supplier_discount_groups m ON m.supplier_id=c.supplier_id AND "
                   "m.discount_group=c.discount_group_raw"
                   " LEFT JOIN supplier_datanorm_discount_groups r ON r.supplier_id=c.supplier_id AND "
                   "r.discount_group=c.discount_group_raw"
                   " WHERE c.supplier_id=?");
// A code of blanks only is no code; any other code is matched exactly as stored.
const QString kMissing =
    QStringLiteral(" AND TRIM(c.discount_group_raw)<>'' AND m.discount_bp IS NULL AND r.discount_bp IS NULL");

// kCommon ends inside its WHERE clause, so further conditions can simply be appended. kProblems
// brings no placeholders, which lets filterValues() serve both cases.
QString conditions(const DnDiscountCheckFilter &filter)
{
    return kCommon + (filter.problemsOnly ? kProblems : QString());
}

// The values follow the placeholders of kCommon: supplier, number pattern, description pattern. An
// empty text becomes "%%", which matches any value but NULL; "%" and "_" typed by the user act as
// wildcards.
QVariantList filterValues(const DnDiscountCheckFilter &filter)
{
    const QString pattern = QLatin1Char('%') + filter.text.trimmed() + QLatin1Char('%');
    return {filter.supplierId, pattern, pattern};
}

// toLongLong() would turn NULL into 0, and a missing rate would then look like a valid discount of
// 0.
QVariant integerOrNull(const QSqlQuery &query, int column)
{
    return query.isNull(column) ? QVariant() : QVariant(query.value(column).toLongLong());
}

// The order matters: the price basis is only reported once a rate exists and is usable.
QString checkStatus(const QVariant &rateBp, bool basisConfirmed)
{
    if (rateBp.isNull())
        return QStringLiteral("Rabatt fehlt");
    if (!dnRateUsable(rateBp))
        return QStringLiteral("Rabatt ungueltig");
    return basisConfirmed ? QStringLiteral("Zuordnung vorhanden (vorlaeufig)")
                          : QStringLiteral("Preisbasis ungeklaert");
}

} // namespace

QString dnMissingDiscountCheckTable(QSqlDatabase db)
{
    for (const QString &name :
         {QStringLiteral("datanorm_catalog"), QStringLiteral("supplier_discount_groups"),
          QStringLiteral("supplier_datanorm_discount_groups")}) {
        QSqlQuery query(db);
        QString ignored;
        // A failed query counts like a missing table, and its error text is dropped; the caller
        // learns only the first name in list order.
        if (!runDnQuery(query,
                        QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=?"),
                        {name}, &ignored) ||
            !query.next() || query.value(0).toLongLong() < 1)
            return name;
    }
    return QString();
}

bool readDnDiscountCheckCounts(QSqlDatabase db, const DnDiscountCheckFilter &filter,
                               DnDiscountCheckCounts *counts, QString *error)
{
    QSqlQuery count(db);
    if (!runDnQuery(
            count,
            QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN COALESCE(m.discount_bp,r.discount_bp) IS NULL "
                           "THEN 1 ELSE 0 END), SUM(CASE WHEN m.discount_bp IS NOT NULL THEN 1 ELSE 0 "
                           "END), SUM(CASE WHEN m.discount_bp IS NULL AND r.discount_bp IS NOT NULL THEN "
                           "1 ELSE 0 END) ") +
                conditions(filter),
            filterValues(filter), error))
        return false;
    if (!count.next()) {
        *error = count.lastError().text();
        return false;
    }
    // Without matching rows the sums are NULL, which toLongLong() turns into 0. The last three
    // counts split the rows without overlap: 10 rows may be 2 without a rate, 3 manual and 5 from
    // the file only. An article with both rates counts as manual.
    counts->rows = count.value(0).toLongLong();
    counts->withoutRate = count.value(1).toLongLong();
    counts->manualRate = count.value(2).toLongLong();
    counts->rabRateOnly = count.value(3).toLongLong();
    return true;
}

bool readDnDiscountCheckPage(QSqlDatabase db, const DnDiscountCheckFilter &filter, qint64 offset,
                             QList<DnDiscountCheckRow> *rows, QString *error)
{
    QSqlQuery query(db);
    // The offset is bound last, after the filter's values, and counts rows, not pages: with 200
    // rows a page, the third one starts at 400.
    if (!runDnQuery(
            query,
            QStringLiteral("SELECT c.supplier_sku,c.description,c.raw_price,c.price_group_raw,"
                           "c.discount_group_raw, COALESCE(m.discount_bp,r.discount_bp), CASE WHEN "
                           "m.discount_bp IS NOT NULL THEN 'Manuell' WHEN r.discount_bp IS NOT NULL THEN "
                           "'DATANORM.RAB' ELSE '' END,c.raw_record ") +
                conditions(filter) +
                QStringLiteral(" ORDER BY c.supplier_sku COLLATE NOCASE LIMIT 200 OFFSET ?"),
            filterValues(filter) << offset, error))
        return false;
    while (query.next()) {
        DnDiscountCheckRow row;
        row.sku = query.value(0).toString();
        row.description = query.value(1).toString();
        row.rawPrice = query.value(2).toString();
        row.priceGroup = query.value(3).toString();
        row.discountGroup = query.value(4).toString();
        row.rateBp = integerOrNull(query, 5);
        row.rateSource = query.value(6).toString();
        row.basisConfirmed = dnPriceBasisConfirmed(query.value(7).toString(), 8);
        row.status = checkStatus(row.rateBp, row.basisConfirmed);
        rows->append(row);
    }
    return true;
}

bool readDnMissingRateArticles(QSqlDatabase db, int supplierId, QList<DnMissingRateArticle> *articles,
                               QString *error)
{
    QSqlQuery query(db);
    // Sorted by code first, so articles sharing a code stand together, and when the limit of 10000
    // is reached the codes sorting last are left out.
    if (!runDnQuery(query,
                    QStringLiteral("SELECT c.supplier_sku,c.description,c.discount_group_raw,"
                                   "c.price_group_raw,c.price_cents,c.unit") +
                        kJoin + kMissing +
                        QStringLiteral(" ORDER BY c.discount_group_raw, c.supplier_sku LIMIT 10000"),
                    {supplierId}, error))
        return false;
    while (query.next())
        articles->append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                          query.value(3).toString(), integerOrNull(query, 4), query.value(5).toString()});
    return true;
}

bool readDnUnknownDiscountCodes(QSqlDatabase db, int supplierId, QList<DnUnknownDiscountCode> *codes,
                                QString *error)
{
    QSqlQuery query(db);
    // Uses the same conditions as readDnMissingRateArticles() but no limit, so a code's count is
    // complete even where that list was cut. The most frequent codes come first, and equal counts
    // are ordered by code.
    if (!runDnQuery(
            query,
            QStringLiteral("SELECT c.discount_group_raw, COUNT(*) AS n, 'Kein zugeordneter Rabatt in den "
                           "vorhandenen Tabellen'") +
                kJoin + kMissing +
                QStringLiteral(" GROUP BY c.discount_group_raw ORDER BY n DESC, c.discount_group_raw ASC"),
            {supplierId}, error))
        return false;
    while (query.next())
        codes->append({query.value(0).toString(), query.value(1).toLongLong(), query.value(2).toString()});
    return true;
}

bool readDnPriceSample(QSqlDatabase db, int supplierId, QList<DnPriceSampleRow> *rows, QString *error)
{
    QSqlQuery query(db);
    // Takes the first 150 articles by number, with or without a rate, so the result is the same on
    // each call while the data stays unchanged.
    if (!runDnQuery(query,
                    QStringLiteral("SELECT c.supplier_sku,c.price_cents,c.unit,c.discount_group_raw,"
                                   "COALESCE(m.discount_bp,r.discount_bp),c.raw_record") +
                        kJoin + QStringLiteral(" ORDER BY c.supplier_sku LIMIT 150"),
                    {supplierId}, error))
        return false;
    while (query.next()) {
        DnPriceSampleRow row;
        row.sku = query.value(0).toString();
        row.priceCents = integerOrNull(query, 1);
        row.unit = query.value(2).toString();
        row.discountGroup = query.value(3).toString();
        row.rateBp = integerOrNull(query, 4);
        const QString record = query.value(5).toString();
        row.basisPlausible = dnPriceBasisConfirmed(record);
        // Price and rate may be null here and are handed on as they are, not replaced by 0.
        row.modelCents = dnNetPurchaseCents(row.priceCents, row.rateBp, record);
        rows->append(row);
    }
    return true;
}
