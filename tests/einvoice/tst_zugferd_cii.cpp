/*
 * Exercises writeZugferdCii end to end: invoices from a seeded database are assembled into export
 * data, written as CII XML, read back through QDom and compared with expected elements, amounts
 * and raw bytes. One setup step fills the database and keeps the invoice ids, and the tests then
 * look their invoices up by those ids, so it has to run first. Written files also go through
 * checkCii, where an empty result means no findings. Other cases cover refused invoice kinds,
 * blank optional fields, repeated writes, and VAT that has to agree with the PDF totals to the
 * cent.
 */
#include "einvoice/zugferd_cii.h"
#include "tests/einvoice/rounding_fixture.h"
#include "tests/einvoice/zugferd_fixture.h"

#include <QDomDocument>
#include <QFile>

using namespace ZugferdFixture;

namespace {

// Walks down a slash-separated path, taking the first child with the given name at each step. A
// missing step yields a null element, and looking for a child of a null element yields null again,
// so the result is null if any part of the path is absent. The document is parsed without
// namespace processing, so prefixes such as ram: are a literal part of the names and must match
// what the writer emits.
QDomElement child(const QDomElement &parent, const QString &path)
{
    QDomElement e = parent;
    for (const QString &name : path.split(QLatin1Char('/')))
        e = e.firstChildElement(name);
    return e;
}

// Returns an empty string both for a missing element and for one without text. Where absence
// itself matters, the tests check isNull() on the element instead.
QString text(const QDomElement &parent, const QString &path)
{
    return child(parent, path).text();
}

// Collects direct children only, in document order. That keeps the header's ram:ApplicableTradeTax
// entries apart from those nested in the invoice lines, and lets the tests address lines and
// breakdowns by index.
QList<QDomElement> elements(const QDomElement &parent, const QString &name)
{
    QList<QDomElement> list;
    for (QDomElement e = parent.firstChildElement(name); !e.isNull(); e = e.nextSiblingElement(name))
        list << e;
    return list;
}

// A file that cannot be opened gives the same empty array as an empty file, so comparing two
// results proves something only once one of them is known to be non-empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs initTestCase once before the other slots, and a slot ending in _data supplies the
// rows for the slot of the same name. The database and ids set up there are shared by all the
// tests, so a test that needs different input changes its own copy of the export data and not the
// stored invoice.
class TestZugferdCii : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passesSchemaAndRules_data();
    void passesSchemaAndRules();
    void repeatIsByteIdentical();
    void refusedKinds_data();
    void refusedKinds();
    void optionalParts();
    void roundingAndAbroad_data();
    void roundingAndAbroad();

private:
    // Returns the path on success and an error text on failure. Only a non-null root tells the two
    // apart, which is why callers check root first and print the returned string as the failure
    // message.
    QString write(const EInvoiceExportData &data, const QString &name, QDomElement *root);

    QSqlDatabase m_db;
    Invoices m_ids;
    // Invoice ids by the key that roundingAndAbroad_data passes as "kind"; the two sets of strings
    // must stay the same, because value() gives 0 for an unknown key.
    QMap<QString, qint64> m_rounding;
};

