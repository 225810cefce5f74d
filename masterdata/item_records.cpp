/*
 * Reads and writes rows of the table items for a searchable, filtered list and for editing. The
 * list comes whole from listItems, or in parts: count, parts and position share itemListFrom and
 * runItemList, so they mean the same rows as long as search and filter are the same. A part
 * continues from the description and number of a row already read, or from an offset without such
 * a key. For editing, loadItemRecord fills a record, validateItemInput checks it and
 * storeItemRecord writes it. Nothing is remembered between calls; failures come back as the return
 * value and a text in error.
 */
#include "masterdata/item_records.h"

#include "core/db_util.h"
#include "masterdata/entry_checks.h"

#include <QSqlError>
#include <QSqlQuery>

#include <QStringList>
#include <algorithm>

#include <utility>

// Rounds half a cent away from zero: the cast cuts toward zero, so half a cent is added or, below
// zero, subtracted first. 0.99 euros with 50 percent give 99 * 1.5 = 148.5 cents, which becomes
// 149; -0.99 euros give -149.
qint64 salesPriceCents(double purchaseEuros, double markupPercent)
{
    const double cents = (purchaseEuros * 100.0) * (markupPercent / 100.0 + 1.0);
    return static_cast<qint64>(cents >= 0 ? cents + 0.5 : cents - 0.5);
}

QString ratePercentText(int basisPoints)
{
    // Dividing by 100.0 instead of 100 keeps the fraction, so 750 becomes "7.50 %".
    // QString::number ignores the system's locale, hence the point.
    return QString::number(basisPoints / 100.0, 'f', 2) + QStringLiteral(" %");
}

QString itemListStatement(ItemFilter filter)
{
    // The parentheses around the OR terms are needed: AND binds tighter, so without them a filter
    // appended below would restrict the supplier_sku comparison alone. The placeholder is in the
    // text for each filter, so the caller has to bind it even for an empty search.
    QString sql =
        QStringLiteral("SELECT id,sku,item_type,description,group_name,unit,purchase_price_cents,"
                       "net_price_cents,tax_basis_points,supplier_sku,active FROM items WHERE "
                       "(sku LIKE :search OR description LIKE :search OR group_name LIKE :search OR "
                       "supplier_sku LIKE :search)");
    switch (filter) {
    case ItemFilter::ActiveAll:
        sql += QStringLiteral(" AND active=1");
        break;
    case ItemFilter::ActiveArticles:
        sql += QStringLiteral(" AND active=1 AND item_type='article'");
        break;
    case ItemFilter::ActiveServices:
        sql += QStringLiteral(" AND active=1 AND item_type='service'");
        break;
    case ItemFilter::Inactive:
        sql += QStringLiteral(" AND active=0");
        break;
    case ItemFilter::All:
        break;
    }
    // The number decides between items with the same description, which keeps their order the same
    // from one call to the next.
    sql += QStringLiteral(" ORDER BY description COLLATE NOCASE,sku");
    return sql;
}

namespace {

// The list's columns, in the order both list queries select them.
void readItemListRows(QSqlQuery &query, QList<ItemListRow> *rows)
{
    // Callers get here after a successful exec, so a failed statement leaves the rows of the
    // previous call in place. The columns are read by position: a change to one of the SELECT
    // lists must be made in both and here. Neither selects notes, so item.notes stays empty;
    // passing such a record to storeItemRecord would overwrite the stored notes.
    rows->clear();
    while (query.next()) {
        ItemListRow row;
        row.id = query.value(0).toInt();
        row.item.sku = query.value(1).toString();
        row.item.itemType = query.value(2).toString();
        row.item.description = query.value(3).toString();
        row.item.groupName = query.value(4).toString();
        row.item.unit = query.value(5).toString();
        row.item.purchaseCents = query.value(6).toLongLong();
        row.item.netCents = query.value(7).toLongLong();
        row.item.taxBp = query.value(8).toInt();
        row.item.supplierSku = query.value(9).toString();
        row.item.active = query.value(10).toInt() == 1;
        rows->append(row);
    }
}

} // namespace

