/*
 * Checks the rules an invoice must pass before it is exported as XML, along with the amounts, unit
 * codes and seller tax numbers that go with them. Most tests start from one faultless data set,
 * change a single aspect and compare the complete list of findings, so wording, order and number
 * of findings all count. Totals are handed in by pointer and are expected to be filled when the
 * check finds nothing. The VAT tests also run the line arithmetic of the stored invoice and
 * require the export to carry the same sum, within a tolerance of less than one euro against the
 * rate on the net sum.
 */
#include "einvoice/export_check.h"
#include "einvoice/export_data.h"
#include "sales/invoice_records.h"
#include "tests/support/test_env.h"

#include <functional>
#include <limits>

using Mutation = std::function<void(EInvoiceExportData &)>;
// The rule rows carry the change to make as a function, so this type has to be storable in a
// QVariant for addColumn and QFETCH. The macro must stand at global scope, which is why it comes
// before the unnamed namespace.
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(EInvoiceLine)

namespace {

// Baseline that passes both the general and the XRechnung check. Rows that expect one finding rely
// on this; if a field here became invalid, its finding would appear in nearly all the other rows
// too.
EInvoiceExportData validData()
{
    EInvoiceExportData d;
    d.number = QStringLiteral("RE-2026-000001");
    d.issue_date = QStringLiteral("2026-03-02");
    d.due_date = QStringLiteral("2026-03-16");
    d.service_date = QStringLiteral("2026-03-01");
    d.seller_name = QStringLiteral("Tischlerei Kranz GmbH");
    d.seller_street = QStringLiteral("Werkstattweg 12");
    d.seller_zip = QStringLiteral("99084");
    d.seller_city = QStringLiteral("Erfurt");
    d.seller_country = QStringLiteral("DE");
    d.seller_email = QStringLiteral("info@tischlerei-kranz.de");
    d.seller_vat_id = QStringLiteral("DE287654321");
    d.seller_phone = QStringLiteral("0361 5550123");
    d.buyer_name = QStringLiteral("Sabine Krüger");
    d.buyer_street = QStringLiteral("Am Mühlbach 7");
    d.buyer_zip = QStringLiteral("88212");
    d.buyer_city = QStringLiteral("Ravensburg");
    d.buyer_country = QStringLiteral("DE");
    d.buyer_email = QStringLiteral("sabine.krueger@gmx.de");
    d.buyer_reference = QStringLiteral("K-000003");
    d.iban = QStringLiteral("DE02 1203 0000 0000 2020 51");
    // The aggregate order is description, SKU, unit, quantity, price in cents, discount, tax rate,
    // the last two in basis points. 2.0 x 1000 gives 2000 cents net and, at 1900, 380 cents VAT;
    // several expected values below depend on these sums.
    d.lines = {{QStringLiteral("Montage"), QString(), QStringLiteral("Std"), 2.0, 1000, 0, 1900}};
    return d;
}

// n lines of the same net price at 19 %.
QList<EInvoiceLine> repeated(int n, qint64 price)
{
    QList<EInvoiceLine> lines;
    for (int i = 0; i < n; ++i)
        lines.append({QStringLiteral("Kleinteil"), QString(), QStringLiteral("ST"), 1.0, price, 0, 1900});
    return lines;
}

// The parameters take the tax rate before the discount, while the struct holds the discount first.
// Both are plain ints, so swapping them compiles without complaint: line(1000, 1.0, 300, 1900)
// would mean 3 % tax and 19 % discount.
EInvoiceLine line(qint64 price, double quantity = 1.0, int taxBp = 1900, int discountBp = 0,
                  const QString &unit = QStringLiteral("ST"))
{
    return {QStringLiteral("Leistung"), QString(), unit, quantity, price, discountBp, taxBp};
}

// Builds a paid advance with a number and a valid date, so that only its amounts can cause a
// finding. The net and VAT amounts are stored under the rate in basis points, because advances are
// compared with the work rate by rate.
EInvoiceAdvance advance(qint64 net, qint64 vat, int rate = 1900)
{
    EInvoiceAdvance a;
    a.invoice_number = QStringLiteral("RE-2026-000012");
    a.invoice_date = QStringLiteral("2026-02-01");
    a.rate_amounts[rate] = {net, vat};
    return a;
}

} // namespace

// Qt Test runs the private slots in the order declared here and feeds a test from the slot of the
// same name plus _data. Renaming one without the other leaves the test without its rows.
class TestExportCheck : public QObject
{
    Q_OBJECT

private slots:
    void amountText_data();
    void amountText();
    void unitCodes_data();
    void unitCodes();
    void builderCopiesInvoiceFields();
    void rules_data();
    void rules();
    void validInvoiceTotals();
    void discountAndDecimals_data();
    void discountAndDecimals();
    void vatFromLines_data();
    void vatFromLines();
    void failedLineGivesNoTotals();
    void advancesWithoutLines();
    void xrechnungNeedsPhone();
    void sellerTaxIds_data();
    void sellerTaxIds();
};