void TestZugferdCii::initTestCase()
{
    m_db = InvoiceFixture::freshDatabase(QStringLiteral("cii"));
    m_ids = seed(m_db);

    using namespace EInvoiceFixture;
    const qint64 partner =
        addPartner(m_db, QStringLiteral("Sabine Krüger"), QStringLiteral("sabine.krueger@gmx.de"));
    // Each rounding invoice goes through the same order: create the draft, store the buyer data,
    // then issue it under its own number. The variable id is reused, so it has to be put into the
    // map before the next draft overwrites it.
    qint64 id = addDraft(m_db, partner, QStringLiteral("Rechnung"), QStringLiteral("2026-03-09"),
                         RoundingFixture::twoLines());
    storeBuyerData(m_db, id);
    issue(m_db, id, QStringLiteral("RE-2026-000010"), QStringLiteral("2026-03-06"));
    m_rounding[QStringLiteral("two lines")] = id;
    id = addDraft(m_db, partner, QStringLiteral("Rechnung"), QStringLiteral("2026-03-10"),
                  RoundingFixture::twentyLines());
    storeBuyerData(m_db, id);
    issue(m_db, id, QStringLiteral("RE-2026-000011"), QStringLiteral("2026-03-06"));
    m_rounding[QStringLiteral("twenty lines")] = id;

    // A customer in Wien, issued with the partner's country.
    const qint64 wien =
        addPartner(m_db, QStringLiteral("Gasthof Prater"), QStringLiteral("buchhaltung@gasthof-prater.at"));
    InvoiceFixture::mustExec(m_db, QStringLiteral("UPDATE business_partners SET country='AT' WHERE id=?"),
                             {wien});
    id = addDraft(m_db, wien, QStringLiteral("Rechnung"), QStringLiteral("2026-03-13"),
                  RoundingFixture::twoLines());
    // The invoice row has customer columns of its own besides the partner record, so the Austrian
    // address is set here as well. This happens before issue(), while the invoice is still a
    // draft.
    InvoiceFixture::mustExec(m_db,
                             QStringLiteral("UPDATE tl_invoices SET customer_name='Gasthof Prater',"
                                            "customer_street='Prater 7',customer_zip='1020',"
                                            "customer_city='Wien',customer_country='AT' WHERE id=?"),
                             {id});
    storeBuyerData(m_db, id);
    issue(m_db, id, QStringLiteral("RE-2026-000012"), QStringLiteral("2026-03-12"));
    m_rounding[QStringLiteral("Wien")] = id;
}

// On failure root is left untouched, so a caller that passes in a fresh element still holds a null
// one.
QString TestZugferdCii::write(const EInvoiceExportData &data, const QString &name, QDomElement *root)
{
    const QString path = TlTest::environmentRoot() + QLatin1Char('/') + name;
    QString error;
    if (!writeZugferdCii(data, path, &error))
        return QStringLiteral("writer: ") + error;
    // Static so that the tree outlives this call: the returned root is only a handle into the
    // document. The next call parses into the same document, so elements from an earlier call must
    // not be used after it.
    static QDomDocument doc;
    if (!doc.setContent(readAll(path)))
        return QStringLiteral("not XML");
    *root = doc.documentElement();
    return path;
}

void TestZugferdCii::passesSchemaAndRules_data()
{
    QTest::addColumn<bool>("small");
    QTest::newRow("standard, 7 and 19 %, discounts") << false;
    QTest::newRow("small business") << true;
}

