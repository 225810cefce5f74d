/*
 * Checks the HTML preview that renderXmlPreviewHtml makes of a UBL file: the title for each kind
 * of document, the labelled rows, the table of lines, the escaping and the message for a file that
 * cannot be read. Most cases build their input by replacing named parts of the fixture's invoice
 * and then look for exact pieces of HTML, with row() spelling out a label and its value. Two cases
 * also call readUblForPreview, to see the data before it is rendered. The cases share no state but
 * the constant credit note.
 */
#include "einvoice/xml_preview.h"
#include "tests/einvoice/xml_fixtures.h"
#include "tests/support/test_env.h"

using namespace EInvoiceFixture;

namespace {

// Puts both texts in as they are, without escaping, so an expected value with & or < must be
// passed already escaped. A change to the markup of a rendered row has to be made here too.
QString row(const QString &label, const QString &value)
{
    return QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(label, value);
}

// Has the parts in which a credit note differs from an invoice: the CreditNote root, the reference
// to the original invoice, and CreditNoteLine with CreditedQuantity. It has no due date and no
// parties.
const QByteArray kCreditNote =
    "<?xml version=\"1.0\"?>\n"
    "<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\" "
    "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
    "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">"
    "<cbc:ID>ST-2026-0003</cbc:ID><cbc:IssueDate>2026-03-05</cbc:IssueDate>"
    "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>"
    "<cac:BillingReference><cac:InvoiceDocumentReference><cbc:ID>RE-2026-0042</cbc:ID>"
    "</cac:InvoiceDocumentReference></cac:BillingReference>"
    "<cac:LegalMonetaryTotal><cbc:PayableAmount "
    "currencyID=\"EUR\">119.00</cbc:PayableAmount></cac:LegalMonetaryTotal>"
    "<cac:CreditNoteLine><cbc:ID>1</cbc:ID><cbc:CreditedQuantity unitCode=\"H87\">2</cbc:CreditedQuantity>"
    "<cbc:LineExtensionAmount>100.00</cbc:LineExtensionAmount><cac:Item><cbc:Name>Eichenbohle</cbc:Name></"
    "cac:Item>"
    "</cac:CreditNoteLine></CreditNote>\n";

} // namespace

class TestXmlPreview : public QObject
{
    Q_OBJECT

private slots:
    void titles_data();
    void titles();
    void creditNote();
    void values();
    void lineAmounts_data();
    void lineAmounts();
    void partyText();
    void ciiFileShowsEmptyLabels();
    void unreadableFiles_data();
    void unreadableFiles();
    void escaping();
};

void TestXmlPreview::titles_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("title");
    const QString prepaid = QStringLiteral("<cbc:PrepaidAmount>50.00</cbc:PrepaidAmount>");
    QTest::newRow("invoice") << ublInvoice() << "<h1>XRechnung RE-2026-0042</h1>";
    QTest::newRow("credit note") << kCreditNote << "<h1>XRechnung-Storno ST-2026-0003</h1>";
    // The type code outweighs the prepaid amount: with both, the title says Vorauszahlung; the
    // next row has the same prepaid amount without this code and gets Schlussrechnung.
    QTest::newRow("advance with prepaid")
        << ublInvoice({{"type", "<cbc:InvoiceTypeCode>386</cbc:InvoiceTypeCode>"}, {"prepaid", prepaid}})
        << "<h1>XRechnung-Vorauszahlung RE-2026-0042</h1>";
    QTest::newRow("final invoice") << ublInvoice({{"prepaid", prepaid}})
                                   << "<h1>XRechnung-Schlussrechnung RE-2026-0042</h1>";
}

void TestXmlPreview::titles()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, title);
    const QString html = renderXmlPreviewHtml(xml);
    QVERIFY2(html.contains(title), qPrintable(html));
    // The frame of the page is the same for each kind of document, so it is checked on each row.
    QVERIFY(
        html.startsWith(QStringLiteral("<html><head><meta charset='utf-8'/><style>body{font-family:Arial;")));
    QVERIFY(html.contains(QStringLiteral("<p class='note'>Lesbare XML-Vorschau. Keine fachliche "
                                         "XRechnung-/KoSIT-Validierung.</p>")));
    QVERIFY(html.endsWith(QStringLiteral("</table></body></html>")));
    // Compares two truths: the row for what was already paid must be there exactly when the title
    // is one of the two kinds with a prepaid amount. For the plain invoice and the credit note
    // both sides are false.
    QCOMPARE(html.contains(row(QStringLiteral("Bereits gezahlt"), QStringLiteral("50.00 EUR"))),
             title.contains(QLatin1String("Schlussrechnung")) ||
                 title.contains(QLatin1String("Vorauszahlung")));
}

