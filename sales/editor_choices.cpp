#include "sales/editor_choices.h"

#include "core/db_util.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

bool loadEditorCustomers(QSqlDatabase db, QList<EditorCustomer> *customers, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(
            query,
            QStringLiteral("SELECT id,name,customer_number FROM business_partners WHERE is_customer=1"),
            error) ||
        !execPrepared(query, error))
        return false;
    QList<EditorCustomer> list;
    while (query.next())
        list.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString()});
    // Case folding of Qt, not of SQLite, which folds only ASCII letters.
    std::stable_sort(list.begin(), list.end(), [](const EditorCustomer &a, const EditorCustomer &b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
    *customers = list;
    return true;
}

void keepFormerCustomer(QSqlDatabase db, qint64 documentPartnerId, QList<EditorCustomer> *customers)
{
    const bool listed =
        std::any_of(customers->cbegin(), customers->cend(),
                    [documentPartnerId](const EditorCustomer &c) { return c.id == documentPartnerId; });
    if (documentPartnerId <= 0 || listed)
        return;
    QSqlQuery partner(db);
    if (!prepareQuery(partner,
                      QStringLiteral("SELECT name,customer_number FROM business_partners WHERE id=?")))
        return;
    partner.addBindValue(qlonglong(documentPartnerId));
    if (execPrepared(partner) && partner.next())
        customers->prepend(
            {documentPartnerId, partner.value(0).toString(), partner.value(1).toString(), true});
}

QString editorCustomerText(const EditorCustomer &customer)
{
    QString text = customer.name + QStringLiteral(" (") + customer.number + QLatin1Char(')');
    if (customer.former)
        text += QStringLiteral(" (kein Kunde mehr)");
    return text;
}
