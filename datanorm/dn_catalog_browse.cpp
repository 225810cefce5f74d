/*
 * Builds the statement parts for two paged article lists without running them, and reads one
 * article's full record directly. Both builders trim the text, start from either the whole
 * catalogue or the search index's candidates, then append conditions and bound values in step: the
 * placeholders are positional, so each value has to be added in the order its "?" stands in the
 * statement. Rows of the supplier list are turned into structs by dnSupplierArticle, which depends
 * on the column order of that list's SELECT, while readDnArticleDetails has a statement and a
 * column order of its own.
 */
#include "datanorm/dn_catalog_browse.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "datanorm/dn_search_index.h"

#include <QSqlQuery>

namespace {

// LEFT JOINs, so an article without a rate or a central group stays in the list. g holds the
// manual rates, r those of the .rab file; ca has to come before wg, whose condition reads
// ca.group_code.
const QString kJoins = QStringLiteral(
    " LEFT JOIN supplier_discount_groups g ON g.supplier_id=c.supplier_id AND "
    "g.discount_group=c.discount_group_raw LEFT JOIN supplier_datanorm_discount_groups r ON "
    "r.supplier_id=c.supplier_id AND r.discount_group=c.discount_group_raw LEFT JOIN "
    "central_supplier_item_groups ca "
    "ON ca.supplier_id=c.supplier_id AND ca.supplier_sku=c.supplier_sku LEFT JOIN central_item_groups wg ON "
    "wg.code=ca.group_code ");

// The ids travel as one JSON array in a single placeholder, so the statement's text is the same
// for any number of ids.
const QString kById = QStringLiteral(" WHERE c.id IN (SELECT value FROM json_each(?))");

// The catalogue's rows, or for a plain text of three or more characters only the search index's
// candidates among them; the conditions after it still decide, so the hits are those of the
// plain search.
QString catalogueSource(DnSearchTexts texts, const QString &text, bool indexed, QVariantList *values)
{
    // The candidates' values are appended to the list first, because their placeholders stand
    // ahead of those in WHERE. SQLite never reorders a CROSS JOIN: the candidates stay the outer
    // loop and each one is looked up by id, instead of the catalogue being scanned.
    if (indexed && dnIndexedSearchText(text))
        return QStringLiteral(" FROM (") + dnSearchCandidates(texts, text, values) +
               QStringLiteral(") k CROSS JOIN datanorm_catalog c ON c.id=k.id");
    return QStringLiteral(" FROM datanorm_catalog c");
}

} // namespace

DnPagedQuery wholesalerCatalogQuery(int supplierId, const QString &searchText, bool indexed)
{
    const QString text = searchText.trimmed();
    DnPagedQuery paged;
    // The index is asked with the text as it stands, which for a text without "%" and "_" is the
    // same pattern as the escaped one below; that one still decides.
    paged.from = catalogueSource(DnSearchTexts::NumberAndDescription, text, indexed, &paged.values);
    // Same test as in catalogueSource, so this form is set exactly when the list starts from index
    // candidates.
    if (indexed && dnIndexedSearchText(text))
        paged.byIdFrom = QStringLiteral(" FROM datanorm_catalog c") + kById;
    paged.from += QStringLiteral(" WHERE c.supplier_id=?");
    paged.values << supplierId;
    // Number and description are never NULL, so an empty text (pattern "%%") matches every row:
    // counted from the supplier index alone.
    if (!text.isEmpty()) {
        // The backslash is LIKE's escape character here: a typed 50% has to arrive as %50\%% to
        // find the characters "50%" and not everything containing "50".
        paged.from += QStringLiteral(" AND (c.supplier_sku LIKE ? ESCAPE '\\' OR c.description LIKE ? "
                                     "ESCAPE '\\')");
        const QString pattern = QLatin1Char('%') + escapeLikeText(text) + QLatin1Char('%');
        paged.values << pattern << pattern;
    }
    paged.select =
        QStringLiteral("SELECT c.supplier_sku,c.description,c.description_extra,c.group_code,c.unit,"
                       "c.raw_price,c.price_group_raw,c.discount_group_raw,c.imported_at");
    // The id settles the order of numbers that differ only in case. Without it two such rows would
    // rank equal, and a page boundary between them would be ambiguous.
    paged.keys = {{QStringLiteral("c.supplier_sku"), QStringLiteral("NOCASE")}, {QStringLiteral("c.id"), {}}};
    return paged;
}

