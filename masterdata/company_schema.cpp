/*
 * Stores the company's own master data in SQLite: a key/value table for the profile and a table
 * for bank accounts. The fixed field list drives the character check, giving both the order in
 * which problems are reported and the labels in the messages. A save runs the checks first and
 * then upserts the pairs inside one transaction, so a refused value touches nothing in the
 * database. The tables have to exist before profile values are loaded or written.
 */
#include "masterdata/company_schema.h"

#include "core/db_util.h"
#include "masterdata/entry_checks.h"

#include <QSqlError>
#include <QSqlQuery>

// Can be repeated at will: IF NOT EXISTS leaves a table that is already there as it is, columns
// included, so a column added to the text here does not reach existing databases.
bool ensureCompanySchema(QSqlDatabase db, QString *error)
{
    if (!db.isValid() || !db.isOpen()) {
        if (error)
            *error = QStringLiteral("Die SQLite-Datenbank ist nicht geoeffnet.");
        return false;
    }
    // setting_key must stay the primary key, because the upsert in writeCompanyProfileValues names
    // it as its conflict target. The CHECK limits is_default to 0 or 1 per row but does not stop
    // two rows from both holding 1; that rule is left to the code that writes accounts.
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS tl_company_profile ("
                       "setting_key TEXT PRIMARY KEY,"
                       "setting_value TEXT NOT NULL DEFAULT '')"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS tl_company_bank_accounts ("
                       "id INTEGER PRIMARY KEY AUTOINCREMENT,"
                       "bank_name TEXT NOT NULL DEFAULT '',"
                       "account_holder TEXT NOT NULL DEFAULT '',"
                       "iban TEXT NOT NULL DEFAULT '',"
                       "bic TEXT NOT NULL DEFAULT '',"
                       "is_default INTEGER NOT NULL DEFAULT 0 CHECK(is_default IN (0,1)))"),
    };
    return runStatements(db, statements, error);
}

// The key is what stands in setting_key, so a renamed key no longer finds the value stored under
// the old one. The order of the entries is also the order in which checkCompanyProfileValues
// reports problems.
const QList<CompanyProfileField> &companyProfileFields()
{
    static const QString general = QStringLiteral("Firmendaten");
    static const QString tax = QStringLiteral("Steuerdaten");
    static const QString accounting = QStringLiteral("Rechnungswesen");
    static const QString forms = QStringLiteral("Formulare & Programm");
    static const QList<CompanyProfileField> fields = {
        {general, QStringLiteral("Firmenname"), QStringLiteral("company_name"), QString()},
        {general, QStringLiteral("Inhaber / Geschäftsführung"), QStringLiteral("owner_name"), QString()},
        {general, QStringLiteral("Straße und Hausnummer"), QStringLiteral("street"), QString()},
        {general, QStringLiteral("PLZ"), QStringLiteral("postal_code"), QString()},
        {general, QStringLiteral("Ort"), QStringLiteral("city"), QString()},
        {general, QStringLiteral("Land"), QStringLiteral("country"), QStringLiteral("Deutschland")},
        {general, QStringLiteral("Telefon"), QStringLiteral("phone"), QString()},
        {general, QStringLiteral("E-Mail"), QStringLiteral("email"), QString()},
        {general, QStringLiteral("Webseite"), QStringLiteral("website"), QString()},
        {tax, QStringLiteral("Steuernummer"), QStringLiteral("tax_number"), QString()},
        {tax, QStringLiteral("USt-IdNr."), QStringLiteral("vat_id"), QString()},
        {tax, QStringLiteral("Finanzamt"), QStringLiteral("tax_office"), QString()},
        {tax, QStringLiteral("Registergericht / Handelsregister"), QStringLiteral("company_register"),
         QString()},
        {tax, QStringLiteral("Steuerhinweis / Sonderregelung"), QStringLiteral("tax_note"), QString()},
        {accounting, QStringLiteral("Standard-Zahlungsziel (Tage)"), QStringLiteral("payment_days"),
         QStringLiteral("14")},
        {accounting, QStringLiteral("Zahlungsbedingungen"), QStringLiteral("payment_terms"), QString()},
        {accounting, QStringLiteral("Rechnungsnummern-Präfix"), QStringLiteral("invoice_prefix"),
         QStringLiteral("RE")},
        {accounting, QStringLiteral("Angebotsnummern-Präfix"), QStringLiteral("offer_prefix"),
         QStringLiteral("ANG")},
        {accounting, QStringLiteral("Standard-Umsatzsteuer (%)"), QStringLiteral("default_vat"),
         QStringLiteral("19")},
        {forms, QStringLiteral("Dateipfad Firmenlogo"), QStringLiteral("logo_path"), QString()},
        {forms, QStringLiteral("Angebotsvorlage"), QStringLiteral("offer_template"), QString()},
        {forms, QStringLiteral("Rechnungsvorlage"), QStringLiteral("invoice_template"), QString()},
        {forms, QStringLiteral("Mahnvorlage"), QStringLiteral("reminder_template"), QString()},
        {forms, QStringLiteral("PDF-Ordner Angebote"), QStringLiteral("offers_dir"), QString()},
        {forms, QStringLiteral("PDF-Ordner Rechnungen"), QStringLiteral("invoices_dir"), QString()},
        {forms, QStringLiteral("PDF-Ordner Mahnungen"), QStringLiteral("reminders_dir"), QString()},
    };
    return fields;
}

