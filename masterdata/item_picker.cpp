/*
 * Searches the own items and the supplier catalogue for a document line, and saves a line as a new
 * own item. A search runs one block per requested source, own items first, and appends the hits of
 * both to one result with a shared status text. Page keys supplied by the caller carry the
 * position from one page to the next, so the same objects should be passed while paging through
 * one search. Saving goes through text checks and a lookup of the number before the insert, and
 * changes the pick only after the insert has succeeded.
 */
#include "masterdata/item_picker.h"

#include "core/prompt.h"
#include "datanorm/dn_search_index.h"
#include "masterdata/item_records.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

const QString kOwnTag = QStringLiteral("artikelstamm");
const QString kCatalogueTag = QStringLiteral("datanorm_ungeprueft");

// Appends the extra text on a line of its own unless it is blank or the description already
// contains it, so the same words do not appear twice in a line.
QString catalogueDescription(const QString &description, const QString &extra)
{
    const QString trimmedExtra = extra.trimmed();
    if (trimmedExtra.isEmpty() || description.contains(trimmedExtra))
        return description;
    return description + QLatin1Char('\n') + trimmedExtra;
}

} // namespace

bool findArticles(QSqlDatabase db, const QString &searchText, ArticleSource source, int page,
                  ArticleSearchResult *result, DnPageKeys *catalogueKeys, DnPageKeys *ownItemKeys)
{
    *result = ArticleSearchResult();
    const QString text = searchText.trimmed();
    // A text that is too short is no failure: the result is empty with a hint as its status, and
    // the page keys are left alone.
    if (text.size() < 2) {
        result->status = QStringLiteral("Bitte mindestens zwei Zeichen eingeben.");
        return true;
    }
    // The text goes in as typed: % and _ keep their LIKE meaning.
    const QString pattern = QStringLiteral("%") + text + QStringLiteral("%");

    if (source != ArticleSource::Catalogue) {
        // Own items page by number: a later page starts after the last number of the one before.
        DnPagedQuery paged;
        paged.select = QStringLiteral("SELECT sku,description,unit,net_price_cents,tax_basis_points");
        paged.from = QStringLiteral(" FROM items WHERE active=1 AND (sku LIKE ? OR description LIKE ?)");
        paged.values = {pattern, pattern};
        paged.keys = {{QStringLiteral("sku"), {}}};
        DnPageKeys ownKeys;
        // A caller that passes no keys gets a local object, whose remembered position is lost when
        // the function returns.
        DnPageKeys &keys = ownItemKeys ? *ownItemKeys : ownKeys;
        QSqlQuery query(db);
        QString error;
        // One row more than a page is requested. That extra row only proves that another page
        // exists; it is neither shown nor kept as a key.
        if (!keys.runPage(query, paged, page, kArticlePageSize, kArticlePageSize + 1, &error)) {
            result->errorTitle = QStringLiteral("Artikelsuche");
            result->error = error;
            result->status = QStringLiteral("Suche im eigenen Artikelstamm fehlgeschlagen.");
            return false;
        }
        int count = 0;
        while (query.next()) {
            if (++count > kArticlePageSize) {
                result->moreHits = true;
                break;
            }
            keys.keepRow(query);
            ArticlePick hit;
            hit.sku = query.value(0).toString();
            hit.description = query.value(1).toString();
            hit.unit = query.value(2).toString();
            hit.sourceTag = kOwnTag;
            hit.sourceLabel = QStringLiteral("Eigener Stamm");
            hit.netCents = query.value(3).toLongLong();
            hit.taxBp = query.value(4).toInt();
            result->hits.append(hit);
        }
        // After the early break count is one above the page size, so it is capped: with a page
        // size of 50, 51 rows read count as 50.
        keys.endPage(page, qMin(count, kArticlePageSize), kArticlePageSize);
    }

    if (source != ArticleSource::OwnItems) {
        // Catalogue pages move by key; a plain text of three or more characters takes its candidates
        // from the catalogue's search index, the conditions still decide.
        DnPagedQuery paged;
        paged.from = QStringLiteral(" FROM datanorm_catalog c");
        // The candidate query stands in FROM, ahead of the LIKE conditions, so its values must
        // enter paged.values before the four patterns; otherwise the placeholders would get the
        // wrong values. In SQLite, CROSS JOIN fixes the loop order: the candidates are walked and
        // each catalogue row is fetched by id, instead of the whole catalogue being scanned.
        if (dnIndexedSearchText(text) && dnSearchIndexUsable(db))
            paged.from = QStringLiteral(" FROM (") +
                         dnSearchCandidates(DnSearchTexts::WithLongText, text, &paged.values) +
                         QStringLiteral(") k CROSS JOIN datanorm_catalog c ON c.id=k.id");
        paged.from +=
            QStringLiteral(" LEFT JOIN business_partners bp ON bp.id=c.supplier_id WHERE "
                           "(c.supplier_sku LIKE ? OR c.description LIKE ? OR c.matchcode LIKE ? OR "
                           "c.description_extra LIKE ?)");
        // One pattern for each of the four LIKE conditions above.
        for (int i = 0; i < 4; ++i)
            paged.values << pattern;
        paged.select = QStringLiteral(
            "SELECT c.supplier_sku,c.description,c.description_extra,c.unit,COALESCE(bp.name,'')");
        // Two suppliers can use the same article number, so supplier_id joins the key to give such
        // rows a fixed order across a page break.
        paged.keys = {{QStringLiteral("c.supplier_sku"), {}}, {QStringLiteral("c.supplier_id"), {}}};
        paged.rowValueKeys = true;
        DnPageKeys ownKeys;
        DnPageKeys &keys = catalogueKeys ? *catalogueKeys : ownKeys;
        QSqlQuery query(db);
        QString error;
        if (!keys.runPage(query, paged, page, kArticlePageSize, kArticlePageSize + 1, &error)) {
            // Own items found by the first block are dropped as well, so a failed search does not
            // look like a complete list.
            result->hits.clear();
            result->moreHits = false;
            result->errorTitle = QStringLiteral("DATANORM-Suche");
            result->error = error;
            result->status = QStringLiteral("Suche im DATANORM-Katalog fehlgeschlagen.");
            return false;
        }
        int count = 0;
        while (query.next()) {
            if (++count > kArticlePageSize) {
                result->moreHits = true;
                break;
            }
            keys.keepRow(query);
            ArticlePick hit;
            hit.sku = query.value(0).toString();
            hit.description = catalogueDescription(query.value(1).toString(), query.value(2).toString());
            hit.unit = query.value(3).toString();
            hit.sourceTag = kCatalogueTag;
            hit.sourceLabel = query.value(4).toString();
            // Catalogue prices are unconfirmed purchase prices: the sales price is set in the line.
            hit.netCents = 0;
            hit.taxBp = 1900;
            result->hits.append(hit);
        }
        keys.endPage(page, qMin(count, kArticlePageSize), kArticlePageSize);
    }

    // page counts from zero, and the number of hits covers both sources, so it can exceed one page
    // size. Page 0 with 12 hits and nothing further reads "Seite 1: 12 Artikel angezeigt."
    result->status =
        QStringLiteral("Seite %1: %2 Artikel angezeigt%3. Suche erfolgt über den gesamten Bestand. ")
            .arg(page + 1)
            .arg(result->hits.size())
            .arg(result->moreHits ? QStringLiteral("; weitere Treffer vorhanden") : QString());
    return true;
}

