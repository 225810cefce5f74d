/*
 * Tests the reader that takes an incoming UBL or CII invoice from a file into
 * IncomingEInvoiceData, or refuses it with a German message. Most cases start from a fixture
 * invoice of 100.00 net, 19.00 VAT and 119.00 gross, swap a few named parts and write the bytes to
 * a temporary file, since the reader takes a path. Its last argument tells whether the XML came
 * from a ZUGFeRD PDF, which changes the profile it accepts. Other tests cover reference samples,
 * the file size limit, memory use and the amount parser by itself.
 */
#include "einvoice/incoming_reader.h"
#include "tests/einvoice/xml_fixtures.h"
#include "tests/support/test_env.h"

#include <QTemporaryDir>

using namespace EInvoiceFixture;

class TestIncomingReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before each use, so every file gets its own name and no call overwrites the input of
    // an earlier one in the same run.
    int m_fileCounter = 0;

    // Returns the path of a new file in m_dir, which is deleted with the test object. A write
    // failure ends the program, as the tests could say nothing without their input.
    QString writeTemp(const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(QStringLiteral("in_%1.xml").arg(++m_fileCounter));
        if (!writeFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // A valid invoice nested `depth` elements deep in all (the root counts as one).
    QByteArray nestedInvoice(int depth)
    {
        QString open, close;
        // Starts at 2 because the root is level 1: a depth of 64 adds 63 nested elements. The
        // closing tags can be appended in the same order because all have the same name.
        for (int level = 2; level <= depth; ++level) {
            open += QStringLiteral("<cbc:X>");
            close += QStringLiteral("</cbc:X>");
        }
        return ublInvoice({{QStringLiteral("tail"), open + close}});
    }

private slots:
    void samples_data();
    void samples();
    void refusals_data();
    void refusals();
    void accepted_data();
    void accepted();
    void refusalLeavesRecordAlone();
    void sizeLimit();
    void parseXmlAmountCents_data();
    void parseXmlAmountCents();
    void entityExpansionStopsAtOnce();
};

// The UBL and CII rows of a sample expect the same values, as both carry the same invoice. Amounts
// are cents and the rate is in basis points: 7 % of 314.86 is 22.04, which makes 336.90 gross.
void TestIncomingReader::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("supplier");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QDate>("issued");
    QTest::addColumn<qint64>("net");
    QTest::addColumn<qint64>("vat");
    QTest::addColumn<qint64>("gross");
    QTest::addColumn<int>("rate");
    QTest::newRow("01.01a UBL") << "01.01a-INVOICE_ubl.xml"
                                << "[Seller name]"
                                << "123456XX" << QDate(2016, 4, 4) << qint64(31486) << qint64(2204)
                                << qint64(33690) << 700;
    QTest::newRow("01.01a CII") << "01.01a-INVOICE_uncefact.xml"
                                << "[Seller name]"
                                << "123456XX" << QDate(2016, 4, 4) << qint64(31486) << qint64(2204)
                                << qint64(33690) << 700;
    QTest::newRow("01.02a UBL") << "01.02a-INVOICE_ubl.xml"
                                << "[Seller name]"
                                << "123456" << QDate(2016, 6, 21) << qint64(1178) << qint64(82)
                                << qint64(1260) << 700;
    QTest::newRow("01.02a CII") << "01.02a-INVOICE_uncefact.xml"
                                << "[Seller name]"
                                << "123456" << QDate(2016, 6, 21) << qint64(1178) << qint64(82)
                                << qint64(1260) << 700;
}

void TestIncomingReader::samples()
{
    QFETCH(QString, file);
    IncomingEInvoiceData rec;
    QString err;
    TL_NEED_REFERENCE("samples");
    QVERIFY2(readIncomingEInvoice(samplePath(file), rec, err, false), qPrintable(err));
    QTEST(rec.supplierName, "supplier");
    QTEST(rec.invoiceNumber, "number");
    QTEST(rec.issueDate, "issued");
    // A missing due date shows as an invalid QDate, not as an error.
    QVERIFY(!rec.dueDate.isValid());
    QTEST(rec.netCents, "net");
    QTEST(rec.vatCents, "vat");
    QTEST(rec.grossCents, "gross");
    // QTEST needs the exact type of the column, which is int, hence the conversion.
    QTEST(int(rec.vatRateBp), "rate");
    // The record keeps the file's bytes unchanged, not a re-serialised form.
    QCOMPARE(rec.xmlBytes, readSample(file));

    // Four VAT groups are more than the incoming-invoice form can take over.
    for (const QString &name :
         {QStringLiteral("02.01a-INVOICE_ubl.xml"), QStringLiteral("02.01a-INVOICE_uncefact.xml")}) {
        // Independent of the current data row, so it is repeated for each one. Here rec still
        // holds the sample read above.
        QVERIFY(!readIncomingEInvoice(samplePath(name), rec, err, false));
        QCOMPARE(err,
                 QStringLiteral(
                     "Die Übernahme unterstützt eine einzelne Steuergruppe (S, Z oder E mit §-19-Hinweis)."));
    }
}

