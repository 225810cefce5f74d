/*
 * Reads supplier lists and keeps a table with the number of catalogue rows per supplier. Setting
 * up the counts fills that table once and creates triggers that adjust it from then on. The list
 * with article numbers first asks whether table and triggers are in place and otherwise counts the
 * catalogue itself. The list functions share one reader, which appends to the caller's list
 * without clearing it.
 */
#include "datanorm/dn_suppliers.h"

#include "core/db_util.h"

#include <QSqlError>
#include <QSqlQuery>

#include <iterator>

namespace {

// Each entry pairs a trigger name with its body; the check, the drop and the creation all run over
// this array, so they cover the same triggers. A supplier's first row inserts a count of 1, later
// ones add to it. Moving an article from supplier 7 with 5 rows to supplier 9 without a count
// leaves 4 for 7 and creates 1 for 9. A count that falls to 0 keeps its row.
const char *const kCountTriggers[][2] = {
    {"dn_supplier_count_insert",
     "AFTER INSERT ON datanorm_catalog BEGIN INSERT INTO datanorm_supplier_counts(supplier_id,articles) "
     "VALUES(NEW.supplier_id,1) ON CONFLICT(supplier_id) DO UPDATE SET articles=articles+1; END"},
    {"dn_supplier_count_delete",
     "AFTER DELETE ON datanorm_catalog BEGIN UPDATE datanorm_supplier_counts SET articles=articles-1 "
     "WHERE supplier_id=OLD.supplier_id; END"},
    {"dn_supplier_count_move",
     "AFTER UPDATE OF supplier_id ON datanorm_catalog WHEN NEW.supplier_id IS NOT OLD.supplier_id BEGIN "
     "UPDATE datanorm_supplier_counts SET articles=articles-1 WHERE supplier_id=OLD.supplier_id; "
     "INSERT INTO datanorm_supplier_counts(supplier_id,articles) VALUES(NEW.supplier_id,1) "
     "ON CONFLICT(supplier_id) DO UPDATE SET articles=articles+1; END"},
};

// The query must give id and name in the first two columns, and the number as a third when
// withCount is set; otherwise articles stays 0. The error pointer is written without a check, so
// it must not be null.
bool readSuppliers(QSqlDatabase db, const QString &sql, bool withCount, QList<DnSupplierEntry> *suppliers,
                   QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next())
        suppliers->append(
            {query.value(0).toInt(), query.value(1).toString(), withCount ? query.value(2).toLongLong() : 0});
    return true;
}

} // namespace

bool listDnSuppliers(QSqlDatabase db, bool activeOnly, QList<DnSupplierEntry> *suppliers, QString *error)
{
    return readSuppliers(db,
                         activeOnly
                             ? QStringLiteral("SELECT id,name FROM business_partners WHERE is_supplier=1 "
                                              "AND active=1 ORDER BY name COLLATE NOCASE")
                             : QStringLiteral("SELECT id,name FROM business_partners WHERE is_supplier=1 "
                                              "ORDER BY name COLLATE NOCASE"),
                         false, suppliers, error);
}

bool listWholesalerSuppliers(QSqlDatabase db, QList<DnSupplierEntry> *suppliers, QString *error)
{
    // Suppliers without catalogue rows may have no count row; the left join keeps them in the list
    // and COALESCE shows them with 0.
    if (dnSupplierCountsUsable(db))
        return readSuppliers(
            db,
            QStringLiteral("SELECT p.id,p.name,COALESCE(n.articles,0) FROM business_partners p "
                           "LEFT JOIN datanorm_supplier_counts n ON n.supplier_id=p.id WHERE "
                           "p.is_supplier=1 ORDER BY p.name COLLATE NOCASE"),
            true, suppliers, error);
    // COUNT takes supplier_sku and not *, because the left join gives a supplier without articles
    // one row of NULLs: COUNT(*) would report 1, this reports 0.
    return readSuppliers(
        db,
        QStringLiteral("SELECT p.id,p.name,COUNT(c.supplier_sku) FROM business_partners p LEFT "
                       "JOIN datanorm_catalog c ON c.supplier_id=p.id WHERE p.is_supplier=1 "
                       "GROUP BY p.id,p.name ORDER BY p.name COLLATE NOCASE"),
        true, suppliers, error);
}

bool dnSupplierCountsUsable(QSqlDatabase db)
{
    // A table with a missing trigger must not count as usable, as its numbers would drift: without
    // the delete trigger, 5 articles would still read 5 after one was removed.
    QStringList triggers;
    for (const auto &trigger : kCountTriggers)
        triggers << QLatin1String(trigger[0]);
    return tableWithTriggersExists(db, QStringLiteral("datanorm_supplier_counts"), triggers);
}

bool ensureDnSupplierCounts(QSqlDatabase db, QString *error)
{
    if (dnSupplierCountsUsable(db))
        return true;
    // Table, first count and triggers go in with one commit, so other connections do not see a
    // half-built state.
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        if (error)
            *error = transaction.errorText();
        return false;
    }
    // Counts of unknown age are made anew, together with the triggers that keep them.
    QStringList statements{QStringLiteral("DROP TABLE IF EXISTS datanorm_supplier_counts")};
    // The triggers sit on datanorm_catalog, so dropping the counts table leaves them in place, and
    // creating one under an existing name would fail.
    for (const auto &trigger : kCountTriggers)
        statements << QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(trigger[0]);
    statements << QStringLiteral("CREATE TABLE datanorm_supplier_counts(supplier_id INTEGER PRIMARY KEY, "
                                 "articles INTEGER NOT NULL)")
               << QStringLiteral("INSERT INTO datanorm_supplier_counts(supplier_id,articles) SELECT "
                                 "supplier_id,count(*) FROM datanorm_catalog GROUP BY supplier_id");
    for (const auto &trigger : kCountTriggers)
        statements << QStringLiteral("CREATE TRIGGER ") + QLatin1String(trigger[0]) + QLatin1Char(' ') +
                          QLatin1String(trigger[1]);
    // The commit is tried only after the statements have succeeded.
    return runStatements(db, statements, error) && transaction.commit(error);
}

bool listCatalogueSuppliers(QSqlDatabase db, QList<DnSupplierEntry> *suppliers, QString *error)
{
    // Starts from the catalogue, so suppliers without articles do not appear. Sorting uses the
    // partner's own name and not the substitute: SQLite puts NULL first in ascending order, which
    // brings the rows named 'Lieferant' by COALESCE to the top.
    return readSuppliers(
        db,
        QStringLiteral("SELECT DISTINCT c.supplier_id,COALESCE(p.name,'Lieferant') FROM "
                       "datanorm_catalog c LEFT JOIN business_partners p ON p.id=c.supplier_id "
                       "ORDER BY p.name"),
        false, suppliers, error);
}
