#pragma once

// What several DATANORM tests share.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace DnTestFixture {

// Runs a statement with bound values; a failure ends the test program, naming the statement.
inline void exec(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

// A supplier row (not a customer); its row id.
inline int addSupplier(QSqlDatabase db, const QString &name)
{
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("INSERT INTO business_partners(name,is_customer,is_supplier) VALUES(?,0,1)"));
    query.addBindValue(name);
    if (!query.exec())
        qFatal("%s", qPrintable(query.lastError().text()));
    return query.lastInsertId().toInt();
}

} // namespace DnTestFixture