// Each row differs from a valid invoice in as little as possible and expects the message of one
// particular check. Where a changed amount would also upset another check, the related amounts are
// changed along with it.
void TestIncomingReader::refusals_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("zugferd");
    QTest::addColumn<QString>("message");
    // Set where the message ends in details from the XML parser, whose wording the test does not
    // pin down.
    QTest::addColumn<bool>("prefixOnly");

    const QString dtd = QStringLiteral("Eine XML-Datei mit Dokumenttypdefinition wird nicht übernommen.");
    const QString root = QStringLiteral("Datei ist keine unterstützte UBL- oder CII-Rechnung.");
    const QString kind = QStringLiteral("Die Übernahme unterstützt Standardrechnungen (380) in Euro.");
    const QString parties = QStringLiteral("Lieferant, Rechnungsnummer oder Rechnungsdatum fehlt.");
    const QString group = QStringLiteral(
        "Die Übernahme unterstützt eine einzelne Steuergruppe (S, Z oder E mit §-19-Hinweis).");
    const QString net =
        QStringLiteral("Der Nettobetrag fehlt oder ist außerhalb des unterstützten Bereichs.");
    const QString vat = QStringLiteral("Der Umsatzsteuerbetrag fehlt oder ist mehrdeutig.");
    const QString sums =
        QStringLiteral("Netto, Steuer und Brutto passen nicht zur Berechnung der Eingangsmaske.");
    const QString payable = QStringLiteral("Der Zahlbetrag weicht vom Bruttobetrag ab. Die Eingangsmaske "
                                           "kann den Beleg nicht automatisch übernehmen.");
    const QString zugferd = QStringLiteral("Unterstützt wird ZUGFeRD im Profil EN 16931.");
    const QString xmlError = QStringLiteral("XML konnte nicht gelesen werden: ");

    QByteArray withDoctype = ublInvoice();
    // Puts the DOCTYPE right after the XML declaration. This relies on the fixture's declaration
    // ending in a line break; otherwise nothing would be replaced and the file would stay valid.
    withDoctype.replace("?>\n", "?>\n<!DOCTYPE Invoice>\n");
    QTest::newRow("harmless doctype") << withDoctype << false << dtd << false;
    QTest::newRow("credit note") << ublInvoice(
                                        {{"root", "CreditNote"},
                                         {"ns", "urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2"}})
                                 << false << root << false;
    // Only the namespace differs here, so the root's local name alone is not enough to be
    // accepted.
    QTest::newRow("invoice in a foreign namespace")
        << ublInvoice({{"ns", "urn:example:invoice"}}) << false << root << false;
    // One level more than the deepest accepted invoice, which is the row for depth 64 in
    // accepted_data.
    QTest::newRow("depth 65") << nestedInvoice(65) << false
                              << QStringLiteral("Die XML-Struktur ist zu tief verschachtelt.") << false;
    QTest::newRow("no XRechnung profile")
        << ublInvoice({{"profile", "<cbc:CustomizationID>urn:cen.eu:en16931:2017</cbc:CustomizationID>"}})
        << false << QStringLiteral("In der Datei ist kein XRechnung-Profil angegeben.") << false;
    QTest::newRow("missing profile") << ublInvoice({{"profile", ""}}) << false
                                     << QStringLiteral("In der Datei ist kein XRechnung-Profil angegeben.")
                                     << false;
    // The flag turns the profile rule round: a ZUGFeRD PDF must carry the plain EN 16931 id, an
    // XML file an XRechnung id. The next row has the right id but the wrong syntax, as ZUGFeRD is
    // CII.
    QTest::newRow("ZUGFeRD with XRechnung id") << ciiInvoice() << true << zugferd << false;
    QTest::newRow("ZUGFeRD from a UBL file")
        << ublInvoice({{"profile", "<cbc:CustomizationID>urn:cen.eu:en16931:2017</cbc:CustomizationID>"}})
        << true << zugferd << false;
    QTest::newRow("plain EN 16931 from an XML file")
        << ciiInvoice({{"profile", "urn:cen.eu:en16931:2017"}}) << false
        << QStringLiteral("In der Datei ist kein XRechnung-Profil angegeben.") << false;
    // Invoice type and currency share one message, so this row and the next one expect the same
    // text.
    QTest::newRow("type 386") << ublInvoice({{"type", "<cbc:InvoiceTypeCode>386</cbc:InvoiceTypeCode>"}})
                              << false << kind << false;
    QTest::newRow("USD") << ublInvoice(
                                {{"currency", "<cbc:DocumentCurrencyCode>USD</cbc:DocumentCurrencyCode>"}})
                         << false << kind << false;
    QTest::newRow("no number") << ublInvoice({{"number", ""}}) << false << parties << false;
    // A date that is not in ISO form counts as missing. For the issue date that is a refusal,
    // while a due date in the same state is simply left out.
    QTest::newRow("no issue date") << ublInvoice({{"issue", "<cbc:IssueDate>05.03.2026</cbc:IssueDate>"}})
                                   << false << parties << false;
    // Both names have to go, because the party name stands in when the registration name is
    // missing.
    QTest::newRow("UBL without any seller name")
        << ublInvoice({{"sellerreg", ""}, {"sellername", ""}}) << false << parties << false;
    QTest::newRow("CII without seller name") << ciiInvoice({{"seller", ""}}) << false << parties << false;
    // The number of groups decides, not their content: two subtotals with the same category and
    // rate are refused as well.
    QTest::newRow("two tax subtotals")
        << ublInvoice({{"subtotals", ublSubtotal("S", "19") + ublSubtotal("S", "19")}}) << false << group
        << false;
    QTest::newRow("two header taxes in CII")
        << ciiInvoice({{"taxes",
                        "<ram:ApplicableTradeTax><ram:CategoryCode>S</ram:CategoryCode>"
                        "<ram:RateApplicablePercent>19</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
                        "<ram:ApplicableTradeTax><ram:CategoryCode>S</ram:CategoryCode>"
                        "<ram:RateApplicablePercent>7</ram:RateApplicablePercent></ram:ApplicableTradeTax>"}})
        << false << group << false;
    // The text contains "§ 19" as the start of "§ 19a", so a plain substring search would wrongly
    // accept it. VAT, gross and payable are set to match 0 %, which leaves the reason as the only
    // cause.
    QTest::newRow("E with paragraph 19a")
        << ublInvoice({{"subtotals", ublSubtotal("E", "0", "Steuerfrei nach § 19a UStG")},
                       {"vat", "0"},
                       {"gross", "100.00"},
                       {"payable", "100.00"}})
        << false << group << false;
    // The word for a small business is not enough; the paragraph itself has to be named.
    QTest::newRow("E without a paragraph")
        << ublInvoice({{"subtotals", ublSubtotal("E", "0", "Kleinunternehmer")},
                       {"vat", "0"},
                       {"gross", "100.00"},
                       {"payable", "100.00"}})
        << false << group << false;
    // Category E is taken over only at 0 %, even when the right paragraph is given.
    QTest::newRow("E at 19 %") << ublInvoice({{"subtotals", ublSubtotal("E", "19", "§ 19 UStG")}}) << false
                               << group << false;
    // The amounts still contain 19.00 VAT, yet the group message is expected, so the category and
    // rate are judged before the sums.
    QTest::newRow("S at 0 %") << ublInvoice({{"subtotals", ublSubtotal("S", "0")}}) << false << group
                              << false;
    // A second total makes the VAT ambiguous even though its currency is not the invoice's.
    QTest::newRow("second tax total in another currency")
        << ublInvoice(
               {{"extratax",
                 "<cac:TaxTotal><cbc:TaxAmount currencyID=\"GBP\">16.50</cbc:TaxAmount></cac:TaxTotal>"}})
        << false << vat << false;
    // This row and the next three expect one message for a net amount that does not parse, so a
    // malformed value is treated like a missing one.
    QTest::newRow("net with thousands separator")
        << ublInvoice({{"net", "1,234.00"}}) << false << net << false;
    QTest::newRow("net with third decimal") << ublInvoice({{"net", "1.234"}}) << false << net << false;
    QTest::newRow("net with sign") << ublInvoice({{"net", "-5.00"}}) << false << net << false;
    QTest::newRow("net in exponent form") << ublInvoice({{"net", "1e3"}}) << false << net << false;
    // The file agrees with itself, 100.00 + 19.01 = 119.01. Only recalculating 19 % of the net,
    // which gives 19.00, shows the difference.
    QTest::newRow("VAT 19.01 on 100.00")
        << ublInvoice({{"vat", "19.01"}, {"gross", "119.01"}, {"payable", "119.01"}}) << false << sums
        << false;
    // The payable amount is moved along with the gross, so the refusal comes from 100.00 + 19.00 =
    // 119.00 and not from the payable check.
    QTest::newRow("net plus VAT is not gross")
        << ublInvoice({{"gross", "119.10"}, {"payable", "119.10"}}) << false << sums << false;
    // 5 cents at 19 % are 0.95 cents, which round to 1, while the file states 0. The accepted
    // counterpart is the row "0.95 cents round up".
    QTest::newRow("VAT of 0.05 at 19 % is 0.01")
        << ublInvoice({{"net", "0.05"}, {"gross", "0.05"}, {"vat", "0.00"}, {"payable", "0.05"}}) << false
        << sums << false;
    // Gross stays at 119.00 and 119.00 - 50.00 = 69.00 is correct in itself; it is refused because
    // the payable amount has to equal the gross.
    QTest::newRow("prepaid amount lowers payable")
        << ublInvoice({{"prepaid", "<cbc:PrepaidAmount currencyID=\"EUR\">50.00</cbc:PrepaidAmount>"},
                       {"payable", "69.00"}})
        << false << payable << false;
    // The invoice number is read as plain text, so an element inside it is a read error and not a
    // number put together from parts.
    QTest::newRow("wanted value with a child element")
        << ublInvoice({{"number", "<cbc:ID>RE<cbc:Part>1</cbc:Part></cbc:ID>"}}) << false << xmlError << true;
    QTest::newRow("file cut off") << ublInvoice().left(900) << false << xmlError << true;
}

