/*
 * Turns text from the command line into what the document commands work with: a position string
 * into a DraftLine, an invoice key or a customer number into a row id. parseProbeLine finishes its
 * checks before it touches the line, so a refused position leaves the caller's record unchanged.
 * The two lookups treat a missing row differently: for a customer it is an error with a message,
 * for an invoice a success with id 0.
 */
#include "tools/tlprobe/document_args.h"

#include "core/db_util.h"
#include "core/value_helpers.h"

#include <QLocale>
#include <QSqlQuery>
#include <QStringList>

namespace {

// "12,35", "12.35" and "1.234,56" alike; false for anything else.
bool parseDecimal(QString text, double *value)
{
    text = text.trimmed();
    // The comma decides how points are read. With one, points are thousands separators, so
    // "1.234,56" becomes "1234.56"; without one, a point is the decimal mark, so "1.234" is a
    // little over one and not a thousand.
    if (text.contains(QLatin1Char(','))) {
        text.remove(QLatin1Char('.'));
        text.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    bool ok = false;
    *value = QLocale::c().toDouble(text, &ok);
    return ok && !text.isEmpty();
}

} // namespace

bool parseProbeLine(const QString &text, DraftLine *line, QString *error)
{
    const QStringList fields = text.split(QLatin1Char(';'));
    // Empty fields are kept by the split, so "Regal;;2;10;0;19" still has six. A semicolon inside
    // the description makes a seventh field, and the line is refused.
    if (fields.size() != 6) {
        *error = QStringLiteral("Position \"%1\": erwartet Beschreibung;Einheit;Menge;Preis;Rabatt%;USt%")
                     .arg(text);
        return false;
    }
    double quantity = 0;
    double price = 0;
    double discount = 0;
    double rate = 0;
    if (!parseDecimal(fields.at(2), &quantity) || !parseDecimal(fields.at(3), &price) ||
        !parseDecimal(fields.at(4), &discount) || !parseDecimal(fields.at(5), &rate)) {
        *error =
            QStringLiteral("Position \"%1\": Menge, Preis, Rabatt und USt müssen Zahlen sein.").arg(text);
        return false;
    }
    // The same helper yields basis points and cents: a rate of 19 becomes 1900, a price of 12,35
    // becomes 1235. Comparing the integers avoids testing a double for equality.
    const qint64 rateBp = hundredthsFromDecimal(rate);
    // New lines get what the editor offers for them.
    if (rateBp != 1900 && rateBp != 700 && rateBp != 0) {
        *error = QStringLiteral("Position \"%1\": USt muss 19, 7 oder 0 sein.").arg(text);
        return false;
    }
    line->description = fields.at(0);
    line->unit = fields.at(1);
    line->quantity = quantity;
    line->unit_price_cents = hundredthsFromDecimal(price);
    line->discount_bp = int(hundredthsFromDecimal(discount));
    line->tax_bp = int(rateBp);
    line->source = QStringLiteral("frei");
    return true;
}

// A partner who carries the number but is not marked as a customer is not found. Among several
// customers with the number, the lowest id is taken.
bool findCustomerByNumber(QSqlDatabase db, const QString &number, qint64 *partnerId, QString *error)
{
    QSqlQuery customer(db);
    if (!prepareQuery(
            customer,
            QStringLiteral("SELECT id FROM business_partners WHERE customer_number=? AND is_customer=1 "
                           "ORDER BY id LIMIT 1"),
            error))
        return false;
    customer.addBindValue(number);
    if (!execPrepared(customer, error))
        return false;
    if (!customer.next()) {
        *error = QStringLiteral("Kein Kunde mit der Nummer %1.").arg(number);
        return false;
    }
    *partnerId = customer.value(0).toLongLong();
    return true;
}

bool findInvoice(QSqlDatabase db, const QString &key, qint64 *id, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query,
                      QStringLiteral("SELECT id FROM tl_invoices WHERE invoice_number=? OR "
                                     "(invoice_number IS NULL AND draft_code=?) ORDER BY id LIMIT 1"),
                      error))
        return false;
    // The key is bound twice because the statement has two positional placeholders, one for the
    // number and one for the draft code. The draft code only matches while invoice_number is NULL,
    // so an invoice that has a number is found by that number alone.
    query.addBindValue(key);
    query.addBindValue(key);
    if (!execPrepared(query, error))
        return false;
    *id = query.next() ? query.value(0).toLongLong() : 0;
    return true;
}
