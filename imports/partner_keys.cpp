#include "imports/partner_keys.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

QString partnerKey(const QString &text)
{
    return text.trimmed().toCaseFolded();
}

QString partnerNameZipKey(const QString &name, const QString &zip)
{
    return partnerKey(name) + QLatin1Char('|') + partnerKey(zip);
}

bool loadPartnerKeySets(QSqlDatabase db, PartnerKeySets *sets, QString *error)
{
    QSqlQuery partners(db);
    if (!partners.exec(
            QStringLiteral("SELECT customer_number,supplier_number,name,zip FROM business_partners"))) {
        *error = partners.lastError().text();
        return false;
    }
    while (partners.next()) {
        const QString customer = partners.value(0).toString();
        const QString supplier = partners.value(1).toString();
        if (!customer.isEmpty())
            sets->customerNumbers.insert(partnerKey(customer));
        if (!supplier.isEmpty())
            sets->supplierNumbers.insert(partnerKey(supplier));
        sets->nameZip.insert(partnerNameZipKey(partners.value(2).toString(), partners.value(3).toString()));
    }
    // The legacy table keeps its own unique customer numbers, also of rows no partner is linked to:
    // a clash there would otherwise end the whole run with a bare driver text.
    QSqlQuery legacy(db);
    if (!legacy.exec(QStringLiteral("SELECT customer_number FROM customers"))) {
        *error = legacy.lastError().text();
        return false;
    }
    while (legacy.next()) {
        const QString number = legacy.value(0).toString();
        if (!number.isEmpty())
            sets->customerNumbers.insert(partnerKey(number));
    }
    return true;
}