void TestIncomingReader::refusals()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, zugferd);
    QFETCH(QString, message);
    QFETCH(bool, prefixOnly);
    IncomingEInvoiceData rec;
    QString err;
    QVERIFY(!readIncomingEInvoice(writeTemp(xml), rec, err, zugferd));
    // Besides the fixed beginning there must be some detail after it, so a bare prefix fails.
    if (prefixOnly)
        QVERIFY2(err.startsWith(message) && err.size() > message.size(), qPrintable(err));
    else
        QCOMPARE(err, message);
}

// Valid variants, several of them direct neighbours of a row in refusals_data. Together the two
// tables mark where each rule changes from accepting to refusing, so a changed rule usually needs
// both.
void TestIncomingReader::accepted_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<bool>("zugferd");
    QTest::addColumn<QString>("supplier");
    QTest::addColumn<qint64>("net");
    QTest::addColumn<qint64>("vat");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QDate>("due");

    const QString brandt = QStringLiteral("Holzhandel Brandt GmbH");
    const QDate due(2026, 3, 19);
    QTest::newRow("UBL") << ublInvoice() << false << brandt << qint64(10000) << qint64(1900) << 1900 << due;
    QTest::newRow("depth 64") << nestedInvoice(64) << false << brandt << qint64(10000) << qint64(1900) << 1900
                              << due;
    QTest::newRow("party name when no registration name")
        << ublInvoice({{"sellerreg", ""}}) << false << "Holzhandel Brandt" << qint64(10000) << qint64(1900)
        << 1900 << due;
    // The profile id is compared without regard to case.
    QTest::newRow("profile in capitals")
        << ublInvoice(
               {{"profile", "<cbc:CustomizationID>URN:CEN.EU:EN16931:2017#COMPLIANT#URN:XEINKAUF.DE:KOSIT:"
                            "XRECHNUNG_3.0</cbc:CustomizationID>"}})
        << false << brandt << qint64(10000) << qint64(1900) << 1900 << due;
    // The due date is optional: both a missing and an unreadable one end as an invalid QDate, and
    // the invoice is still taken over.
    QTest::newRow("no due date") << ublInvoice({{"due", ""}}) << false << brandt << qint64(10000)
                                 << qint64(1900) << 1900 << QDate();
    QTest::newRow("unparsable due date") << ublInvoice({{"due", "<cbc:DueDate>bald</cbc:DueDate>"}}) << false
                                         << brandt << qint64(10000) << qint64(1900) << 1900 << QDate();
    QTest::newRow("E with § 19 UStG")
        << ublInvoice({{"subtotals", ublSubtotal("E", "0", "Kein Ausweis nach § 19 UStG")},
                       {"vat", "0"},
                       {"gross", "100.00"},
                       {"payable", "100.00"}})
        << false << brandt << qint64(10000) << qint64(0) << 0 << due;
    // The blank after the paragraph sign may be missing, and a rate of 0.00 counts as 0.
    QTest::newRow("E with §19 without blank")
        << ublInvoice({{"subtotals", ublSubtotal("E", "0.00", "gem. §19 UStG")},
                       {"vat", "0.00"},
                       {"gross", "100.00"},
                       {"payable", "100.00"}})
        << false << brandt << qint64(10000) << qint64(0) << 0 << due;
    // Unlike E, category Z is accepted at 0 % without any exemption text.
    QTest::newRow("Z at 0 % needs no reason") << ublInvoice({{"subtotals", ublSubtotal("Z", "0")},
                                                             {"vat", "0"},
                                                             {"gross", "100.00"},
                                                             {"payable", "100.00"}})
                                              << false << brandt << qint64(10000) << qint64(0) << 0 << due;
    // Rates may have decimals: 19.5 becomes 1950 basis points, and 10000 cents at that rate give
    // 1950 cents of VAT.
    QTest::newRow("19.5 %") << ublInvoice({{"subtotals", ublSubtotal("S", "19.5")},
                                           {"vat", "19.50"},
                                           {"gross", "119.50"},
                                           {"payable", "119.50"}})
                            << false << brandt << qint64(10000) << qint64(1950) << 1950 << due;
    QTest::newRow("0.95 cents round up")
        << ublInvoice({{"net", "0.05"}, {"vat", "0.01"}, {"gross", "0.06"}, {"payable", "0.06"}}) << false
        << brandt << qint64(5) << qint64(1) << 1900 << due;
    // Further decimals are allowed as long as they are zeros.
    QTest::newRow("zeros after the second decimal") << ublInvoice({{"gross", "119.00000"}}) << false << brandt
                                                    << qint64(10000) << qint64(1900) << 1900 << due;
    // This row and the next use the same CII fixture with the flag and profile that belong
    // together; refusals_data holds the swapped pairs.
    QTest::newRow("CII from an XML file")
        << ciiInvoice() << false << brandt << qint64(10000) << qint64(1900) << 1900 << due;
    QTest::newRow("CII from a ZUGFeRD PDF") << ciiInvoice({{"profile", "urn:cen.eu:en16931:2017"}}) << true
                                            << brandt << qint64(10000) << qint64(1900) << 1900 << due;
}