void TestExportCheck::amountText_data()
{
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("text");
    // The cast is needed because Qt Test compares the type of a streamed value with the column's
    // type; a bare 0 would be an int and not fit the qint64 column.
    QTest::newRow("zero") << qint64(0) << "0.00";
    QTest::newRow("five cents") << qint64(5) << "0.05";
    // The whole part of -5 / 100 is 0 and carries no sign, so the minus has to come from the cents
    // value itself.
    QTest::newRow("minus five cents") << qint64(-5) << "-0.05";
    QTest::newRow("negative") << qint64(-250) << "-2.50";
    QTest::newRow("million, no grouping") << qint64(100000000) << "1000000.00";
    // The smallest qint64 has no positive counterpart, so formatting it by negating first would
    // overflow.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
}

void TestExportCheck::amountText()
{
    QFETCH(qint64, cents);
    QFETCH(QString, text);
    QCOMPARE(centsToXmlAmount(cents), text);
}

// An empty code stands for an unsupported unit. The rows show that surrounding blanks and letter
// case do not matter, whereas the spelling otherwise has to match.
void TestExportCheck::unitCodes_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("code");
    QTest::newRow("Stück with blanks") << QStringLiteral("  stück ") << "C62";
    QTest::newRow("pcs") << "Pcs"
                         << "C62";
    QTest::newRow("std") << "std"
                         << "HUR";
    QTest::newRow("h") << "h"
                       << "HUR";
    QTest::newRow("m") << "m"
                       << "MTR";
    QTest::newRow("m²") << QStringLiteral("m²") << "MTK";
    QTest::newRow("M3") << "M3"
                        << "MTQ";
    QTest::newRow("m³") << QStringLiteral("m³") << "MTQ";
    QTest::newRow("kg") << "kg"
                        << "KGM";
    QTest::newRow("l") << "l"
                       << "LTR";
    // Codes are results and not accepted as input: a unit that already reads C62 or HUR gets no
    // code, just like an unknown word.
    QTest::newRow("code itself") << "C62"
                                 << "";
    QTest::newRow("HUR itself") << "HUR"
                                << "";
    // Punctuation is not stripped, so an abbreviation with a point counts as a different unit from
    // the one without it.
    QTest::newRow("trailing point") << "Stk."
                                    << "";
    QTest::newRow("psch") << "psch"
                          << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestExportCheck::unitCodes()
{
    QFETCH(QString, unit);
    QFETCH(QString, code);
    QCOMPARE(uneceUnitCode(unit), code);
}

// The builder only carries values over and judges none of them. Blanks around the name and a
// negative price must arrive unchanged, since reporting such values is left to the check.
void TestExportCheck::builderCopiesInvoiceFields()
{
    InvoiceHeader h;
    h.number = QStringLiteral("RE-1");
    h.invoice_date = QStringLiteral("2026-01-02");
    h.due_date = QStringLiteral("2026-01-16");
    h.service_date = QStringLiteral("2026-01-01");
    h.customer_name = QStringLiteral(" Kunde ");
    h.seller_iban = QStringLiteral("DE02 1203");
    h.seller_vat_id = QStringLiteral("DE287654321");
    h.notes = QStringLiteral("Notiz");
    InvoiceLine l;
    l.sku = QStringLiteral("A-1");
    l.description = QStringLiteral("Beschreibung");
    l.unit = QStringLiteral("Std");
    l.quantity = 2.5;
    // A price the check would refuse, chosen to show that the builder neither drops nor corrects
    // the line.
    l.unit_price_cents = -500;
    l.discount_bp = 100;
    l.tax_bp = 700;
    const EInvoiceExportData d = buildEInvoiceExportData(h, {l});
    QCOMPARE(d.number, h.number);
    QCOMPARE(d.issue_date, h.invoice_date);
    QCOMPARE(d.service_date, h.service_date);
    QCOMPARE(d.buyer_name, QStringLiteral(" Kunde ")); // unchanged, not trimmed
    QCOMPARE(d.iban, h.seller_iban);
    QCOMPARE(d.seller_vat_id, h.seller_vat_id);
    QCOMPARE(d.notes, h.notes);
    QCOMPARE(d.lines.size(), 1);
    QCOMPARE(d.lines[0].description, l.description);
    QCOMPARE(d.lines[0].sku, l.sku);
    QCOMPARE(d.lines[0].unit_price_cents, qint64(-500));
    QCOMPARE(d.lines[0].tax_bp, 700);
    // Nothing in the header or line above supplies these values, so they have to stay empty
    // instead of receiving a made-up default.
    QVERIFY(d.seller_email.isEmpty() && d.seller_phone.isEmpty() && d.buyer_reference.isEmpty() &&
            d.account_holder.isEmpty() && d.bic.isEmpty() && d.cancelled_number.isEmpty() &&
            d.small_business_notice.isEmpty() && d.advances.isEmpty());
    QVERIFY(!d.small_business && !d.credit_note && !d.prepayment);
    // A header without lines is still converted; the missing lines are reported later by the
    // check.
    QVERIFY(buildEInvoiceExportData(h, {}).lines.isEmpty());
}