void TestZugferdCii::passesSchemaAndRules()
{
    QFETCH(bool, small);
    const EInvoiceAssembly assembly = assemble(m_db, small ? m_ids.small : m_ids.standard);
    // The step is checked before anything is written, so a problem in assembly shows up with its
    // own text and not as a writer error.
    QVERIFY2(assembly.step == EInvoiceAssemblyStep::Ready, qPrintable(assembly.text));
    QDomElement root;
    const QString path = write(assembly.data, small ? "small.xml" : "standard.xml", &root);
    QVERIFY2(!root.isNull(), qPrintable(path));
    TL_NEED_REFERENCE("xsd/cii-d16b", "en16931/check.sh");
    const QString findings = checkCii(path);
    QVERIFY2(findings.isEmpty(), qPrintable(findings));

    const QByteArray bytes = readAll(path);
    // Compares raw bytes because the DOM lookups below would not notice a changed XML declaration,
    // line break, indentation or order of the namespace declarations.
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice "
                             "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
                             "xmlns:ram=\"urn:un:unece:uncefact:data:standard:"
                             "ReusableAggregateBusinessInformationEntity:100\" "
                             "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">\n"
                             "    <rsm:ExchangedDocumentContext>\n"));
    QCOMPARE(text(root, "rsm:ExchangedDocumentContext/ram:GuidelineSpecifiedDocumentContextParameter/ram:ID"),
             QStringLiteral("urn:cen.eu:en16931:2017"));
    const QDomElement transaction = root.firstChildElement("rsm:SupplyChainTradeTransaction");
    const QDomElement settlement = transaction.firstChildElement("ram:ApplicableHeaderTradeSettlement");
    const QList<QDomElement> lines = elements(transaction, "ram:IncludedSupplyChainTradeLineItem");
    const QList<QDomElement> breakdowns = elements(settlement, "ram:ApplicableTradeTax");
    const QDomElement sums =
        settlement.firstChildElement("ram:SpecifiedTradeSettlementHeaderMonetarySummation");

    if (!small) {
        QCOMPARE(text(root, "rsm:ExchangedDocument/ram:ID"), QStringLiteral("RE-2026/000001"));
        // Dates are written as eight digits without separators, so 2 March 2026 becomes 20260302.
        QCOMPARE(text(root, "rsm:ExchangedDocument/ram:IssueDateTime/udt:DateTimeString"),
                 QStringLiteral("20260302"));
        QVERIFY(
            root.firstChildElement("rsm:ExchangedDocument").firstChildElement("ram:IncludedNote").isNull());
        QCOMPARE(lines.size(), 3);
        QCOMPARE(text(lines[0], "ram:AssociatedDocumentLineDocument/ram:LineID"), QStringLiteral("1"));
        QCOMPARE(text(lines[0], "ram:SpecifiedTradeProduct/ram:SellerAssignedID"), QStringLiteral("ZA-12"));
        QCOMPARE(
            text(lines[0], "ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount"),
            QStringLiteral("64.00"));
        // 12 m at 64.00 less 5 %: 768.00 - 38.40.
        QCOMPARE(text(lines[0],
                      "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeAllowanceCharge/ram:ActualAmount"),
                 QStringLiteral("38.40"));
        // The indicator false marks the entry as an allowance and not a charge. The amount itself
        // stays positive: 38.40 is deducted, which leaves 768.00 - 38.40 = 729.60 as the line
        // total.
        QCOMPARE(text(lines[0], "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeAllowanceCharge/"
                                "ram:ChargeIndicator/udt:Indicator"),
                 QStringLiteral("false"));
        QCOMPARE(text(lines[0],
                      "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeSettlementLineMonetarySummation/"
                      "ram:LineTotalAmount"),
                 QStringLiteral("729.60"));
        // Quantities carry three decimals, amounts and rates two.
        QCOMPARE(text(lines[1], "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity"),
                 QStringLiteral("2.500"));
        QCOMPARE(child(lines[1], "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity").attribute("unitCode"),
                 QStringLiteral("HUR"));
        // The second line has neither an article number nor a discount. Both elements must be left
        // out entirely, which is why isNull() is used here and not a comparison with an empty
        // text.
        QVERIFY(child(lines[1], "ram:SpecifiedTradeProduct/ram:SellerAssignedID").isNull());
        QVERIFY(
            child(lines[1], "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeAllowanceCharge").isNull());
        QCOMPARE(text(lines[2],
                      "ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax/ram:RateApplicablePercent"),
                 QStringLiteral("7.00"));
        QCOMPARE(text(lines[2],
                      "ram:SpecifiedLineTradeSettlement/ram:SpecifiedTradeAllowanceCharge/ram:ActualAmount"),
                 QStringLiteral("2.25"));

        // 7 % before 19 %, each with its own basis and VAT; the header VAT is their sum.
        QCOMPARE(breakdowns.size(), 2);
        QCOMPARE(text(breakdowns[0], "ram:RateApplicablePercent"), QStringLiteral("7.00"));
        // The third line alone makes up this basis: 90.00 less 2.25 is 87.75, and 7 % of that is
        // 6.1425, rounded to 6.14.
        QCOMPARE(text(breakdowns[0], "ram:BasisAmount"), QStringLiteral("87.75"));
        QCOMPARE(text(breakdowns[0], "ram:CalculatedAmount"), QStringLiteral("6.14"));
        QCOMPARE(text(breakdowns[1], "ram:RateApplicablePercent"), QStringLiteral("19.00"));
        // The first two lines together: 729.60 + 130.00 = 859.60, and 19 % of that is 163.324,
        // rounded to 163.32.
        QCOMPARE(text(breakdowns[1], "ram:BasisAmount"), QStringLiteral("859.60"));
        QCOMPARE(text(breakdowns[1], "ram:CalculatedAmount"), QStringLiteral("163.32"));
        QCOMPARE(text(breakdowns[1], "ram:CategoryCode"), QStringLiteral("S"));
        QVERIFY(breakdowns[1].firstChildElement("ram:ExemptionReason").isNull());
        // The totals follow from the rounded breakdowns: 6.14 + 163.32 = 169.46 VAT, 87.75 +
        // 859.60 = 947.35 net, and 947.35 + 169.46 = 1116.81 due.
        QCOMPARE(text(sums, "ram:TaxTotalAmount"), QStringLiteral("169.46"));
        QCOMPARE(sums.firstChildElement("ram:TaxTotalAmount").attribute("currencyID"), QStringLiteral("EUR"));
        QCOMPARE(text(sums, "ram:LineTotalAmount"), QStringLiteral("947.35"));
        QCOMPARE(text(sums, "ram:DuePayableAmount"), QStringLiteral("1116.81"));

        QCOMPARE(text(transaction, "ram:ApplicableHeaderTradeDelivery/ram:ActualDeliverySupplyChainEvent/"
                                   "ram:OccurrenceDateTime/udt:DateTimeString"),
                 QStringLiteral("20260227"));
        // The payment reference repeats the invoice number, slash included.
        QCOMPARE(text(settlement, "ram:PaymentReference"), QStringLiteral("RE-2026/000001"));
        QCOMPARE(text(settlement,
                      "ram:SpecifiedTradeSettlementPaymentMeans/ram:PayeePartyCreditorFinancialAccount/"
                      "ram:IBANID"),
                 QStringLiteral("DE02120300000000202051"));
        QCOMPARE(text(settlement, "ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/udt:DateTimeString"),
                 QStringLiteral("20260316"));
        const QDomElement seller =
            child(transaction, "ram:ApplicableHeaderTradeAgreement/ram:SellerTradeParty");
        // VA marks the VAT id and FC the tax number. The order is part of the expectation, since
        // the entries are read by index.
        const QList<QDomElement> registrations = elements(seller, "ram:SpecifiedTaxRegistration");
        QCOMPARE(registrations.size(), 2);
        QCOMPARE(registrations[0].firstChildElement("ram:ID").attribute("schemeID"), QStringLiteral("VA"));
        QCOMPARE(registrations[1].firstChildElement("ram:ID").attribute("schemeID"), QStringLiteral("FC"));
        QVERIFY(seller.firstChildElement("ram:DefinedTradeContact").isNull());
        // Searches the whole file, so the values are found whichever element they might end up in.
        QVERIFY(!bytes.contains("0361 5550123")); // no telephone, no BIC
        QVERIFY(!bytes.contains("BYLADEM1001"));
    } else {
        // A small business invoice charges no VAT, so each line has category E with a rate of
        // 0.00, and the lines share a single breakdown.
        for (const QDomElement &line : lines) {
            QCOMPARE(text(line, "ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax/ram:CategoryCode"),
                     QStringLiteral("E"));
            QCOMPARE(
                text(line,
                     "ram:SpecifiedLineTradeSettlement/ram:ApplicableTradeTax/ram:RateApplicablePercent"),
                QStringLiteral("0.00"));
        }
        QCOMPARE(breakdowns.size(), 1);
        // The same notice is expected twice: as the exemption reason in the breakdown and as a
        // note in the document header.
        QCOMPARE(text(breakdowns[0], "ram:ExemptionReason"), kSmallNotice);
        QCOMPARE(text(breakdowns[0], "ram:CategoryCode"), QStringLiteral("E"));
        QCOMPARE(text(breakdowns[0], "ram:CalculatedAmount"), QStringLiteral("0.00"));
        const QList<QDomElement> notes =
            elements(root.firstChildElement("rsm:ExchangedDocument"), "ram:IncludedNote");
        QCOMPARE(notes.size(), 1); // the invoice has no notes of its own
        QCOMPARE(text(notes[0], "ram:Content"), kSmallNotice);
        QCOMPARE(text(sums, "ram:GrandTotalAmount"), QStringLiteral("135.00"));
    }
}

