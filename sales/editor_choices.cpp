/*
 * Reads customers from business_partners for the editors' customer list. Both list loaders go
 * through readCustomers, which builds one SELECT from an optional start entry, an extra condition
 * and a tail. Nothing is kept between calls: the caller passes the last entry it holds, and the
 * next read goes on right behind it in the same order. The prefix search runs that SELECT twice,
 * first for the nearest matching row and then for everything up to it.
 */
#include "sales/editor_choices.h"

#include "core/db_util.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace {

// Customers in list order (name without regard to ASCII case, then id) after the given one, or
// from the first, that also meet the condition; values bind the condition's and the tail's marks.
bool readCustomers(QSqlDatabase db, const EditorCustomer *after, const QString &condition,
                   const QVariantList &values, const QString &tail, QList<EditorCustomer> *customers,
                   QString *error)
{
    // The result replaces what the list held, so a caller that collects blocks has to append them
    // itself.
    customers->clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The row value (name,id) compares in the order of the ORDER BY. Two customers with the same
    // name are therefore split by id, and neither is lost or repeated at the border of a block.
    const QString statement =
        QStringLiteral("SELECT id,name,customer_number FROM business_partners WHERE is_customer=1 %1%2"
                       "ORDER BY name COLLATE NOCASE,id %3")
            .arg(after ? QStringLiteral("AND (name COLLATE NOCASE,id)>(?,?) ") : QString(), condition, tail);
    if (!prepareQuery(query, statement, error))
        return false;
    if (after) {
        // The marks are bound by position: first the start entry's, then the condition's, then the
        // tail's, just as %1, %2 and %3 place them in the statement.
        query.addBindValue(after->name);
        query.addBindValue(qlonglong(after->id));
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!execPrepared(query, error))
        return false;
    while (query.next())
        customers->append(
            {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString()});
    return true;
}

// The byte order SQLite's NOCASE gives a text: UTF-8 with only A-Z folded.
QByteArray nocaseKey(const QString &text)
{
    // Bytes of letters such as "Ö" stay as they are, so "MÜ" becomes "mÜ" and sorts before "mü".
    QByteArray key = text.toUtf8();
    for (char &c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return key;
}

} // namespace

bool loadEditorCustomerBlock(QSqlDatabase db, const EditorCustomer *after, int limit,
                             QList<EditorCustomer> *customers, QString *error)
{
    return readCustomers(db, after, {}, {limit}, QStringLiteral("LIMIT ?"), customers, error);
}

bool loadEditorCustomersThroughPrefix(QSqlDatabase db, const EditorCustomer *after, const QString &prefix,
                                      QList<EditorCustomer> *customers, QString *error)
{
    // Cleared here too, because the early returns below never reach the final read.
    customers->clear();
    if (prefix.isEmpty())
        return true;
    // LIKE and NOCASE fold A-Z only, Qt's search every letter: "ö" finds "Öztürk", "mü" "MÜLLER"
    // through the spellings of the prefix a name may start with.
    const QString lower = prefix.toLower();
    // "mü" gives three spellings: "mü", "Mü" and "MÜ"; repeated ones are left out.
    QStringList spellings;
    for (const QString &spelling : {prefix, prefix.left(1).toUpper() + prefix.mid(1), prefix.toUpper(), lower,
                                    lower.left(1).toUpper() + lower.mid(1)})
        if (!spellings.contains(spelling))
            spellings.append(spelling);
    // The lowest spelling becomes the lower bound of the name, so that it cuts off none of the
    // others. For "ö" that is "Ö", whose UTF-8 bytes sort first.
    QString from = spellings.first();
    QStringList likes;
    QVariantList patterns;
    for (const QString &spelling : std::as_const(spellings)) {
        if (nocaseKey(spelling) < nocaseKey(from))
            from = spelling;
        likes.append(QStringLiteral("name LIKE ? ESCAPE '\\'"));
        patterns.append(escapeLikeText(spelling) + QLatin1Char('%'));
    }
    // Only the first match in list order is wanted here; the bound narrows the range and the LIKE
    // patterns decide.
    QList<EditorCustomer> target;
    if (!readCustomers(
            db, after,
            QStringLiteral("AND name COLLATE NOCASE>=? AND (%1) ").arg(likes.join(QStringLiteral(" OR "))),
            QVariantList{from} + patterns, QStringLiteral("LIMIT 1"), &target, error))
        return false;
    if (target.isEmpty())
        return true;
    // Reads from the start entry up to the match, including it, with no limit on the number of
    // rows. Comparing the id as well stops at the match itself when others share its name.
    return readCustomers(db, after, QStringLiteral("AND (name COLLATE NOCASE,id)<=(?,?) "),
                         {target.first().name, qlonglong(target.first().id)}, {}, customers, error);
}

bool loadEditorCustomer(QSqlDatabase db, qint64 partnerId, EditorCustomer *customer)
{
    // An id of 0 or less, as in a document without a partner, is refused without a query. On false
    // the caller's entry stays untouched.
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
