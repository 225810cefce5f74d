/*
 * Keeps one list of item groups for all suppliers and for own items, with each article assigned to
 * at most one group. prepareCentralItemGroups has to succeed first: it creates the tables and
 * takes over older per-supplier groups once. Searching goes through searchQuery, which builds one
 * statement description for both counting and reading; own items are paged by offset, catalogue
 * articles through the caller's DnPageKeys. The articles read this way are what
 * assignCentralItemGroup later takes, and their own flag decides which assignment table is
 * written.
 */
#include "datanorm/dn_central_groups.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "datanorm/dn_search_index.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// These three names serve only to test whether a table exists. The SQL below spells the names out
// again, so a change here has to be made there as well.
const QString kLegacyGroups = QStringLiteral("supplier_custom_item_groups");
const QString kLegacyAssignments = QStringLiteral("supplier_custom_item_group_assignments");
const QString kMigrationTable = QStringLiteral("tl_central_item_groups_migration");

// Run on every preparation, hence IF NOT EXISTS throughout. The primary keys of the two assignment
// tables allow one group per article, and the upserts in writeAssignment name exactly these keys
// as their conflict target. The indexes on group_code serve the usage counts and the check before
// a group is deleted.
QStringList creationStatements()
{
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS central_item_groups (code TEXT PRIMARY KEY NOT NULL, "
                       "name TEXT NOT NULL)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS central_supplier_item_groups (supplier_id INTEGER NOT "
            "NULL, supplier_sku TEXT NOT NULL, group_code TEXT NOT NULL REFERENCES "
            "central_item_groups(code) ON DELETE RESTRICT, PRIMARY KEY(supplier_id,supplier_sku))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS central_own_item_groups (item_id INTEGER PRIMARY KEY NOT "
                       "NULL, group_code TEXT NOT NULL REFERENCES central_item_groups(code) ON DELETE "
                       "RESTRICT)"),
        QStringLiteral(
            "CREATE INDEX IF NOT EXISTS idx_csig_group ON central_supplier_item_groups(group_code)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS idx_coig_group ON central_own_item_groups(group_code)")};
}

struct LegacyGroup
{
    int supplierId = 0;
    QString code;
    QString name;
};

// Stored name of a central group; found=false when the code is free.
bool lookUpGroup(QSqlDatabase db, const QString &code, bool *found, QString *name, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, QStringLiteral("SELECT name FROM central_item_groups WHERE code=?"), error))
        return false;
    query.addBindValue(code);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    *found = query.next();
    *name = *found ? query.value(0).toString() : QString();
    return true;
}

// The central code for a legacy group: its own code unless that holds another name, then the first
// free suffix; a group of the same code and name is shared by every supplier.
bool targetCode(QSqlDatabase db, const LegacyGroup &group, QString *target, QString *error)
{
    // For supplier 7 and code "A1" the candidates are "A1", "A1_L7", "A1_L7_2", "A1_L7_3" and so
    // on. The loop ends because the table holds finitely many codes. Names are compared exactly,
    // so a difference in case alone already leads to a suffix.
    for (int k = 0;; ++k) {
        QString candidate = group.code;
        if (k >= 1)
            candidate += QStringLiteral("_L") + QString::number(group.supplierId);
        if (k >= 2)
            candidate += QLatin1Char('_') + QString::number(k);
        bool found = false;
        QString name;
        if (!lookUpGroup(db, candidate, &found, &name, error))
            return false;
        if (!found || name == group.name) {
            *target = candidate;
            return true;
        }
    }
}