// Assembles once and writes three times, so a difference can only come from the writer, for
// example from a timestamp or an unstable order of elements. The third write also shows that a
// file which already exists is replaced and not appended to.
void TestZugferdCii::repeatIsByteIdentical()
{
    const EInvoiceAssembly assembly = assemble(m_db, m_ids.standard);
    const QString first = TlTest::environmentRoot() + "/first.xml";
    const QString second = TlTest::environmentRoot() + "/second.xml";
    QVERIFY(writeZugferdCii(assembly.data, first));
    QVERIFY(writeZugferdCii(assembly.data, second));
    QVERIFY(writeZugferdCii(assembly.data, first)); // over its own earlier content
    // Without this check two unreadable files would compare as equal.
    QVERIFY(!readAll(first).isEmpty());
    QCOMPARE(readAll(first), readAll(second));
}

void TestZugferdCii::refusedKinds_data()
{
    // An index into the ids array of refusedKinds, so the numbers must follow the order of that
    // array. The last row uses 0 again, for the same cancellation with a required field missing.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("withFinding");
    QTest::newRow("cancellation") << 0 << false;
    QTest::newRow("advance as prepayment") << 1 << false;
    QTest::newRow("final invoice with advances") << 2 << false;
    QTest::newRow("cancellation with a finding") << 0 << true;
}