bool listItems(QSqlDatabase db, const QString &search, ItemFilter filter, QList<ItemListRow> *rows,
               QString *error)
{
    const QString sql = itemListStatement(filter);
    QSqlQuery query(db);
    // Has to be set before the statement is prepared. The rows are read once from first to last,
    // so the driver need not keep those already passed.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    query.bindValue(QStringLiteral(":search"), QStringLiteral("%") + search.trimmed() + QStringLiteral("%"));
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    readItemListRows(query, rows);
    return true;
}

namespace {

// " FROM items WHERE ..." of the list; binds ":search" unless the text is empty. Every searched
// column is NOT NULL, so an empty text ("%%") would match every row anyway: the count then needs
// no look at the texts.
QString itemListFrom(ItemFilter filter, const QString &search)
{
    // The search condition is left out under exactly the test with which runItemList skips binding
    // ":search". Both tests must stay alike, or a placeholder is left unbound or a value is bound
    // that the statement does not know.
    QStringList conditions;
    if (!search.trimmed().isEmpty())
        conditions << QStringLiteral(
            "(sku LIKE :search OR description LIKE :search OR group_name LIKE :search "
            "OR supplier_sku LIKE :search)");
    switch (filter) {
    case ItemFilter::ActiveAll:
        conditions << QStringLiteral("active=1");
        break;
    case ItemFilter::ActiveArticles:
        conditions << QStringLiteral("active=1 AND item_type='article'");
        break;
    case ItemFilter::ActiveServices:
        conditions << QStringLiteral("active=1 AND item_type='service'");
        break;
    case ItemFilter::Inactive:
        conditions << QStringLiteral("active=0");
        break;
    case ItemFilter::All:
        break;
    }
    // Callers append further conditions with " AND ...", so the text must end inside a WHERE even
    // when there is neither a search nor a filter; "1=1" provides that.
    if (conditions.isEmpty())
        return QStringLiteral(" FROM items WHERE 1=1");
    return QStringLiteral(" FROM items WHERE ") + conditions.join(QStringLiteral(" AND "));
}

// Common road of the part, count and position queries: prepare, bind the search text if the
// statement has one, then bind the named values. The names in values must all occur in sql, which
// is why callers add a value together with the SQL that uses it.
bool runItemList(QSqlQuery &query, const QString &sql, const QString &search,
                 const QList<std::pair<QString, QVariant>> &values, QString *error)
{
    query.setForwardOnly(true);
    if (!prepareQuery(query, sql, error))
        return false;
    if (!search.trimmed().isEmpty())
        query.bindValue(QStringLiteral(":search"),
                        QStringLiteral("%") + search.trimmed() + QStringLiteral("%"));
    for (const auto &[name, value] : values)
        query.bindValue(name, value);
    return execPrepared(query, error);
}

} // namespace