void TestIncomingReader::accepted()
{
    QFETCH(QByteArray, xml);
    QFETCH(bool, zugferd);
    IncomingEInvoiceData rec;
    // A marker text that success must leave untouched, so callers cannot tell success by an empty
    // error but only by the return value.
    QString err = QStringLiteral("unverändert");
    QVERIFY2(readIncomingEInvoice(writeTemp(xml), rec, err, zugferd), qPrintable(err));
    QCOMPARE(err, QStringLiteral("unverändert"));
    QTEST(rec.supplierName, "supplier");
    QTEST(rec.netCents, "net");
    QTEST(rec.vatCents, "vat");
    QCOMPARE(rec.grossCents, rec.netCents + rec.vatCents);
    QTEST(int(rec.vatRateBp), "rate");
    QTEST(rec.dueDate, "due");
    // Not a column, since no row changes the fixture's issue date.
    QCOMPARE(rec.issueDate, QDate(2026, 3, 5));
    QVERIFY(!rec.invoiceNumber.isEmpty());
    QCOMPARE(rec.xmlBytes, xml);
}

// A failed read must not leave a mixture of old and new values. The record is filled by a good
// file first, then a file with an unreadable net amount is refused and the earlier values must
// still be there.
void TestIncomingReader::refusalLeavesRecordAlone()
{
    IncomingEInvoiceData rec;
    QString err;
    QVERIFY(readIncomingEInvoice(writeTemp(ublInvoice()), rec, err, false));
    const IncomingEInvoiceData before = rec;
    QVERIFY(!readIncomingEInvoice(writeTemp(ublInvoice({{"net", "x"}})), rec, err, false));
    QCOMPARE(rec.invoiceNumber, before.invoiceNumber);
    QCOMPARE(rec.netCents, before.netCents);
    QCOMPARE(rec.xmlBytes, before.xmlBytes);

    // A missing file gets the same message as one that is too large.
    QVERIFY(!readIncomingEInvoice(m_dir.filePath(QStringLiteral("fehlt.xml")), rec, err, false));
    QCOMPARE(err, QStringLiteral("Die XML-Datei ist nicht lesbar oder größer als 8 MB."));
}

