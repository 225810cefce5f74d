/*
 * Checks the local quick check of XRechnung files, which sorts its findings into errors, hints and
 * results. Most cases start from one complete UBL invoice built by ublInvoice() and replace named
 * parts of it, so a row shows the effect of a single change. The expected lists are mostly
 * compared whole, which means an extra finding fails a test just as a missing one does. Reference
 * samples, the IBAN check, the HTML report and a file with entity expansion are covered by tests
 * of their own.
 */
#include "einvoice/quick_check.h"
#include "tests/einvoice/xml_fixtures.h"
#include "tests/support/test_env.h"

using namespace EInvoiceFixture;

namespace {

// Expected as the sole result when a check runs to its end without errors. Hints do not prevent
// it: an invoice without an IBAN gets a hint and this text.
const QString kNoErrors =
    QStringLiteral("Die lokale Vorprüfung hat keine Fehler gefunden. Dies ist keine KoSIT-Freigabe.");

// Builds one invoice line. An empty id or quantity leaves the element out altogether, while the
// net amount is written whatever it contains, so a word can stand in place of a number.
QString line(const QString &id, const QString &quantity, const QString &net, bool taxCategory = true)
{
    return QStringLiteral("<cac:InvoiceLine>") + (id.isEmpty() ? QString() : "<cbc:ID>" + id + "</cbc:ID>") +
           (quantity.isEmpty() ? QString()
                               : "<cbc:InvoicedQuantity>" + quantity + "</cbc:InvoicedQuantity>") +
           "<cbc:LineExtensionAmount>" + net +
           "</cbc:LineExtensionAmount><cac:Item><cbc:Name>Brett</cbc:Name>" +
           (taxCategory
                ? QStringLiteral("<cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID></cac:ClassifiedTaxCategory>")
                : QString()) +
           "</cac:Item></cac:InvoiceLine>";
}

// Gives the account alone; the caller adds the PaymentMeans element around it, so two accounts can
// be put into two separate payment means.
QString payee(const QString &iban)
{
    return QStringLiteral("<cac:PayeeFinancialAccount><cbc:ID>%1</cbc:ID></cac:PayeeFinancialAccount>")
        .arg(iban);
}

} // namespace

class TestQuickCheck : public QObject
{
    Q_OBJECT

private slots:
    void samples();
    void findings_data();
    void findings();
    void syntaxErrorEndsTheCheck();
    void isValidIban_data();
    void isValidIban();
    void report();
    void entityExpansionStopsAtOnce();
};

// Runs the check on published sample invoices, whose structure does not come from the fixture used
// in the other tests.
void TestQuickCheck::samples()
{
    TL_NEED_REFERENCE("samples");
    QuickCheckResult r = quickCheckXRechnungFile(readSample(QStringLiteral("01.02a-INVOICE_ubl.xml")));
    QCOMPARE(r.errors, QStringList());
    QCOMPARE(r.results, QStringList{kNoErrors});

    // The buyer has only a registration name: that is its name. The seller's VAT id is written with a blank.
    r = quickCheckXRechnungFile(readSample(QStringLiteral("01.01a-INVOICE_ubl.xml")));
    // The blank in the VAT id is not removed before the format is checked, and the message quotes
    // the value just as it was read.
    QCOMPARE(r.errors,
             QStringList{QStringLiteral("Die deutsche USt-IdNr. hat nicht das Format DE gefolgt von neun "
                                        "Ziffern (aktuell: 'DE 123456789').")});
    QCOMPARE(r.hints, QStringList());

    // A second TaxTotal (tax currency) runs into the first one.
    r = quickCheckXRechnungFile(readSample(QStringLiteral("02.01a-INVOICE_ubl.xml")));
    QCOMPARE(r.errors,
             QStringList{QStringLiteral("Mindestens ein Rechnungsbetrag (Netto, Steuer, Brutto, Zahlbetrag) "
                                        "fehlt oder ist ungültig.")});

    // CII is not this check's format: every UBL value is missing.
    r = quickCheckXRechnungFile(readSample(QStringLiteral("01.01a-INVOICE_uncefact.xml")));
    // value(0) yields an empty string if the list is empty, so a missing error shows up as a
    // failed comparison and not as an access outside the list. Of the many errors in this file,
    // this first one and the two below are pinned.
    QCOMPARE(r.errors.value(0),
             QStringLiteral("Dies ist keine unterstützte UBL-Invoice-2-XRechnung. Andere Formate "
                            "müssen gesondert geprüft werden."));
    QVERIFY(r.errors.contains(QStringLiteral("Rechnungsnummer fehlt.")));
    QVERIFY(r.errors.contains(QStringLiteral("Keine Rechnungspositionen gefunden.")));
    QVERIFY(r.results.isEmpty());
}