// Each row holds one change to the valid data and the exact findings it must cause. A row with an
// empty list marks the permitted side of a rule, often the neighbour of a row that fails.
void TestExportCheck::rules_data()
{
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<QStringList>("findings");

    const QString pos1 = QStringLiteral("Position 1: ");
    const QString basic = QStringLiteral("Beschreibung, Menge, Preis oder Nachlass prüfen.");
    QTest::newRow("valid") << Mutation([](EInvoiceExportData &) {}) << QStringList{};
    // The rate is set to 0 as well, because a small business line at 19 % would add a finding of
    // its own and hide what this row is about.
    QTest::newRow("small business without notice") << Mutation([](EInvoiceExportData &d) {
        d.small_business = true;
        d.lines[0].tax_bp = 0;
    }) << QStringList{QStringLiteral("Der Hinweis zur Kleinunternehmerregelung fehlt.")};
    QTest::newRow("number blank") << Mutation([](EInvoiceExportData &d) { d.number = QStringLiteral("  "); })
                                  << QStringList{QStringLiteral("Rechnungskennung fehlt.")};
    // Dates are expected in ISO form. The dotted form is refused although it names a real day, and
    // an empty due date gets the same finding as a malformed one.
    QTest::newRow("dates invalid") << Mutation([](EInvoiceExportData &d) {
        d.issue_date = QStringLiteral("02.03.2026");
        d.due_date.clear();
    })
                                   << QStringList{QStringLiteral("Rechnungsdatum ist ungültig."),
                                                  QStringLiteral("Fälligkeitsdatum ist ungültig.")};
    // A cancellation is not paid by the customer, so due date and IBAN may be empty, but number
    // and date of the cancelled invoice then become mandatory.
    QTest::newRow("credit note needs no due date, no IBAN") << Mutation([](EInvoiceExportData &d) {
        d.credit_note = true;
        d.due_date.clear();
        d.iban.clear();
        d.cancelled_number = QStringLiteral("RE-2026-000001");
        d.cancelled_date = QStringLiteral("2026-02-01");
    }) << QStringList{};
    // The number is present and only the date is wrong: month 13 does not exist. The date must
    // therefore be checked as a calendar date and not just for being filled in.
    QTest::newRow("credit note without original")
        << Mutation([](EInvoiceExportData &d) {
               d.credit_note = true;
               d.cancelled_number = QStringLiteral("RE-1");
               d.cancelled_date = QStringLiteral("2026-13-01");
           })
        << QStringList{
               QStringLiteral("Für den XML-Stornobeleg fehlen Nummer oder Datum der Originalrechnung.")};
    const QString prepaymentText = QStringLiteral(
        "Für die XML-Vorauszahlung muss das geplante Leistungsdatum nach dem Rechnungsdatum liegen.");
    // The planned date must lie strictly after the issue date; the same day already fails.
    QTest::newRow("prepayment service date equals issue date") << Mutation([](EInvoiceExportData &d) {
        d.prepayment = true;
        d.service_date = d.issue_date;
    }) << QStringList{prepaymentText};
    QTest::newRow("prepayment service date later") << Mutation([](EInvoiceExportData &d) {
        d.prepayment = true;
        d.service_date = QStringLiteral("2026-04-01");
    }) << QStringList{};
    QTest::newRow("buyer reference blank")
        << Mutation([](EInvoiceExportData &d) { d.buyer_reference = QStringLiteral(" "); })
        << QStringList{QStringLiteral(
               "Käuferreferenz (BT-10) fehlt. Bei Behörden die mitgeteilte Leitweg-ID eintragen.")};
    // Two fields are missing for the seller, yet one finding per party is expected. The tab in the
    // buyer's street shows that any such white space counts as empty.
    QTest::newRow("addresses")
        << Mutation([](EInvoiceExportData &d) {
               d.seller_zip.clear();
               d.seller_city.clear();
               d.buyer_street = QStringLiteral("\t");
           })
        << QStringList{
               QStringLiteral("Anschrift des Ausstellers vervollständigen (Name, Straße, PLZ, Ort)."),
               QStringLiteral("Anschrift des Kunden im Entwurf vervollständigen (Name, Straße, PLZ, Ort).")};
    const QString sellerMail =
        QStringLiteral("Elektronische Adresse des Ausstellers (BT-34) als E-Mail eintragen.");
    // The addresses fail in turn for a leading blank, a trailing blank, no @, two @, a domain
    // without a point and an empty part between two points. Blanks are reported and not trimmed
    // away.
    for (const char *mail : {" info@kranz.de", "info@kranz.de ", "info.kranz.de", "a@b@kranz.de",
                             "info@kranz", "info@kranz..de"})
        QTest::newRow(qPrintable(QStringLiteral("seller mail '%1'").arg(QLatin1String(mail))))
            << Mutation([mail](EInvoiceExportData &d) { d.seller_email = QString::fromLatin1(mail); })
            << QStringList{sellerMail};
    QTest::newRow("buyer mail") << Mutation([](EInvoiceExportData &d) {
        d.buyer_email.clear();
    }) << QStringList{QStringLiteral("Elektronische Adresse des Käufers (BT-49) als E-Mail eintragen.")};
    QTest::newRow("buyer abroad") << Mutation([](EInvoiceExportData &d) {
        d.buyer_country = QStringLiteral("AT");
    }) << QStringList{};
    // A blank country and an unknown one get different findings, and the unknown value is quoted
    // so that the user can see what was stored.
    QTest::newRow("countries missing or unknown")
        << Mutation([](EInvoiceExportData &d) {
               d.seller_country = QStringLiteral(" ");
               d.buyer_country = QStringLiteral("WIEN");
           })
        << QStringList{
               QStringLiteral("Land des Ausstellers fehlt. Bitte in den Firmendaten das Land eintragen."),
               QStringLiteral("Land des Kunden „WIEN“ ist kein bekannter Ländercode (ISO 3166).")};
    // Country codes are compared with their case, unlike units: AT passes in the row above, at
    // does not.
    QTest::newRow("country in lower case")
        << Mutation([](EInvoiceExportData &d) { d.buyer_country = QStringLiteral("at"); })
        << QStringList{QStringLiteral("Land des Kunden „at“ ist kein bekannter Ländercode (ISO 3166).")};
    QTest::newRow("buyer country missing")
        << Mutation([](EInvoiceExportData &d) { d.buyer_country.clear(); })
        << QStringList{QStringLiteral(
               "Land des Kunden fehlt. Bitte beim Geschäftspartner das Land (ISO-Code) eintragen.")};
    // XML 1.0 cannot carry these characters even in escaped form, so they must be caught before
    // writing. The findings follow the order of the check, not that of the changes here: the
    // customer's name comes before the notes.
    QTest::newRow("control characters")
        << Mutation([](EInvoiceExportData &d) {
               d.seller_name += QChar(0x0B);
               d.notes = QStringLiteral("Zeile 1\r\nZeile 2\tEnde") + QChar(0x0C);
               d.buyer_name += QChar(0xFFFF);
               d.lines.append(line(100));
               d.lines[1].description += QChar(0x01);
               // The extra character causes two findings, one for the character and one because
               // the altered unit no longer matches a known one.
               d.lines[1].unit += QChar(0x1F);
           })
        << QStringList{
               QStringLiteral("Das Feld „Name des Ausstellers“ enthält ein unzulässiges Steuerzeichen."),
               QStringLiteral("Das Feld „Name des Kunden“ enthält ein unzulässiges Steuerzeichen."),
               QStringLiteral("Das Feld „Bemerkung“ enthält ein unzulässiges Steuerzeichen."),
               QStringLiteral("Position 2: Das Feld „Beschreibung“ enthält ein unzulässiges "
                              "Steuerzeichen."),
               QStringLiteral("Position 2: Das Feld „Einheit“ enthält ein unzulässiges Steuerzeichen."),
               QStringLiteral("Position 2: Mengeneinheit „ST") + QChar(0x1F) +
                   QStringLiteral("“ wird im XML-Testexport nicht unterstützt.")};
    // These three are the only characters below U+0020 that XML 1.0 permits, so text of several
    // lines must pass.
    QTest::newRow("tab, line feed, carriage return allowed") << Mutation([](EInvoiceExportData &d) {
        d.notes = QStringLiteral("a\tb\nc\rd");
        d.lines[0].description = QStringLiteral("Montage\nzweite Zeile");
    }) << QStringList{};
    QTest::newRow("no tax ids") << Mutation([](EInvoiceExportData &d) {
        d.seller_vat_id = QStringLiteral(" ");
        d.seller_tax_id.clear();
    }) << QStringList{QStringLiteral("Steuernummer oder USt-IdNr. des Ausstellers fehlt.")};
    QTest::newRow("no IBAN") << Mutation([](EInvoiceExportData &d) { d.iban.clear(); })
                             << QStringList{QStringLiteral("IBAN zur Überweisung fehlt.")};
    QTest::newRow("no lines") << Mutation([](EInvoiceExportData &d) { d.lines.clear(); })
                              << QStringList{QStringLiteral("Keine Rechnungspositionen vorhanden.")};
    QTest::newRow("blank description")
        << Mutation([](EInvoiceExportData &d) { d.lines[0].description = QStringLiteral(" "); })
        << QStringList{pos1 + basic};
    QTest::newRow("zero quantity") << Mutation([](EInvoiceExportData &d) { d.lines[0].quantity = 0; })
                                   << QStringList{pos1 + basic};
    // Comparisons with NaN are false, so a test for quantity <= 0 alone would let it through; it
    // needs a check of its own or a condition phrased the other way round.
    QTest::newRow("NaN quantity") << Mutation([](EInvoiceExportData &d) {
        d.lines[0].quantity = std::numeric_limits<double>::quiet_NaN();
    }) << QStringList{pos1 + basic};
    QTest::newRow("negative price") << Mutation([](EInvoiceExportData &d) {
        d.lines[0].unit_price_cents = -1;
    }) << QStringList{pos1 + basic};
    QTest::newRow("discount 10001") << Mutation([](EInvoiceExportData &d) { d.lines[0].discount_bp = 10001; })
                                    << QStringList{pos1 + basic};
    QTest::newRow("discount -1") << Mutation([](EInvoiceExportData &d) { d.lines[0].discount_bp = -1; })
                                 << QStringList{pos1 + basic};
    // 10000 basis points are 100 %, the upper end of the range. The net amount becomes 0, which an
    // ordinary invoice may have, in contrast to the credit note of zero at the end of this table.
    QTest::newRow("discount 10000 allowed")
        << Mutation([](EInvoiceExportData &d) { d.lines[0].discount_bp = 10000; }) << QStringList{};
    // The price alone would fit a qint64, and so would the product of 18000000000000000 cents. The
    // supported range is thus narrower than the type, and the product has to be checked against
    // it.
    QTest::newRow("price times quantity too large") << Mutation([](EInvoiceExportData &d) {
        d.lines[0].unit_price_cents = 9000000000000000LL;
        d.lines[0].quantity = 2;
    }) << QStringList{pos1 + basic};
    // The notice is filled in here so that the rate is the only thing left to report.
    QTest::newRow("small business at 19 %") << Mutation([](EInvoiceExportData &d) {
        d.small_business = true;
        d.small_business_notice = QStringLiteral("§ 19");
    }) << QStringList{pos1 + QStringLiteral("Beim Kleinunternehmerbeleg sind 0 % erforderlich.")};
    QTest::newRow("regular at 0 %")
        << Mutation([](EInvoiceExportData &d) { d.lines[0].tax_bp = 0; })
        << QStringList{pos1 +
                       QStringLiteral("Der XML-Testexport unterstützt hier 7 % oder 19 % Umsatzsteuer.")};
    // One line can cause several findings: a wrong rate does not stop the check of the unit.
    QTest::newRow("rate and unit on one line")
        << Mutation([](EInvoiceExportData &d) {
               d.lines[0].tax_bp = 1600;
               d.lines[0].unit = QStringLiteral("psch");
           })
        << QStringList{
               pos1 + QStringLiteral("Der XML-Testexport unterstützt hier 7 % oder 19 % Umsatzsteuer."),
               pos1 + QStringLiteral("Mengeneinheit „psch“ wird im XML-Testexport nicht unterstützt.")};
    QTest::newRow("second line unit")
        << Mutation(
               [](EInvoiceExportData &d) { d.lines.append(line(100, 1, 700, 0, QStringLiteral("Sack"))); })
        << QStringList{
               QStringLiteral("Position 2: Mengeneinheit „Sack“ wird im XML-Testexport nicht unterstützt.")};
    // Each of the first two lines is accepted alone, but their sum of 10000000000000000 cents is
    // not. The third line has an unsupported rate that is not reported, so the check of the lines
    // ends once the sum leaves the range.
    QTest::newRow("net sum beyond range") << Mutation([](EInvoiceExportData &d) {
        d.lines = {line(5000000000000000LL), line(5000000000000000LL), line(100, 1, 1600)};
    }) << QStringList{QStringLiteral("Nettosumme überschreitet den unterstützten Betragsbereich.")};
    // The service date is valid for a prepayment and the advance is well below the invoice amount,
    // so the combination of the two is what gets reported.
    QTest::newRow("advances on a prepayment")
        << Mutation([](EInvoiceExportData &d) {
               d.prepayment = true;
               d.service_date = QStringLiteral("2026-04-01");
               d.advances = {advance(100, 19)};
           })
        << QStringList{
               QStringLiteral("Für die Schlussrechnung ist ein gültiges Leistungsdatum erforderlich.")};
    QTest::newRow("incomplete advance") << Mutation([](EInvoiceExportData &d) {
        EInvoiceAdvance a = advance(100, 19);
        a.invoice_date = QStringLiteral("gestern");
        d.advances = {a};
    }) << QStringList{QStringLiteral("Ein verknüpfter Abschlag enthält unvollständige Daten.")};
    // An advance below zero fails twice, first for its range and then because the sum of the
    // advances is not above zero.
    QTest::newRow("negative advance")
        << Mutation([](EInvoiceExportData &d) { d.advances = {advance(-100, 0)}; })
        << QStringList{QStringLiteral("Die Abschlagssumme liegt außerhalb des unterstützten Bereichs."),
                       QStringLiteral("Die Summe der bezahlten Abschläge muss größer als null sein.")};
    // The work is 2000 net and 2380 with VAT. An advance of 2001 net and 0 VAT stays below the
    // gross amount but exceeds the net, so the net amounts must be compared separately.
    QTest::newRow("advance above the work")
        << Mutation([](EInvoiceExportData &d) { d.advances = {advance(2001, 0)}; })
        << QStringList{QStringLiteral("Abschläge überschreiten den Betrag der Gesamtleistung bei 19.00 %.")};
    // 107 cents are far less than the whole invoice, but no line has 7 %, so the work at that rate
    // is 0. Comparing only overall sums would miss this.
    QTest::newRow("advance at a rate without lines")
        << Mutation([](EInvoiceExportData &d) { d.advances = {advance(100, 7, 700)}; })
        << QStringList{QStringLiteral("Abschläge überschreiten den Betrag der Gesamtleistung bei 7.00 %.")};
    // A price of 0 is allowed on a line, so the objection comes from the document's total.
    QTest::newRow("credit note of zero")
        << Mutation([](EInvoiceExportData &d) {
               d.credit_note = true;
               d.cancelled_number = QStringLiteral("RE-1");
               d.cancelled_date = QStringLiteral("2026-02-01");
               d.lines[0].unit_price_cents = 0;
           })
        << QStringList{
               QStringLiteral("Der Betrag des Storno- oder Vorauszahlungsbelegs muss größer als null sein.")};
}