// The limit is inclusive: 8 * 1024 * 1024 = 8388608 bytes are read, one byte more is refused.
void TestIncomingReader::sizeLimit()
{
    const qint64 limit = 8 * 1024 * 1024;
    QByteArray exact = ublInvoice();
    // Pads to the exact limit whatever the size of the fixture, so the test holds when the fixture
    // changes.
    exact.append(QByteArray(limit - exact.size(), ' ')); // white space after the root is allowed
    QCOMPARE(exact.size(), limit);
    IncomingEInvoiceData rec;
    QString err;
    QVERIFY2(readIncomingEInvoice(writeTemp(exact), rec, err, false), qPrintable(err));
    QCOMPARE(rec.xmlBytes.size(), limit);

    exact.append(' ');
    QVERIFY(!readIncomingEInvoice(writeTemp(exact), rec, err, false));
    QCOMPARE(err, QStringLiteral("Die XML-Datei ist nicht lesbar oder größer als 8 MB."));
}

// Accepts one to nine digits, optionally followed by a point and decimals of which only the first
// two may be non-zero. The rows that fail also expect 0 as the returned value.
void TestIncomingReader::parseXmlAmountCents_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("whole") << "19" << true << qint64(1900);
    QTest::newRow("one decimal") << "19.5" << true << qint64(1950);
    QTest::newRow("two decimals") << "0.05" << true << qint64(5);
    QTest::newRow("trailing zeros") << "19.000" << true << qint64(1900);
    QTest::newRow("leading zeros") << "007.10" << true << qint64(710);
    // 99999999999 cents do not fit into 32 bits, hence the LL suffix and the qint64 column.
    QTest::newRow("largest") << "999999999.99" << true << qint64(99999999999LL);
    QTest::newRow("ten digits") << "1000000000" << false << qint64(0);
    QTest::newRow("third decimal") << "1.234" << false << qint64(0);
    QTest::newRow("point without digits") << "5." << false << qint64(0);
    QTest::newRow("sign") << "-5.00" << false << qint64(0);
    QTest::newRow("comma") << "12,50" << false << qint64(0);
    // The text is not trimmed; a leading blank is enough to refuse it.
    QTest::newRow("blank") << " 12.50" << false << qint64(0);
    QTest::newRow("exponent") << "1e3" << false << qint64(0);
    // QChar::isDigit accepts these characters, so a parser built on it would let them through;
    // only 0 to 9 count here.
    QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662") << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
}