bool migrateGroup(QSqlDatabase db, const LegacyGroup &group, QString *error)
{
    QString target;
    if (!targetCode(db, group, &target, error))
        return false;
    // The group goes in before its assignments, which refer to it by foreign key. IGNORE covers
    // the case where targetCode returned an existing group of the same name: that row is then
    // simply shared.
    QSqlQuery insertGroup(db);
    if (!prepareQuery(insertGroup,
                      QStringLiteral("INSERT OR IGNORE INTO central_item_groups(code,name) VALUES(?,?)"),
                      error))
        return false;
    insertGroup.addBindValue(target);
    insertGroup.addBindValue(group.name);
    if (!insertGroup.exec()) {
        *error = insertGroup.lastError().text();
        return false;
    }
    // IGNORE leaves an article that already has a central group with that group; the older
    // assignment doesn't replace it.
    QSqlQuery copy(db);
    if (!prepareQuery(
            copy,
            QStringLiteral("INSERT OR IGNORE INTO central_supplier_item_groups(supplier_id,supplier_sku,"
                           "group_code) SELECT supplier_id,supplier_sku,? FROM "
                           "supplier_custom_item_group_assignments WHERE supplier_id=? AND group_code=?"),
            error))
        return false;
    // The target code is bound first because its placeholder stands in the SELECT list, ahead of
    // the two in WHERE. The filter uses the group's old code, the inserted row the new one, and
    // the two differ whenever a suffix was needed.
    copy.addBindValue(target);
    copy.addBindValue(group.supplierId);
    copy.addBindValue(group.code);
    if (!copy.exec()) {
        *error = copy.lastError().text();
        return false;
    }
    return true;
}

// Groups and assignments of the legacy tables into the central ones, and the marker row, all in
// the open transaction. The legacy tables are only read: they stay as the user's backup.
bool migrateLegacyGroups(QSqlDatabase db, QString *error)
{
    QList<LegacyGroup> groups;
    {
        // All groups are read into memory and the query is closed with this block, before the
        // first write. The sort order decides who keeps a contested code: if suppliers 3 and 7
        // both have "A1" under different names and it is still free, 3 gets "A1" and 7 gets
        // "A1_L7".
        QSqlQuery query(db);
        if (!query.exec(
                QStringLiteral("SELECT supplier_id,group_code,group_name FROM supplier_custom_item_groups "
                               "ORDER BY supplier_id,group_code"))) {
            *error = query.lastError().text();
            return false;
        }
        while (query.next())
            groups.append({query.value(0).toInt(), query.value(1).toString(), query.value(2).toString()});
    }
    for (const LegacyGroup &group : groups) {
        if (!migrateGroup(db, group, error))
            return false;
    }
    // Recorded in the database itself, so a copy of it carries the fact along; a user's deletions
    // and renames afterwards are not undone by a second take-over.
    QSqlQuery marker(db);
    // CHECK(id=1) with the primary key limits the table to one row, and IGNORE accepts one that is
    // already there. The second statement runs only if the first succeeded, so lastError belongs
    // to whichever failed.
    if (!marker.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tl_central_item_groups_migration (id INTEGER "
                                    "PRIMARY KEY CHECK(id=1), finished_at TEXT NOT NULL DEFAULT "
                                    "CURRENT_TIMESTAMP)")) ||
        !marker.exec(
            QStringLiteral("INSERT OR IGNORE INTO tl_central_item_groups_migration(id) VALUES(1)"))) {
        *error = marker.lastError().text();
        return false;
    }
    return true;
}

// True when the take-over already ran on this database.
bool migrationFinished(QSqlDatabase db, const QStringList &tables, bool *finished, QString *error)
{
    *finished = false;
    // The marker table exists only after a take-over, and selecting from a missing table would be
    // an error. Its absence therefore counts as "not yet run".
    if (!tables.contains(kMigrationTable))
        return true;
    QSqlQuery query(db);
    // The row is what counts: an empty marker table still means the take-over has to run.
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM tl_central_item_groups_migration"))) {
        *error = query.lastError().text();
        return false;
    }
    *finished = query.next() && query.value(0).toLongLong() > 0;
    return true;
}

// The values the search's conditions bind, in clause order.
QVariantList searchValues(const DnCentralGroupSearch &search)
{
    QVariantList values;
    if (!search.group.isEmpty())
        values << search.group;
    // The limit of two characters, like the other tests here, has to match searchQuery, which
    // writes the placeholders. A single character filters nothing.
    if (search.text.size() >= 2) {
        const QString pattern = QLatin1Char('%') + search.text + QLatin1Char('%');
        // Own items are searched in two columns, number and description; catalogue articles in the
        // matchcode as well.
        for (int i = 0; i < (search.own ? 2 : 3); ++i)
            values << pattern;
    }
    if (!search.own && search.supplierId)
        values << *search.supplierId;
    return values;
}

