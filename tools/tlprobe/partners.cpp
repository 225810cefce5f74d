/*
 * Fills the database with eight demo business partners and adds the salutation table to the schema
 * run. demoPartners builds the list in memory; seedPartners skips names that are already there,
 * saves the others and then switches off those marked inactive. Its order of 10 puts it before the
 * invoice seed at 30 and the incoming invoice seed at 40, which both read partner rows. The order
 * of the list has an effect as well, since the incoming seed picks suppliers by ascending id.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "masterdata/letter_salutation.h"
#include "masterdata/partner_store.h"

#include <QSqlQuery>

namespace {

struct DemoPartner
{
    BusinessPartnerData data;
    QString salutationWord;
    // Empty means no salutation: seedPartners derives the present flag from this field, not from
    // the word.
    QString salutationSurname;
    // Not part of the saved data but applied by a second call after the save.
    bool inactive = false;
};

// Sets the fields that each demo partner passes in; VAT id, payment terms and bank details keep
// their defaults until demoPartners fills them. Seven strings of the same type stand in a row, so
// swapped arguments would still compile.
BusinessPartnerData partner(const QString &name, const QString &contact, const QString &street,
                            const QString &zip, const QString &city, const QString &phone,
                            const QString &email, bool customer, bool supplier)
{
    BusinessPartnerData d;
    d.name = name;
    d.contactPerson = contact;
    d.street = street;
    d.zip = zip;
    d.city = city;
    d.phone = phone;
    d.email = email;
    d.isCustomer = customer;
    d.isSupplier = supplier;
    return d;
}

QList<DemoPartner> demoPartners()
{
    QList<DemoPartner> list;
    // One variable serves the whole list. Each braced assignment replaces the complete struct, so
    // nothing set for one partner carries over to the next. Extra fields must therefore be set
    // after the assignment and before the list takes its copy.
    DemoPartner p;

    p = {partner(QStringLiteral("Bäckerei Hoffmann GmbH"), QStringLiteral("Petra Hoffmann"),
                 QStringLiteral("Hauptstraße 12"), QStringLiteral("79098"),
                 QStringLiteral("Freiburg im Breisgau"), QStringLiteral("0761 2345670"),
                 QStringLiteral("info@baeckerei-hoffmann.de"), true, false),
         QStringLiteral("Frau"), QStringLiteral("Hoffmann"), false};
    p.data.vatId = QStringLiteral("DE287654321");
    p.data.skontoDays = 10;
    // Basis points: 200 is 2 %.
    p.data.skontoBp = 200;
    list << p;

    p = {partner(QStringLiteral("Thomas Becker"), QString(), QStringLiteral("Lindenweg 4"),
                 QStringLiteral("72070"), QStringLiteral("Tübingen"), QStringLiteral("07071 556677"),
                 QStringLiteral("t.becker@web.de"), true, false),
         QStringLiteral("Herr"), QStringLiteral("Becker"), false};
    p.data.paymentDays = 14;
    list << p;

    p = {partner(QStringLiteral("Sabine Krüger"), QString(), QStringLiteral("Am Mühlbach 7"),
                 QStringLiteral("88212"), QStringLiteral("Ravensburg"), QStringLiteral("0751 908812"),
                 QStringLiteral("sabine.krueger@gmx.de"), true, false),
         QStringLiteral("Frau"), QStringLiteral("Krüger"), false};
    p.data.paymentDays = 14;
    list << p;

    // Has a contact person but empty salutation fields, so it is saved without a salutation.
    p = {partner(QStringLiteral("Wohnbau Schneider & Söhne KG"), QStringLiteral("Jürgen Schneider"),
                 QStringLiteral("Industriestraße 33"), QStringLiteral("70565"), QStringLiteral("Stuttgart"),
                 QStringLiteral("0711 7839900"), QStringLiteral("buchhaltung@wohnbau-schneider.de"), true,
                 false),
         QString(), QString(), false};
    p.data.vatId = QStringLiteral("DE198765432");
    p.data.electronicAddress = QStringLiteral("rechnung@wohnbau-schneider.de");
    // Basis points again: 300 is 3 %.
    p.data.discountBp = 300;
    list << p;

    // The one entry with both flags true, customer and supplier, so sales and incoming invoices
    // can both use it.
    p = {partner(QStringLiteral("Elektro Wagner GmbH"), QStringLiteral("Markus Wagner"),
                 QStringLiteral("Gewerbepark 5"), QStringLiteral("89073"), QStringLiteral("Ulm"),
                 QStringLiteral("0731 141516"), QStringLiteral("kontakt@elektro-wagner.de"), true, true),
         QStringLiteral("Herr"), QStringLiteral("Wagner"), false};
    p.data.iban = QStringLiteral("DE89370400440532013000");
    p.data.bic = QStringLiteral("COBADEFFXXX");
    list << p;

    // Supplier only. With the entries before and after it the list holds three suppliers, as many
    // as the incoming seed reads with its LIMIT 3.
    p = {partner(QStringLiteral("Sanitär-Großhandel Richter GmbH & Co. KG"), QStringLiteral("Andrea Richter"),
                 QStringLiteral("Hafenstraße 80"), QStringLiteral("68159"), QStringLiteral("Mannheim"),
                 QStringLiteral("0621 4400100"), QStringLiteral("bestellung@richter-sanitaer.de"), false,
                 true),
         QString(), QString(), false};
    p.data.vatId = QStringLiteral("DE811223344");
    list << p;

    p = {partner(QStringLiteral("Holzhandlung Brandt OHG"), QStringLiteral("Stefan Brandt"),
                 QStringLiteral("Sägewerkstraße 2"), QStringLiteral("72250"), QStringLiteral("Freudenstadt"),
                 QStringLiteral("07441 86420"), QStringLiteral("verkauf@holz-brandt.de"), false, true),
         QString(), QString(), false};
    list << p;

    // The last value is true here and in no other entry: this partner is saved like the rest and
    // then set inactive.
    p = {partner(QStringLiteral("Klaus Zimmermann"), QString(), QStringLiteral("Rosenstraße 19"),
                 QStringLiteral("78462"), QStringLiteral("Konstanz"), QStringLiteral("07531 224466"),
                 QStringLiteral("k.zimmermann@t-online.de"), true, false),
         QStringLiteral("Herr"), QStringLiteral("Zimmermann"), true};
    list << p;
    return list;
}

// Looks at the name alone, so an inactive partner, or one entered by hand, also counts as present.
// The result in exists is valid only when the function returns true.
bool partnerExists(QSqlDatabase db, const QString &name, bool *exists, QString *error)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM business_partners WHERE name=?"));
    query.addBindValue(name);
    if (!execPrepared(query, error))
        return false;
    *exists = query.next();
    return true;
}

// Demo partners go through the editor's save, so numbers, legacy rows and salutations are as in the program.
bool seedPartners(QSqlDatabase db, QString *error)
{
    // No transaction spans the loop here: partners saved before a failure are not taken back by
    // this function, and the name check lets a later run pass over them and go on with the rest.
    for (const DemoPartner &demo : demoPartners()) {
        bool exists = false;
        if (!partnerExists(db, demo.data.name, &exists, error))
            return false;
        // A partner found by name is left untouched, so changes made to it since the first run
        // survive.
        if (exists)
            continue;
        SalutationInput salutation;
        salutation.present = !demo.salutationSurname.isEmpty();
        salutation.word = demo.salutationWord;
        salutation.surname = demo.salutationSurname;
        // Filled by the save and needed afterwards to switch the new partner off, which is why the
        // save comes first.
        int id = -1;
        if (!writeBusinessPartner(db, -1, demo.data, salutation, &id, error))
            return false;
        int changed = 0;
        if (demo.inactive && !setBusinessPartnerActive(db, id, true, false, &changed, error))
            return false;
    }
    return true;
}

// Schema steps run each time openDatabase succeeds in opening, so this one has to cope with a
// table that already exists.
const Probe::SchemaRegistrar salutationSchema(40, QStringLiteral("salutations"),
                                              [](QSqlDatabase db, QString *error) {
                                                  return ensureLetterSalutationTable(db, error);
                                              });

// Keep this number below those of the seeds that read partners; at 35, for instance, the invoice
// seed would run before any demo partner was saved.
const Probe::SeedRegistrar partnerSeed(10, QStringLiteral("partners"), seedPartners);

} // namespace