void TestExportCheck::rules()
{
    QFETCH(Mutation, mutate);
    QFETCH(QStringList, findings);
    EInvoiceExportData d = validData();
    mutate(d);
    EInvoiceTotals totals;
    // A marker no valid invoice yields, since negative prices are refused. If it is still there
    // after a check with findings, the caller's totals were left alone.
    totals.net_cents = -7;
    // Comparing whole lists also catches additional findings and a changed order, which a search
    // for one text would not.
    QCOMPARE(checkEInvoiceExport(d, &totals), findings);
    // Totals only after a clean check.
    if (!findings.isEmpty())
        QCOMPARE(totals.net_cents, qint64(-7));
}

void TestExportCheck::validInvoiceTotals()
{
    EInvoiceExportData d = validData();
    d.advances = {advance(500, 95)};
    EInvoiceTotals totals;
    QVERIFY(checkEInvoiceExport(d, &totals).isEmpty());
    QCOMPARE(totals.line_amounts.size(), 1);
    QCOMPARE(totals.line_amounts[0].discount_cents, qint64(0));
    QCOMPARE(totals.line_amounts[0].net_cents, qint64(2000));
    QCOMPARE(totals.net_by_rate, (QMap<qint32, qint64>{{1900, 2000}}));
    QCOMPARE(totals.vat_by_rate, (QMap<qint32, qint64>{{1900, 380}}));
    // The net sum stays at the full work of 2000; the advance is not deducted from it but reported
    // separately.
    QCOMPARE(totals.net_cents, qint64(2000));
    QCOMPARE(totals.vat_cents, qint64(380));
    // Advances are summed with their VAT: 500 + 95 = 595.
    QCOMPARE(totals.advances_cents, qint64(595));
    // The totals are optional, so a caller who wants only the findings may pass a null pointer.
    QVERIFY(checkEInvoiceExport(d, nullptr).isEmpty());
}

