#include "datanorm/dn_central_groups.h"

#include "core/db_util.h"
#include "core/prompt.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

const QString kLegacyGroups = QStringLiteral("supplier_custom_item_groups");
const QString kLegacyAssignments = QStringLiteral("supplier_custom_item_group_assignments");
const QString kMigrationTable = QStringLiteral("tl_central_item_groups_migration");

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
    QSqlQuery copy(db);
    if (!prepareQuery(
            copy,
            QStringLiteral("INSERT OR IGNORE INTO central_supplier_item_groups(supplier_id,supplier_sku,"
                           "group_code) SELECT supplier_id,supplier_sku,? FROM "
                           "supplier_custom_item_group_assignments WHERE supplier_id=? AND group_code=?"),
            error))
        return false;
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
    if (!tables.contains(kMigrationTable))
        return true;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM tl_central_item_groups_migration"))) {
        *error = query.lastError().text();
        return false;
    }
    *finished = query.next() && query.value(0).toLongLong() > 0;
    return true;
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

bool prepareCentralItemGroups(QSqlDatabase db, QWidget *parent)
{
    QString error;
    if (!createCentralItemGroupTables(db, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Warengruppen"), error);
        return false;
    }
    const QStringList tables = db.tables(QSql::Tables);
    if (!tables.contains(kLegacyGroups) || !tables.contains(kLegacyAssignments))
        return true;
    bool finished = false;
    if (!migrationFinished(db, tables, &finished, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Migration"), error);
        return false;
    }
    if (finished)
        return true;

    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        TlPrompt::critical(parent, QStringLiteral("Migration"), transaction.errorText());
        return false;
    }
    if (!migrateLegacyGroups(db, &error) || !transaction.commit(&error)) {
        if (error.isEmpty())
            error = db.lastError().text();
        transaction.rollback();
        TlPrompt::critical(parent, QStringLiteral("Migration"), error);
        return false;
    }
    return true;
}
