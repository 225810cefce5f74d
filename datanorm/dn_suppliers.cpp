#include "datanorm/dn_suppliers.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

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
    return readSuppliers(
        db,
        QStringLiteral("SELECT p.id,p.name,COUNT(c.supplier_sku) FROM business_partners p LEFT "
                       "JOIN datanorm_catalog c ON c.supplier_id=p.id WHERE p.is_supplier=1 "
                       "GROUP BY p.id,p.name ORDER BY p.name COLLATE NOCASE"),
        true, suppliers, error);
}

bool listCatalogueSuppliers(QSqlDatabase db, QList<DnSupplierEntry> *suppliers, QString *error)
{
    return readSuppliers(
        db,
        QStringLiteral("SELECT DISTINCT c.supplier_id,COALESCE(p.name,'Lieferant') FROM "
                       "datanorm_catalog c LEFT JOIN business_partners p ON p.id=c.supplier_id "
                       "ORDER BY p.name"),
        false, suppliers, error);
}
