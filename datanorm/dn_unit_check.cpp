/*
 * Summarises one supplier's stored catalogue rows: how often each unit occurs, how many articles
 * carry a group code, and a small sample of articles per unit with their raw price data. The
 * functions are independent of each other, only read, and take the supplier id as a bound value.
 * Lists are appended to, not cleared.
 */
#include "datanorm/dn_unit_check.h"

#include "datanorm/dn_paged_query.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Must stay the same text as the '(leer)' in the query below, because the comparison with it sets
// the missing flag.
const QString kEmptyUnit = QStringLiteral("(leer)");

} // namespace

bool readDnUnitCounts(QSqlDatabase db, int supplierId, QList<DnUnitCount> *units, QString *error)
{
    // A unit stored literally as "(leer)" joins the empty ones: it names no unit either.
    QSqlQuery query(db);
    // Units are grouped after trimming, so 'ST' and 'ST ' count as one. With 5 rows of 'ST', 2
    // empty and 1 stored as '(leer)', the result is ST 5, then (leer) 3. Sorting equal counts by
    // name keeps the cut at 250 repeatable.
    if (!runDnQuery(
            query,
            QStringLiteral("SELECT CASE WHEN TRIM(unit)='' THEN '(leer)' ELSE TRIM(unit) END AS shown,"
                           " COUNT(*) AS n FROM datanorm_catalog WHERE supplier_id=? GROUP BY shown"
                           " ORDER BY n DESC, shown ASC LIMIT 250"),
            {supplierId}, error))
        return false;
    while (query.next()) {
        const QString unit = query.value(0).toString();
        units->append({unit, query.value(1).toLongLong(), unit == kEmptyUnit});
    }
    return true;
}

bool readDnGroupShare(QSqlDatabase db, int supplierId, qint64 *articles, qint64 *grouped, QString *error)
{
    QSqlQuery query(db);
    // SUM over no rows is NULL, which COALESCE turns into 0 for a supplier without articles. Blank
    // and NULL codes both count as ungrouped: codes 'A1', ' ' and NULL give 3 articles, 1 grouped.
    if (!runDnQuery(
            query,
            QStringLiteral("SELECT COUNT(*), COALESCE(SUM(CASE WHEN TRIM(group_code)<>'' THEN 1 ELSE 0 "
                           "END),0) FROM datanorm_catalog WHERE supplier_id=?"),
            {supplierId}, error))
        return false;
    // An aggregate without GROUP BY returns one row even for an empty catalogue, so a missing row
    // means that reading failed.
    if (!query.next()) {
        *error = query.lastError().text();
        return false;
    }
    *articles = query.value(0).toLongLong();
    *grouped = query.value(1).toLongLong();
    return true;
}

bool readDnEarlierGroupCount(QSqlDatabase db, int supplierId, qint64 *articles)
{
    // Without the table the function returns before any query is run; whenever it returns false,
    // articles keeps the caller's value.
    if (!db.tables().contains(QStringLiteral("supplier_custom_item_group_assignments")))
        return false;
    QSqlQuery query(db);
    QString ignored;
    if (!runDnQuery(query,
                    QStringLiteral("SELECT COUNT(*) FROM supplier_custom_item_group_assignments WHERE "
                                   "supplier_id=?"),
                    {supplierId}, &ignored) ||
        !query.next())
        return false;
    *articles = query.value(0).toLongLong();
    return true;
}

bool readDnPriceBasisSample(QSqlDatabase db, int supplierId, QList<DnPriceBasisArticle> *articles,
                            QString *error)
{
    // The first 250 units in ascending order, of each the first five articles by number, in one
    // pass over the supplier's rows instead of one scan per unit.
    QSqlQuery query(db);
    // Rows are numbered within each trimmed unit: of 8 articles numbered 1 to 8, those from 1 to 5
    // stay, so at most 250 times 5, or 1250, rows come back. The unit column is returned
    // untrimmed, as stored. The supplier id is bound twice, once per subquery.
    if (!runDnQuery(
            query,
            QStringLiteral(
                "WITH units AS (SELECT DISTINCT TRIM(unit) AS t FROM datanorm_catalog WHERE supplier_id=?"
                " ORDER BY t LIMIT 250),"
                " ranked AS (SELECT supplier_sku,description,unit,raw_price,price_cents,raw_record,"
                " TRIM(unit) AS t, ROW_NUMBER() OVER (PARTITION BY TRIM(unit) ORDER BY supplier_sku) AS n"
                " FROM datanorm_catalog WHERE supplier_id=?)"
                " SELECT r.supplier_sku,r.description,r.unit,r.raw_price,r.price_cents,r.raw_record"
                " FROM ranked r JOIN units u ON u.t=r.t WHERE r.n<=5 ORDER BY r.t, r.supplier_sku"),
            {supplierId, supplierId}, error))
        return false;
    // A NULL price becomes an invalid QVariant, because toLongLong would turn it into 0 and make
    // it look like a real price of zero.
    while (query.next())
        articles->append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                          query.value(3).toString(),
                          query.isNull(4) ? QVariant() : QVariant(query.value(4).toLongLong()),
                          query.value(5).toString()});
    return true;
}
