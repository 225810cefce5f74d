/*
 * Feeds awkward VAT ids, country names and control characters into the partner store, the item
 * store, both imports, the offer take-over and the issue steps, then checks what is stored,
 * exported or refused. Each data row builds its own database through database(). The "as typed"
 * tests start from user input; the "frozen" tests start from an invoice already issued with an
 * older spelling and follow it into the exports. Older rows are imitated by direct SQL, which goes
 * past the stores' checks. Expected texts are compared word for word, so a changed message has to
 * be changed here too.
 */
#include "core/settings.h"
#include "einvoice/export_check.h"
#include "einvoice/xrechnung_ubl.h"
#include "einvoice/zugferd_cii.h"
#include "imports/baufaktura_import_run.h"
#include "imports/csv_partner_import_run.h"
#include "masterdata/company_schema.h"
#include "masterdata/item_picker.h"
#include "masterdata/item_records.h"
#include "masterdata/partner_store.h"
#include "output/invoice_pdf.h"
#include "output/ui/pdf_actions.h"
#include "sales/draft_store.h"
#include "sales/offer_store.h"
#include "tests/einvoice/zugferd_fixture.h"
#include "tests/sales/issue_fixture.h"
#include "tests/sales/offer_fixture.h"
#include "tests/support/pdf_tools.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

// What issuing freezes must be what the user meant: VAT ids, countries and texts meet the same
// rules on every road into an invoice, and what older rows hold is read the same way.