void TestExportCheck::discountAndDecimals_data()
{
    QTest::addColumn<double>("quantity");
    QTest::addColumn<int>("discount");
    QTest::addColumn<bool>("passes");
    QTest::addColumn<qint64>("discountCents");
    QTest::addColumn<qint64>("net");
    QTest::newRow("25 % of 10.00") << 1.0 << 2500 << true << qint64(250) << qint64(750);
    QTest::newRow("1.5") << 1.5 << 0 << true << qint64(0) << qint64(1500);
    QTest::newRow("0.001") << 0.001 << 0 << true << qint64(0) << qint64(1);
    // 2.125 x 1000 is 2125 cents and 3 % of that is 63.75, rounded to 64. The net is 2125 - 64 =
    // 2061, so the discount is rounded first and then subtracted.
    QTest::newRow("2.125 with 3 %") << 2.125 << 300 << true << qint64(64) << qint64(2061);
    // This quantity and the next have four decimals. They must be refused and not rounded, as
    // 0.0004 would otherwise turn into a quantity of 0.
    QTest::newRow("1.0005") << 1.0005 << 0 << false << qint64(0) << qint64(0);
    QTest::newRow("0.0004") << 0.0004 << 0 << false << qint64(0) << qint64(0);
}

void TestExportCheck::discountAndDecimals()
{
    QFETCH(double, quantity);
    QFETCH(int, discount);
    QFETCH(bool, passes);
    QFETCH(qint64, discountCents);
    QFETCH(qint64, net);
    EInvoiceExportData d = validData();
    d.lines = {line(1000, quantity, 1900, discount)};
    EInvoiceTotals totals;
    const QStringList findings = checkEInvoiceExport(d, &totals);
    if (!passes) {
        QCOMPARE(findings,
                 QStringList{QStringLiteral(
                     "Position 1: Eine positive Menge mit höchstens drei Nachkommastellen verwenden.")});
        // Without a clean check there are no line amounts, and reading element 0 of the empty list
        // below would be invalid.
        return;
    }
    QCOMPARE(findings, QStringList{});
    QCOMPARE(totals.line_amounts[0].discount_cents, discountCents);
    QCOMPARE(totals.line_amounts[0].net_cents, net);
}