void TestXmlPreview::creditNote()
{
    XmlPreviewData d;
    // The credit note lands in the same structure as an invoice: its CreditNoteLine counts as a
    // line and its CreditedQuantity as the quantity.
    QVERIFY(readUblForPreview(kCreditNote, d));
    QVERIFY(d.creditNote);
    QCOMPARE(d.lines.size(), 1);
    QCOMPARE(d.lines.first().quantity, QStringLiteral("2"));
    const QString html = renderXmlPreviewHtml(kCreditNote);
    // The original's number comes from the BillingReference. A credit note has no row for the due
    // date at all, while an invoice without one keeps the row and leaves it empty, as values()
    // shows.
    QVERIFY(html.contains(row(QStringLiteral("Originalrechnung"), QStringLiteral("RE-2026-0042"))));
    QVERIFY(!html.contains(QStringLiteral("Fällig am")));
    QVERIFY(html.contains(row(QStringLiteral("Gegenbetrag"), QStringLiteral("119.00 EUR"))));
    QVERIFY(!html.contains(QStringLiteral("Zahlbetrag")));
    QVERIFY(html.contains(QStringLiteral("<tr><td>1</td><td>Eichenbohle</td><td>2</td>")));
}

void TestXmlPreview::values()
{
    // Two notes end up in one row, joined without a separator: "AB".
    const QByteArray xml = ublInvoice({{"note", "<cbc:Note>A</cbc:Note><cbc:Note>B</cbc:Note>"}});
    const QString html = renderXmlPreviewHtml(xml);
    QVERIFY(html.contains(row(QStringLiteral("Rechnungsdatum"), QStringLiteral("05.03.2026"))));
    QVERIFY(html.contains(row(QStringLiteral("Fällig am"), QStringLiteral("19.03.2026"))));
    QVERIFY(html.contains(row(QStringLiteral("Beleghinweis"), QStringLiteral("AB"))));
    // Totals repeat the text of the file with the currency behind it, hence the decimal point. The
    // line amounts further down are formatted, hence "100,00 EUR" for the same sum.
    QVERIFY(html.contains(row(QStringLiteral("Netto"), QStringLiteral("100.00 EUR"))));
    QVERIFY(html.contains(row(QStringLiteral("Zahlbetrag"), QStringLiteral("119.00 EUR"))));
    QVERIFY(html.contains(row(QStringLiteral("IBAN"), QStringLiteral("DE89370400440532013000"))));
    QVERIFY(html.contains(row(QStringLiteral("Aussteller"),
                              QStringLiteral("Holzhandel Brandt, Lindenweg 3, 99084 Erfurt (DE)"))));
    // A line without an item number has no "Art.-Nr." part; the quantity carries no unit.
    QVERIFY(
        html.contains(QStringLiteral("<tr><td>1</td><td>Eichenbohle</td><td>2</td><td class='right'>50,00 EUR"
                                     "</td><td class='right'>100,00 EUR</td><td>19 %</td></tr>")));
    QVERIFY(!html.contains(QStringLiteral("Art.-Nr.")));

    // Takes parts away or spoils them. A date that is not in ISO form is shown as it stands, a
    // missing due date keeps its row with an empty value, and a missing note drops its row.
    const QString undated = renderXmlPreviewHtml(ublInvoice(
        {{"issue", "<cbc:IssueDate>5.3.26</cbc:IssueDate>"}, {"due", ""}, {"currency", ""}, {"note", ""}}));
    QVERIFY(undated.contains(row(QStringLiteral("Rechnungsdatum"), QStringLiteral("5.3.26"))));
    QVERIFY(undated.contains(row(QStringLiteral("Fällig am"), QString())));
    QVERIFY(!undated.contains(QStringLiteral("Beleghinweis")));
    QVERIFY(undated.contains(row(QStringLiteral("Netto"), QStringLiteral("100.00 ")))); // no default currency
}

void TestXmlPreview::lineAmounts_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<QString>("shown");
    const QString eur = QStringLiteral("<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>");
    // The amount gets a grouping point, a decimal comma and two decimals: 1234.5 becomes 1.234,50.
    QTest::newRow("EUR") << "1234.5" << eur << "1.234,50 EUR";
    // Line amounts fall back to EUR when the file names no currency. The totals do not: values()
    // expects "100.00 " with nothing after the blank.
    QTest::newRow("no currency") << "1234.5"
                                 << ""
                                 << "1.234,50 EUR";
    QTest::newRow("other currency") << "0.5"
                                    << "<cbc:DocumentCurrencyCode>CHF</cbc:DocumentCurrencyCode>"
                                    << "0,50 CHF";
    // Text that is not a plain decimal number is shown unchanged and without a currency, so the
    // reader sees what the file says and not a misread amount. The exponent form below is treated
    // alike.
    QTest::newRow("decimal comma") << "12,50" << eur << "12,50";
    // A double holds 1.005 as 1.00499999...
    QTest::newRow("half cent rounds up") << "1.005" << eur << "1,01 EUR";
    QTest::newRow("exponent form") << "1e3" << eur << "1e3";
}