QString newOwnItemNumber()
{
    // The first 12 characters of a UUID are eight hex digits, a hyphen and three more digits:
    // 1b4e28ba-2fa1-... gives EIG-1B4E28BA-2FA.
    return QStringLiteral("EIG-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(12).toUpper();
}

bool saveLineAsOwnItem(QWidget *parent, QSqlDatabase db, ArticlePick &pick)
{
    const QString description = pick.description.trimmed();
    const QString unit = pick.unit.trimmed();
    if (description.isEmpty() || unit.isEmpty()) {
        TlPrompt::warning(parent, QStringLiteral("Eigener Artikelstamm"),
                          QStringLiteral("Beschreibung und Einheit dürfen nicht leer sein."));
        return false;
    }
    QString sku = pick.sku.trimmed();
    if (sku.isEmpty())
        sku = newOwnItemNumber();
    // Only the texts are filled in, because this record serves the character check alone; the
    // insert below binds its values directly.
    ItemRecord item;
    item.sku = sku;
    item.description = description;
    item.unit = unit;
    const QString badText = forbiddenCharacterInItem(item);
    if (!badText.isEmpty()) {
        TlPrompt::warning(parent, QStringLiteral("Unzulässiges Zeichen"), badText);
        return false;
    }

    // The lookup does not filter on active, so a number held by an inactive item is refused too,
    // although findArticles does not show that item.
    QSqlQuery lookup(db);
    const bool lookupPrepared = lookup.prepare(QStringLiteral("SELECT 1 FROM items WHERE sku=? LIMIT 1"));
    lookup.addBindValue(sku);
    if (!lookupPrepared || !lookup.exec()) {
        TlPrompt::warning(parent, QStringLiteral("Artikelstamm"), lookup.lastError().text());
        return false;
    }
    if (lookup.next()) {
        TlPrompt::warning(
            parent, QStringLiteral("Artikelnummer vorhanden"),
            QStringLiteral("Artikelnummer %1 ist im eigenen Stamm bereits vorhanden. Es wurde nichts "
                           "überschrieben. Bitte eine andere Artikelnummer verwenden.")
                .arg(sku));
        return false;
    }

    // active is set to 1, so findArticles can find the new item at once. Price and tax rate are
    // taken from the pick unchanged.
    QSqlQuery insert(db);
    const bool insertPrepared = insert.prepare(
        QStringLiteral("INSERT INTO items (sku,description,unit,net_price_cents,tax_basis_points,active) "
                       "VALUES (?,?,?,?,?,1)"));
    insert.addBindValue(sku);
    insert.addBindValue(description);
    insert.addBindValue(unit);
    insert.addBindValue(qlonglong(pick.netCents));
    insert.addBindValue(int(pick.taxBp));
    if (!insertPrepared || !insert.exec()) {
        TlPrompt::warning(parent, QStringLiteral("Artikelstamm"), insert.lastError().text());
        return false;
    }
    // Hands back the number actually stored, which may be trimmed or newly generated, and marks
    // the line as an own item. After a refusal or an error the pick is unchanged.
    pick.sku = sku;
    pick.sourceTag = kOwnTag;
    return true;
}