// The VAT is the sum of the rounded line VATs and may differ from the rate applied to the net sum.
// The rows lie on both sides of the limit: 99 cents apart passes, 100 cents apart blocks the
// export.
void TestExportCheck::vatFromLines_data()
{
    QTest::addColumn<QList<EInvoiceLine>>("lines");
    QTest::addColumn<qint64>("pdfVat");
    QTest::addColumn<QString>("finding");
    // The two-line invoice that was blocked: line VATs 821.01 + 2.16, 19 % of the net sum 823.16.
    QTest::newRow("two lines, one cent apart")
        << QList<EInvoiceLine>{{QStringLiteral("Dachstuhl Fichte"), QString(), QStringLiteral("Stk"), 1.0,
                                432109, 0, 1900},
                               {QStringLiteral("Nägel"), QString(), QStringLiteral("kg"), 2.345, 499, 300,
                                1900}}
        << qint64(82317) << QString();
    // 230 × 0.03 €: each line VAT rounds 0.57 up to 1 cent, 19 % of 6.90 is 1.31.
    QTest::newRow("0.99 above") << repeated(230, 3) << qint64(230) << QString();
    // 233 x 3 = 699 cents net, and 19 % of that is 132.81, rounded to 133. The line VATs add up to
    // 233, exactly 100 cents more.
    QTest::newRow("1.00 above") << repeated(233, 3) << qint64(233)
                                << QStringLiteral("Umsatzsteuer bei 19 % weicht ab (PDF 2.33 €, XML 1.33 €). "
                                                  "XML-Ausgabe gesperrt.");
    // 0.02 € lines: each line VAT rounds 0.38 down to 0.
    QTest::newRow("0.99 below") << repeated(261, 2) << qint64(0) << QString();
    // 263 x 2 = 526 cents net, and 19 % of that is 99.94, rounded to 100, while the line VATs add
    // up to 0. The limit applies in both directions.
    QTest::newRow("1.00 below") << repeated(263, 2) << qint64(0)
                                << QStringLiteral("Umsatzsteuer bei 19 % weicht ab (PDF 0.00 €, XML 1.00 €). "
                                                  "XML-Ausgabe gesperrt.");
}

