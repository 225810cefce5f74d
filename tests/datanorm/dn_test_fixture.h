#pragma once

// What several DATANORM tests share.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

namespace DnTestFixture {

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
