/*
 * Prepares a statement, binds the values to its placeholders in list order and executes it,
 * stopping at the first step that fails.
 */
#include "sales/bound_sql.h"

#include "core/db_util.h"

#include <QVariant>

bool runBound(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    if (!prepareQuery(query, sql, error))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return execPrepared(query, error);
}

QString notNullText(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}