void TestExportCheck::vatFromLines()
{
    QFETCH(QList<EInvoiceLine>, lines);
    QFETCH(qint64, pdfVat);
    QFETCH(QString, finding);
    EInvoiceExportData d = validData();
    d.lines = lines;
    // The PDF's own arithmetic, line by line.
    qint64 expected = 0;
    // The amounts come from the invoice's own line type and not from the export code, so the two
    // calculations cannot drift apart unnoticed.
    for (const EInvoiceLine &l : lines) {
        InvoiceLine p;
        p.quantity = l.quantity;
        p.unit_price_cents = l.unit_price_cents;
        p.discount_bp = l.discount_bp;
        p.tax_bp = l.tax_bp;
        expected += p.vatCents();
    }
    // Confirms the row's number before the export is judged, so a change in the line arithmetic
    // shows up here and not as a puzzling finding.
    QCOMPARE(expected, pdfVat);
    EInvoiceTotals totals;
    const QStringList findings = checkEInvoiceExport(d, &totals);
    if (!finding.isEmpty()) {
        QCOMPARE(findings, QStringList{finding});
        QCOMPARE(totals.net_cents, qint64(0));
        return;
    }
    QCOMPARE(findings, QStringList{});
    // The export has to adopt the line sum and not the recalculated value: for the two-line
    // invoice 82317 and not 82316.
    QCOMPARE(totals.vat_by_rate, (QMap<qint32, qint64>{{1900, pdfVat}}));
    QCOMPARE(totals.vat_cents, pdfVat);
}

