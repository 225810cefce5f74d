/*
 * Imports the checked rows of a JSON array as business partners inside one transaction: a database
 * error takes the whole run back, while unusable rows are only counted and skipped. Rows are
 * compared with key sets that are loaded once and extended after each import, so duplicates within
 * the same run are found too. A customer also gets a record in customers, linked to its partner,
 * and the import map keeps the source ids for later runs. An error text in the outcome stops the
 * remaining rows.
 */
#include "imports/baufaktura_import_run.h"

#include "core/db_util.h"
#include "core/vat_id.h"
#include "imports/baufaktura_reader.h"
#include "imports/country_codes.h"
#include "imports/partner_keys.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

// NOT NULL text columns: an absent value is bound as empty text, never as NULL.
QString notNull(const QString &text)
{
    // Qt treats null and empty strings as equal when comparing them, but binds a null one as NULL.
    return text.isNull() ? QStringLiteral("") : text;
}

// The partner sets plus the source ids an earlier run already took over.
struct Keys : PartnerKeySets
{
    QSet<QString> imported;
};

// Hands each result row to the callback while the query stands on it. If the statement fails, the
// callback has not run at all and the error text is set.
bool readColumn(QSqlDatabase db, const QString &sql, const std::function<void(const QSqlQuery &)> &take,
                QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(sql)) {
        *error = query.lastError().text();
        return false;
    }
    while (query.next())
        take(query);
    return true;
}

// The map is read first, and when that fails the partner sets are not loaded any more.
bool loadKeys(QSqlDatabase db, Keys *keys, QString *error)
{
    return readColumn(
               db, QStringLiteral("SELECT source_id FROM baufaktura_import_map"),
               [keys](const QSqlQuery &q) { keys->imported.insert(q.value(0).toString()); }, error) &&
           loadPartnerKeySets(db, keys, error);
}

} // namespace

// Uses the first run of digits and ignores the rest: "14 Tage" gives 14, "10-14" gives 10, and
// "-5" gives 5. Text without digits, a number above 365 or one too large for an int gives the
// default, whereas "0" is a valid result.
int daysFromText(const QString &text, int defaultDays)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = digits.match(text);
    if (!match.hasMatch())
        return defaultDays;
    bool ok = false;
    const int days = match.captured(0).toInt(&ok);
    return ok && days <= 365 ? days : defaultDays;
}

int percentToBasisPoints(const QString &text)
{
    QString value = text.trimmed();
    value.remove(QLatin1Char('%'));
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double percent = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(percent) || percent < 0 || percent > 100)
        return 0;
    // Adding a half before floor rounds to the nearest whole value. In binary, 0.29 * 100 comes
    // out just under 29, and plain truncation would store 28.
    return int(std::floor(percent * 100 + 0.5));
}

QString baufakturaCountryCode(const QString &text, bool *recognised)
{
    return countryCodeFromName(text, recognised);
}

