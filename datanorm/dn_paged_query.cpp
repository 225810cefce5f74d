/*
 * Builds the SQL that pages through a sorted list and picks the cheapest known way to reach a
 * page. DnPagedQuery supplies the statement texts with their placeholders; DnPageKeys remembers
 * the total, the ids of a small result and the sort key after which a page starts. All of that
 * belongs to one set of conditions and is dropped as soon as the FROM text or a bound value
 * changes. A page is read by runPage, then keepRow for the rows shown, then endPage, which records
 * where the next page starts; readPage does all three. A count beforehand opens the ways by id and
 * from the end.
 */
#include "datanorm/dn_paged_query.h"

#include "core/db_util.h"
#include "datanorm/dn_job_runner.h"
#include "datanorm/dn_search_index.h"
#include "datanorm/dn_suppliers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString keyTerm(const DnSortKey &key, const QString &expression)
{
    return key.collation.isEmpty() ? expression : expression + QStringLiteral(" COLLATE ") + key.collation;
}

// Needs at least one key. With byAlias it sorts on dn_key0, dn_key1 and so on, because an outer
// SELECT sees only the column names of its subquery, not the tables behind the expressions.
QString orderBy(const QList<DnSortKey> &keys, bool descending, bool byAlias)
{
    QStringList terms;
    for (int i = 0; i < keys.size(); ++i) {
        const QString expression = byAlias ? QStringLiteral("dn_key%1").arg(i) : keys.at(i).expression;
        terms << keyTerm(keys.at(i), expression) + (descending ? QStringLiteral(" DESC") : QString());
    }
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(","));
}

// The key columns go behind the row's own columns; keepRow and readPage find them by counting back
// from the last column, so nothing may be appended after them.
QString selectWithKeys(const DnPagedQuery &paged)
{
    QString sql = paged.select;
    for (int i = 0; i < paged.keys.size(); ++i)
        sql += QLatin1Char(',') + paged.keys.at(i).expression + QStringLiteral(" AS dn_key%1").arg(i);
    return sql;
}

// "After this key" in list order; the values it needs, from a row's key values.
QString afterCondition(const DnPagedQuery &paged)
{
    const QList<DnSortKey> &keys = paged.keys;
    if (keys.size() == 1)
        return keys.first().expression + QStringLiteral(" > ") + keyTerm(keys.first(), QStringLiteral("?"));
    // A row value compares from left to right: after (5,7) come (5,8) and (6,1), but not (5,7)
    // itself. No key collation is written here, so the columns' own collations decide.
    if (paged.rowValueKeys) {
        QStringList columns;
        QStringList marks;
        for (const DnSortKey &key : keys) {
            columns << key.expression;
            marks << QStringLiteral("?");
        }
        return QLatin1Char('(') + columns.join(QLatin1Char(',')) + QStringLiteral(")>(") +
               marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    // The first key bounds the range an index can walk; the second only breaks its ties.
    const DnSortKey &first = keys.at(0);
    const DnSortKey &second = keys.at(1);
    const QString mark = keyTerm(first, QStringLiteral("?"));
    return first.expression + QStringLiteral(" >= ") + mark + QStringLiteral(" AND (") + first.expression +
           QStringLiteral(" > ") + mark + QStringLiteral(" OR ") + second.expression + QStringLiteral(" > ") +
           keyTerm(second, QStringLiteral("?")) + QLatin1Char(')');
}

// Must match the question marks of afterCondition in number and order. The two-key form names the
// first key twice, so (K10, 7) is bound as K10, K10, 7.
QVariantList afterValues(const DnPagedQuery &paged, const QVariantList &key)
{
    if (paged.keys.size() == 1 || paged.rowValueKeys)
        return key;
    return {key.value(0), key.value(0), key.value(1)};
}

bool prepareAndBind(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    if (!prepareQuery(query, sql, error))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return true;
}

} // namespace

bool runDnQuery(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    return prepareAndBind(query, sql, values, error) && execPrepared(query, error);
}

// runDnCount binds the same values whichever FROM is used, so countFrom needs the same
// placeholders in the same order as from.
QString DnPagedQuery::countSql() const
{
    return QStringLiteral("SELECT count(*)") + (countFrom.isEmpty() ? from : countFrom);
}

QString DnPagedQuery::firstPageSql() const
{
    return selectWithKeys(*this) + from + orderBy(keys, false, false) + QStringLiteral(" LIMIT ?");
}