namespace {

// Fresh invoice database with the company tables added. It ends the run through qFatal because the
// QVERIFY macros return without a value and so do not fit a function that returns one.
QSqlDatabase database(const QString &name)
{
    // Counts over the whole process, so no two calls share a name: the first two rows of the "vat"
    // test get "vat1" and "vat2", and a test may open several databases in one row.
    static int run = 0;
    QSqlDatabase db = InvoiceFixture::freshDatabase(name + QString::number(++run));
    QString error;
    if (!ensureCompanySchema(db, &error))
        qFatal("%s", qPrintable(error));
    return db;
}

// Gives the value as text, so a count is compared as "0", and a NULL cannot be told from an empty
// string.
QString stored(QSqlDatabase db, const QString &sql)
{
    return TlTest::scalar(db, sql).toString();
}

// A customer through the partner store, as the editor saves it; empty error on success.
QString savePartner(QSqlDatabase db, const QString &country, const QString &vatId, QString *title = nullptr)
{
    BusinessPartnerData data;
    data.name = QStringLiteral("Alpenblick GmbH");
    data.street = QStringLiteral("Ringstraße 4");
    data.zip = QStringLiteral("1010");
    data.city = QStringLiteral("Wien");
    data.country = country;
    data.vatId = vatId;
    QString error;
    int id = -1;
    if (writeBusinessPartner(db, -1, data, SalutationInput(), &id, &error, title))
        return QString();
    return error;
}

// One CSV row of a customer with the given country and VAT id, imported as the import dialog runs it.
CsvImportOutcome importCsv(QSqlDatabase db, const QString &country, const QString &vatId,
                           const QString &name = QStringLiteral("Alpenblick GmbH"))
{
    // The columns are found by autoMapCsvHeader from these titles, not set by hand. The cells of
    // the row below must keep the same order, and {0} picks that single row.
    const QStringList header{"Kundennummer", "Firma", "PLZ", "Ort", "Land", "USt-IdNr."};
    CsvPartnerMapping mapping;
    mapping.columns = autoMapCsvHeader(header);
    return runCsvPartnerImport(db, {{"K-1", name, "1010", "Wien", country, vatId}}, mapping, {0});
}

BaufakturaImportOutcome importBaufaktura(QSqlDatabase db, const QString &country, const QString &vatId,
                                         const QString &name = QStringLiteral("Alpenblick GmbH"))
{
    // Same customer as in importCsv, under the keys this import reads. Callers that import twice
    // into one database pass their own name, so the partners stay distinct.
    QJsonObject row{{"IDKundenText", "7"}, {"Name1", name}, {"Typ", "Kunde"},  {"KdNummer", "K-7"},
                    {"PLZ", "1010"},       {"Ort", "Wien"}, {"Land", country}, {"USTID", vatId}};
    return runBaufakturaImport(db, QJsonArray{row}, {true}, false);
}

// A draft of a customer whose stored country is the given text, with a foreign postcode so that
// nothing is read from the postcode.
qint64 draftForCountry(QSqlDatabase db, const QString &country)
{
    const qint64 partner = InvoiceFixture::addPartner(db, QStringLiteral("Alpenblick GmbH"));
    // Written by SQL because savePartner refuses a text such as "XY". It happens before the draft
    // is created from this partner.
    InvoiceFixture::mustExec(db, QStringLiteral("UPDATE business_partners SET country=? WHERE id=?"),
                             {country, partner});
    const qint64 id = IssueFixture::addAddressedDraft(db, QStringLiteral("ENTW-1"), partner);
    InvoiceFixture::mustExec(db, QStringLiteral("UPDATE tl_invoices SET customer_zip='1010' WHERE id=?"),
                             {id});
    InvoiceFixture::addLine(db, id, 1, 100000);
    return id;
}

// A fixed day keeps the result independent of the date of the run; the number counter is looked up
// for its year, 2026.
const QDate kIssueDay(2026, 2, 2);

// An issued invoice as the e-invoice fixture writes it, its frozen seller VAT id and buyer country
// replaced by what an older issue may have left.
qint64 frozenInvoice(QSqlDatabase db, const QString &vatId, const QVariant &country)
{
    using namespace EInvoiceFixture;
    // Shared by all calls, so numbers do not repeat within a run even though each row has its own
    // database: RE-2030-000001, then RE-2030-000002.
    static int counter = 0;
    const qint64 partner = EInvoiceFixture::addPartner(db, QStringLiteral("Sabine Krüger"),
                                                       QStringLiteral("sabine.krueger@gmx.de"));
    const qint64 id = addDraft(db, partner, QStringLiteral("Rechnung"), QStringLiteral("2026-03-02"),
                               {{QStringLiteral("Montage"), QStringLiteral("Std"), 2.5, 5200}});
    // Both values go in as given, before issue() is called, so the issued row carries the old
    // spelling and any tidying seen later was done while reading.
    InvoiceFixture::mustExec(
        db, QStringLiteral("UPDATE tl_invoices SET seller_vat_id=?,customer_country=? WHERE id=?"),
        {vatId, country, id});
    ZugferdFixture::storeBuyerData(db, id);
    issue(db, id, QStringLiteral("RE-2030-%1").arg(++counter, 6, 10, QLatin1Char('0')),
          QStringLiteral("2026-02-27"));
    return id;
}

// The seller's contact data that every e-invoice export reads from the company data.
void addExportProfile(QSqlDatabase db)
{
    InvoiceFixture::mustExec(
        db, QStringLiteral("INSERT INTO tl_company_profile(setting_key,setting_value) "
                           "VALUES('email','info@tischlerei-kranz.de'),('phone','0361 5550123')"));
}

// A missing or unreadable file gives an empty text, so the contains() checks on it fail instead of
// passing unnoticed.
QString fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// Each test slot is paired by name with its _data slot. The class has no fields: whatever a row
// needs is built inside the slot, so a single row can be run alone.
class TestFrozenEntries : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each data row, not just once per slot.
    void init() { TlTest::resetPrompts(); }

    void vatIdsAsTyped_data();
    void vatIdsAsTyped();
    void frozenVatIdsAsWritten_data();
    void frozenVatIdsAsWritten();
    void countriesAsTyped_data();
    void countriesAsTyped();
    void frozenCountriesAsExported_data();
    void frozenCountriesAsExported();
    void controlCharacters_data();
    void controlCharacters();
};

// Table for two tests: the normal form is upper case with all blanks gone. wellFormed is separate
// from it, since a malformed id is normalized too but refused where the form is checked.
void TestFrozenEntries::vatIdsAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<bool>("wellFormed"); // company data and issuing take it
    QTest::newRow("lower case") << "de287654321"
                                << "DE287654321" << true;
    QTest::newRow("blanks") << " DE 287 654 321 "
                            << "DE287654321" << true;
    QTest::newRow("no-break spaces") << QStringLiteral("DE\u00a0287\u00a0654\u202f321") << "DE287654321"
                                     << true;
    QTest::newRow("mixed, Austrian") << "atU 1234 5678"
                                     << "ATU12345678" << true;
    // Greek VAT ids start with EL although the ISO country code is GR. The prefix must therefore
    // stay, while the country table below turns EL into GR.
    QTest::newRow("Greek prefix EL") << "el 123456789"
                                     << "EL123456789" << true;
    // Becomes XX1234567 in partners and imports, but company data and issuing refuse it.
    QTest::newRow("unknown prefix XX") << "xx1234567"
                                       << "XX1234567" << false;
}