BaufakturaImportOutcome runBaufakturaImport(QSqlDatabase db, const QJsonArray &rows,
                                            const QList<bool> &checked, bool untypedAsCustomers)
{
    BaufakturaImportOutcome outcome;
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        outcome.stage = BaufakturaImportOutcome::BeginFailed;
        outcome.error = transaction.errorText();
        return outcome;
    }
    QSqlQuery schema(db);
    // Must come before loadKeys, which selects from this table. On a first import it creates the
    // table empty.
    if (!schema.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS baufaktura_import_map ("
                                    "source_id TEXT PRIMARY KEY, "
                                    "partner_id INTEGER NOT NULL REFERENCES business_partners(id), "
                                    "imported_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)"))) {
        outcome.stage = BaufakturaImportOutcome::SchemaFailed;
        outcome.error = schema.lastError().text();
        return outcome;
    }
    Keys keys;
    // The result is not used; whether the run goes on is decided by outcome.error being empty.
    loadKeys(db, &keys, &outcome.error);

    QSqlQuery insertPartner(db);
    QSqlQuery insertCustomer(db);
    QSqlQuery link(db);
    QSqlQuery insertMap(db);
    if (outcome.error.isEmpty()) {
        // The statements are prepared once and run again for each row with newly bound values. The
        // chain stops at the first one that fails, whose text then keeps the loop from starting.
        prepareQuery(
            insertPartner,
            QStringLiteral("INSERT INTO business_partners (customer_number,supplier_number,name,"
                           "street,zip,city,country,phone,email,website,vat_id,iban,bic,payment_days,"
                           "skonto_days,skonto_bp,discount_bp,is_customer,is_supplier) VALUES "
                           "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
            &outcome.error) &&
            prepareQuery(insertCustomer,
                         QStringLiteral("INSERT INTO customers (customer_number,name,street,zip,city,email) "
                                        "VALUES (?,?,?,?,?,?)"),
                         &outcome.error) &&
            prepareQuery(link, QStringLiteral("UPDATE business_partners SET legacy_customer_id=? WHERE id=?"),
                         &outcome.error) &&
            prepareQuery(
                insertMap,
                QStringLiteral("INSERT INTO baufaktura_import_map (source_id,partner_id) VALUES (?,?)"),
                &outcome.error);
    }

    for (int index = 0; outcome.error.isEmpty() && index < rows.size(); ++index) {
        // The flags belong to the rows by index. A list shorter than the rows counts as unchecked
        // from its end on.
        if (!checked.value(index, false))
            continue;
        const QJsonObject row = rows.at(index).toObject();
        const int role = baufakturaTypeToRole(row, untypedAsCustomers);
        if (role == BfRole::None) {
            ++outcome.notImportable;
            continue;
        }
        const auto field = [&row](const char *name) {
            return notNull(jsonFieldText(row, QLatin1String(name)));
        };
        const bool customer = role == BfRole::Customer;
        const QString id = field("IDKundenText");
        const QString name = notNull(baufakturaDisplayName(row));
        QString customerNumber = customer ? field("KdNummer") : QStringLiteral("");
        QString supplierNumber;
        if (!customer) {
            supplierNumber = field("KdNummerBLief");
            // A supplier without a supplier number of its own is imported under the general
            // number.
            if (supplierNumber.isEmpty())
                supplierNumber = field("KdNummer");
        }
        const QString zip = field("PLZ");
        if (name.isEmpty() || id.isEmpty()) {
            ++outcome.incomplete;
            continue;
        }
        // Empty numbers are left out of the comparison, so that lacking a number is not taken for
        // having the same one. The set of names and postcodes is shared by both roles, so a
        // supplier matching a known customer there is a duplicate as well.
        bool duplicate =
            keys.imported.contains(id) || keys.nameZip.contains(partnerNameZipKey(name, zip)) ||
            (!customerNumber.isEmpty() && keys.customerNumbers.contains(partnerKey(customerNumber))) ||
            (!supplierNumber.isEmpty() && keys.supplierNumbers.contains(partnerKey(supplierNumber)));
        if (!duplicate) {
            // Missing numbers are derived from the source id: id 17 becomes "BF-K-17" for a
            // customer and "BF-L-17" for a supplier. A partner may already carry such a number, so
            // the number is looked up again below.
            if (customer && customerNumber.isEmpty())
                customerNumber = QStringLiteral("BF-K-") + id;
            if (!customer && supplierNumber.isEmpty())
                supplierNumber = QStringLiteral("BF-L-") + id;
            duplicate = customer ? keys.customerNumbers.contains(partnerKey(customerNumber))
                                 : keys.supplierNumbers.contains(partnerKey(supplierNumber));
        }
        if (duplicate) {
            ++outcome.duplicates;
            continue;
        }

        const QString countryText = field("Land");
        bool countryKnown = true;
        const QString country = baufakturaCountryCode(countryText, &countryKnown);
        const int paymentDays = daysFromText(field("ZBTageOhneSkonto"), 30);
        int skontoDays = daysFromText(field("ZBTageMitSkonto"), 0);
        // A discount period longer than the payment period is dropped: 10 days to pay with 14 days
        // of discount gives 0 discount days. The discount rate is kept, and payment days of 0
        // leave the period as it is.
        if (paymentDays > 0 && paymentDays < skontoDays)
            skontoDays = 0;
        const QString street = field("Strasse");
        const QString city = field("Ort");
        const QString email = field("EMail");
        // Values are bound by position, so these 13 texts and the 6 numbers after them must keep
        // the order of the column list in the INSERT.
        for (const QString &value :
             {customerNumber, supplierNumber, name, street, zip, city, country, field("Telefon"), email,
              field("Internet"), normalizedVatId(field("USTID")), field("IBAN"), field("BIC")})
            insertPartner.addBindValue(notNull(value));
        for (int value : {paymentDays, skontoDays, percentToBasisPoints(field("Skonto")),
                          percentToBasisPoints(field("Rabatt")), customer ? 1 : 0, customer ? 0 : 1})
            insertPartner.addBindValue(value);
        if (!insertPartner.exec()) {
            outcome.error = insertPartner.lastError().text();
            break;
        }
        // The new partner's id is needed twice, for the link from the customer record and for the
        // import map.
        const qint64 partnerId = insertPartner.lastInsertId().toLongLong();
        if (customer) {
            for (const QString &value : {customerNumber, name, street, zip, city, email})
                insertCustomer.addBindValue(notNull(value));
            if (!insertCustomer.exec()) {
                outcome.error = insertCustomer.lastError().text();
                break;
            }
            // The customer record can only be linked after its insert, because its id does not
            // exist before.
            link.addBindValue(insertCustomer.lastInsertId().toLongLong());
            link.addBindValue(partnerId);
            if (!link.exec()) {
                outcome.error = link.lastError().text();
                break;
            }
        }
        insertMap.addBindValue(id);
        insertMap.addBindValue(partnerId);
        if (!insertMap.exec()) {
            outcome.error = insertMap.lastError().text();
            break;
        }

        // The sets grow only after all inserts of the row have succeeded. A later row with the
        // same id, number, or name and postcode is then counted as a duplicate.
        keys.imported.insert(id);
        keys.nameZip.insert(partnerNameZipKey(name, zip));
        if (customer)
            keys.customerNumbers.insert(partnerKey(customerNumber));
        else
            keys.supplierNumbers.insert(partnerKey(supplierNumber));
        ++outcome.imported;
        // Noted only for rows that were really imported, so skipped rows leave no country message.
        if (!countryKnown)
            outcome.countryNotes
                << QStringLiteral("%1: Land '%2' nicht erkannt, DE angenommen.").arg(name, countryText);
    }

    // The commit can fail as well and writes into the same error text, which is why the check for
    // a rollback comes after it.
    if (outcome.error.isEmpty())
        transaction.commit(&outcome.error);
    if (!outcome.error.isEmpty()) {
        transaction.rollback();
        outcome.stage = BaufakturaImportOutcome::Aborted;
    }
    return outcome;
}
