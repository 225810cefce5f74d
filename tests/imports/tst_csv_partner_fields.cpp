/*
 * Checks, without a database, how CSV cells become partner fields: which column serves which
 * field, which role a type text means, how a name is put together and which code a country text
 * gives. mappingOf() runs the header detection, and the role and name tests read their records
 * through its result, so they depend on the header synonyms tested first. The country test calls
 * countryCodeFromName() directly. Most cases are data rows whose label names the rule at stake.
 */
#include "imports/country_codes.h"
#include "imports/csv_partner_fields.h"
#include "tests/support/test_env.h"

using Columns = QMap<int, int>;
// Qt Test needs the type registered to use it as a data column. The alias is required because the
// comma in QMap<int, int> would split the macro's argument in two.
Q_DECLARE_METATYPE(Columns)

namespace {

// Header texts are given in column order, so a record passed along with the mapping needs its
// cells in the same order.
CsvPartnerMapping mappingOf(const QStringList &header, int defaultRole = CsvRole::Customer)
{
    CsvPartnerMapping mapping;
    mapping.columns = autoMapCsvHeader(header);
    mapping.defaultRole = defaultRole;
    return mapping;
}

} // namespace

class TestCsvPartnerFields : public QObject
{
    Q_OBJECT
private slots:
    void headerSynonyms_data();
    void headerSynonyms();
    void roles_data();
    void roles();
    void names();
    void countries_data();
    void countries();
};

void TestCsvPartnerFields::headerSynonyms_data()
{
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<Columns>("expected"); // field -> column; fields not named stay unmapped

    using namespace CsvField;
    QTest::newRow("German export") << QStringList{"Firma", "PLZ", "Ort", "E-Mail", "Typ"}
                                   << Columns{{Name, 0}, {Zip, 1}, {City, 2}, {Email, 3}, {Type, 4}};
    // Three columns are spelled differently but mean the same field. The leftmost one is kept, so
    // Email points to column 1, and the later ones stay unused.
    QTest::newRow("e-mail spellings: the first column wins")
        << QStringList{"Name", "e_mail", "EMAIL", "E-Mail"} << Columns{{Name, 0}, {Email, 1}};
    QTest::newRow("EMAIL") << QStringList{"Firma", "EMAIL"} << Columns{{Name, 0}, {Email, 1}};
    // customer_number in column 1 repeats the field of column 0 and is passed over, which is why
    // the supplier number maps to column 2.
    QTest::newRow("customer number in English")
        << QStringList{"Customer Number", "customer_number", "Supplier Number"}
        << Columns{{CustomerNumber, 0}, {SupplierNumber, 2}};
    QTest::newRow("Kd.-Nr. and Lieferanten-Nr.")
        << QStringList{"Kd.-Nr.", "Lieferanten-Nr."} << Columns{{CustomerNumber, 0}, {SupplierNumber, 1}};
    // With a digit behind it, "Name" no longer means the company field but a part of a person's
    // name.
    QTest::newRow("Name 1 and Name 2 are first and last name")
        << QStringList{"Name 1", "Name 2"} << Columns{{FirstName, 0}, {LastName, 1}};
    // Upper case writes ß as SS, so both spellings have to be reduced to the same key.
    QTest::newRow("Straße in every case") << QStringList{"STRASSE", "Straße"} << Columns{{Street, 0}};
    QTest::newRow("Straße with umlaut ß") << QStringList{"Straße"} << Columns{{Street, 0}};
    QTest::newRow("two columns Name: the first maps") << QStringList{"Name", "Name"} << Columns{{Name, 0}};
    // Nothing is left of these texts once punctuation and spaces are ignored, and an empty key
    // must not match a field.
    QTest::newRow("punctuation only maps nothing") << QStringList{"---", "", "  "} << Columns{};
    QTest::newRow("the rest") << QStringList{" land ", "Tel.",  "Website", "USt-IdNr.",
                                             "IBAN",   "SWIFT", "Rolle"}
                              << Columns{{Country, 0}, {Phone, 1}, {Website, 2}, {VatId, 3},
                                         {Iban, 4},    {Bic, 5},   {Type, 6}};
}