DnPagedQuery searchQuery(QSqlDatabase db, const DnCentralGroupSearch &search)
{
    const QString &text = search.text;
    const bool own = search.own;
    // 1=1 lets each filter be added with a plain AND, whether or not another came before. The
    // trailing blank is needed too: readCentralGroupArticles appends ORDER BY directly to this
    // text.
    QString conditions = QStringLiteral(" WHERE 1=1 ");
    // The group comes from a LEFT JOIN, so this filter also drops articles without an assignment,
    // whose group_code is NULL.
    if (!search.group.isEmpty())
        conditions += QStringLiteral("AND a.group_code=? ");
    if (text.size() >= 2)
        conditions += own ? QStringLiteral("AND (i.sku LIKE ? OR i.description LIKE ?) ")
                          : QStringLiteral(
                                "AND (c.supplier_sku LIKE ? OR c.matchcode LIKE ? OR c.description LIKE ?) ");
    if (!own && search.supplierId)
        conditions += QStringLiteral("AND c.supplier_id=? ");

    // Own items: one statement with LIMIT/OFFSET. Catalogue articles page by key, and a plain text
    // takes its candidates from the catalogue's search index.
    DnPagedQuery paged;
    paged.values = searchValues(search);
    if (own) {
        // The constants stand in for supplier, origin and matchcode, which own items lack, so that
        // both statements return the same seven columns for articleOf.
        paged.select = QStringLiteral("SELECT 0, 'Eigener Artikel', i.sku, '', i.description, i.unit, "
                                      "COALESCE(g.name,a.group_code,'')");
        paged.from =
            QStringLiteral(" FROM items i LEFT JOIN central_own_item_groups a ON a.item_id=i.id LEFT "
                           "JOIN central_item_groups g ON g.code=a.group_code") +
            conditions;
        // Without keys and with no index form: own items don't pass through DnPageKeys.
        return paged;
    }
    // The supplier's name falls back to a general word when the partner row is missing, and the
    // group's name to its code.
    paged.select = QStringLiteral("SELECT c.supplier_id,COALESCE(p.name,'Lieferant'),c.supplier_sku,"
                                  "c.matchcode,c.description,c.unit,COALESCE(g.name,a.group_code,'')");
    QString catalogue = QStringLiteral(" FROM datanorm_catalog c");
    // The database is asked about the index last, only once the text itself qualifies. CROSS JOIN
    // makes SQLite start from the candidates.
    if (text.size() >= 2 && dnIndexedSearchText(text) && dnSearchIndexUsable(db)) {
        QVariantList candidates;
        catalogue = QStringLiteral(" FROM (") +
                    dnSearchCandidates(DnSearchTexts::WithMatchcode, text, &candidates) +
                    QStringLiteral(") k CROSS JOIN datanorm_catalog c ON c.id=k.id");
        // The candidates' placeholders stand in FROM, so their values go ahead of those for WHERE.
        // Group "A1", text "rohr" and supplier 7 give the candidates' values, then "A1", three
        // times "%rohr%", then 7.
        paged.values = candidates + paged.values;
    }
    const QString joins = QStringLiteral(" LEFT JOIN business_partners p ON p.id=c.supplier_id LEFT JOIN "
                                         "central_supplier_item_groups a ON a.supplier_id=c.supplier_id AND "
                                         "a.supplier_sku=c.supplier_sku LEFT JOIN central_item_groups g ON "
                                         "g.code=a.group_code");
    // The statement's own text tells whether the index is in use. Rewording the join above without
    // this test would leave byIdFrom empty with no error. The filters aren't repeated here, only
    // the joins the SELECT reads from.
    if (catalogue.contains(QLatin1String("CROSS JOIN")))
        paged.byIdFrom = QStringLiteral(" FROM datanorm_catalog c") + joins +
                         QStringLiteral(" WHERE c.id IN (SELECT value FROM json_each(?))");
    paged.from = catalogue + joins + conditions;
    // The supplier comes first, so in a search over all suppliers the articles of each stay
    // together.
    paged.keys = {{QStringLiteral("c.supplier_id"), {}}, {QStringLiteral("c.supplier_sku"), {}}};
    paged.rowValueKeys = true;
    return paged;
}

DnCentralGroupArticle articleOf(const QVariantList &row, bool own)
{
    // The own flag comes from the caller, since the row marks an own item only by the constant 0
    // as supplier.
    DnCentralGroupArticle article;
    article.own = own;
    article.supplierId = row.value(0).toInt();
    article.origin = row.value(1).toString();
    article.sku = row.value(2).toString();
    article.matchcode = row.value(3).toString();
    article.description = row.value(4).toString();
    article.unit = row.value(5).toString();
    article.group = row.value(6).toString();
    return article;
}