// Sends one typed id through company data, the partner store, both imports and the issue steps,
// all in one database. Where the form is checked, the outcome must equal wellFormed; elsewhere the
// id is taken in its normal form.
void TestFrozenEntries::vatIdsAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, normal);
    QFETCH(bool, wellFormed);

    QSqlDatabase db = database(QStringLiteral("vat"));
    QString title;
    QString error;
    QCOMPARE(writeCompanyProfileValues(db, {{QStringLiteral("vat_id"), typed}}, &title, &error), wellFormed);
    if (wellFormed)
        QCOMPARE(stored(db, "SELECT setting_value FROM tl_company_profile WHERE setting_key='vat_id'"),
                 normal);
    else
        QCOMPARE(title, QStringLiteral("USt-IdNr. prüfen"));

    // Partners and imports check no form, but keep the one stored form.
    QCOMPARE(savePartner(db, QStringLiteral("AT"), typed), QString());
    // Each import must add its own partner beside the one just saved, as the query below expects
    // three ids.
    QCOMPARE(importCsv(db, QStringLiteral("AT"), typed, QStringLiteral("Aus CSV")).imported, 1);
    QCOMPARE(importBaufaktura(db, QStringLiteral("AT"), typed, QStringLiteral("Aus BauFaktura")).imported, 1);
    // Read before the issue part adds a fourth partner. The three values are equal, so the order
    // in which group_concat joins them does not matter.
    QCOMPARE(stored(db, "SELECT group_concat(vat_id,'|') FROM business_partners"),
             QStringList({normal, normal, normal}).join('|'));

    // The issue dialog's seller field: frozen and remembered in the one form.
    const qint64 id = IssueFixture::addAddressedDraft(
        db, QStringLiteral("ENTW-1"), InvoiceFixture::addPartner(db, QStringLiteral("Kunde")));
    InvoiceFixture::addLine(db, id, 1, 100000);
    IssueDraft draft;
    IssueRefusal refusal;
    // The issue steps build on each other: this fills draft, checkIssueInput fills selection from
    // it, and buildIssueRequest needs both before anything is committed.
    QVERIFY2(checkIssueDraft(db, id, kIssueDay, &draft, &refusal), qPrintable(refusal.text));
    IssueInput input = IssueFixture::plainInput(kIssueDay);
    input.seller.vatId = typed;
    IssueSelection selection;
    // The seller's id is checked here, before the commit. For the XX row the test ends below with
    // the refusal, and no invoice is issued.
    QCOMPARE(checkIssueInput(db, draft, input, &selection, &refusal), wellFormed);
    if (!wellFormed) {
        QCOMPARE(refusal.title, QStringLiteral("USt-IdNr. prüfen"));
        return;
    }
    QString number;
    QVERIFY(commitInvoiceIssue(db, nullptr, buildIssueRequest(draft, input, selection), &number));
    QCOMPARE(stored(db, QStringLiteral("SELECT seller_vat_id FROM tl_invoices WHERE id=%1").arg(id)), normal);
    TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    QCOMPARE(settings.value(QStringLiteral("invoice/vatId")).toString(), normal);
}

// Calling the other table function adds its columns and rows to this test, so both tests cover the
// same spellings and a new row there runs here as well.
void TestFrozenEntries::frozenVatIdsAsWritten_data()
{
    vatIdsAsTyped_data();
}

