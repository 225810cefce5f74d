/*
 * Deletes one supplier's catalogue rows in a single transaction and counts them on request.
 * deleteSupplierCatalog checks the supplier and hands the work to a busy job; the job opens a
 * connection of its own, because a Qt SQL connection may only be used in the thread that created
 * it. Errors travel back as text.
 */
#include "datanorm/dn_catalog_delete.h"

#include "core/db_util.h"
#include "datanorm/dn_job_runner.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

void deleteOnConnection(QSqlDatabase db, QString &error, int supplierId)
{
    if (!db.open()) {
        error = db.lastError().text();
        return;
    }
    // A catalogue of a million rows takes a while: wait longer for a lock than the program's usual.
    QStringList pragmas = connectionPragmas();
    // These run in order, so this timeout replaces an earlier one. SQLite ignores foreign_keys
    // inside a transaction, hence before the begin.
    pragmas << QStringLiteral("PRAGMA busy_timeout=15000") << QStringLiteral("PRAGMA foreign_keys=ON");
    for (const QString &statement : pragmas) {
        QSqlQuery pragma(db);
        if (!pragma.exec(statement)) {
            error = pragma.lastError().text();
            return;
        }
    }
    if (!beginWriteTransaction(db, &error))
        return;
    QSqlQuery remove(db);
    if (!prepareQuery(remove, QStringLiteral("DELETE FROM datanorm_catalog WHERE supplier_id=?"), &error)) {
        db.rollback();
        return;
    }
    remove.addBindValue(supplierId);
    if (!remove.exec()) {
        error = remove.lastError().text();
        db.rollback();
        return;
    }
    remove.finish();
    if (!db.commit()) {
        error = db.lastError().text();
        db.rollback();
    }
}

} // namespace

void deleteSupplierCatalogRows(const QString &databaseName, QString &error, int supplierId)
{
    // The random part keeps two runs from sharing a connection name.
    const QString name = QStringLiteral("dn_delete_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(databaseName);
        deleteOnConnection(db, error, supplierId);
        db.close();
    }
    // Only after the block above: no QSqlDatabase copy may be alive when its connection is
    // removed.
    QSqlDatabase::removeDatabase(name);
}

QString deleteSupplierCatalog(QWidget *parent, const QString &databaseName, int supplierId)
{
    if (supplierId <= 0)
        return QStringLiteral("Kein gueltiger Lieferant ausgewaehlt.");
    QString error;
    // The lambda captures locals by reference, so the job must end before this function returns.
    runDnBusyJob(parent, QStringLiteral("DATANORM-Katalog loeschen"),
                 QStringLiteral("Ausgewaehlter Lieferantenkatalog wird geloescht …"),
                 [&] { deleteSupplierCatalogRows(databaseName, error, supplierId); });
    return error;
}

bool countSupplierCatalogArticles(QSqlDatabase db, int supplierId, qint64 *count, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, QStringLiteral("SELECT COUNT(*) FROM datanorm_catalog WHERE supplier_id=?"),
                      error))
        return false;
    query.addBindValue(supplierId);
    if (!query.exec() || !query.next()) {
        // Here, unlike in the job, error may be null.
        if (error)
            *error = query.lastError().text();
        return false;
    }
    *count = query.value(0).toLongLong();
    return true;
}
