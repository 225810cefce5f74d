/*
 * Checks two things the e-invoice readers rest on: picking texts out of XML by element path, and
 * turning an amount's text into whole cents. The valueAtPath rows go through textAt, which pulls
 * tokens from an XmlPathReader and hands each text with its current path to appendAtPath. The
 * tokens case drives the reader by hand to fix the order of tokens, the effect of renaming and the
 * reading of a leaf. The amountCents rows compare xmlAmountCents with a value or with none.
 */
#include "einvoice/xml_paths.h"
#include "tests/einvoice/xml_fixtures.h"
#include "tests/support/test_env.h"

#include <optional>

using namespace EInvoiceFixture;

// Makes both types usable as columns of test data, which addColumn and QFETCH handle through the
// meta-type system.
Q_DECLARE_METATYPE(XmlPathRule)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

// Target of the field table in textAt: the table holds a pointer to the member, and appendAtPath
// is given the object to write to.
struct Found
{
    QString text;
};

// Every text the rule points at, run together in document order.
QString textAt(const QByteArray &xml, const XmlPathRule &rule)
{
    const QList<XmlPathField<Found>> fields = {{rule, &Found::text}};
    Found found;
    XmlPathReader reader(xml);
    // The loop goes on after a match, so the texts of repeated elements add up in the one field.
    for (XmlPathReader::Token token = reader.next(); token != XmlPathReader::End; token = reader.next()) {
        // Returns a marker instead of what was gathered so far, so a value found before the stop
        // cannot pass for the result of a file read to its end.
        if (token == XmlPathReader::Error || token == XmlPathReader::Dtd)
            return QStringLiteral("<stopped>");
        if (token == XmlPathReader::Text)
            appendAtPath(fields, reader.path(), reader.text(), found);
    }
    return found.text;
}

} // namespace

class TestXmlPaths : public QObject
{
    Q_OBJECT
private slots:
    void valueAtPath_data();
    void valueAtPath();
    void tokens();
    void amountCents_data();
    void amountCents();
};