// Puts the typed id unchanged into an issued invoice and looks for the normal form in the UBL
// file, the CII file and the printed PDF. Unlike a bad country, a malformed id already stops the
// assembly.
void TestFrozenEntries::frozenVatIdsAsWritten()
{
    QFETCH(QString, typed);
    QFETCH(QString, normal);
    QFETCH(bool, wellFormed);

    QSqlDatabase db = database(QStringLiteral("frozenvat"));
    addExportProfile(db);
    const qint64 id = frozenInvoice(db, typed, QStringLiteral("DE"));
    const EInvoiceAssembly assembly = ZugferdFixture::assemble(db, id);
    if (!wellFormed) {
        // Written as it is, the id would fail the official rules: the export stops and says why.
        QVERIFY(assembly.step == EInvoiceAssemblyStep::Refused);
        QCOMPARE(assembly.title, QStringLiteral("XRechnung: USt-IdNr. prüfen"));
        return;
    }
    QVERIFY2(assembly.step == EInvoiceAssemblyStep::Ready, qPrintable(assembly.text));
    const QString folder = TlTest::environmentRoot() + QLatin1Char('/');
    const QString ubl = folder + QStringLiteral("vat_%1_ubl.xml").arg(id);
    const QString cii = folder + QStringLiteral("vat_%1_cii.xml").arg(id);
    const QString pdf = folder + QStringLiteral("vat_%1.pdf").arg(id);
    QString error;
    QVERIFY2(writeXRechnungUbl(assembly.data, ubl, &error), qPrintable(error));
    QVERIFY2(writeZugferdCii(assembly.data, cii, &error), qPrintable(error));
    // The whole element is searched, so an id with a leftover blank or lower-case letter between
    // the tags does not match.
    QVERIFY(fileText(ubl).contains(QStringLiteral("<cbc:CompanyID>%1</cbc:CompanyID>").arg(normal)));
    QVERIFY(fileText(cii).contains(QStringLiteral("<ram:ID schemeID=\"VA\">%1</ram:ID>").arg(normal)));
    // The PDF is written from the connection name and the invoice id, not from assembly.data, so
    // it has to normalize the frozen id on its own.
    QVERIFY(writeInvoicePdf(nullptr, db.connectionName(), id, pdf));
    // The "-" makes pdftotext write to standard output, which is searched here.
    const QString printed = TlTest::pdfTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY2(printed.contains(normal), qPrintable(printed));

    // The checks above need neither the schemas nor the rule script, so they stand first; only the
    // two rule checks below depend on these files.
    TL_NEED_REFERENCE("xsd/ubl-2.1", "xsd/cii-d16b", "en16931/check.sh");
    const QString ublFindings = ZugferdFixture::checkAgainstRules(QStringLiteral("ubl"), ubl);
    QVERIFY2(ublFindings.isEmpty(), qPrintable(ublFindings));
    const QString ciiFindings = ZugferdFixture::checkCii(cii);
    QVERIFY2(ciiFindings.isEmpty(), qPrintable(ciiFindings));
}

// Typed countries as names, codes and short forms, each with the code that must be stored.
void TestFrozenEntries::countriesAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("code"); // empty: no country
    QTest::newRow("Österreich") << QStringLiteral("Österreich") << "AT";
    QTest::newRow("at") << "at"
                        << "AT";
    QTest::newRow("A") << "A"
                       << "AT";
    QTest::newRow("USA") << "USA"
                         << "US";
    QTest::newRow("Türkei") << QStringLiteral("Türkei") << "TR";
    // The ISO code of the United Kingdom is GB; UK is in common use but must not be stored.
    QTest::newRow("UK") << "UK"
                        << "GB";
    QTest::newRow("EL") << "EL"
                        << "GR";
    // XI, the VAT prefix of Northern Ireland, is a known entry that stays as it is and is not
    // turned into GB.
    QTest::newRow("XI") << "XI"
                        << "XI";
    // The one unknown entry. Several messages expected in countriesAsTyped spell out XY, so a
    // second unknown row would not match them.
    QTest::newRow("XY") << "XY" << QString();
}