// Each row replaces parts of the complete invoice and lists the errors and hints expected for it.
// When an amount is changed, the amounts that depend on it are changed along with it, so that a
// single rule is broken.
void TestQuickCheck::findings_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("hints");

    const QString ibanError = QStringLiteral("IBAN-Prüfziffer oder IBAN-Aufbau ist ungültig.");
    const QString ibanLength = QStringLiteral("Deutsche IBAN muss 22 Zeichen haben.");
    const QString wrap = QStringLiteral("<cac:PaymentMeans>%1</cac:PaymentMeans>");

    // The starting point of the other rows: with nothing replaced there must be no finding,
    // otherwise their lists would not show the effect of the change alone.
    QTest::newRow("complete invoice") << ublInvoice() << QStringList() << QStringList();
    QTest::newRow("empty file") << QByteArray() << QStringList{"Datei ist leer."} << QStringList();
    // The text breaks off after the root element, but no syntax error is expected: the check has
    // to stop as soon as it recognises a credit note.
    QTest::newRow("credit note, broken further on")
        << QByteArray("<CreditNote xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2\"><ID>")
        << QStringList()
        << QStringList{
               "Für Storno-XML bitte den KoSIT-Validator verwenden. Die lokale Schnellprüfung ist für "
               "Standardrechnungen ausgelegt."};
    QTest::newRow("test buyer reference")
        << ublInvoice({{"buyerref", "<cbc:BuyerReference>BT-10</cbc:BuyerReference>"}}) << QStringList()
        << QStringList{"Käuferreferenz enthält den Testwert 'BT-10'. Echte Referenz prüfen."};
    QTest::newRow("no buyer reference")
        << ublInvoice({{"buyerref", ""}}) << QStringList{"Käuferreferenz (BT-10) fehlt."} << QStringList();
    // The registration name stands in for the missing name. An error comes only when both are
    // gone, as in the next row.
    QTest::newRow("seller only with registration name")
        << ublInvoice({{"sellername", ""}}) << QStringList() << QStringList();
    QTest::newRow("seller without any name")
        << ublInvoice({{"sellername", ""}, {"sellerreg", ""}})
        << QStringList{"Name des Rechnungsausstellers fehlt."} << QStringList();
    // The street may be absent on both sides, whereas a missing postcode makes each address
    // incomplete and gives one error per party.
    QTest::newRow("address without street")
        << ublInvoice({{"sellerstreet", ""}, {"buyerstreet", ""}}) << QStringList() << QStringList();
    QTest::newRow("address without postcode")
        << ublInvoice({{"sellerzip", ""}, {"buyerzip", ""}})
        << QStringList{"Ausstelleranschrift ist unvollständig.", "Empfängeranschrift ist unvollständig."}
        << QStringList();
    // Does not start with DE, so the rule of DE and nine digits is not applied to it.
    QTest::newRow("tax number instead of VAT id")
        << ublInvoice({{"sellervat", "151/123/45678"}}) << QStringList() << QStringList();
    QTest::newRow("VAT id with eight digits")
        << ublInvoice({{"sellervat", "DE12345678"}})
        << QStringList{"Die deutsche USt-IdNr. hat nicht das Format DE gefolgt von neun Ziffern (aktuell: "
                       "'DE12345678')."}
        << QStringList();
    // The five blanks bring the 22 characters to 27, hence the error about the length. The check
    // digit error is not expected, because isValidIban() accepts an IBAN written in groups.
    QTest::newRow("IBAN in groups") << ublInvoice(
                                           {{"payment", wrap.arg(payee("DE89 3704 0044 0532 0130 00"))}})
                                    << QStringList{ibanLength} << QStringList();
    // The length is still 22, so the check digit is the one thing wrong.
    QTest::newRow("IBAN with changed check digit")
        << ublInvoice({{"payment", wrap.arg(payee("DE88370400440532013000"))}}) << QStringList{ibanError}
        << QStringList();
    QTest::newRow("no IBAN") << ublInvoice({{"payment", ""}}) << QStringList()
                             << QStringList{"Keine IBAN eingetragen. Zahlungsweg prüfen."};
    // The two account numbers are read as one text of 44 characters, which fails both the check of
    // the structure and the one of the German length.
    QTest::newRow("two payee accounts")
        << ublInvoice({{"payment", wrap.arg(payee("DE89370400440532013000")) +
                                       wrap.arg(payee("DE02120300000000202051"))}})
        << QStringList{ibanError, ibanLength} << QStringList();
    // The sum of the lines may differ from the net amount by up to 0.02. One cent here and two
    // cents further down give no finding, three cents give a hint. Gross and payable rise along
    // with the net amount, so their own comparisons still hold.
    QTest::newRow("net one cent above the lines")
        << ublInvoice({{"net", "100.01"}, {"gross", "119.01"}, {"payable", "119.01"}}) << QStringList()
        << QStringList();
    QTest::newRow("net three cents above the lines")
        << ublInvoice({{"net", "100.03"}, {"gross", "119.03"}, {"payable", "119.03"}}) << QStringList()
        << QStringList{"Summe der Positionsnettobeträge (100.00) weicht vom ausgewiesenen Netto (100.03) ab. "
                       "Belegzuschläge prüfen."};
    // In doubles 0.05 - 0.03 is a little more than 0.02.
    QTest::newRow("net two cents above small lines") << ublInvoice({{"lines", line("1", "1", "0.03")},
                                                                    {"net", "0.05"},
                                                                    {"vat", "0.01"},
                                                                    {"gross", "0.06"},
                                                                    {"payable", "0.06"}})
                                                     << QStringList() << QStringList();
    // Read as a number, 1e2 is 100 and would fit the other amounts. The error can therefore come
    // only from the notation, which is not accepted for amounts.
    QTest::newRow("amount in exponent form")
        << ublInvoice({{"net", "1e2"}})
        << QStringList{"Mindestens ein Rechnungsbetrag (Netto, Steuer, Brutto, Zahlbetrag) fehlt oder ist "
                       "ungültig."}
        << QStringList();
    // Payable follows the changed gross, so just net plus tax against gross is off. This is an
    // error, while a deviation from the sum of the lines is a hint.
    QTest::newRow("gross three cents off")
        << ublInvoice({{"gross", "119.03"}, {"payable", "119.03"}})
        << QStringList{"Netto plus Umsatzsteuer stimmt nicht mit Brutto überein."} << QStringList();
    // 119.00 minus 50.00 leaves 69.00. In the next row payable is not reduced, and the difference
    // of 50.00 gives a hint.
    QTest::newRow("payable is gross minus prepaid")
        << ublInvoice({{"prepaid", "<cbc:PrepaidAmount>50.00</cbc:PrepaidAmount>"}, {"payable", "69.00"}})
        << QStringList() << QStringList();
    QTest::newRow("payable ignores prepaid")
        << ublInvoice({{"prepaid", "<cbc:PrepaidAmount>50.00</cbc:PrepaidAmount>"}}) << QStringList()
        << QStringList{
               "Brutto abzüglich bereits gezahltem Betrag stimmt nicht mit dem Zahlbetrag überein. Rundung "
               "und Abschläge prüfen."};
    // Payable is set to 120.00, which is 119.00 minus -1.00, so the calculation works out and the
    // sign remains as the reason for the error.
    QTest::newRow("negative prepaid")
        << ublInvoice({{"prepaid", "<cbc:PrepaidAmount>-1.00</cbc:PrepaidAmount>"}, {"payable", "120.00"}})
        << QStringList{"Der bereits gezahlte Betrag ist ungültig."} << QStringList();
    // The texts of both tax amounts are joined: 19.00 followed by 16.50 would give 19.0016.50,
    // which is not a number. The amount then counts as invalid, and neither amount is picked over
    // the other.
    QTest::newRow("second tax total")
        << ublInvoice({{"extratax", "<cac:TaxTotal><cbc:TaxAmount>16.50</cbc:TaxAmount></cac:TaxTotal>"}})
        << QStringList{"Mindestens ein Rechnungsbetrag (Netto, Steuer, Brutto, Zahlbetrag) fehlt oder ist "
                       "ungültig."}
        << QStringList();
    QTest::newRow("no tax subtotal")
        << ublInvoice({{"subtotals", ""}})
        << QStringList{"Umsatzsteuerübersicht (TaxTotal/TaxSubtotal) unvollständig."} << QStringList();
    // The nets 40.00, 30.00 and 30.00 still add up to 100.00, so no hint about the sum appears. A
    // missing quantity is an error, a missing tax category a hint.
    QTest::newRow("three lines, the second incomplete")
        << ublInvoice(
               {{"lines", line("1", "1", "40.00") + line("2", "", "30.00", false) + line("3", "2", "30.00")}})
        << QStringList{"Rechnungsposition 2: Menge fehlt."}
        << QStringList{"Rechnungsposition 2: Umsatzsteuerkategorie nicht angegeben."};
    // The number in the message is the place of the line in the file, since this line has no id to
    // quote. The word "viel" adds nothing to the sum, so the totals are set to 0 to match it.
    QTest::newRow("line without id and net")
        << ublInvoice({{"lines", line("", "1", "viel")},
                       {"net", "0"},
                       {"vat", "0"},
                       {"gross", "0"},
                       {"payable", "0"}})
        << QStringList{"Rechnungsposition 1: Positionsnummer fehlt.",
                       "Rechnungsposition 1: Nettobetrag fehlt oder ist keine Zahl."}
        << QStringList();
    // The issue date has the right form, but February has no 30th day. The totals are 0 because
    // there are no lines to add up. The errors are expected in this order: dates first, then the
    // missing lines.
    QTest::newRow("no lines, bad dates, other currency")
        << ublInvoice({{"lines", ""},
                       {"issue", "<cbc:IssueDate>2026-02-30</cbc:IssueDate>"},
                       {"due", "<cbc:DueDate>morgen</cbc:DueDate>"},
                       {"currency", "<cbc:DocumentCurrencyCode>CHF</cbc:DocumentCurrencyCode>"},
                       {"net", "0"},
                       {"vat", "0"},
                       {"gross", "0"},
                       {"payable", "0"}})
        << QStringList{"Rechnungsdatum fehlt oder ist ungültig.", "Fälligkeitsdatum ist ungültig.",
                       "Keine Rechnungspositionen gefunden."}
        << QStringList{"Rechnungswährung ist nicht EUR. Bitte gesondert prüfen."};
}

