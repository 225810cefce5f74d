/*
 * Turns free country texts into codes for seller and buyer. Both go through the shared country
 * table; the seller's side falls back to Germany or to the text itself, the buyer's side to the
 * postcode. A buyer country that cannot be resolved is not a failed call: it returns true with an
 * empty code and an optional explanation.
 */
#include "masterdata/country_codes.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

QString companyCountryCode(const QString &countryText)
{
    const QString text = countryText.trimmed();
    if (text.isEmpty())
        return QStringLiteral("DE");
    const QString code = countryCodeFromText(text);
    return code.isEmpty() ? text : code;
}

bool isGermanPostcode(const QString &zip)
{
    static const QRegularExpression fiveDigits(QStringLiteral("^[0-9]{5}$"));
    return fiveDigits.match(zip.trimmed()).hasMatch();
}

bool invoiceBuyerCountry(QSqlDatabase db, qint64 partnerId, const QString &customerZip, QString *country,
                         QString *error, QString *problem)
{
    QString text;
    QString name;
    bool partnerFound = false;
    if (partnerId > 0) {
        QSqlQuery query(db);
        if (!query.prepare(QStringLiteral("SELECT country,name FROM business_partners WHERE id=?"))) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
        query.addBindValue(partnerId);
        if (!query.exec()) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
        // A partner id without a row is treated like a draft with no partner, down to the message.
        partnerFound = query.next();
        if (partnerFound) {
            text = query.value(0).toString().trimmed();
            name = query.value(1).toString().trimmed();
        }
    }
    if (problem)
        problem->clear();
    const QString field = QStringLiteral("„Land (ISO)“");
    // A stored country decides alone: if the table does not know it, the result stays empty and
    // the postcode is not tried.
    if (!text.isEmpty()) {
        *country = countryCodeFromText(text);
        // All three values go in with one arg call, so a "%2" inside a partner's name is not taken
        // for a place marker.
        if (country->isEmpty() && problem)
            *problem =
                QStringLiteral("Beim Geschäftspartner „%1“ steht im Feld %2 „%3“. Das ist kein bekanntes "
                               "Land (ISO 3166). Bitte beim Geschäftspartner einen Ländercode wie DE, AT "
                               "oder CH eintragen.")
                    .arg(name, field, text);
        return true;
    }
    // Five digits also fit postcodes of other countries, so this conclusion is drawn only when no
    // country is stored. "10115" gives DE, "1010" goes on to the problem text.
    if (isGermanPostcode(customerZip)) {
        *country = QStringLiteral("DE");
        return true;
    }
    *country = QStringLiteral("");
    if (problem)
        *problem =
            partnerFound
                ? QStringLiteral("Beim Geschäftspartner „%1“ ist im Feld %2 kein Land eingetragen, und die "
                                 "PLZ „%3“ ist keine deutsche. Bitte beim Geschäftspartner das Land "
                                 "eintragen.")
                      .arg(name, field, customerZip.trimmed())
                : QStringLiteral("Der Entwurf ist mit keinem Geschäftspartner verbunden, und die PLZ „%1“ "
                                 "ist keine deutsche. Bitte einen Kunden mit Land (ISO) wählen.")
                      .arg(customerZip.trimmed());
    return true;
}