void TestCsvPartnerFields::headerSynonyms()
{
    QFETCH(QStringList, header);
    QFETCH(Columns, expected);
    const QList<int> columns = autoMapCsvHeader(header);
    // The list has one entry per field whether mapped or not. Checking the size first also keeps
    // the at() calls in the loop within range.
    QCOMPARE(columns.size(), 16);
    // Fields that the data row does not name are expected as -1, so a column mapped by mistake
    // fails too. The message gives the field and the column found.
    for (int field = 0; field < CsvField::Count; ++field)
        QVERIFY2(columns.at(field) == expected.value(field, -1),
                 qPrintable(csvPartnerFieldNames().at(field) + QStringLiteral(" -> ") +
                            QString::number(columns.at(field))));
}

void TestCsvPartnerFields::roles_data()
{
    // Where a text should be recognised, the default role is a different one, so the expected role
    // cannot come from the default by chance.
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("defaultRole");
    QTest::addColumn<int>("role");

    const int customer = CsvRole::Customer;
    const int supplier = CsvRole::Supplier;
    const int both = CsvRole::Both;
    QTest::newRow("Beides") << QStringLiteral("BEIDES") << customer << both;
    QTest::newRow("Kunde+Lieferant") << QStringLiteral("Kunde+Lieferant") << customer << both;
    QTest::newRow("Kunde und Lieferant") << QStringLiteral(" kunde und LIEFERANT ") << customer << both;
    QTest::newRow("Lieferanten") << QStringLiteral("Lieferanten") << customer << supplier;
    QTest::newRow("Subunternehmer") << QStringLiteral("Subunternehmer") << customer << supplier;
    QTest::newRow("Endkunde") << QStringLiteral("Endkunde") << supplier << customer;
    QTest::newRow("Privat") << QStringLiteral("Privat") << supplier << customer;
    QTest::newRow("Privatkunde") << QStringLiteral("Privatkunde") << supplier << customer;
    // The text is compared as a whole: "Privat" alone means a customer, but with another word
    // behind it the text is unknown.
    QTest::newRow("privat person takes the default")
        << QStringLiteral("privat person") << supplier << supplier;
    // One letter away from "Subunternehmer", and therefore not recognised either.
    QTest::newRow("Subunternehmen takes the default") << QStringLiteral("Subunternehmen") << both << both;
    QTest::newRow("empty takes the default") << QString() << supplier << supplier;
}

void TestCsvPartnerFields::roles()
{
    QFETCH(QString, type);
    QFETCH(int, defaultRole);
    QFETCH(int, role);
    const CsvPartnerMapping mapping = mappingOf({"Name", "Typ"}, defaultRole);
    QCOMPARE(csvImportRole(mapping, {QStringLiteral("X"), type}), role);
    // An unmapped type column always means the default role.
    QCOMPARE(csvImportRole(mappingOf({"Name"}, defaultRole), {QStringLiteral("X"), type}), defaultRole);
}

void TestCsvPartnerFields::names()
{
    const CsvPartnerMapping mapping = mappingOf({"Firma", "Vorname", "Nachname", "Ort"});
    // The company name wins over first and last name when it is filled.
    QCOMPARE(csvPartnerName(mapping, {" Bau GmbH ", "Anna", "Berg", "Ulm"}), QStringLiteral("Bau GmbH"));
    // A company cell of spaces counts as empty, so first and last name are joined. The double
    // space and the tab are cleaned up in the result.
    QCOMPARE(csvPartnerName(mapping, {"  ", " Anna  Maria ", "\tBerg ", "Ulm"}),
             QStringLiteral("Anna Maria Berg"));
    // One name part is enough and brings no leading space with it.
    QCOMPARE(csvPartnerName(mapping, {"", "", "Berg"}), QStringLiteral("Berg"));
    QCOMPARE(csvPartnerName(mapping, {"", " ", ""}), QString());
    // A record shorter than the header has empty cells for the missing columns.
    QCOMPARE(csvMappedCellText(mapping, CsvField::City, {"Bau GmbH"}), QString());
    // The header has no zip column, so the surplus fifth cell must not be taken for one.
    QCOMPARE(csvMappedCellText(mapping, CsvField::Zip, {"Bau GmbH", "", "", "", "99999"}), QString());
    // A name counts as mapped with the company column or with first and last name together; a
    // first name alone is not enough.
    QVERIFY(csvNameMapped(mapping));
    QVERIFY(csvNameMapped(mappingOf({"Vorname", "Nachname"})));
    QVERIFY(!csvNameMapped(mappingOf({"Vorname", "Ort"})));
}