// The condition is joined with AND, so from must already end in a WHERE clause. Bind the query's
// own values first, then the key values, then the limit.
QString DnPagedQuery::keyedPageSql() const
{
    return selectWithKeys(*this) + from + QStringLiteral(" AND ") + afterCondition(*this) +
           orderBy(keys, false, false) + QStringLiteral(" LIMIT ?");
}

// The inner query walks backwards from the end and takes the last rows; the outer one turns them
// back into list order.
QString DnPagedQuery::lastRowsSql() const
{
    return QStringLiteral("SELECT * FROM (") + selectWithKeys(*this) + from + orderBy(keys, true, false) +
           QStringLiteral(" LIMIT ?)") + orderBy(keys, false, true);
}

QString DnPagedQuery::offsetPageSql() const
{
    return selectWithKeys(*this) + from + orderBy(keys, false, false) + QStringLiteral(" LIMIT ? OFFSET ?");
}

bool runDnCount(QSqlDatabase db, const DnPagedQuery &paged, qint64 *total, QString *error, bool *prepared)
{
    QSqlQuery query(db);
    const bool ready = prepareAndBind(query, paged.countSql(), paged.values, error);
    // Lets the caller tell a statement that could not be prepared from one that failed while
    // running.
    if (prepared)
        *prepared = ready;
    if (!ready || !execPrepared(query, error))
        return false;
    if (!query.next()) {
        *error = query.lastError().text();
        return false;
    }
    *total = query.value(0).toLongLong();
    return true;
}

void DnPageKeys::clear()
{
    m_conditions.clear();
    m_total = -1;
    m_starts.clear();
    m_hits.clear();
    m_byId = false;
}

// The type id and the separator keep different values apart: the number 1 from the text 1, or a,
// bc from ab, c. Sort keys and page size are not compared, so a change of either calls for
// clear().
void DnPageKeys::useConditions(const DnPagedQuery &paged)
{
    QString conditions = paged.from;
    for (const QVariant &value : paged.values)
        conditions += QChar(0x1f) + QString::number(value.typeId()) + QLatin1Char(':') + value.toString();
    if (conditions == m_conditions)
        return;
    clear();
    m_conditions = conditions;
}

void DnPageKeys::noteTotal(const DnPagedQuery &paged, qint64 total)
{
    useConditions(paged);
    m_total = total;
}

bool DnPageKeys::countHits(QSqlDatabase db, const DnPagedQuery &paged, qint64 *total, QString *error,
                           bool *prepared)
{
    useConditions(paged);
    if (!paged.byIdFrom.isEmpty()) {
        // Beyond this many the ids would cost more to keep than the pages to find.
        constexpr qint64 kMostKept = 200000;
        // Asks for 200001 ids, one more than is kept: 200000 rows are stored and give the total,
        // while one more falls through to the plain count.
        QSqlQuery query(db);
        query.setForwardOnly(true);
        const bool ready = prepareAndBind(query,
                                          QStringLiteral("SELECT c.id") + paged.from +
                                              orderBy(paged.keys, false, false) + QStringLiteral(" LIMIT ?"),
                                          paged.values + QVariantList{kMostKept + 1}, error);
        if (prepared)
            *prepared = ready;
        if (!ready || !execPrepared(query, error))
            return false;
        QList<qint64> hits;
        while (query.next() && hits.size() <= kMostKept)
            hits << query.value(0).toLongLong();
        if (hits.size() <= kMostKept) {
            m_hits = hits;
            m_byId = true;
            m_total = hits.size();
            *total = m_total;
            return true;
        }
    }
    if (!runDnCount(db, paged, total, error, prepared))
        return false;
    m_total = *total;
    return true;
}