void TestZugferdCii::refusedKinds()
{
    QFETCH(int, kind);
    QFETCH(bool, withFinding);
    const qint64 ids[] = {m_ids.cancellation, m_ids.advance, m_ids.finalInvoice};
    const EInvoiceAssembly assembly = assemble(m_db, ids[kind]);
    QVERIFY2(assembly.step == EInvoiceAssemblyStep::Ready, qPrintable(assembly.text));
    EInvoiceExportData data = assembly.data;
    // Confirms that the assembled data really carries one of the marks that lead to a refusal;
    // otherwise a refusal for some other reason could go unnoticed.
    QVERIFY(data.credit_note || data.prepayment || !data.advances.isEmpty());
    // With the buyer reference gone there are two reasons to refuse. The message expected below is
    // the one about the missing field, so that finding has to take precedence over the unsupported
    // kind.
    if (withFinding)
        data.buyer_reference.clear();

    const QString path = TlTest::environmentRoot() + "/existing.xml";
    {
        // The inner scope closes the file, and so flushes its content, before the writer is given
        // the same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("earlier content");
    }
    QString error;
    QVERIFY(!writeZugferdCii(data, path, &error));
    if (withFinding)
        QCOMPARE(error,
                 QStringLiteral(
                     "Käuferreferenz (BT-10) fehlt. Bei Behörden die mitgeteilte Leitweg-ID eintragen."));
    else
        QCOMPARE(error, QStringLiteral("Der ZUGFeRD-Testexport unterstützt Standardrechnungen."));
    // A refused export must not touch its target, so a file from an earlier export survives.
    QCOMPARE(readAll(path), QByteArray("earlier content"));
}