bool writeAssignment(QSqlDatabase db, const DnCentralGroupArticle &article, const QString &group,
                     QString *error)
{
    // An empty group code means "take the assignment away". Deleting one that doesn't exist
    // changes no row and is no error.
    const bool remove = group.isEmpty();
    // An own article carries its number, not its item id, so the statements look the id up; an
    // unknown number writes nothing and raises no error. In the INSERT from SELECT the WHERE has a
    // second use: without one, SQLite could take ON CONFLICT for the ON of a join.
    QString sql;
    if (article.own)
        sql = remove
                  ? QStringLiteral("DELETE FROM central_own_item_groups WHERE item_id=(SELECT id FROM items "
                                   "WHERE sku=?)")
                  : QStringLiteral("INSERT INTO central_own_item_groups(item_id,group_code) SELECT id,? FROM "
                                   "items WHERE sku=? ON CONFLICT(item_id) DO UPDATE SET "
                                   "group_code=excluded.group_code");
    else
        sql = remove ? QStringLiteral("DELETE FROM central_supplier_item_groups WHERE supplier_id=? AND "
                                      "supplier_sku=?")
                     : QStringLiteral("INSERT INTO central_supplier_item_groups(supplier_id,supplier_sku,"
                                      "group_code) VALUES(?,?,?) ON CONFLICT(supplier_id,supplier_sku) DO "
                                      "UPDATE SET group_code=excluded.group_code");
    QVariantList values;
    // The order differs by table: the own upsert has the group first, in its SELECT list, while
    // the supplier upsert has it last. The deletes bind no group.
    if (article.own) {
        if (!remove)
            values << group;
        values << article.sku;
    } else {
        values << article.supplierId << article.sku;
        if (!remove)
            values << group;
    }
    QSqlQuery statement(db);
    return runDnQuery(statement, sql, values, error);
}

} // namespace

QString centralItemGroupMigrationTable()
{
    return kMigrationTable;
}

bool createCentralItemGroupTables(QSqlDatabase db, QString *error)
{
    return runStatements(db, creationStatements(), error);
}

// Each failure is shown to the user here, so a caller only needs the result. True also covers the
// cases with nothing to take over.
bool prepareCentralItemGroups(QSqlDatabase db, QWidget *parent)
{
    QString error;
    if (!createCentralItemGroupTables(db, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Warengruppen"), error);
        return false;
    }
    const QStringList tables = db.tables(QSql::Tables);
    // No marker is written in this case, so older tables that turn up in the database later are
    // still taken over.
    if (!tables.contains(kLegacyGroups) || !tables.contains(kLegacyAssignments))
        return true;
    bool finished = false;
    if (!migrationFinished(db, tables, &finished, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Migration"), error);
        return false;
    }
    if (finished)
        return true;

    // One transaction around groups, assignments and marker: an interrupted take-over leaves none
    // of them, and the next start begins afresh.
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        TlPrompt::critical(parent, QStringLiteral("Migration"), transaction.errorText());
        return false;
    }
    // The commit is tried only after every group has been copied. The connection's own error text
    // is fetched before the rollback, which could replace it.
    if (!migrateLegacyGroups(db, &error) || !transaction.commit(&error)) {
        if (error.isEmpty())
            error = db.lastError().text();
        transaction.rollback();
        TlPrompt::critical(parent, QStringLiteral("Migration"), error);
        return false;
    }
    return true;
}

// Rows are appended, so entries already in the list stay. The uses are counted in two subqueries
// because joining both tables would multiply them: 3 supplier articles and 2 own ones would come
// out as 6. Groups without any use appear with 0.
bool listCentralItemGroups(QSqlDatabase db, QList<DnCentralGroup> *groups, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(
            QStringLiteral("SELECT g.code,g.name, (SELECT COUNT(*) FROM central_supplier_item_groups s "
                           "WHERE s.group_code=g.code), (SELECT COUNT(*) FROM central_own_item_groups o "
                           "WHERE o.group_code=g.code) FROM central_item_groups g ORDER BY g.code"))) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next())
        groups->append({query.value(0).toString(), query.value(1).toString(), query.value(2).toLongLong(),
                        query.value(3).toLongLong()});
    return true;
}