// The same text meets two policies: the partner store and issuing refuse an unknown country, while
// the imports take the row with DE and note it. Each road gets a new database, so the queries
// without WHERE find just its own partner.
void TestFrozenEntries::countriesAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, code);
    const bool known = !code.isEmpty();

    // The partner editor's store.
    QSqlDatabase db = database(QStringLiteral("country"));
    QString title;
    const QString refusal = savePartner(db, typed, QString(), &title);
    if (known) {
        QCOMPARE(refusal, QString());
        QCOMPARE(stored(db, "SELECT country FROM business_partners"), code);
    } else {
        QCOMPARE(title, QStringLiteral("Eingabe"));
        QVERIFY2(refusal.contains(QStringLiteral("„Land (ISO)“")) && refusal.contains(typed),
                 qPrintable(refusal));
        // A refusal must leave no half-saved partner behind.
        QCOMPARE(stored(db, "SELECT COUNT(*) FROM business_partners"), QStringLiteral("0"));
    }

    // Issuing a draft of a partner that holds the text, as older rows may.
    db = database(QStringLiteral("countryissue"));
    const qint64 id = draftForCountry(db, typed);
    QString number;
    IssueRefusal issueRefusal;
    // issueThrough must succeed exactly when the country is known, so one comparison covers both
    // cases.
    QCOMPARE(IssueFixture::issueThrough(db, id, kIssueDay, IssueFixture::plainInput(kIssueDay), &number,
                                        &issueRefusal),
             known);
    if (known) {
        QCOMPARE(stored(db, QStringLiteral("SELECT customer_country FROM tl_invoices WHERE id=%1").arg(id)),
                 code);
    } else {
        QCOMPARE(issueRefusal.title, QStringLiteral("Land des Kunden"));
        QVERIFY2(issueRefusal.text.contains(QStringLiteral("„Alpenblick GmbH“")) &&
                     issueRefusal.text.contains(QStringLiteral("„Land (ISO)“ „XY“")),
                 qPrintable(issueRefusal.text));
        // The refusal has to come before a number is drawn; the counter for 2026 still stands at 0
        // and no gap arises.
        QCOMPARE(IssueFixture::counter(db, kIssueDay.year()), qint64(0));
    }

    // The imports: what the table does not know becomes DE, and the report says so.
    db = database(QStringLiteral("countrycsv"));
    const CsvImportOutcome csv = importCsv(db, typed, QString());
    QCOMPARE(stored(db, "SELECT country FROM business_partners"), known ? code : QStringLiteral("DE"));
    QCOMPARE(csv.report,
             known ? QStringList() : QStringList{"CSV-Zeile 2: Land 'XY' nicht erkannt, DE angenommen."});
    db = database(QStringLiteral("countrybf"));
    const BaufakturaImportOutcome baufaktura = importBaufaktura(db, typed, QString());
    QCOMPARE(stored(db, "SELECT country FROM business_partners"), known ? code : QStringLiteral("DE"));
    // This import names the customer instead of a line number.
    QCOMPARE(baufaktura.countryNotes,
             known ? QStringList() : QStringList{"Alpenblick GmbH: Land 'XY' nicht erkannt, DE angenommen."});
}

// Values an older issue may hold, the code the export must use and the finding expected for it.
void TestFrozenEntries::frozenCountriesAsExported_data()
{
    QTest::addColumn<QVariant>("frozen");
    QTest::addColumn<QString>("exported");
    QTest::addColumn<QString>("finding"); // empty: none about the buyer's country
    QTest::newRow("UK of an older issue") << QVariant(QStringLiteral("UK")) << "GB" << QString();
    QTest::newRow("EL of an older issue") << QVariant(QStringLiteral("EL")) << "GR" << QString();
    QTest::newRow("a code stays") << QVariant(QStringLiteral("AT")) << "AT" << QString();
    QTest::newRow("unknown stays refused")
        << QVariant(QStringLiteral("XY")) << "XY"
        << QStringLiteral("Land des Kunden „XY“ ist kein bekannter Ländercode (ISO 3166).");
    // QStringLiteral("") is empty but not null, so it is bound as an empty text and not as SQL
    // NULL.
    QTest::newRow("empty stays refused")
        << QVariant(QStringLiteral("")) << ""
        << QStringLiteral(
               "Land des Kunden fehlt. Bitte beim Geschäftspartner das Land (ISO-Code) eintragen.");
}