void TestIncomingReader::parseXmlAmountCents()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    bool parsed = !ok; // the routine must set the flag either way
    // The leading :: is needed because this slot has the same name and would hide the free
    // function.
    QTEST(::parseXmlAmountCents(text, parsed), "cents");
    QCOMPARE(parsed, ok);
}

// The DOCTYPE alone must end the read, with the same message as for the harmless one, before any
// entity is expanded.
void TestIncomingReader::entityExpansionStopsAtOnce()
{
    const QByteArray bomb = entityExpansionFile();
    // Well below the 8 MB limit, so the refusal cannot come from the size check.
    QVERIFY(bomb.size() > 200 * 1024 && bomb.size() < 1024 * 1024);
    IncomingEInvoiceData rec;
    QString err;
    const QString path = writeTemp(bomb);
    // Taken after the file is written, so that building and writing it do not count towards the
    // growth measured below.
    const qint64 peakBefore = peakResidentKb();
    QVERIFY(!readIncomingEInvoice(path, rec, err, false));
    QVERIFY(peakResidentKb() - peakBefore < 64 * 1024);
    QCOMPARE(err, QStringLiteral("Eine XML-Datei mit Dokumenttypdefinition wird nicht übernommen."));
}

TL_TEST_MAIN(TestIncomingReader)
#include "tst_incoming_reader.moc"