void TestXmlPaths::valueAtPath_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<XmlPathRule>("rule");
    QTest::addColumn<QString>("text");
    const QString seller = QStringLiteral("/AccountingSupplierParty/");
    const QString buyer = QStringLiteral("/AccountingCustomerParty/");
    const QString summation =
        QStringLiteral("CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/"
                       "SpecifiedTradeSettlementHeaderMonetarySummation/");

    // As the rows use them, xmlPathAt names the whole path from the root without namespace
    // prefixes, while xmlPathEnding names its tail and, if given, a second piece that must occur
    // in the path.
    QTest::newRow("UBL total, prefixes dropped")
        << ublInvoice() << xmlPathAt(QStringLiteral("Invoice/LegalMonetaryTotal/PayableAmount"))
        << QStringLiteral("119.00");
    // The subtotal's TaxAmount lies one level deeper, so the whole path leaves it out. If it
    // matched too, both texts would run together and the result would be longer than 18.99.
    QTest::newRow("UBL tax total, not the subtotal's")
        << ublInvoice({{"vat", "18.99"}}) << xmlPathAt(QStringLiteral("Invoice/TaxTotal/TaxAmount"))
        << QStringLiteral("18.99");
    // Seller and buyer have the same tail, /PostalAddress/PostalZone. Only the second piece tells
    // 99084 from 99085 in the next row.
    QTest::newRow("UBL seller's postcode")
        << ublInvoice() << xmlPathEnding(QStringLiteral("/PostalAddress/PostalZone"), seller)
        << QStringLiteral("99084");
    QTest::newRow("UBL buyer's postcode")
        << ublInvoice() << xmlPathEnding(QStringLiteral("/PostalAddress/PostalZone"), buyer)
        << QStringLiteral("99085");
    QTest::newRow("UBL line quantity")
        << ublInvoice() << xmlPathEnding(QStringLiteral("/InvoiceLine/InvoicedQuantity"))
        << QStringLiteral("2");
    QTest::newRow("UBL account anywhere")
        << ublInvoice() << xmlPathEnding(QStringLiteral("/PayeeFinancialAccount/ID"))
        << QStringLiteral("DE89370400440532013000");
    // The first note trims to "A & B" with its inner blanks kept, the CDATA text " C " trims to
    // "C", and nothing is put between them: "A & BC".
    QTest::newRow("UBL repeated element runs together, each text trimmed")
        << ublInvoice({{"note", "<cbc:Note>\n  A &amp; B </cbc:Note><cbc:Note><![CDATA[ C ]]></cbc:Note>"}})
        << xmlPathAt(QStringLiteral("Invoice/Note")) << QStringLiteral("A & BC");
    QTest::newRow("UBL missing path")
        << ublInvoice() << xmlPathAt(QStringLiteral("Invoice/Note")) << QString();
    // The leading slash makes Name a whole step, so an element whose name merely ends in Name does
    // not match. What remains are the two party names, seller first, joined without a separator.
    QTest::newRow("an ending is not a part of a name")
        << ublInvoice() << xmlPathEnding(QStringLiteral("/Name"), QStringLiteral("/Party/"))
        << QStringLiteral("Holzhandel BrandtTischlerei Kranz");
    QTest::newRow("CII grand total") << ciiInvoice()
                                     << xmlPathAt(summation + QStringLiteral("GrandTotalAmount"))
                                     << QStringLiteral("119.00");
    QTest::newRow("CII seller name") << ciiInvoice()
                                     << xmlPathAt(QStringLiteral(
                                            "CrossIndustryInvoice/SupplyChainTradeTransaction/"
                                            "ApplicableHeaderTradeAgreement/SellerTradeParty/Name"))
                                     << QStringLiteral("Holzhandel Brandt GmbH");
    QTest::newRow("CII issue date")
        << ciiInvoice()
        << xmlPathAt(QStringLiteral("CrossIndustryInvoice/ExchangedDocument/IssueDateTime/DateTimeString"))
        << QStringLiteral("20260305");
    // A whole path begins at the root element, and a CII file's root is CrossIndustryInvoice, so
    // nothing matches and the text stays empty.
    QTest::newRow("CII has no UBL paths")
        << ciiInvoice() << xmlPathAt(QStringLiteral("Invoice/LegalMonetaryTotal/PayableAmount")) << QString();
    QTest::newRow("default namespace")
        << QByteArray("<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\"><ID>R-1</ID>"
                      "</Invoice>")
        << xmlPathAt(QStringLiteral("Invoice/ID")) << QStringLiteral("R-1");
    QTest::newRow("stops at a DTD") << entityExpansionFile() << xmlPathAt(QStringLiteral("Invoice/ID"))
                                    << QStringLiteral("<stopped>");
    // 700 bytes end in the middle of the document, which the reader reports as an error and not as
    // its end.
    QTest::newRow("stops at an error")
        << ublInvoice().left(700) << xmlPathAt(QStringLiteral("Invoice/ID")) << QStringLiteral("<stopped>");
}

void TestXmlPaths::valueAtPath()
{
    QFETCH(QByteArray, xml);
    QFETCH(XmlPathRule, rule);
    QFETCH(QString, text);
    QCOMPARE(textAt(xml, rule), text);
}

// The path names the closing element at its end, a renamed element carries its new name, and a
// leaf read as a whole closes its element.
void TestXmlPaths::tokens()
{
    XmlPathReader reader(QByteArray("<CreditNote><CreditNoteLine><ID> 7 </ID></CreditNoteLine>"
                                    "<Note>a<b/></Note></CreditNote>"));
    QStringList seen;
    for (XmlPathReader::Token token = reader.next(); token != XmlPathReader::End; token = reader.next()) {
        // The loop condition stops at End only, so an error has to leave the loop here.
        if (token == XmlPathReader::Error) {
            seen << QStringLiteral("error");
            break;
        }
        const QString path = reader.path().toString();
        if (token == XmlPathReader::StartElement) {
            // Renaming the root changes the first step of each later path, which is why the lines
            // below it are listed under Invoice and not under CreditNote.
            if (reader.depth() == 1)
                reader.renameElement(QStringLiteral("Invoice"));
            else if (reader.name() == QLatin1String("CreditNoteLine"))
                reader.renameElement(QStringLiteral("InvoiceLine"));
            // The path is asked for again because the copy taken above still has the name from
            // before the rename.
            seen << QStringLiteral("start ") + reader.path().toString();
            if (reader.name() == QLatin1String("ID") || reader.name() == QLatin1String("Note")) {
                // Reading the leaf consumes its closing tag as well. For the ID the path is then
                // already the parent's, "leaf 7 in Invoice/InvoiceLine", and no "end" line for the
                // ID follows.
                const QString leaf = reader.readLeafText();
                seen << QStringLiteral("leaf ") + leaf + QStringLiteral(" in ") + reader.path().toString();
            }
        } else if (token == XmlPathReader::EndElement) {
            seen << QStringLiteral("end ") + path;
        } else {
            seen << QStringLiteral("text ") + reader.text();
        }
    }
    // Note has a child element and so is no leaf: the read gives the "a" gathered up to there, the
    // path stays at Invoice/Note because the element is not closed, and the next token is the
    // error that ends the list.
    QCOMPARE(seen, (QStringList{"start Invoice", "start Invoice/InvoiceLine", "start Invoice/InvoiceLine/ID",
                                "leaf 7 in Invoice/InvoiceLine", "end Invoice/InvoiceLine",
                                "start Invoice/Note", "leaf a in Invoice/Note", "error"}));
}