void ensureItemListIndex(QSqlDatabase db)
{
    // The condition of the index matches the "active=0" count in countItemList. The result of exec
    // is dropped because the index changes the speed of that count and not its number.
    QSqlQuery query(db);
    // Partial: no statement over active items can pick it instead of the list order's index.
    query.exec(
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_items_inactive ON items(active) WHERE active=0"));
}

// Counts with the same conditions the part queries use, so the number fits the rows they return.
// For active items without a search it subtracts instead: 1000 items with 30 inactive ones give
// 970. That statement has no ":search", and with an empty text runItemList binds none. count is
// written on success alone.
bool countItemList(QSqlDatabase db, const QString &search, ItemFilter filter, qint64 *count, QString *error)
{
    QString sql = QStringLiteral("SELECT count(*)") + itemListFrom(filter, search);
    // Without a text the count reads no row: a whole table is counted from an index's pages, and
    // active is 0 or 1, so the active items are all but the (few) inactive ones.
    if (search.trimmed().isEmpty() && filter == ItemFilter::ActiveAll)
        sql =
            QStringLiteral("SELECT (SELECT count(*) FROM items)-(SELECT count(*) FROM items WHERE active=0)");
    QSqlQuery query(db);
    if (!runItemList(query, sql, search, {}, error))
        return false;
    if (!query.next()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    *count = query.value(0).toLongLong();
    return true;
}

namespace {

// Rows in list order after the key or from offset; backwards: before the key or ending offset rows
// before the end, the list order's index walked from its end.
bool readItemListPart(QSqlDatabase db, const QString &search, ItemFilter filter, bool backwards,
                      qint64 offset, int limit, const ItemListKey *key, QList<ItemListRow> *rows,
                      QString *error)
{
    // The columns must stay in the order readItemListRows expects.
    QString sql = QStringLiteral("SELECT id,sku,item_type,description,group_name,unit,purchase_price_cents,"
                                 "net_price_cents,tax_basis_points,supplier_sku,active") +
                  itemListFrom(filter, search);
    QList<std::pair<QString, QVariant>> values = {{QStringLiteral(":limit"), limit}};
    // Keeps the rows that sort strictly beyond the key, so the key's own row is not returned
    // again. After the key "Kabel", "A2", the row "kabel", "A3" passes because the descriptions
    // are equal under NOCASE and its number is greater; "Kabel", "A1" fails; "Lampe", "A1" passes
    // by its description. Backwards, %1 becomes "<" in all three places and the test is mirrored.
    if (key) {
        // The description bounds the range the list order's index walks; the number breaks ties.
        sql += QStringLiteral(
                   " AND description %1= :description COLLATE NOCASE AND (description %1 :description "
                   "COLLATE NOCASE OR sku %1 :sku)")
                   .arg(backwards ? QLatin1Char('<') : QLatin1Char('>'));
        values << std::pair{QStringLiteral(":description"), QVariant(key->description)}
               << std::pair{QStringLiteral(":sku"), QVariant(key->sku)};
    }
    // Both columns turn round together, so the descending order is the exact reverse of the list.
    // LIMIT then takes the rows nearest to the key or to the end, not those at the start of the
    // list.
    sql += backwards ? QStringLiteral(" ORDER BY description COLLATE NOCASE DESC,sku DESC LIMIT :limit")
                     : QStringLiteral(" ORDER BY description COLLATE NOCASE,sku LIMIT :limit");
    // With a key the offset is ignored, and ":offset" is bound only where the statement contains
    // it.
    if (!key) {
        sql += QStringLiteral(" OFFSET :offset");
        values << std::pair{QStringLiteral(":offset"), QVariant(offset)};
    }
    QSqlQuery query(db);
    if (!runItemList(query, sql, search, values, error))
        return false;
    readItemListRows(query, rows);
    // The rows were read from the back, so they are put into list order here. With 250 rows,
    // offset 0 and limit 50 read rows 249 down to 200 and return them as 200 to 249.
    if (backwards)
        std::reverse(rows->begin(), rows->end());
    return true;
}

} // namespace

bool readItemList(QSqlDatabase db, const QString &search, ItemFilter filter, qint64 offset, int limit,
                  const ItemListKey *after, QList<ItemListRow> *rows, QString *error)
{
    return readItemListPart(db, search, filter, false, offset, limit, after, rows, error);
}

// With before set, skipFromEnd has no effect. Without it, 250 rows, skipFromEnd 50 and limit 100
// return rows 100 to 199, counted from 0.
bool readItemListBefore(QSqlDatabase db, const QString &search, ItemFilter filter, const ItemListKey *before,
                        qint64 skipFromEnd, int limit, QList<ItemListRow> *rows, QString *error)
{
    return readItemListPart(db, search, filter, true, skipFromEnd, limit, before, rows, error);
}

// The position is the number of rows that sort before the item, so the first row has 0; position
// 230 lies in the part that starts at offset 200 when parts hold 100 rows. A true result with -1
// means the item is missing or hidden by search or filter, while false means that a statement
// failed.
bool itemListPosition(QSqlDatabase db, const QString &search, ItemFilter filter, int id, qint64 *position,
                      QString *error)
{
    *position = -1;
    const QString from = itemListFrom(filter, search);
    QSqlQuery item(db);
    if (!runItemList(item, QStringLiteral("SELECT description,sku") + from + QStringLiteral(" AND id=:id"),
                     search, {{QStringLiteral(":id"), id}}, error))
        return false;
    if (!item.next())
        return true;
    // The values are taken out before finish(), which ends the first SELECT before the second one
    // starts.
    const QVariant description = item.value(0);
    const QVariant sku = item.value(1);
    item.finish();
    QSqlQuery before(db);
    // This comparison must mirror the list's ORDER BY, including NOCASE on the description alone.
    // If the two differ, the position no longer points at the item's row.
    if (!runItemList(before,
                     QStringLiteral("SELECT count(*)") + from +
                         QStringLiteral(" AND (description < :description COLLATE NOCASE OR (description = "
                                        ":description COLLATE NOCASE AND sku < :sku))"),
                     search, {{QStringLiteral(":description"), description}, {QStringLiteral(":sku"), sku}},
                     error))
        return false;
    if (!before.next()) {
        if (error)
            *error = before.lastError().text();
        return false;
    }
    *position = before.value(0).toLongLong();
    return true;
}

bool loadItemRecord(QSqlDatabase db, int id, ItemRecord *item, QString *error)
{
    QSqlQuery query(db);
    const bool queryPrepared = query.prepare(
        QStringLiteral("SELECT sku,description,unit,net_price_cents,tax_basis_points,item_type,group_name,"
                       "purchase_price_cents,supplier_sku,notes,active FROM items WHERE id=?"));
    query.addBindValue(id);
    // The result of prepare is tested only here, after the binding, so one branch reports both
    // kinds of failure.
    if (!queryPrepared || !query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // A missing row is told apart from a failed statement by the cleared error text. In both cases
    // item keeps its former content.
    if (!query.next()) {
        if (error)
            error->clear();
        return false;
    }
    item->sku = query.value(0).toString();
    item->description = query.value(1).toString();
    item->unit = query.value(2).toString();
    item->netCents = query.value(3).toLongLong();
    item->taxBp = query.value(4).toInt();
    item->itemType = query.value(5).toString();
    item->groupName = query.value(6).toString();
    item->purchaseCents = query.value(7).toLongLong();
    item->supplierSku = query.value(8).toString();
    item->notes = query.value(9).toString();
    item->active = query.value(10).toInt() == 1;
    return true;
}

QString forbiddenCharacterInItem(const ItemRecord &item)
{
    return firstForbiddenCharacterMessage({{QStringLiteral("Artikelnummer"), item.sku},
                                           {QStringLiteral("Bezeichnung"), item.description},
                                           {QStringLiteral("Warengruppe"), item.groupName},
                                           {QStringLiteral("Einheit"), item.unit},
                                           {QStringLiteral("Lieferantenartikelnummer"), item.supplierSku},
                                           {QStringLiteral("Notiz / DATANORM-Vorbereitung"), item.notes}});
}

// Reports the first problem found, missing mandatory texts before the unit and the unit before
// forbidden characters. Texts are tested trimmed because storeItemRecord trims them: a description
// of blanks would otherwise be stored empty. title and text are written on refusal only.
bool validateItemInput(const ItemRecord &item, QString *title, QString *text)
{
    if (item.sku.trimmed().isEmpty() || item.description.trimmed().isEmpty()) {
        *title = QStringLiteral("Pflichtfelder");
        *text = QStringLiteral("Artikelnummer und Bezeichnung sind erforderlich.");
        return false;
    }
    if (item.unit.trimmed().isEmpty()) {
        *title = QStringLiteral("Einheit");
        *text = QStringLiteral("Bitte eine Einheit eingeben.");
        return false;
    }
    const QString badText = forbiddenCharacterInItem(item);
    if (!badText.isEmpty()) {
        *title = QStringLiteral("Unzulässiges Zeichen");
        *text = badText;
        return false;
    }
    return true;
}

bool storeItemRecord(QSqlDatabase db, const ItemRecord &item, int id, QString *error, bool *vanished)
{
    if (vanished)
        *vanished = false;
    // Repeated here although validateItemInput does the same check, so a caller that skips the
    // validation cannot store such a text either.
    const QString badText = forbiddenCharacterInItem(item);
    if (!badText.isEmpty()) {
        if (error)
            *error = badText;
        return false;
    }
    const bool create = id <= 0;
    QSqlQuery query(db);
    // Both statements name the ten columns in the same order, so the bindings below serve either
    // one, and the id follows last for the UPDATE. Neither mentions active: an update leaves it as
    // it is, and item.active is not stored; toggleItemActiveRow changes it.
    const bool queryPrepared = query.prepare(
        create ? QStringLiteral("INSERT INTO items (sku,description,unit,net_price_cents,tax_basis_points,"
                                "item_type,group_name,purchase_price_cents,supplier_sku,notes) "
                                "VALUES (?,?,?,?,?,?,?,?,?,?)")
               : QStringLiteral("UPDATE items SET sku=?,description=?,unit=?,net_price_cents=?,"
                                "tax_basis_points=?,item_type=?,group_name=?,purchase_price_cents=?,"
                                "supplier_sku=?,notes=?,updated_at=CURRENT_TIMESTAMP WHERE id=?"));
    query.addBindValue(item.sku.trimmed());
    query.addBindValue(item.description.trimmed());
    query.addBindValue(item.unit.trimmed());
    query.addBindValue(qlonglong(item.netCents));
    query.addBindValue(item.taxBp);
    // Any type other than "service" is stored as "article", so no third value gets into the column
    // from here.
    query.addBindValue(item.itemType == QLatin1String("service") ? QStringLiteral("service")
                                                                 : QStringLiteral("article"));
    query.addBindValue(item.groupName.trimmed());
    query.addBindValue(qlonglong(item.purchaseCents));
    query.addBindValue(item.supplierSku.trimmed());
    query.addBindValue(item.notes.trimmed());
    if (!create)
        query.addBindValue(id);
    if (!queryPrepared || !query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // SQLite counts the rows the WHERE matched, even if their values stay the same. Saving an
    // unchanged item therefore still counts 1, and 0 means the row is gone.
    if (!create && query.numRowsAffected() != 1) {
        if (vanished)
            *vanished = true;
        if (error)
            *error = QStringLiteral("Artikel nicht mehr vorhanden");
        return false;
    }
    return true;
}

bool toggleItemActiveRow(QSqlDatabase db, int id, QString *error)
{
    // The new value is worked out inside the UPDATE, so the caller's possibly outdated view of the
    // item does not matter. An id without a row changes nothing and still returns true.
    QSqlQuery query(db);
    const bool queryPrepared =
        query.prepare(QStringLiteral("UPDATE items SET active=CASE WHEN active=1 THEN 0 ELSE 1 END, "
                                     "updated_at=CURRENT_TIMESTAMP WHERE id=?"));
    query.addBindValue(id);
    if (!queryPrepared || !query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    return true;
}

ItemDeleteOutcome deleteItemRow(QSqlDatabase db, int id, QString *error)
{
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.errorText();
        return ItemDeleteOutcome::BeginFailed;
    }
    QSqlQuery query(db);
    const bool queryPrepared = query.prepare(QStringLiteral("DELETE FROM items WHERE id=?"));
    query.addBindValue(id);
    // A DELETE that finds no row is no SQL error, so the row count is checked as well. The
    // function then returns without a commit.
    if (!queryPrepared || !query.exec() || query.numRowsAffected() != 1) {
        if (error)
            *error = query.lastError().isValid() ? query.lastError().text() : QString();
        return ItemDeleteOutcome::NotDeleted;
    }
    if (!transaction.commit(error))
        return ItemDeleteOutcome::CommitFailed;
    return ItemDeleteOutcome::Deleted;
}