// Compares errors and hints in full, including their order, and works out the expected result from
// the row instead of taking it from a column.
void TestQuickCheck::findings()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, errors);
    const QuickCheckResult r = quickCheckXRechnungFile(xml);
    QCOMPARE(r.errors, errors);
    QTEST(r.hints, "hints");
    // An empty file and a credit note end the check early. The credit note is the case that needs
    // this: it has no errors and must still not get the text for a passed check.
    const bool complete = !xml.isEmpty() && !xml.startsWith("<CreditNote");
    QCOMPARE(r.results, errors.isEmpty() && complete ? QStringList{kNoErrors} : QStringList());
}

// A syntax error has to come first in the list and end the check, without throwing away what was
// found before it.
void TestQuickCheck::syntaxErrorEndsTheCheck()
{
    // The first line is complete XML but lacks an id, which gives a finding. The second closes its
    // id with the wrong tag and breaks the document there.
    QByteArray xml =
        ublInvoice({{"lines", line("", "1", "10.00") + "<cac:InvoiceLine><cbc:ID>2</cbc:Oops>"}});
    const QuickCheckResult r = quickCheckXRechnungFile(xml);
    QVERIFY2(r.errors.value(0).startsWith(QStringLiteral("XML-Syntaxfehler in Zeile 9, Spalte ")),
             qPrintable(r.errors.value(0)));
    // Findings of lines read before the error stay; no document check and no result.
    QCOMPARE(r.errors.mid(1), QStringList{QStringLiteral("Rechnungsposition 1: Positionsnummer fehlt.")});
    QVERIFY(r.results.isEmpty());
}

