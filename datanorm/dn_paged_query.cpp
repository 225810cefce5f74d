#include "datanorm/dn_paged_query.h"

#include "core/db_util.h"

#include <QSqlError>
#include <QSqlQuery>

bool runDnCount(QSqlQuery &query, const DnPagedQuery &paged, qint64 *total, QString *error)
{
    if (!prepareQuery(query, paged.countSql, error))
        return false;
    for (const QVariant &value : paged.values)
        query.addBindValue(value);
    if (!execPrepared(query, error))
        return false;
    if (!query.next()) {
        *error = query.lastError().text();
        return false;
    }
    *total = query.value(0).toLongLong();
    return true;
}

bool runDnPage(QSqlQuery &query, const DnPagedQuery &paged, qint64 limit, qint64 offset, QString *error)
{
    if (!prepareQuery(query, paged.pageSql, error))
        return false;
    for (const QVariant &value : paged.values)
        query.addBindValue(value);
    query.addBindValue(limit);
    query.addBindValue(offset);
    return execPrepared(query, error);
}

void ensureDnBrowseIndex(QSqlDatabase db)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_dn_supplier_sku_nocase ON "
                              "datanorm_catalog(supplier_id,supplier_sku COLLATE NOCASE)"));
}
