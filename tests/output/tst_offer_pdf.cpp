/*
 * Checks offer PDF output in three layers: the HTML and totals built from the rows, the small
 * rules for headings, file names and page breaks, and the finished file as the offer window
 * produces it. The window tests insert an offer into a shared database, select it on a new page,
 * render it and compare the prompts and the extracted text. Queued answers steer the questions on
 * the way and must be queued before the rendering, in the order of the questions. The offers
 * folder is removed before each test, so its existence shows whether an output got as far as
 * writing.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "masterdata/company_schema.h"
#include "masterdata/document_texts.h"
#include "output/offer_page_layout.h"
#include "output/offer_pdf.h"
#include "output/ui/pdf_actions.h"
#include "sales/ui/offer_manager_widget.h"
#include "tests/sales/offer_fixture.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/test_env.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace OfferFixture;

namespace {

using TlTest::pdfTool;

// The text layer with every run of white space made one blank; page > 0 gives only that page.
QString pdfText(const QString &path, int page = 0)
{
    // With page 0 the whole document is read. Otherwise -f and -l name the same page, which limits
    // pdftotext to that one.
    QStringList args = {QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    // With the column gaps reduced to single blanks, a label and its value can be searched as one
    // string, such as "Datum: 02.03.2026". Line ends are lost, so this text cannot show what
    // stands below what.
    return pdfTool(QStringLiteral("pdftotext"), args << path << QStringLiteral("-")).simplified();
}

// Gives -1 if pdfinfo reports no page count, which fails the comparisons with 1 and with pages >=
// 2.
int pdfPages(const QString &path)
{
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                                              .match(pdfTool(QStringLiteral("pdfinfo"), {path}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// An unreadable file gives the same empty array as an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString offersFolder()
{
    return documentsPath(QStringLiteral("Angebote"));
}

// Leaves out the message text; tests that care about the wording compare TlTest::shownPrompts()
// instead.
QStringList kinds()
{
    QStringList list;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        list << shown.kind + QLatin1Char('|') + shown.title;
    return list;
}

// Prices are in cents, discount and tax in basis points: 1999 is 19,99 €, 1000 is 10 % and 1900 is
// 19 %. The sku is a null string by default, which offerWith() turns into an empty one before it
// is stored.
OfferLine line(const QString &description, double quantity, qint64 price, int discountBp, int taxBp,
               const QString &source = QStringLiteral("frei"), const QString &sku = QString())
{
    OfferLine result;
    result.description = description;
    result.quantity = quantity;
    result.unit_price_cents = price;
    result.discount_bp = discountBp;
    result.tax_bp = taxBp;
    result.source = source;
    result.sku = sku;
    result.unit = QStringLiteral("Stk");
    return result;
}

// The two lines of the worked example: 3 × 19,99 € less 10 % at 19 %, 2,5 × 25,50 € at 7 %.
QList<OfferPdfRow> workedExample()
{
    // The first value of each row is the position number, which is printed as given.
    return {{1, line(QStringLiteral("Kupferrohr"), 3, 1999, 1000, 1900)},
            {2, line(QStringLiteral("Montage"), 2.5, 2550, 0, 700)}};
}

} // namespace

class TestOfferPdf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void htmlWorkedExample();
    void htmlRowsAndTexts();
    void stripHeading_data();
    void stripHeading();
    void pageBreak_data();
    void pageBreak();
    void pdfPath_data();
    void pdfPath();
    void refusals();
    void unconfirmedPriceAskedBeforeFolder();
    void workedExampleInThePdf();
    void longOfferSpansPages();
    void breaksFallBetweenLines();

private:
    qint64 offerWith(const QString &number, const QList<OfferLine> &lines);
    void render(const QString &number);

    // Shared by the whole run and not emptied between tests, so each offer needs a number of its
    // own.
    QSqlDatabase m_db;
    qint64 m_customer = 0;
};

// The "&" in the company name must come through to the page unchanged. There is a tax number but
// no VAT id, which workedExampleInThePdf() needs to show that the line for a missing id is left
// out.
void TestOfferPdf::initTestCase()
{
    m_db = InvoiceFixture::freshDatabase(QStringLiteral("offer_pdf"));
    QString error;
    QVERIFY2(ensureCompanySchema(m_db, &error), qPrintable(error));
    mustExec(m_db, QStringLiteral("INSERT INTO tl_company_profile(setting_key,setting_value) VALUES "
                                  "('company_name','Sanitär Lindner & Co'),('street','Rohrweg 3'),"
                                  "('postal_code','34117'),('city','Kassel'),('telefon','0561 777'),"
                                  "('e_mail','info@lindner.example'),('tax_number','026 905 12345')"));
    mustExec(m_db, QStringLiteral("INSERT INTO tl_company_bank_accounts(bank_name,account_holder,iban,bic,"
                                  "is_default) VALUES('Kasseler Bank','Lindner','DE02520503530000012345',"
                                  "'HELADEF1KAS',1)"));
    m_customer = addCustomer(m_db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
}

// Removing the folder keeps a PDF of an earlier test from raising the overwrite question, and lets
// a test prove by the missing folder that an output stopped early.
void TestOfferPdf::init()
{
    TlTest::resetPrompts();
    TlDesktop::setTestMode(true);
    TlDesktop::clearOpened();
    QDir(offersFolder()).removeRecursively();
}

// Inserts the offer and its lines directly by SQL, with positions counted from 1 in list order.
// The customer name carries "<", ">" and "&", so each rendered offer also tests that such
// characters are escaped.
qint64 TestOfferPdf::offerWith(const QString &number, const QList<OfferLine> &lines)
{
    const qint64 id = addOffer(m_db, number, m_customer, QStringLiteral("Frieda <Stein> & Co"));
    // Empty notes add no paragraph of their own at the end of the offer.
    mustExec(m_db, QStringLiteral("UPDATE tl_offers SET notes='' WHERE id=?"), {id});
    // Counted up while the values are bound. The sku is replaced there when it is null, since Qt
    // binds a null string as SQL NULL and not as empty text.
    int position = 0;
    for (const OfferLine &offerLine : lines)
        mustExec(m_db,
                 QStringLiteral("INSERT INTO tl_offer_lines(offer_id,position,sku,description,unit,quantity,"
                                "unit_price_cents,discount_bp,tax_bp,source) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                 {id, ++position, offerLine.sku.isNull() ? QStringLiteral("") : offerLine.sku,
                  offerLine.description, offerLine.unit, offerLine.quantity, offerLine.unit_price_cents,
                  offerLine.discount_bp, offerLine.tax_bp, offerLine.source});
    return id;
}

// Renders through the real window. The page is created anew for each call, after the offer was
// inserted, and the row is found by the offer number in column 0. Answers to the questions that
// follow must already be queued.
void TestOfferPdf::render(const QString &number)
{
    OfferManagerWidget page(m_db);
    QTableWidget *table = page.offerTable();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text() == number)
            table->setCurrentCell(row, 0);
    // Without a selection the output would end with the request to select an offer, and later
    // checks would fail for a reason hard to see.
    QVERIFY(selectedOfferId(&page) > 0);
    renderOfferPdf(&page);
}

// Traces the worked example. 3 × 19,99 € = 59,97 €, less 6,00 € (599,7 cents rounded) leaves 53,97
// €, with 10,25 € VAT; 2,5 × 25,50 € = 63,75 €, with 4,46 € VAT. Net is 117,72 €, and with 14,71 €
// VAT the gross is 132,43 €.
void TestOfferPdf::htmlWorkedExample()
{
    OfferPdfTotals totals;
    const QString html = buildOfferHtml(workedExample(), {}, germanLocale(), &totals);
    QCOMPARE(totals.net, qint64(11772));
    QCOMPARE(totals.discount, qint64(600));
    // The map is ordered by rate, so 7 % comes before 19 % although the 19 % line is first in the
    // offer.
    QCOMPARE(totals.vatByRate, (QMap<int, qint64>{{700, 446}, {1900, 1025}}));
    QCOMPARE(totals.gross(), qint64(13243));
    QVERIFY(!totals.unconfirmedPrice);

    // The amount column shows the amount before the discount, the discount beneath it.
    QVERIFY(html.contains(
        QStringLiteral("<td class='num'>59,97 €<div class='rebate-amount'>-6,00 €</div></td>")));
    QVERIFY(html.contains(QStringLiteral("<div class='rebate-line'>Rabatt: 10,00 %</div>")));
    // Quantities are printed with three decimals, and a line without a discount has no div inside
    // its amount cell.
    QVERIFY(html.contains(QStringLiteral(
        "<td class='num'>2,500</td><td>Stk</td><td class='num'>25,50 €</td><td class='num'>63,75 €</td>")));
    const QString row = QStringLiteral("<tr><td width='55%'></td><td width='28%' align='right'>%1</td>"
                                       "<td width='17%' align='right'>%2</td></tr>");
    const qsizetype discount =
        html.indexOf(row.arg(QStringLiteral("Nachlass gesamt"), QStringLiteral("-6,00 €")));
    const qsizetype net = html.indexOf(row.arg(QStringLiteral("Gesamt netto"), QStringLiteral("117,72 €")));
    const qsizetype vat7 = html.indexOf(row.arg(QStringLiteral("USt 7,00 %"), QStringLiteral("4,46 €")));
    const qsizetype vat19 = html.indexOf(row.arg(QStringLiteral("USt 19,00 %"), QStringLiteral("10,25 €")));
    // Fixes the order of the total rows: discount, net, then the VAT rates ascending. A missing
    // row gives -1 and breaks the chain, as discount must be above 0 and each later position
    // greater still.
    QVERIFY(discount > 0 && discount < net && net < vat7 && vat7 < vat19);
    QVERIFY(html.contains(
        QStringLiteral("<tr class='total'><td width='55%'></td><td width='28%' align='right'>"
                       "Gesamt brutto</td><td width='17%' align='right'>132,43 €</td></tr></table>")));
    QVERIFY(html.startsWith(QStringLiteral("<!doctype html><html><head><meta charset='utf-8'/><style>")));
    QVERIFY(html.endsWith(QStringLiteral("</body></html>")));
}

// First a row without discount and texts, then the same row without a price and with all three
// texts. Between them they show which parts of the HTML appear only when there is something to
// say.
void TestOfferPdf::htmlRowsAndTexts()
{
    OfferPdfTotals totals;
    // The only row has position 4, which shows that the number is taken from the row and not
    // counted. Its text holds markup characters and a line end, which must become entities and a
    // break.
    QList<OfferPdfRow> rows = {{4, line(QStringLiteral("Rohr <DN 15> & Bogen\nzweite Zeile"), 1, 1000, 0, 0,
                                        QStringLiteral("datanorm_ungeprueft"), QStringLiteral("A&B"))}};
    QString html = buildOfferHtml(rows, {}, germanLocale(), &totals);
    QVERIFY(html.contains(
        QStringLiteral("<tr><td class='center'>4</td><td>Rohr &lt;DN 15&gt; &amp; Bogen<br/>zweite "
                       "Zeile<div class='small'>Art.-Nr.: A&amp;B</div></td>")));
    // No discount: neither rebate divs nor the discount row; a 0 % rate still has its row.
    QVERIFY(!html.contains(QStringLiteral("Rabatt")));
    QVERIFY(!html.contains(QStringLiteral("<div class='rebate-amount'>")));
    QVERIFY(!html.contains(QStringLiteral("Nachlass gesamt")));
    QVERIFY(html.contains(QStringLiteral("USt 0,00 %</td><td width='17%' align='right'>0,00 €")));
    // A catalogue line with a price is confirmed; no texts give no paragraphs.
    QVERIFY(!totals.unconfirmedPrice);
    QVERIFY(!html.contains(QStringLiteral("<p")));

    // Only the price changes. A line from this source counts as unconfirmed when its price is 0;
    // with 10,00 € above it did not.
    rows.first().line.unit_price_cents = 0;
    html = buildOfferHtml(rows,
                          {QStringLiteral("Guten Tag\n<Frau> Stein"), QStringLiteral("Danke"),
                           QStringLiteral("Hinweis & Notiz")},
                          germanLocale(), &totals);
    QVERIFY(totals.unconfirmedPrice);
    // The order is fixed here: heading, intro, draft warning, table. The other two texts follow
    // after the totals.
    QVERIFY(html.contains(
        QStringLiteral("<h1>Angebot</h1><p>Guten Tag<br>&lt;Frau&gt; Stein</p><p class='warn'>"
                       "ENTWURF: Mindestens ein Verkaufspreis ist noch nicht bestätigt.</p><table>")));
    QVERIFY(html.endsWith(
        QStringLiteral("<p class='after'>Danke</p><p class='after'>Hinweis &amp; Notiz</p></body></html>")));
}

// The heading is removed only if it fills a whole line; heading marks, bold marks and capitals do
// not protect it. Empty lines around the remaining text go as well, while those inside it and
// their indentation stay.
void TestOfferPdf::stripHeading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("only the heading, marked and in capitals")
        << QStringLiteral("## HINWEISE ZUR UMSETZUNG UND ANGEBOTSANNAHME") << QString();
    QTest::newRow("bold heading, text after it")
        << QStringLiteral("**Hinweise zur Umsetzung und Angebotsannahme**\n\n  Bitte unterschreiben.\n")
        << QStringLiteral("Bitte unterschreiben.");
    QTest::newRow("inner empty lines and indentation stay")
        << QStringLiteral("\n \nErste Zeile\n\n  Zweite Zeile")
        << QStringLiteral("Erste Zeile\n\n  Zweite Zeile");
    // The same words inside a sentence are ordinary text and must not be cut out.
    QTest::newRow("heading inside a longer line stays")
        << QStringLiteral("Siehe Hinweise zur Umsetzung und Angebotsannahme")
        << QStringLiteral("Siehe Hinweise zur Umsetzung und Angebotsannahme");
}

void TestOfferPdf::stripHeading()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(stripAcceptanceHeading(text), expected);
}

// The page starts at 100 and is full at 242. A break is looked for above 108 (8 mm after the
// start) and up to 240.5 (1.5 mm before the end), first among the line tops, then among the block
// tops. If neither has one, the break is at 239, 3 mm before the end.
void TestOfferPdf::pageBreak_data()
{
    // One pixel per millimetre keeps the table readable; offset 100, capacity 142.
    QTest::addColumn<double>("height");
    QTest::addColumn<QList<double>>("lineTops");
    QTest::addColumn<QList<double>>("blockTops");
    QTest::addColumn<double>("expected");
    const QList<double> none;
    QTest::newRow("rest fits") << 200.0 << none << none << 200.0;
    QTest::newRow("rest exactly at capacity") << 242.0 << none << none << 242.0;
    // Half a millimetre over: the page takes the rest instead of cutting its last line.
    QTest::newRow("rest up to 0.5 mm over") << 242.5 << QList<double>{230} << none << 242.5;
    // The tops are not in ascending order here, so the greatest in range has to be searched for;
    // taking the last one would give 180.
    QTest::newRow("greatest line top in range") << 300.0 << QList<double>{150, 230, 180} << none << 230.0;
    QTest::newRow("upper bound inclusive") << 300.0 << QList<double>{200, 240.5} << none << 240.5;
    QTest::newRow("above upper bound not taken") << 300.0 << QList<double>{200, 240.6} << none << 200.0;
    QTest::newRow("lower bound exclusive, block tops next")
        << 300.0 << QList<double>{108} << QList<double>{150} << 150.0;
    // 100 and 108 are not above the lower bound and 250 lies beyond the page, so only the fixed
    // fallback is left.
    QTest::newRow("nothing usable: 3 mm above capacity")
        << 300.0 << QList<double>{100, 108} << QList<double>{250} << 239.0;
}

// The first three arguments are fixed to the values the table is written for: offset, capacity
// and, as the fourth, one pixel per millimetre.
void TestOfferPdf::pageBreak()
{
    QFETCH(double, height);
    QFETCH(QList<double>, lineTops);
    QFETCH(QList<double>, blockTops);
    QFETCH(double, expected);
    QCOMPARE(offerPageBreak(100, 142, height, 1, lineTops, blockTops), expected);
}

// Both kinds of slash become "-", so a number cannot lead out of the folder: "../../x" ends up as
// the plain name "..-..-x.pdf". An empty number and ".." give no usable name, and the result is an
// empty path.
void TestOfferPdf::pdfPath_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << QStringLiteral("ANG-2026-000001") << QStringLiteral("ANG-2026-000001.pdf");
    QTest::newRow("slashes stay in the folder")
        << QStringLiteral("ANG/2026\\7") << QStringLiteral("ANG-2026-7.pdf");
    QTest::newRow("parent steps") << QStringLiteral("../../x") << QStringLiteral("..-..-x.pdf");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("parent only") << QStringLiteral("..") << QString();
}

void TestOfferPdf::pdfPath()
{
    QFETCH(QString, number);
    QFETCH(QString, expected);
    const QString folder = QStringLiteral("/tmp/tl/Angebote");
    // An empty expectation stands for an empty result, not for the folder itself.
    QCOMPARE(offerPdfPath(folder, number, QStringLiteral(".pdf")),
             expected.isEmpty() ? QString() : folder + QLatin1Char('/') + expected);
}

// Two cases that must stop before anything is written: no offer selected, and an offer without
// lines. Whole prompts are compared, text included.
void TestOfferPdf::refusals()
{
    {
        // The page is used directly instead of through render(), because that helper selects a row
        // and insists on it.
        OfferManagerWidget page(m_db);
        renderOfferPdf(&page);
    }
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|Angebot als PDF|Bitte zuerst ein "
                                        "gespeichertes Angebot markieren.")});
    TlTest::resetPrompts();
    offerWith(QStringLiteral("ANG-LEER"), {});
    render(QStringLiteral("ANG-LEER"));
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("warning|PDF-Ausgabe|Das Angebot hat keine Positionen.")});
    QVERIFY(!QFileInfo::exists(offersFolder()));
}

// The question about unconfirmed prices must come before the folder is made, so "No" leaves no
// trace on disk. With "Yes" the PDF is written and carries the draft warning.
void TestOfferPdf::unconfirmedPriceAskedBeforeFolder()
{
    // One catalogue line at 0,00 € next to a normally priced line: a single unconfirmed line is
    // enough for the question.
    offerWith(QStringLiteral("ANG-DN"),
              {line(QStringLiteral("Katalogrohr"), 2, 0, 0, 1900, QStringLiteral("datanorm_ungeprueft")),
               line(QStringLiteral("Arbeit"), 1, 5000, 0, 1900)});
    TlPrompt::queueAnswer(int(QMessageBox::No));
    render(QStringLiteral("ANG-DN"));
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{
                 QStringLiteral("question|Unbestätigte Positionen|Mindestens eine DATANORM-Position hat noch "
                                "0,00 € Verkaufspreis.\nDer PDF-Entwurf wird entsprechend gekennzeichnet. "
                                "Trotzdem erstellen?")});
    QVERIFY(!QFileInfo::exists(offersFolder()));

    TlTest::resetPrompts();
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    // The second answer is for the question whether to open the saved PDF. The file must exist all
    // the same, and no link may be opened.
    TlPrompt::queueAnswer(int(QMessageBox::No));
    render(QStringLiteral("ANG-DN"));
    QCOMPARE(kinds(), (QStringList{QStringLiteral("question|Unbestätigte Positionen"),
                                   QStringLiteral("question|PDF gespeichert")}));
    QVERIFY(pdfText(QDir(offersFolder()).filePath(QStringLiteral("ANG-DN.pdf")))
                .contains(QStringLiteral("ENTWURF: Mindestens ein Verkaufspreis ist noch nicht bestätigt.")));
    QVERIFY(TlDesktop::openedUrls().isEmpty());
}

// Follows the worked example through the window into the file: the totals known from
// htmlWorkedExample() must stand on the page, along with letterhead, customer and offer data. A
// second rendering then meets the existing file.
void TestOfferPdf::workedExampleInThePdf()
{
    QList<OfferLine> lines;
    for (const OfferPdfRow &row : workedExample())
        lines << row.line;
    // Only the text changes, so the amounts stay those of the worked example. The markup
    // characters have to reach the page as plain characters.
    lines.first().description = QStringLiteral("Kupferrohr <15 mm> & Fitting");
    offerWith(QStringLiteral("ANG-2026-000042"), lines);
    // The placeholders must become the offer's number and date. The outro consists of nothing but
    // the acceptance heading and so must disappear entirely.
    QVERIFY(saveDocumentTexts(QStringLiteral("Offer/intro"),
                              QStringLiteral("Wir bieten Ihnen mit {belegnummer} vom {Rechnungsdatum} an:")));
    QVERIFY(saveDocumentTexts(QStringLiteral("Offer/outro"), QStringLiteral("## Hinweise zur Umsetzung und "
                                                                            "Angebotsannahme")));

    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    render(QStringLiteral("ANG-2026-000042"));
    // The texts are shared settings. They are emptied before the comparisons, because a failing
    // one would end the test and leave them to the offers rendered later.
    QVERIFY(saveDocumentTexts(QStringLiteral("Offer/intro"), QString()));
    QVERIFY(saveDocumentTexts(QStringLiteral("Offer/outro"), QString()));
    const QString path = QDir(offersFolder()).filePath(QStringLiteral("ANG-2026-000042.pdf"));
    QCOMPARE(TlTest::shownPrompts(), QStringList{QStringLiteral("question|PDF gespeichert|Das Angebot wurde "
                                                                "gespeichert:\n%1\n\nPDF jetzt öffnen?")
                                                     .arg(path)});
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    QCOMPARE(pdfPages(path), 1);
    QVERIFY(pdfTool(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("Angebot ANG-2026-000042")));

    const QString text = pdfText(path);
    // The search strings go through fromUtf8 because they hold umlauts and the euro sign; a
    // failure names the string that was not found.
    for (const char *expected : {"Sanitär Lindner & Co",
                                 "Rohrweg 3 | 34117 Kassel",
                                 "Telefon: 0561 777 | E-Mail: info@lindner.example",
                                 "Frieda <Stein> & Co",
                                 "ANGEBOT",
                                 "Angebots-Nr.: ANG-2026-000042",
                                 "Datum: 02.03.2026",
                                 "Gültig bis: 01.04.2026",
                                 "Status: Entwurf",
                                 "Steuernummer: 026 905 12345",
                                 "Wir bieten Ihnen mit ANG-2026-000042 vom 02.03.2026 an:",
                                 "Kupferrohr <15 mm> & Fitting",
                                 "59,97 €",
                                 "-6,00 €",
                                 "63,75 €",
                                 "Nachlass gesamt",
                                 "117,72 €",
                                 "USt 7,00 %",
                                 "4,46 €",
                                 "USt 19,00 %",
                                 "10,25 €",
                                 "Gesamt brutto",
                                 "132,43 €",
                                 "BANKVERBINDUNG",
                                 "IBAN: DE02520503530000012345",
                                 "Seite 1"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
    // No VAT id anywhere: its meta line is left out; the outro was only the acceptance heading.
    QVERIFY(!text.contains(QStringLiteral("USt-IdNr.")));
    QVERIFY(!text.contains(QStringLiteral("Angebotsannahme")));
    QVERIFY(text.indexOf(QStringLiteral("USt 7,00 %")) < text.indexOf(QStringLiteral("USt 19,00 %")));

    // An existing file: answering No leaves it as it was and shows nothing more.
    const QByteArray before = fileBytes(path);
    TlTest::resetPrompts();
    // This time the file is there, so the first question is about replacing it. After "No" the
    // prompt about a saved PDF must not follow.
    TlPrompt::queueAnswer(int(QMessageBox::No));
    render(QStringLiteral("ANG-2026-000042"));
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("question|PDF überschreiben|Die Datei existiert "
                                        "bereits:\n%1\n\nÜberschreiben?")
                             .arg(path)});
    QCOMPARE(fileBytes(path), before);
}

// Checks what repeats and what does not over several pages: bank details and page number on each,
// letterhead and offer data only on the first, the gross total once in the whole document.
void TestOfferPdf::longOfferSpansPages()
{
    QList<OfferLine> lines;
    // Numbers are padded to three digits, so that Posten-001 cannot be found inside Posten-010.
    // Each third line has a 5 % discount, which gives the rows different heights.
    for (int i = 1; i <= 50; ++i)
        lines << line(QStringLiteral("Posten-%1 Heizkörperventil").arg(i, 3, 10, QLatin1Char('0')), 1,
                      1000 + i, i % 3 == 0 ? 500 : 0, 1900, QStringLiteral("frei"),
                      QStringLiteral("V-%1").arg(i));
    offerWith(QStringLiteral("ANG-LANG"), lines);
    TlPrompt::queueAnswer(int(QMessageBox::No));
    render(QStringLiteral("ANG-LANG"));
    const QString path = QDir(offersFolder()).filePath(QStringLiteral("ANG-LANG.pdf"));
    const int pages = pdfPages(path);
    QVERIFY2(pages >= 2, qPrintable(QString::number(pages)));

    QString all;
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(path, page);
        all += text;
        QVERIFY(text.contains(QStringLiteral("BANKVERBINDUNG")));
        QVERIFY(text.contains(QStringLiteral("Seite %1").arg(page)));
        QCOMPARE(text.contains(QStringLiteral("Sanitär Lindner & Co")), page == 1);
        QCOMPARE(text.contains(QStringLiteral("Angebots-Nr.:")), page == 1);
    }
    // Searched in the text of all pages together, as the test does not fix which line falls on
    // which page.
    for (int i = 1; i <= 50; ++i)
        QVERIFY(all.contains(QStringLiteral("Posten-%1").arg(i, 3, 10, QLatin1Char('0'))));
    QCOMPARE(all.count(QStringLiteral("Gesamt brutto")), 1);
}

// Checks the page slices against the laid-out document itself instead of the extracted text, where
// a line cut in two by a break would be hard to notice.
void TestOfferPdf::breaksFallBetweenLines()
{
    QList<OfferPdfRow> rows;
    // Two lines of description, an article number and, on each fourth row, a discount give rows of
    // several lines and unequal height, with many places where a break could go wrong.
    for (int i = 1; i <= 60; ++i)
        rows.append({i, line(QStringLiteral("Position %1\nmit zweiter Zeile").arg(i), 1, 500, i % 4 ? 0 : 300,
                             1900, QStringLiteral("frei"), QStringLiteral("S-%1").arg(i))});
    OfferPdfTotals totals;
    const QString html =
        buildOfferHtml(rows, {QStringLiteral("Einleitung"), QString(), QString()}, germanLocale(), &totals);
    // The writer needs a device, and the buffer keeps its output in memory, so no file is made.
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(120);
    // With margins of 0 the writer's height is the full 297 mm of A4, so this gives pixels per
    // millimetre: at 120 dpi about 4.72.
    const double mmY = writer.height() / 297.0;
    QTextDocument document;
    // The layout has to be done before the height and the slice ends are read, since both depend
    // on it.
    layOutOfferDocument(document, &writer, html);
    const double height = document.documentLayout()->documentSize().height();
    const QList<double> ends = offerSliceEnds(document, mmY);
    QVERIFY(ends.size() >= 3);
    // The last slice must end exactly with the document; otherwise the end of the offer would be
    // missing or an empty rest would follow.
    QCOMPARE(ends.last(), height);

    double start = 0;
    for (qsizetype page = 0; page < ends.size(); ++page) {
        const double end = ends.at(page);
        // The first page has a body height of its own, as it also carries the letterhead.
        const double capacity = (page == 0 ? kOfferFirstBodyMm : kOfferNextBodyMm) * mmY;
        // The half millimetre is the same allowance as in pageBreak_data(), where a page takes a
        // rest that is slightly too long.
        QVERIFY(end - start <= capacity + 0.5 * mmY);
        // Each slice but the last must be longer than 8 mm, the lower bound for a break. This
        // rules out nearly empty pages and a break that makes no progress.
        if (page + 1 < ends.size())
            QVERIFY(end - start > 8 * mmY);
        start = end;
    }
    // No break lies inside a text line, a line of a table cell included.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const double blockTop = document.documentLayout()->blockBoundingRect(block).top();
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine textLine = block.layout()->lineAt(i);
            // The line's y counts from its block, so the block's top in the document is added to
            // make it comparable with the slice ends.
            const double top = blockTop + textLine.y();
            // A break may touch the upper or lower edge of a line but not lie between them; the
            // 0.01 absorbs rounding in the floating-point positions.
            for (const double end : ends)
                QVERIFY2(end <= top + 0.01 || end >= top + textLine.height() - 0.01,
                         qPrintable(QStringLiteral("%1 in %2").arg(end).arg(block.text())));
        }
    }
}

TL_TEST_MAIN(TestOfferPdf)
#include "tst_offer_pdf.moc"