void TestExportCheck::failedLineGivesNoTotals()
{
    // A failing line stops the VAT and advance comparisons.
    EInvoiceExportData d = validData();
    d.lines = {line(3), line(3), line(100, 1, 1900, 0, QStringLiteral("Sack"))};
    // Far above the work of 106 cents, so this would surely be reported if the comparison still
    // ran after the failed line.
    d.advances = {advance(999999, 0)};
    EInvoiceTotals totals;
    QCOMPARE(checkEInvoiceExport(d, &totals),
             QStringList{QStringLiteral(
                 "Position 3: Mengeneinheit „Sack“ wird im XML-Testexport nicht unterstützt.")});
    QCOMPARE(totals.line_amounts.size(), 0);
}

// Having no lines is not the same as having a failing line: the advances are still compared, here
// 100 cents against work of 0, and both findings appear.
void TestExportCheck::advancesWithoutLines()
{
    EInvoiceExportData d = validData();
    d.lines.clear();
    d.advances = {advance(100, 19)};
    QCOMPARE(
        checkEInvoiceExport(d, nullptr),
        (QStringList{QStringLiteral("Keine Rechnungspositionen vorhanden."),
                     QStringLiteral("Abschläge überschreiten den Betrag der Gesamtleistung bei 19.00 %.")}));
}

void TestExportCheck::xrechnungNeedsPhone()
{
    EInvoiceExportData d = validData();
    d.seller_phone = QStringLiteral("  ");
    EInvoiceTotals totals;
    // The CII writer shares the rules without the phone.
    QVERIFY(checkEInvoiceExport(d, &totals).isEmpty());
    // The passing check above has filled the totals. They are reset so that the zero expected
    // below proves the failing check wrote nothing.
    totals = EInvoiceTotals();
    d.buyer_reference.clear();
    // The XRechnung check reports the shared rules first and adds the missing phone number after
    // them; blanks alone do not count as a number.
    QCOMPARE(
        checkXRechnungExport(d, &totals),
        (QStringList{QStringLiteral(
                         "Käuferreferenz (BT-10) fehlt. Bei Behörden die mitgeteilte Leitweg-ID eintragen."),
                     QStringLiteral("Telefonnummer des Ausstellers (BT-42) fehlt.")}));
    QCOMPARE(totals.net_cents, qint64(0));
    d = validData();
    QVERIFY(checkXRechnungExport(d, &totals).isEmpty());
    // The same object is filled again once the data is valid, so the stricter check also hands on
    // the totals.
    QCOMPARE(totals.net_cents, qint64(2000));
}

// An empty finding means the tax numbers are acceptable. Either number is enough by itself, but a
// VAT ID that is present must be well-formed.
void TestExportCheck::sellerTaxIds_data()
{
    QTest::addColumn<QString>("vatId");
    QTest::addColumn<QString>("taxNumber");
    QTest::addColumn<QString>("finding");
    QTest::newRow("lower case with blanks") << " de 123 456 789 "
                                            << ""
                                            << "";
    QTest::newRow("tax number only") << ""
                                     << "151/123/45678"
                                     << "";
    QTest::newRow("foreign") << "ATU12345678"
                             << ""
                             << "";
    QTest::newRow("neither")
        << ""
        << " "
        << QStringLiteral(
               "Im gespeicherten Rechnungsdatensatz fehlen sowohl USt-IdNr. als auch Steuernummer. "
               "Bitte die Rechnungsdaten prüfen.");
    // A usable tax number does not make up for a malformed VAT ID. The message quotes the stored
    // value without its outer blanks but keeps the inner one.
    QTest::newRow("eight digits")
        << " DE 12345678"
        << "151/123/45678"
        << QStringLiteral(
               "Die gespeicherte deutsche USt-IdNr. 'DE 12345678' hat kein gültiges Format. Erwartet: DE "
               "gefolgt von neun Ziffern. Der XML-Export wurde gestoppt. Eine Änderung der "
               "Firmeneinstellungen verändert ausgestellte Rechnungen nicht rückwirkend.");
    // Without two leading letters no country can be told, so this gets the general message and not
    // the one about the German format.
    QTest::newRow("implausible")
        << "12345"
        << ""
        << QStringLiteral(
               "Die gespeicherte Umsatzsteuer-Identifikationsnummer '12345' hat kein plausibles "
               "Länderpräfix bzw. Format. Bitte den Ausstellerdatensatz prüfen. Der XML-Export wurde "
               "gestoppt.");
}

void TestExportCheck::sellerTaxIds()
{
    QFETCH(QString, vatId);
    QFETCH(QString, taxNumber);
    QFETCH(QString, finding);
    QCOMPARE(checkSellerTaxIds(vatId, taxNumber), finding);
}

TL_TEST_MAIN(TestExportCheck)
#include "tst_export_check.moc"