// Covers the IBAN check by itself. It works on the characters alone and does not ask whether the
// account exists, which is why the sample dummy is valid.
void TestQuickCheck::isValidIban_data()
{
    QTest::addColumn<QString>("iban");
    QTest::addColumn<bool>("valid");
    QTest::newRow("German") << "DE89370400440532013000" << true;
    // Blanks and lower case are accepted here, although the quick check of a file reports a German
    // IBAN with blanks for its length.
    QTest::newRow("groups and lower case") << "de89 3704 0044 0532 0130 00" << true;
    QTest::newRow("Austrian") << "AT611904300234573201" << true;
    QTest::newRow("letters inside") << "GB82WEST12345698765432" << true;
    QTest::newRow("sample dummy") << "DE79000000001234567890" << true;
    // The check digits come last in the number that is divided by 97, and the remainder has to be
    // 1. Lowering 89 to 88 lowers the remainder to 0.
    QTest::newRow("changed check digit") << "DE88370400440532013000" << false;
    QTest::newRow("too short") << "DE8937040044" << false;
    // Has 37 characters, while an IBAN ends at 34.
    QTest::newRow("too long") << "DE89370400440532013000123456789012345" << false;
    // A tab is not dropped the way a blank is.
    QTest::newRow("tab inside") << "DE89\t370400440532013000" << false;
    QTest::newRow("empty") << "" << false;
}