bool loadCompanyProfileValues(QSqlDatabase db, QMap<QString, QString> *values, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT setting_key,setting_value FROM tl_company_profile"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // Cleared only once the query has run, so after a failed query the caller's map still holds
    // its old content. A key with no row is absent from the map rather than empty.
    values->clear();
    while (query.next())
        values->insert(query.value(0).toString(), query.value(1).toString());
    return true;
}

bool checkCompanyProfileValues(const QList<std::pair<QString, QString>> &values, QString *key, QString *title,
                               QString *text)
{
    const auto refuse = [&](const QString &field, const QString &boxTitle, const QString &boxText) {
        if (key)
            *key = field;
        if (title)
            *title = boxTitle;
        if (text)
            *text = boxText;
        return false;
    };
    // The company's texts become the seller of every invoice and e-invoice: refuse what would make
    // them fail later, field by field in page order.
    for (const CompanyProfileField &field : companyProfileFields()) {
        // The field list is the outer loop, so the order of the pairs does not matter: with bad
        // characters in both city and company_name, company_name is reported even if city comes
        // first in values.
        for (const auto &[valueKey, value] : values) {
            if (valueKey == field.key && hasForbiddenCharacter(value))
                return refuse(field.key, QStringLiteral("Unzulässiges Zeichen"),
                              forbiddenCharacterMessage(field.label));
        }
    }
    // Runs after the character check, so a control character in any profile field is reported
    // before a malformed VAT id. An empty id passes.
    for (const auto &[valueKey, value] : values) {
        if (valueKey != QLatin1String("vat_id"))
            continue;
        const QString problem = vatIdFormatMessage(value);
        if (!problem.isEmpty())
            return refuse(valueKey, QStringLiteral("USt-IdNr. prüfen"), problem);
    }
    return true;
}

bool writeCompanyProfileValues(QSqlDatabase db, const QList<std::pair<QString, QString>> &values,
                               QString *errorTitle, QString *error)
{
    if (!checkCompanyProfileValues(values, nullptr, errorTitle, error))
        return false;
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        if (errorTitle)
            *errorTitle = QStringLiteral("Speichern");
        if (error)
            *error = transaction.errorText();
        return false;
    }
    // Set ahead of the remaining steps so that prepare, the inserts and the commit share one
    // title. It is therefore also set after a success, and only the return value tells the
    // outcome.
    if (errorTitle)
        *errorTitle = QStringLiteral("Speichern fehlgeschlagen");
    QSqlQuery query(db);
    if (!query.prepare(
            QStringLiteral("INSERT INTO tl_company_profile(setting_key, setting_value) VALUES(?,?) "
                           "ON CONFLICT(setting_key) DO UPDATE SET "
                           "setting_value=excluded.setting_value"))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // One prepared statement serves all pairs, with both values bound anew each time. If a key
    // appears twice, the later pair wins through the upsert. An error returns before the commit,
    // so earlier pairs of the same call are not committed either.
    for (const auto &[key, value] : values) {
        query.bindValue(0, key);
        // A null text would be bound as NULL and break NOT NULL.
        const QString trimmed = key == QLatin1String("vat_id") ? normalizedVatId(value) : value.trimmed();
        query.bindValue(1, trimmed.isNull() ? QStringLiteral("") : trimmed);
        if (!execPrepared(query, error))
            return false;
    }
    return transaction.commit(error);
}