// A bad country does not stop the assembly: it reaches Ready for each row, and the complaint comes
// only from checkXRechnungExport. For UK the export carries GB and no finding, while the row in
// the database keeps UK.
void TestFrozenEntries::frozenCountriesAsExported()
{
    QFETCH(QVariant, frozen);
    QFETCH(QString, exported);
    QFETCH(QString, finding);
    QSqlDatabase db = database(QStringLiteral("frozencountry"));
    addExportProfile(db);
    const qint64 id = frozenInvoice(db, QStringLiteral("DE287654321"), frozen);
    const EInvoiceAssembly assembly = ZugferdFixture::assemble(db, id);
    QVERIFY2(assembly.step == EInvoiceAssemblyStep::Ready, qPrintable(assembly.text));
    QCOMPARE(assembly.data.buyer_country, exported);
    const QStringList findings = checkXRechnungExport(assembly.data, nullptr);
    // Only findings about the buyer's country are compared; others do not matter here. The
    // comparison is exact, so a finding reported twice would fail.
    QCOMPARE(findings.filter(QStringLiteral("Land des Kunden")),
             finding.isEmpty() ? QStringList() : QStringList{finding});
    // The frozen row itself is not rewritten.
    QCOMPARE(stored(db, QStringLiteral("SELECT customer_country FROM tl_invoices WHERE id=%1").arg(id)),
             frozen.toString());
}

// XML 1.0 allows only tab, line feed and carriage return below 0x20, so none of these characters
// could be written into an e-invoice. The road selects the branch in controlCharacters, and named
// is the start of the expected message.
void TestFrozenEntries::controlCharacters_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QChar>("character");
    QTest::addColumn<QString>("named"); // the field the refusal names
    QTest::newRow("offer line through the take-over")
        << "takeover" << QChar(0x0B) << "Position 1: Im Feld „Beschreibung“";
    // The bad line is added after a good one, so the message must say Position 2: positions count
    // from 1 and name the line at fault.
    QTest::newRow("draft line, vertical tab")
        << "draft" << QChar(0x0B) << "Position 2: Im Feld „Beschreibung“";
    QTest::newRow("draft line, form feed") << "draft" << QChar(0x0C) << "Position 2: Im Feld „Beschreibung“";
    QTest::newRow("draft line, 0x01") << "draft" << QChar(0x01) << "Position 2: Im Feld „Beschreibung“";
    QTest::newRow("draft line, 0x1F") << "draft" << QChar(0x1F) << "Position 2: Im Feld „Beschreibung“";
    QTest::newRow("older partner name into a draft")
        << "partner" << QChar(0x0B) << "Im Feld „Name des Kunden“";
    QTest::newRow("item-master line into a draft")
        << "item line" << QChar(0x0B) << "Position 1: Im Feld „Beschreibung“";
    QTest::newRow("item store") << "item" << QChar(0x1F) << "Im Feld „Bezeichnung“";
    QTest::newRow("older draft line at issue")
        << "issue line" << QChar(0x0B) << "Position 1: Im Feld „Beschreibung“";
    QTest::newRow("older draft's buyer at issue")
        << "issue buyer" << QChar(0x0C) << "Im Feld „Ort des Kunden“";
}