// Blanks or reshapes optional fields in a copy of the standard invoice's data, then checks that
// the result still passes the schema and rules and that left-out values leave no empty elements
// behind. Blank here includes strings made of spaces only, as with the account holder and the VAT
// id.
void TestZugferdCii::optionalParts()
{
    EInvoiceExportData data = assemble(m_db, m_ids.standard).data;
    data.lines[0].sku.clear();
    data.iban = QStringLiteral("DE02 1203 0000 0000 2020 51");
    data.account_holder = QStringLiteral("  ");
    // Not in the form the writer reads as a date. The value is expected to be dropped without an
    // error, leaving the delivery element empty further down.
    data.service_date = QStringLiteral("27.02.2026");
    data.seller_vat_id = QStringLiteral(" ");
    data.seller_identifier = QStringLiteral(" LIEF-4711 "); // asked for when there is no VAT id
    data.notes = QStringLiteral(" Bitte Lieferschein beachten ");
    data.payment_terms.clear();
    QDomElement root;
    const QString path = write(data, "optional.xml", &root);
    QVERIFY2(!root.isNull(), qPrintable(path));
    TL_NEED_REFERENCE("xsd/cii-d16b", "en16931/check.sh");
    const QString findings = checkCii(path);
    QVERIFY2(findings.isEmpty(), qPrintable(findings));

    const QDomElement transaction = root.firstChildElement("rsm:SupplyChainTradeTransaction");
    // child() takes the first line item, which is the one whose article number was cleared above.
    QVERIFY(child(transaction,
                  "ram:IncludedSupplyChainTradeLineItem/ram:SpecifiedTradeProduct/ram:SellerAssignedID")
                .isNull());
    const QDomElement delivery = transaction.firstChildElement("ram:ApplicableHeaderTradeDelivery");
    // The delivery element itself has to stay even when there is no date to put in it; only its
    // content is omitted.
    QVERIFY(!delivery.isNull());
    QVERIFY(!delivery.hasChildNodes());
    const QDomElement account = child(transaction, "ram:ApplicableHeaderTradeSettlement/"
                                                   "ram:SpecifiedTradeSettlementPaymentMeans/"
                                                   "ram:PayeePartyCreditorFinancialAccount");
    // The IBAN was entered in groups of four and is expected without the spaces.
    QCOMPARE(text(account, "ram:IBANID"), QStringLiteral("DE02120300000000202051"));
    QVERIFY(account.firstChildElement("ram:AccountName").isNull());
    QVERIFY(child(transaction,
                  "ram:ApplicableHeaderTradeSettlement/ram:SpecifiedTradePaymentTerms/ram:Description")
                .isNull());
    const QList<QDomElement> registrations =
        elements(child(transaction, "ram:ApplicableHeaderTradeAgreement/ram:SellerTradeParty"),
                 "ram:SpecifiedTaxRegistration");
    // With a blank VAT id only the tax number remains, so the FC entry moves from index 1 to index
    // 0.
    QCOMPARE(registrations.size(), 1);
    // The identifier loses its surrounding spaces, whereas the note checked below keeps them
    // exactly as entered.
    QCOMPARE(text(transaction, "ram:ApplicableHeaderTradeAgreement/ram:SellerTradeParty/ram:ID"),
             QStringLiteral("LIEF-4711"));
    QCOMPARE(registrations[0].firstChildElement("ram:ID").attribute("schemeID"), QStringLiteral("FC"));
    QCOMPARE(text(root, "rsm:ExchangedDocument/ram:IncludedNote/ram:Content"),
             QStringLiteral(" Bitte Lieferschein beachten "));

    // A folder that does not exist: the file's own error, nothing written.
    QString error;
    QVERIFY(!writeZugferdCii(data, TlTest::environmentRoot() + "/fehlt/x.xml", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(TlTest::environmentRoot() + "/fehlt"));
}

void TestZugferdCii::roundingAndAbroad_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("buyerCountry");
    // The first column is both the key into m_rounding and the file name, so the row "buyer in
    // Wien" still has to pass the plain key "Wien".
    QTest::newRow("two lines") << QStringLiteral("two lines") << QStringLiteral("DE");
    QTest::newRow("twenty lines") << QStringLiteral("twenty lines") << QStringLiteral("DE");
    QTest::newRow("buyer in Wien") << QStringLiteral("Wien") << QStringLiteral("AT");
}

