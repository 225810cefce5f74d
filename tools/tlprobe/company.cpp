/*
 * Registers a schema step and a seed step for the company data. The seed step ensures the schema
 * itself, so it does not rely on the schema step having run, and then fills profile, bank accounts
 * and tax periods in that order, stopping at the first failure. Repeated seeding is handled
 * differently per part: the profile is written each time, accounts are added only if their IBAN is
 * missing, and tax periods only if there are none.
 */
#include "tools/tlprobe/probe.h"

#include "masterdata/bank_accounts.h"
#include "masterdata/company_schema.h"
#include "masterdata/tax_periods.h"

#include <QSqlDatabase>

// Company data: the profile and bank account tables for init-db, a craft business for seed-demo.
namespace {

// Does not look at what is stored, unlike the two seeders below: each run hands the full set of
// values over for writing.
bool seedCompanyProfile(QSqlDatabase db, QString *error)
{
    const QMap<QString, QString> demo = {
        {QStringLiteral("company_name"), QStringLiteral("Tischlerei Kranz GmbH")},
        {QStringLiteral("owner_name"), QStringLiteral("Matthias Kranz")},
        {QStringLiteral("street"), QStringLiteral("Werkstattweg 12")},
        {QStringLiteral("postal_code"), QStringLiteral("99084")},
        {QStringLiteral("city"), QStringLiteral("Erfurt")},
        {QStringLiteral("country"), QStringLiteral("Deutschland")},
        {QStringLiteral("phone"), QStringLiteral("0361 5550123")},
        {QStringLiteral("email"), QStringLiteral("info@tischlerei-kranz.de")},
        {QStringLiteral("website"), QStringLiteral("www.tischlerei-kranz.de")},
        {QStringLiteral("tax_number"), QStringLiteral("151/123/45678")},
        {QStringLiteral("vat_id"), QStringLiteral("DE287654321")},
        {QStringLiteral("tax_office"), QStringLiteral("Finanzamt Erfurt")},
        {QStringLiteral("company_register"), QStringLiteral("Amtsgericht Jena HRB 512345")},
        {QStringLiteral("payment_days"), QStringLiteral("14")},
        {QStringLiteral("payment_terms"), QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug.")},
        {QStringLiteral("invoice_prefix"), QStringLiteral("RE")},
        {QStringLiteral("offer_prefix"), QStringLiteral("ANG")},
        {QStringLiteral("default_vat"), QStringLiteral("19")},
    };
    // Every key of the page, as a save from the page would leave it.
    QList<std::pair<QString, QString>> values;
    // The page's field list decides what is written, not the map. A field without a demo value
    // gets an empty string, and a map key that the page does not know is left out.
    for (const CompanyProfileField &field : companyProfileFields())
        values.append({field.key, demo.value(field.key)});
    return writeCompanyProfileValues(db, values, nullptr, error);
}

// The stored accounts are read once, before the loop. The demo entries are therefore compared with
// the earlier rows but not with each other, so two entries added here need different IBANs.
bool seedBankAccounts(QSqlDatabase db, QString *error)
{
    QList<BankAccount> existing;
    if (!loadBankAccounts(db, &existing, error))
        return false;
    const QList<BankAccount> demo = {
        {-1, QStringLiteral("Commerzbank Erfurt"), QStringLiteral("Tischlerei Kranz GmbH"),
         QStringLiteral("DE89 3704 0044 0532 0130 00"), QStringLiteral("COBADEFFXXX"), true},
        {-1, QStringLiteral("Deutsche Kreditbank"), QStringLiteral("Tischlerei Kranz GmbH"),
         QStringLiteral("DE02 1203 0000 0000 2020 51"), QStringLiteral("BYLADEM1001"), false},
    };
    for (const BankAccount &account : demo) {
        // The demo IBANs are written in groups with spaces, so they are normalized before the
        // comparison with the stored ones. Comparing the raw text could miss an account that is
        // already there and add it again.
        bool present = false;
        for (const BankAccount &row : existing)
            present = present || row.iban == normalizedIban(account.iban);
        // The first account of an empty table becomes the default by itself.
        if (!present && !saveBankAccount(db, account, nullptr, error))
            return false;
    }
    return true;
}

// Seeds two adjoining periods: the first ends on 31.12.2024, the second starts on 01.01.2025 and
// has no end date. The second is added only if the first succeeded.
bool seedTaxPeriods(QSqlDatabase db, QString *error)
{
    QList<TaxPeriod> existing;
    if (!loadTaxPeriods(db, &existing, error))
        return false;
    // A single stored period, whatever its dates, is enough to leave the table alone, so demo
    // periods are not mixed with existing ones.
    if (!existing.isEmpty())
        return true;
    // Small business until the turnover grew, regular taxation since.
    return addTaxPeriod(db, {QDate(2022, 1, 1), QDate(2024, 12, 31), QStringLiteral("small")}, error) &&
           addTaxPeriod(db, {QDate(2025, 1, 1), QDate(), QStringLiteral("regular")}, error);
}

Probe::SchemaRegistrar companySchema(20, QStringLiteral("company"), [](QSqlDatabase db, QString *error) {
    return ensureCompanySchema(db, error);
});

// The && chain ends at the first part that fails, and error then holds the message of that part.
// With init-db and seed-demo both calling ensureCompanySchema, that function has to cope with
// tables that already exist.
Probe::SeedRegistrar companySeed(20, QStringLiteral("company"), [](QSqlDatabase db, QString *error) {
    return ensureCompanySchema(db, error) && seedCompanyProfile(db, error) && seedBankAccounts(db, error) &&
           seedTaxPeriods(db, error);
});

} // namespace