// A plain INSERT: a code already in the table fails on the primary key, and the existing group
// keeps its name.
bool addCentralItemGroup(QSqlDatabase db, const QString &code, const QString &name, QString *error)
{
    QSqlQuery insert(db);
    return runDnQuery(insert, QStringLiteral("INSERT INTO central_item_groups(code,name) VALUES(?,?)"),
                      {code, name}, error);
}

// Assignments refer to the code, so a new name shows for all their articles at once. An unknown
// code changes nothing and still returns true.
bool renameCentralItemGroup(QSqlDatabase db, const QString &code, const QString &name, QString *error)
{
    QSqlQuery update(db);
    return runDnQuery(update, QStringLiteral("UPDATE central_item_groups SET name=? WHERE code=?"),
                      {name, code}, error);
}

// Test and deletion are one statement, so no assignment can be added between them. If the group is
// in use or doesn't exist, the result is true with deleted set to false; false is kept for
// database errors.
bool deleteUnusedCentralItemGroup(QSqlDatabase db, const QString &code, bool *deleted, QString *error)
{
    QSqlQuery remove(db);
    if (!runDnQuery(
            remove,
            QStringLiteral("DELETE FROM central_item_groups WHERE code=? AND NOT EXISTS(SELECT 1 FROM "
                           "central_supplier_item_groups WHERE group_code=?) AND NOT EXISTS(SELECT 1 "
                           "FROM central_own_item_groups WHERE group_code=?)"),
            {code, code, code}, error))
        return false;
    *deleted = remove.numRowsAffected() >= 1;
    return true;
}

bool countCentralGroupArticles(QSqlDatabase db, const DnCentralGroupSearch &search, DnPageKeys &keys,
                               qint64 *total, bool *prepared, QString *error)
{
    // Built from the same search as the pages, so the total and the rows rest on identical
    // conditions.
    const DnPagedQuery paged = searchQuery(db, search);
    if (search.own)
        return runDnCount(db, paged, total, error, prepared);
    return keys.countHits(db, paged, total, error, prepared);
}

bool readCentralGroupArticles(QSqlDatabase db, const DnCentralGroupSearch &search, DnPageKeys &keys,
                              qint64 page, qint64 pageSize, QList<DnCentralGroupArticle> *articles,
                              QString *error)
{
    // Emptied first, so after a failure the caller has no articles of an earlier page.
    articles->clear();
    const DnPagedQuery paged = searchQuery(db, search);
    QList<QVariantList> rows;
    // Pages count from 0: page 2 with 50 rows skips 100. The rows are copied into lists of seven
    // values, the form readPage delivers, so that articleOf can serve both branches.
    if (search.own) {
        QSqlQuery query(db);
        if (!runDnQuery(query, paged.select + paged.from + QStringLiteral("ORDER BY i.sku LIMIT ? OFFSET ?"),
                        paged.values + QVariantList{pageSize, page * pageSize}, error))
            return false;
        while (query.next()) {
            QVariantList row;
            for (int column = 0; column < 7; ++column)
                row << query.value(column);
            rows << row;
        }
    } else if (!keys.readPage(db, paged, page, pageSize, &rows, error)) {
        return false;
    }
    for (const QVariantList &row : std::as_const(rows))
        articles->append(articleOf(row, search.own));
    return true;
}

// All articles are assigned or none. NotBegun means the transaction could not be started, Failed
// that it was rolled back. An empty list commits without a change and counts as Written.
DnWriteResult assignCentralItemGroup(QSqlDatabase db, const QList<DnCentralGroupArticle> &articles,
                                     const QString &group, QString *error)
{
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        *error = transaction.errorText();
        return DnWriteResult::NotBegun;
    }
    error->clear();
    // The error text doubles as the failure flag, which is why it is cleared before the loop:
    // after a break it is expected to be filled, and the commit below is then skipped.
    for (const DnCentralGroupArticle &article : articles) {
        if (!writeAssignment(db, article, group, error))
            break;
    }
    if (error->isEmpty() && transaction.commit(error))
        return DnWriteResult::Written;
    // Read before the rollback, which could overwrite the connection's last error.
    if (error->isEmpty())
        *error = db.lastError().text();
    transaction.rollback();
    return DnWriteResult::Failed;
}