// Each branch brings the same text into the database or a draft by one road and fills refused,
// title and message; the checks at the end are shared, so all roads must answer alike.
void TestFrozenEntries::controlCharacters()
{
    QFETCH(QString, road);
    QFETCH(QChar, character);
    QFETCH(QString, named);
    const QString text = QStringLiteral("Treppe") + character + QStringLiteral("Eiche");
    QSqlDatabase db = database(QStringLiteral("control"));
    const qint64 customer =
        OfferFixture::addCustomer(db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    // A table name cannot be bound as a parameter, so it is put into the SQL text; callers pass
    // literals.
    const auto countRows = [&db](const char *table) {
        return stored(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    };
    DraftHeader header;
    header.partnerId = customer;
    header.invoiceDate = QDate(2026, 4, 1);
    header.dueDate = QDate(2026, 4, 15);
    DraftLine plain;
    plain.description = QStringLiteral("Montage");
    plain.unit = QStringLiteral("Std");
    plain.quantity = 1;

    QString title;
    QString message;
    bool refused = false;
    // "item" is compared in full because "item line" must fall through to the last branch, while
    // the prefix "issue" catches both "issue line" and "issue buyer".
    if (road == QLatin1String("takeover")) {
        const qint64 offer = OfferFixture::addOffer(db, QStringLiteral("ANG-2025-000001"), customer,
                                                    QStringLiteral("Frieda Stein"));
        OfferFixture::addOfferLine(db, offer, 1, 10000);
        // No WHERE is needed: the new database holds only the one offer line added above.
        InvoiceFixture::mustExec(db, QStringLiteral("UPDATE tl_offer_lines SET description=?"), {text});
        OfferFailure failure;
        refused = !takeOverOfferIntoDraft(db, offer, header.invoiceDate, header.dueDate, QString(), nullptr,
                                          nullptr, &failure);
        title = failure.title;
        message = failure.text;
    } else if (road == QLatin1String("item")) {
        ItemRecord item;
        item.sku = QStringLiteral("TR-1");
        item.description = text;
        refused = !validateItemInput(item, &title, &message);
        QString error;
        // The store is called although validation has already refused the item: it must check for
        // itself, give the same message and write nothing.
        QVERIFY(!storeItemRecord(db, item, -1, &error));
        QCOMPARE(error, message);
        QCOMPARE(countRows("items"), 0);
    } else if (road.startsWith(QLatin1String("issue"))) {
        const qint64 id = IssueFixture::addAddressedDraft(db, QStringLiteral("ENTW-1"), customer);
        InvoiceFixture::addLine(db, id, 1, 100000);
        // Spoils either the line or the buyer's city after the draft was stored, so the check at
        // issue is the first to meet the character.
        InvoiceFixture::mustExec(db,
                                 road == QLatin1String("issue line")
                                     ? QStringLiteral("UPDATE tl_invoice_lines SET description=?")
                                     : QStringLiteral("UPDATE tl_invoices SET customer_city=?"),
                                 {text});
        IssueRefusal refusal;
        // The filled draft is not needed for a refusal, so null is passed for it.
        refused = !checkIssueDraft(db, id, kIssueDay, nullptr, &refusal);
        title = refusal.title;
        message = refusal.text;
    } else {
        QList<DraftLine> lines{plain};
        if (road == QLatin1String("draft")) {
            DraftLine bad = plain;
            bad.description = text;
            lines << bad;
        } else if (road == QLatin1String("partner")) {
            // The header carries only the partner's id and the line is good, so the bad text can
            // reach the draft only through the partner's row.
            InvoiceFixture::mustExec(db, QStringLiteral("UPDATE business_partners SET name=?"), {text});
        } else {
            // The picker's hit of an item stored before its texts were checked.
            InvoiceFixture::mustExec(db,
                                     QStringLiteral("INSERT INTO items(sku,description,unit,net_price_cents,"
                                                    "tax_basis_points) VALUES('TR-1',?,'ST',1250,1900)"),
                                     {text});
            ArticleSearchResult found;
            QVERIFY(findArticles(db, QStringLiteral("Treppe"), ArticleSource::OwnItems, 0, &found));
            QCOMPARE(found.hits.size(), 1);
            // Refers into found.hits, so found must stay unchanged while pick is in use.
            const ArticlePick &pick = found.hits.first();
            // Replaces the good line, hence Position 1 in the table. The values are matched to
            // DraftLine's fields by position, so reordering those fields would shift them. The
            // picked item brings 1250 cents net and 1900 basis points, which is 19 %.
            lines = {
                {pick.sku, pick.description, pick.unit, pick.sourceTag, 1.0, pick.netCents, 0, pick.taxBp}};
        }
        DraftSaveFailure failure;
        refused = !storeInvoiceDraft(db, header, lines, nullptr, nullptr, &failure);
        title = failure.title;
        message = failure.text;
    }
    QVERIFY(refused);
    QCOMPARE(title, QStringLiteral("Unzulässiges Zeichen"));
    // For a draft line this gives "Position 2: Im Feld „Beschreibung“ steht ein unzulässiges
    // Steuerzeichen. Bitte den Text neu eingeben."
    QCOMPARE(message,
             named + QStringLiteral(" steht ein unzulässiges Steuerzeichen. Bitte den Text neu eingeben."));
    // The issue roads start from a stored draft, which is itself a row in tl_invoices. On the
    // other roads a refusal must leave that table empty.
    if (!road.startsWith(QLatin1String("issue")))
        QCOMPARE(countRows("tl_invoices"), 0);
}

TL_TEST_MAIN(TestFrozenEntries)
#include "tst_frozen_entries.moc"