void TestXmlPreview::lineAmounts()
{
    QFETCH(QString, price);
    QFETCH(QString, currency);
    QFETCH(QString, shown);
    // The line has no quantity, which is why the expected HTML has an empty cell before the price.
    // Its item number adds the "Art.-Nr." part that values() expects to be absent.
    const QString lines =
        QStringLiteral("<cac:InvoiceLine><cbc:ID>1</cbc:ID><cac:Item><cbc:Name>Brett</cbc:Name>"
                       "<cac:SellersItemIdentification><cbc:ID>B-7</cbc:ID>"
                       "</cac:SellersItemIdentification></cac:Item><cac:Price><cbc:PriceAmount>%1"
                       "</cbc:PriceAmount></cac:Price></cac:InvoiceLine>")
            .arg(price);
    const QString html = renderXmlPreviewHtml(ublInvoice({{"lines", lines}, {"currency", currency}}));
    QVERIFY2(html.contains(QStringLiteral("<td>Brett<br/><small>Art.-Nr.: B-7</small></td><td></td>"
                                          "<td class='right'>%1</td>")
                               .arg(shown)),
             qPrintable(html));
}

void TestXmlPreview::partyText()
{
    // Missing parts leave their separators behind: no street gives ", ," and no country gives
    // "()".
    QCOMPARE(previewPartyText(QStringLiteral("Brandt"), QString(), QStringLiteral("99084"),
                              QStringLiteral("Erfurt"), QString()),
             QStringLiteral("Brandt, , 99084 Erfurt ()"));
    // Label and value are both escaped.
    QCOMPARE(previewTableRow(QStringLiteral("A&B"), QStringLiteral("<x>")),
             QStringLiteral("<tr><td><b>A&amp;B</b></td><td>&lt;x&gt;</td></tr>"));
}

void TestXmlPreview::ciiFileShowsEmptyLabels()
{
    XmlPreviewData d;
    QString error;
    // Has to come before the first readSample, which reads from that folder.
    TL_NEED_REFERENCE("samples");
    // Reading succeeds because the file is sound XML. It just has none of the UBL paths, so the
    // fields stay empty and the page shows bare labels and separators.
    QVERIFY(readUblForPreview(readSample(QStringLiteral("01.01a-INVOICE_uncefact.xml")), d, &error));
    const QString html = renderXmlPreviewHtml(readSample(QStringLiteral("01.01a-INVOICE_uncefact.xml")));
    QVERIFY(html.contains(QStringLiteral("<h1>XRechnung </h1>")));
    QVERIFY(html.contains(row(QStringLiteral("Aussteller"), QStringLiteral(", ,   ()"))));
    QVERIFY(html.contains(row(QStringLiteral("Brutto"), QStringLiteral(" "))));
    // The header row is followed directly by the end of the table: no line was found.
    QVERIFY(html.contains(QStringLiteral("<th>USt.</th></tr></table>")));
}

void TestXmlPreview::unreadableFiles_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("message");
    // Only the start of the message is given, since the number of the line follows it.
    QTest::newRow("cut off") << ublInvoice().left(700) << "XML-Fehler in Zeile ";
    QTest::newRow("entity expansion")
        << entityExpansionFile() << "Eine XML-Datei mit Dokumenttypdefinition wird nicht ausgewertet.";
}

void TestXmlPreview::unreadableFiles()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, message);
    // The peak of a process does not fall, so the difference is what this rendering added to it.
    // The bound is 64 * 1024 KB, that is 64 MB, and holds the entity file to a refusal before its
    // entities are expanded.
    const qint64 peakBefore = peakResidentKb();
    const QString html = renderXmlPreviewHtml(xml);
    QVERIFY(peakResidentKb() - peakBefore < 64 * 1024);
    QVERIFY2(html.startsWith(QStringLiteral("<h2>XML konnte nicht gelesen werden</h2><p>") + message),
             qPrintable(html.left(300)));
    // The message is a mere fragment: no closing body or html tag follows, unlike on the full
    // page.
    QVERIFY(html.endsWith(QStringLiteral("</p>")));
}

void TestXmlPreview::escaping()
{
    // The XML reader turns &lt; back into <, so the renderer has to escape the text anew. Without
    // that, "RE<1>" would reach the page as markup.
    const QString html = renderXmlPreviewHtml(
        ublInvoice({{"number", "<cbc:ID>RE&lt;1&gt;</cbc:ID>"},
                    {"sellername", "<cac:PartyName><cbc:Name>Müller &amp; Söhne</cbc:Name>"
                                   "</cac:PartyName>"}}));
    QVERIFY(html.contains(QStringLiteral("<h1>XRechnung RE&lt;1&gt;</h1>")));
    QVERIFY(html.contains(QStringLiteral("Müller &amp; Söhne, Lindenweg 3")));
    QVERIFY(!html.contains(QStringLiteral("RE<1>")));
}

TL_TEST_MAIN(TestXmlPreview)
#include "tst_xml_preview.moc"