void TestXmlPaths::amountCents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("cents");
    // No value means the text is refused. That differs from zero, which "0.00499" gives as a
    // proper amount.
    const std::optional<qint64> none;
    // A missing second decimal counts as zero: 1234 * 100 + 50 = 123450.
    QTest::newRow("one decimal") << "1234.5" << std::optional<qint64>(123450);
    QTest::newRow("two decimals") << "119.00" << std::optional<qint64>(11900);
    QTest::newRow("whole") << "19" << std::optional<qint64>(1900);
    QTest::newRow("zeros after the cents") << "19.000" << std::optional<qint64>(1900);
    QTest::newRow("leading zeros") << "007.10" << std::optional<qint64>(710);
    QTest::newRow("negative") << "-12.50" << std::optional<qint64>(-1250);
    QTest::newRow("plus sign") << "+3" << std::optional<qint64>(300);
    QTest::newRow("no integer digit") << ".5" << std::optional<qint64>(50);
    QTest::newRow("point at the end") << "1." << std::optional<qint64>(100);
    // The third decimal decides. 0.005 has a 5 there and becomes 1 cent; 0.00499 has a 4 and stays
    // 0, whatever digits follow. The sign does not change this, so -0.005 gives -1.
    QTest::newRow("half cent up") << "0.005" << std::optional<qint64>(1);
    QTest::newRow("just below half a cent") << "0.00499" << std::optional<qint64>(0);
    QTest::newRow("half cent away from zero") << "-0.005" << std::optional<qint64>(-1);
    // A double holds 1.005 as 1.00499999...
    QTest::newRow("half cent a double loses") << "1.005" << std::optional<qint64>(101);
    // 99 cents and a third decimal of 5 carry over into the integer part: 100 cents.
    QTest::newRow("rounding carries") << "0.995" << std::optional<qint64>(100);
    // Fifteen integer digits make at most seventeen digits of cents, well inside qint64. The limit
    // is on the digits and not on the sum: the next row's 10^15 would be 10^17 cents and still
    // fit, yet it is refused.
    QTest::newRow("fifteen integer digits")
        << "999999999999999.99" << std::optional<qint64>(99999999999999999);
    QTest::newRow("sixteen integer digits") << "1000000000000000" << none;
    // From here on the text has something besides one sign, digits and one point, or no digit at
    // all. Such text is refused whole; no leading part of it is taken as the amount.
    QTest::newRow("exponent") << "1e3" << none;
    QTest::newRow("decimal comma") << "12,50" << none;
    QTest::newRow("grouping") << "1,234.00" << none;
    // This function does not trim. The path reader has already trimmed the texts it hands out.
    QTest::newRow("blank around") << " 1.00" << none;
    QTest::newRow("empty") << "" << none;
    QTest::newRow("sign only") << "-" << none;
    QTest::newRow("point only") << "." << none;
    QTest::newRow("two points") << "1.2.3" << none;
    QTest::newRow("not a number") << "inf" << none;
}

void TestXmlPaths::amountCents()
{
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, cents);
    // The comparison covers whether there is a value as well as the value, so a refused text
    // cannot pass for 0 cents.
    QCOMPARE(xmlAmountCents(text), cents);
}

TL_TEST_MAIN(TestXmlPaths)
#include "tst_xml_paths.moc"