void TestZugferdCii::roundingAndAbroad()
{
    QFETCH(QString, kind);
    QFETCH(QString, buyerCountry);
    const qint64 id = m_rounding.value(kind);
    const EInvoiceAssembly assembly = assemble(m_db, id);
    QVERIFY2(assembly.step == EInvoiceAssemblyStep::Ready, qPrintable(assembly.text));
    QDomElement root;
    const QString path = write(assembly.data, kind + ".xml", &root);
    QVERIFY2(!root.isNull(), qPrintable(path));
    TL_NEED_REFERENCE("xsd/cii-d16b", "en16931/check.sh");
    const QString findings = checkCii(path);
    QVERIFY2(findings.isEmpty(), qPrintable(findings));

    // Per rate the breakdown carries the PDF's VAT, although it is not the net sum x rate.
    const InvoiceTotals pdf = RoundingFixture::pdfTotals(m_db, id, false);
    // Makes sure the invoice really shows a rounding difference. Without one, a writer that
    // recalculated the VAT from the net sum would pass the comparisons below too.
    QVERIFY(RoundingFixture::hasRoundingDifference(pdf));
    const QDomElement transaction = root.firstChildElement("rsm:SupplyChainTradeTransaction");
    const QDomElement settlement = transaction.firstChildElement("ram:ApplicableHeaderTradeSettlement");
    // VAT in cents by rate in hundredths of a percent, the key form that perRate uses: "19.00"
    // becomes 1900. Rounding guards against a product that lands just below the whole number.
    QMap<int, qint64> xmlVat;
    for (const QDomElement &tax : elements(settlement, "ram:ApplicableTradeTax"))
        xmlVat[qRound(text(tax, "ram:RateApplicablePercent").toDouble() * 100)] =
            RoundingFixture::xmlCents(text(tax, "ram:CalculatedAmount"));
    // QMap returns its keys sorted, so this compares the set of rates whatever their order in the
    // file. It also has to come before the loop, which would read a missing rate as 0.
    QCOMPARE(xmlVat.keys(), pdf.perRate.keys());
    for (auto it = pdf.perRate.cbegin(); it != pdf.perRate.cend(); ++it)
        QCOMPARE(xmlVat.value(it.key()), it.value().second);
    const QDomElement sums =
        settlement.firstChildElement("ram:SpecifiedTradeSettlementHeaderMonetarySummation");
    QCOMPARE(RoundingFixture::xmlCents(text(sums, "ram:TaxTotalAmount")), pdf.vat);
    // The amount due is the PDF's net plus its VAT in whole cents, so the difference in the
    // breakdowns must not reappear in the total.
    QCOMPARE(RoundingFixture::xmlCents(text(sums, "ram:DuePayableAmount")), pdf.net + pdf.vat);

    const QDomElement agreement = transaction.firstChildElement("ram:ApplicableHeaderTradeAgreement");
    // The buyer's country varies by row while the seller's stays DE, so swapped parties would show
    // up in the Wien row.
    QCOMPARE(text(agreement, "ram:BuyerTradeParty/ram:PostalTradeAddress/ram:CountryID"), buyerCountry);
    QCOMPARE(text(agreement, "ram:SellerTradeParty/ram:PostalTradeAddress/ram:CountryID"),
             QStringLiteral("DE"));
}

// The test class is declared in this source file and not in a header, so the moc output for its
// Q_OBJECT has to be included here, after the class.
TL_TEST_MAIN(TestZugferdCii)
#include "tst_zugferd_cii.moc"
