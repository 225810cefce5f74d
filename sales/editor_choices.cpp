#include "sales/editor_choices.h"

#include "core/db_util.h"

#include <QSqlQuery>
#include <QVariant>

bool loadEditorCustomerBlock(QSqlDatabase db, const EditorCustomer *after, int limit,
                             QList<EditorCustomer> *customers, QString *error)
{
    customers->clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const QString statement =
        QStringLiteral("SELECT id,name,customer_number FROM business_partners WHERE is_customer=1 %1"
                       "ORDER BY name COLLATE NOCASE,id LIMIT ?")
            .arg(after ? QStringLiteral("AND (name COLLATE NOCASE,id)>(?,?) ") : QString());
    if (!prepareQuery(query, statement, error))
        return false;
    if (after) {
        query.addBindValue(after->name);
        query.addBindValue(qlonglong(after->id));
    }
    query.addBindValue(limit);
    if (!execPrepared(query, error))
        return false;
    while (query.next())
        customers->append(
            {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString()});
    return true;
}

bool loadEditorCustomer(QSqlDatabase db, qint64 partnerId, EditorCustomer *customer)
{
    QSqlQuery partner(db);
    if (partnerId <= 0 ||
        !prepareQuery(
            partner,
            QStringLiteral("SELECT name,customer_number,is_customer FROM business_partners WHERE id=?")))
        return false;
    partner.addBindValue(qlonglong(partnerId));
    if (!execPrepared(partner) || !partner.next())
        return false;
    *customer = {partnerId, partner.value(0).toString(), partner.value(1).toString(),
                 partner.value(2).toInt() != 1};
    return true;
}

QString editorCustomerText(const EditorCustomer &customer)
{
    QString text = customer.name + QStringLiteral(" (") + customer.number + QLatin1Char(')');
    if (customer.former)
        text += QStringLiteral(" (kein Kunde mehr)");
    return text;
}