void TestCsvPartnerFields::countries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("recognised");

    // An empty text is not an error: it stands for DE and counts as recognised, unlike the unknown
    // texts below, which give DE with false.
    QTest::newRow("empty") << QString() << QStringLiteral("DE") << true;
    QTest::newRow("Deutschland") << QStringLiteral(" Deutschland ") << QStringLiteral("DE") << true;
    QTest::newRow("Germany") << QStringLiteral("GERMANY") << QStringLiteral("DE") << true;
    QTest::newRow("Österreich") << QStringLiteral("Österreich") << QStringLiteral("AT") << true;
    QTest::newRow("Austria") << QStringLiteral("austria") << QStringLiteral("AT") << true;
    QTest::newRow("Schweiz") << QStringLiteral("Schweiz") << QStringLiteral("CH") << true;
    QTest::newRow("Switzerland") << QStringLiteral("Switzerland") << QStringLiteral("CH") << true;
    QTest::newRow("Frankreich") << QStringLiteral("Frankreich") << QStringLiteral("FR") << true;
    QTest::newRow("Niederlande") << QStringLiteral("Niederlande") << QStringLiteral("NL") << true;
    QTest::newRow("Italien") << QStringLiteral("Italien") << QStringLiteral("IT") << true;
    // The doubled space must not prevent the match.
    QTest::newRow("Czech Republic") << QStringLiteral("Czech  Republic") << QStringLiteral("CZ") << true;
    QTest::newRow("Norwegen") << QStringLiteral("Norwegen") << QStringLiteral("NO") << true;
    QTest::newRow("Liechtenstein") << QStringLiteral("Liechtenstein") << QStringLiteral("LI") << true;
    QTest::newRow("Vereinigtes Königreich")
        << QStringLiteral("Vereinigtes Königreich") << QStringLiteral("GB") << true;
    QTest::newRow("United Kingdom") << QStringLiteral("United Kingdom") << QStringLiteral("GB") << true;
    QTest::newRow("code fr") << QStringLiteral("fr") << QStringLiteral("FR") << true;
    QTest::newRow("code US") << QStringLiteral("US") << QStringLiteral("US") << true;
    // Two letters alone do not make a code; the text has to be a known one.
    QTest::newRow("XX is no code") << QStringLiteral("XX") << QStringLiteral("DE") << false;
    // EL and UK are accepted as input but turned into GR and GB.
    QTest::newRow("EL as Greece writes it") << QStringLiteral("EL") << QStringLiteral("GR") << true;
    QTest::newRow("UK as people write it") << QStringLiteral("uk") << QStringLiteral("GB") << true;
    QTest::newRow("Italia, as issuing reads it too")
        << QStringLiteral("Italia") << QStringLiteral("IT") << true;
    QTest::newRow("garbage") << QStringLiteral("Mond") << QStringLiteral("DE") << false;
}

void TestCsvPartnerFields::countries()
{
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(bool, recognised);
    // Starts as the opposite of the expected value, so a call that leaves the flag untouched fails
    // the second comparison.
    bool known = !recognised;
    QCOMPARE(countryCodeFromName(text, &known), code);
    QCOMPARE(known, recognised);
}

TL_TEST_MAIN(TestCsvPartnerFields)
#include "tst_csv_partner_fields.moc"