bool DnPageKeys::runPage(QSqlQuery &query, const DnPagedQuery &paged, qint64 page, qint64 pageSize,
                         qint64 limit, QString *error)
{
    useConditions(paged);
    m_lastKey.clear();
    m_keyCount = int(paged.keys.size());
    m_keyColumn = -1;
    QVariantList values = paged.values;
    QString sql;
    const auto start = m_starts.constFind(page);
    // With 45 rows and pages of 20 this is 44 / 20 = 2; with 40 rows it is 1, not an empty page 2.
    // It stays -1 while no total is known.
    const qint64 lastPage = m_total > 0 ? (m_total - 1) / pageSize : -1;
    if (m_byId) {
        m_access = Access::ById;
        // Page 2 of 20 rows starts at id 40; a page past the end binds an empty array. The
        // bracketed list is one bound value that replaces all of the query's own, and the rows are
        // sorted again because the list does not fix their order.
        const qint64 first = qMax<qint64>(page, 0) * pageSize;
        const QList<qint64> slice = first < m_hits.size() ? m_hits.mid(first, limit) : QList<qint64>();
        QStringList ids;
        for (qint64 id : slice)
            ids << QString::number(id);
        sql = selectWithKeys(paged) + paged.byIdFrom + orderBy(paged.keys, false, false) +
              QStringLiteral(" LIMIT ?");
        values = {QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']'), limit};
    } else if (page <= 0) {
        m_access = Access::First;
        sql = paged.firstPageSql();
        values << limit;
    } else if (start != m_starts.constEnd() && (start->ended || !start->after.isEmpty())) {
        m_access = Access::Keyed;
        if (start->ended) {
            // The page before came up short, so nothing follows. LIMIT 0 still gives the caller a
            // valid, executed query with the usual columns.
            sql = paged.firstPageSql();
            values << 0;
        } else {
            sql = paged.keyedPageSql();
            values << afterValues(paged, start->after) << limit;
        }
    } else if (page == lastPage) {
        m_access = Access::FromEnd;
        sql = paged.lastRowsSql();
        // With 45 rows and pages of 20, page 2 takes only 5 rows; a full 20 from the end would
        // repeat rows of page 1.
        values << qMin(limit, m_total - page * pageSize);
    } else {
        // A jump to a page whose predecessor was not read: the database has to step over all rows
        // before it.
        m_access = Access::Offset;
        sql = paged.offsetPageSql();
        values << limit << page * pageSize;
    }
    return prepareAndBind(query, sql, values, error) && execPrepared(query, error);
}

// Call it only for rows that are shown: the next page starts after the last key kept here, so an
// extra row read beyond the page would be skipped there.
void DnPageKeys::keepRow(const QSqlQuery &query)
{
    if (m_keyColumn < 0)
        m_keyColumn = query.record().count() - m_keyCount;
    m_lastKey.clear();
    for (int i = 0; i < m_keyCount; ++i)
        m_lastKey << query.value(m_keyColumn + i);
}

// A short page marks the next one as ended. A full page cannot tell: with 40 rows and pages of 20,
// page 2 is still recorded with a start key and then turns out empty.
void DnPageKeys::endPage(qint64 page, qint64 rowsShown, qint64 pageSize)
{
    Start next;
    if (rowsShown < pageSize)
        next.ended = true;
    else
        next.after = m_lastKey;
    m_starts.insert(page + 1, next);
}

bool DnPageKeys::readPage(QSqlDatabase db, const DnPagedQuery &paged, qint64 page, qint64 pageSize,
                          QList<QVariantList> *rows, QString *error)
{
    rows->clear();
    QSqlQuery query(db);
    if (!runPage(query, paged, page, pageSize, pageSize, error))
        return false;
    // The key columns serve only the paging and are cut off the rows handed out.
    const int columns = query.record().count() - int(paged.keys.size());
    while (query.next()) {
        keepRow(query);
        QVariantList row;
        row.reserve(columns);
        for (int i = 0; i < columns; ++i)
            row << query.value(i);
        rows->append(row);
    }
    endPage(page, rows->size(), pageSize);
    return true;
}

// Returns at once when the sort index, the supplier counts and the search index are all in place;
// otherwise it blocks behind the busy window until the worker has brought them up to date.
void ensureDnBrowseIndex(QSqlDatabase db, QWidget *parent)
{
    if (!db.isOpen())
        return;
    const auto sortIndexExists = [](QSqlDatabase on) {
        QSqlQuery query(on);
        return query.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='index' AND "
                                         "name='idx_dn_supplier_sku_nocase'")) &&
               query.next();
    };
    if (sortIndexExists(db) && dnSupplierCountsUsable(db) && dnSearchIndexCurrent(db))
        return;
    // Building the index over a million rows takes seconds: never while the window cannot paint.
    runDnBusyJobOnDatabase(
        parent, db, QStringLiteral("DATANORM-Katalog"),
        QStringLiteral("Das Suchverzeichnis des DATANORM-Katalogs wird aktualisiert …"),
        [](QSqlDatabase worker) {
            QSqlQuery index(worker);
            // Any one of the three checks can lead here, so the index may already exist.
            index.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_dn_supplier_sku_nocase ON "
                                      "datanorm_catalog(supplier_id,supplier_sku COLLATE NOCASE)"));
            index.finish();
            ensureDnSupplierCounts(worker);
            // A usable search index is only synced; a new one is created first, and if that fails
            // the sync is left out.
            if (dnSearchIndexUsable(worker) || createDnSearchIndex(worker))
                syncDnSearchIndex(worker);
        });
}
