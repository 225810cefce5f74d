/*
 * Creates the tables and indexes that record import runs and their changes.
 * ensureDatanormRunSchema executes the statements of kRunLogSchema in order inside one write
 * transaction, so a failure leaves none of them behind. Every statement uses IF NOT EXISTS, which
 * makes repeated calls harmless to existing tables.
 */
#include "datanorm/dn_run_log.h"

#include "core/db_util.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The order matters: each index follows its table, since SQLite cannot index a table that does not
// exist. ON DELETE RESTRICT keeps a run from being deleted while changes refer to it, where the
// connection enforces foreign keys.
const char *const kRunLogSchema[] = {
    "CREATE TABLE IF NOT EXISTS tl_datanorm_import_runs("
    "id INTEGER PRIMARY KEY,"
    "supplier_id INTEGER NOT NULL,"
    "import_type TEXT NOT NULL CHECK(import_type IN ('full','delta','price','discount','unknown')),"
    "source_name TEXT NOT NULL DEFAULT '',"
    "source_sha256 TEXT NOT NULL DEFAULT '',"
    "started_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,"
    "finished_at TEXT,"
    "status TEXT NOT NULL DEFAULT 'pending' CHECK(status IN ('pending','applied','failed','cancelled')),"
    "total_records INTEGER NOT NULL DEFAULT 0,"
    "new_articles INTEGER NOT NULL DEFAULT 0,"
    "updated_articles INTEGER NOT NULL DEFAULT 0,"
    "deactivated_articles INTEGER NOT NULL DEFAULT 0,"
    "price_changes INTEGER NOT NULL DEFAULT 0,"
    "discount_changes INTEGER NOT NULL DEFAULT 0,"
    "notes TEXT NOT NULL DEFAULT '')",
    "CREATE INDEX IF NOT EXISTS tl_dn_runs_supplier_date ON tl_datanorm_import_runs(supplier_id,started_at)",
    "CREATE TABLE IF NOT EXISTS tl_datanorm_change_log("
    "id INTEGER PRIMARY KEY,"
    "run_id INTEGER NOT NULL REFERENCES tl_datanorm_import_runs(id) ON DELETE RESTRICT,"
    "supplier_id INTEGER NOT NULL,"
    "supplier_sku TEXT NOT NULL,"
    "change_type TEXT NOT NULL CHECK(change_type IN "
    "('new','update','deactivate','reactivate','price','discount','group','description')),"
    "old_value TEXT NOT NULL DEFAULT '',"
    "new_value TEXT NOT NULL DEFAULT '',"
    "changed_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
    "CREATE INDEX IF NOT EXISTS tl_dn_changes_run ON tl_datanorm_change_log(run_id)",
    "CREATE INDEX IF NOT EXISTS tl_dn_changes_supplier_sku ON "
    "tl_datanorm_change_log(supplier_id,supplier_sku)",
};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

bool ensureDatanormRunSchema(QSqlDatabase db, QString *error)
{
    if (!db.isOpen()) {
        setError(error, QStringLiteral("SQLite-Verbindung ist nicht offen."));
        return false;
    }
    if (!beginWriteTransaction(db, error))
        return false;
    QSqlQuery query(db);
    for (const char *statement : kRunLogSchema) {
        if (!query.exec(QString::fromLatin1(statement))) {
            // The text is copied before finish and rollback, which may replace or clear the last
            // error.
            const QString text = query.lastError().text();
            query.finish();
            db.rollback();
            setError(error, text);
            return false;
        }
        // Ends the statement before the next one and before the commit, so that no active
        // statement stands in the way.
        query.finish();
    }
    // A commit can fail, for example while another connection holds a lock, and SQLite then keeps
    // the transaction open; the rollback ends it so the connection can be used again.
    if (!db.commit()) {
        const QString text = db.lastError().text();
        db.rollback();
        setError(error, text);
        return false;
    }
    return true;
}