DnPagedQuery supplierCatalogQuery(int supplierId, const QString &searchText, bool indexed)
{
    const QString text = searchText.trimmed();
    DnPagedQuery paged;
    paged.from = catalogueSource(DnSearchTexts::WithGroups, text, indexed, &paged.values);
    // Every join matches a whole primary key, so without a text (whose conditions read the central
    // group) the supplier's rows are counted from its index alone.
    if (text.isEmpty())
        paged.countFrom = paged.from + QStringLiteral(" WHERE c.supplier_id=? ");
    // Unlike the look-up's, this form needs the joins too, since the SELECT below reads g, r, ca
    // and wg.
    if (indexed && dnIndexedSearchText(text))
        paged.byIdFrom = QStringLiteral(" FROM datanorm_catalog c") + kJoins + kById;
    paged.from += kJoins + QStringLiteral(" WHERE c.supplier_id=? ");
    paged.values << supplierId;
    if (!text.isEmpty()) {
        paged.from +=
            QStringLiteral(" AND (c.supplier_sku LIKE ? OR c.description LIKE ? OR c.matchcode LIKE ? OR "
                           "c.description_extra LIKE ? OR c.group_code LIKE ? OR ca.group_code LIKE ? OR "
                           "wg.name LIKE ?) ");
        const QString pattern = QLatin1Char('%') + text + QLatin1Char('%');
        // One pattern for each of the seven LIKE placeholders above; a column added there needs
        // the count raised here, or the values no longer match the placeholders.
        for (int i = 0; i < 7; ++i)
            paged.values << pattern;
    }
    // NULLIF turns empty texts into NULL so that COALESCE moves on: a nameless central group "A10"
    // shows as "A10". A rate counts when it is not NULL, even if it is 0: manual 0 beside 3500
    // from the file gives 0 and "Manuell". COALESCE and CASE must keep the same precedence, or the
    // source shown would not belong to the rate.
    paged.select = QStringLiteral(
        "SELECT c.supplier_sku,c.matchcode,c.description,c.description_extra,COALESCE(NULLIF(wg.name,''),"
        "NULLIF(ca.group_code,''),NULLIF(c.group_code,''),''),c.unit,c.price_cents,c.raw_price,"
        "c.price_group_raw,c.discount_group_raw,COALESCE(g.discount_bp,r.discount_bp),c.imported_at,"
        "c.raw_record,CASE WHEN g.discount_bp IS NOT NULL THEN 'Manuell' WHEN r.discount_bp IS NOT "
        "NULL THEN 'DATANORM.RAB' ELSE '' END");
    // Numbers equal but for case come in the order they were stored, as the index gives them.
    paged.keys = {{QStringLiteral("c.supplier_sku"), QStringLiteral("NOCASE")}, {QStringLiteral("c.id"), {}}};
    return paged;
}

DnSupplierArticle dnSupplierArticle(const QVariantList &row)
{
    // The indexes 0 to 13 follow the SELECT of supplierCatalogQuery. QList::value returns an empty
    // QVariant beyond the end, so a shorter row leaves fields empty.
    DnSupplierArticle article;
    article.sku = row.value(0).toString();
    article.matchcode = row.value(1).toString();
    article.description = row.value(2).toString();
    article.extraText = row.value(3).toString();
    article.group = row.value(4).toString();
    article.unit = row.value(5).toString();
    // Kept as a QVariant, as is the rate below: converting to a number would turn NULL into 0, a
    // real value.
    article.priceCents = row.value(6);
    article.rawPrice = row.value(7).toString();
    article.priceGroup = row.value(8).toString();
    article.discountGroup = row.value(9).toString();
    article.rateBp = row.value(10);
    article.importedAt = row.value(11).toString();
    article.rawRecord = row.value(12).toString();
    article.rateSource = row.value(13).toString();
    return article;
}

QString dnPriceText(const QVariant &priceCents)
{
    // The null test has to come first, since toLongLong gives 0 for a null value and the article
    // would seem to cost nothing.
    return priceCents.isNull() ? QStringLiteral("–") : formatCentsDe(priceCents.toLongLong());
}

bool readDnArticleDetails(QSqlDatabase db, int supplierId, const QString &sku, DnArticleDetails *details,
                          QString *error)
{
    // Cleared at the start so that an empty text after a false result can mean "no such article".
    // The pointer is used unchecked and must be valid.
    error->clear();
    QSqlQuery query(db);
    if (!prepareQuery(
            query,
            QStringLiteral(
                "SELECT "
                "c.supplier_sku,c.matchcode,c.description,c.description_extra,COALESCE(NULLIF(wg.name,''),"
                "NULLIF(a.group_code,''),NULLIF(c.group_code,''),''),c.unit,c.raw_price,c.price_cents,"
                "c.price_group_raw,c.discount_group_raw,c.source_file,c.imported_at FROM datanorm_catalog c "
                "LEFT JOIN central_supplier_item_groups a ON a.supplier_id=c.supplier_id AND "
                "a.supplier_sku=c.supplier_sku LEFT JOIN central_item_groups wg ON wg.code=a.group_code "
                "WHERE c.supplier_id=? AND c.supplier_sku=?"),
            error))
        return false;
    query.addBindValue(supplierId);
    query.addBindValue(sku);
    // Nothing has been written to details by this point, so after a false result it still holds
    // what the caller put there.
    if (!execPrepared(query, error) || !query.next())
        return false;
    details->sku = query.value(0).toString();
    details->matchcode = query.value(1).toString();
    details->description = query.value(2).toString();
    details->extraText = query.value(3).toString();
    details->group = query.value(4).toString();
    details->unit = query.value(5).toString();
    // Here the raw price is column 6 and the cents column 7, the reverse of the list's rows; the
    // two readers can't share their indexes.
    details->rawPrice = query.value(6).toString();
    details->priceCents = query.value(7);
    details->priceGroup = query.value(8).toString();
    details->discountGroup = query.value(9).toString();
    details->sourceFile = query.value(10).toString();
    details->importedAt = query.value(11).toString();
    return true;
}