void TestQuickCheck::isValidIban()
{
    QFETCH(QString, iban);
    // The slot has the same name as the function under test and hides it inside the class, so the
    // leading colons are needed to reach the global one.
    QTEST(::isValidIban(iban), "valid");
}

// Checks the frame of the page, the counts in the headings and the escaping. An empty file serves
// as the shortest input that yields exactly one error.
void TestQuickCheck::report()
{
    QString html = renderQuickCheckHtml(QByteArray());
    QVERIFY(
        html.startsWith(QStringLiteral("<html><body style='font-family:Arial;color:#111;font-size:11pt'><h2>"
                                       "XRechnung: lokale Vorprüfung</h2>")));
    // Sections without entries are still written, with a count of 0 and an empty list.
    QVERIFY(html.contains(
        QStringLiteral("<h3>Fehler (1)</h3><ul><li>Datei ist leer.</li></ul>"
                       "<h3>Hinweise / zu prüfen (0)</h3><ul></ul><h3>Ergebnis (0)</h3><ul></ul>")));
    QVERIFY(html.endsWith(QStringLiteral("<p>Für den rechtskonformen Versand zusätzlich mit der aktuellen "
                                         "KoSIT-Prüfkonfiguration prüfen.</p></body></html>")));

    // Text from the file is shown as text.
    html = renderQuickCheckHtml(ublInvoice({{"sellervat", "DE&lt;b&gt;1&amp;2"}}));
    // The XML reader turns the value into DE<b>1&2, and the report has to escape it again, so the
    // page ends up with the same character sequences as the file.
    QVERIFY2(html.contains(QStringLiteral("(aktuell: 'DE&lt;b&gt;1&amp;2')")), qPrintable(html));
    QVERIFY(!html.contains(QStringLiteral("<b>1")));

    QString section;
    // The title is escaped like the entries, and the count in brackets comes from the length of
    // the list. The section is added to the string passed in, which is empty here.
    appendHtmlListSection(section, QStringLiteral("A<B"), {QStringLiteral("x & y")});
    QCOMPARE(section, QStringLiteral("<h3>A&lt;B (1)</h3><ul><li>x &amp; y</li></ul>"));
}

// A file built to blow up through nested entities must be turned away at its document type
// declaration, before anything is expanded. Memory use is measured as well, because the right
// message alone would not show when the check stopped.
void TestQuickCheck::entityExpansionStopsAtOnce()
{
    const QByteArray bomb = entityExpansionFile();
    // Taken after the file has been built, so its own size does not count. A peak never falls, so
    // the difference below shows by how much the check raised it; the limit is 64 * 1024 kB, that
    // is 64 MB.
    const qint64 peakBefore = peakResidentKb();
    const QuickCheckResult r = quickCheckXRechnungFile(bomb);
    QVERIFY(peakResidentKb() - peakBefore < 64 * 1024);
    QCOMPARE(r.errors,
             QStringList{QStringLiteral("Eine XML-Datei mit Dokumenttypdefinition wird nicht ausgewertet.")});
    QVERIFY(r.results.isEmpty());
}

// As the class with Q_OBJECT is declared in this .cpp, its moc output is included below.
TL_TEST_MAIN(TestQuickCheck)
#include "tst_quick_check.moc"
