/*
 * Checks the table layout and the PDF renderer of the form control print against worked numbers in
 * millimetres. Most layout tests call layoutControlTable with a fixed text height, so the expected
 * positions do not depend on fonts, and compare the resulting pages as short strings. The renderer
 * tests write a PDF from a fresh test database, read its page texts back and look for what must
 * and must not appear. The last test goes through the page action with its prompts and the opened
 * file. Intro and outro are stored outside the tests, so init() empties them each time.
 */
#include "forms/check_text.h"
#include "forms/control_pdf.h"
#include "forms/control_table.h"
#include "masterdata/document_texts.h"
#include "tests/forms/form_check_fixture.h"
#include "tests/sales/invoice_fixture.h"

#include <QFileInfo>
#include <QUrl>

using namespace FormCheckFixture;

namespace {

// Replaces the text measuring, so that every text is 3 mm high on any machine. An intro line then
// has its least height of 4.6 mm, because 3 + 1.2 is only 4.2.
double fixedHeight(const QString &, double, bool)
{
    return 3.0;
}

QJsonObject defaultTable()
{
    return form({item(QStringLiteral("positions"))});
}

// Sets nothing but y_mm, so the rows keep the default font and the 4.8 mm line that chunks()
// counts with. The first row starts 11 mm below y.
QJsonObject tableAt(double y)
{
    return form({item(QStringLiteral("positions"), {{"y_mm", y}})});
}

// A refused layout only leaves a warning in the test log. The caller still gets the layout and
// fails later on its own comparison, so look for that warning first. No intro is passed, hence
// nothing pushes the table down from its place in the template.
ControlTableLayout layoutOf(const QJsonObject &template_, const QList<InvoiceLine> &lines,
                            bool smallBusiness = false)
{
    ControlTableLayout layout;
    QString error;
    if (!layoutControlTable(template_, lines, QString(), false, smallBusiness, &layout, &error, fixedHeight))
        qWarning("layout refused: %s", qPrintable(error));
    return layout;
}

QString chunksText(const ControlTableLayout &layout)
{
    QStringList pages;
    for (const ControlPage &page : layout.pages) {
        QStringList chunks;
        for (const ControlRowChunk &chunk : page)
            chunks << QStringLiteral("%1:%2%3%4%5")
                          .arg(chunk.lineIndex)
                          .arg(chunk.textLines.size())
                          .arg(chunk.first ? QStringLiteral("F") : QString())
                          .arg(chunk.last ? QStringLiteral("L") : QString())
                          .arg(chunk.discount ? QStringLiteral("R") : QString());
        pages << QLatin1Char('[') + chunks.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    return pages.join(QString());
}

// The layout, the renderer and the page action must all refuse with this same text; introRefusals,
// refusals and action compare it in full.
const QString kNoTable = QStringLiteral(
    "In der Vorlage fehlt eine Positionstabelle. Bitte das Element 'Positionstabelle' im Designer einfügen.");

} // namespace

// QtTest runs the private slots in the order of declaration. A slot ending in _data fills the rows
// for the slot of the same name, which then runs once for each row, so the two names must be
// changed together.
class TestControlPdf : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void geometry_data();
    void geometry();
    void textLines_data();
    void textLines();
    void chunks_data();
    void chunks();
    void introLines();
    void introRefusals();
    void pageLimit();
    void refusals_data();
    void refusals();
    void summaryAndSample();
    void smallBusinessSummary();
    void continuationPages();
    void action();
};

// Runs before every test function and every data row. summaryAndSample stores both texts, and an
// intro left over from it would add lines to the PDFs of later tests, while continuationPages
// compares the page count with a layout that has no intro.
void TestControlPdf::init()
{
    saveDocumentTexts(QStringLiteral("Invoice/intro"), QString());
    saveDocumentTexts(QStringLiteral("Invoice/outro"), QString());
}

void TestControlPdf::geometry_data()
{
    QTest::addColumn<QJsonObject>("form");
    QTest::addColumn<QList<double>>("expected"); // L, T, W, F, R

    // R is 0.48 times F, but at least 4.8: 11 pt gives 5.28, while 8 pt would give 3.84 and still
    // gets 4.8.
    QTest::newRow("defaults") << defaultTable() << QList<double>{20, 122, 170, 10, 4.8};
    // Without a positions element col_description places the table, but its width of 120 is not
    // taken over. The table gets what is left up to 198 mm: 198 - 30 = 168.
    QTest::newRow("col_description alone")
        << form({item(QStringLiteral("col_description"),
                      {{"x_mm", 30}, {"y_mm", 100}, {"width_mm", 120}, {"font_pt", 11}})})
        << QList<double>{30, 100, 168, 11, 5.28};
    // The role decides and not the order of the elements: positions wins although it comes second.
    QTest::newRow("positions before col_description")
        << form({item(QStringLiteral("col_description"), {{"x_mm", 30}}),
                 item(QStringLiteral("positions"), {{"x_mm", 40}, {"width_mm", 150}})})
        << QList<double>{40, 122, 150, 10, 4.8};
    // The x of col_position goes before that of positions, here 50. The left edge stays between 12
    // and 75, so 5 is raised to 12 and, in the next row, 90 is lowered to 75.
    QTest::newRow("col_position x 5") << form({item(QStringLiteral("positions"), {{"x_mm", 50}}),
                                               item(QStringLiteral("col_position"), {{"x_mm", 5}})})
                                      << QList<double>{12, 122, 170, 10, 4.8};
    // From 75 only 123 mm are left up to 198, so the width falls below the usual 170.
    QTest::newRow("col_position x 90")
        << form({item(QStringLiteral("positions")), item(QStringLiteral("col_position"), {{"x_mm", 90}})})
        << QList<double>{75, 122, 123, 10, 4.8};
    QTest::newRow("col_position without x")
        << form({item(QStringLiteral("positions")), item(QStringLiteral("col_position"))})
        << QList<double>{16, 122, 170, 10, 4.8};
    // All three values lie under their lower limits, which are 45 for the top, 110 for the width
    // and 8 for the font.
    QTest::newRow("y 10, narrow, small font")
        << form({item(QStringLiteral("positions"), {{"y_mm", 10}, {"width_mm", 50}, {"font_pt", 2}})})
        << QList<double>{20, 45, 110, 8, 4.8};
    // The upper limits: 225 for the top and 12 for the font, whose line is 12 * 0.48 = 5.76.
    QTest::newRow("y 260, large font")
        << form({item(QStringLiteral("positions"), {{"y_mm", 260}, {"font_pt", 20}})})
        << QList<double>{20, 225, 170, 12, 5.76};
}

void TestControlPdf::geometry()
{
    QFETCH(QJsonObject, form);
    QFETCH(QList<double>, expected);
    const ControlTableGeometry g = layoutOf(form, {}).geometry;
    // Same order as in the data column, so the number in a failure message is the index into L, T,
    // W, F, R. Values such as 5.28 have no exact double, hence the tolerance.
    const QList<double> actual{g.left, g.top, g.width, g.fontPt, g.rowLine};
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(qAbs(actual.at(i) - expected.at(i)) < 1e-9,
                 qPrintable(QStringLiteral("%1: %2").arg(i).arg(actual.at(i))));
}

void TestControlPdf::textLines_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("sku");
    QTest::addColumn<QList<int>>("lengths");

    // With no blank to break at, the text is cut at the limit: 43 + 43 + 14 = 100.
    QTest::newRow("100 without blanks")
        << QString(100, QLatin1Char('a')) << QString() << QList<int>{43, 43, 14};
    QTest::newRow("empty middle line") << QStringLiteral("oben\n\nunten") << QString() << QList<int>{4, 0, 5};
    // The description loses its outer blanks and keeps 5 characters. The article number gets a
    // line of its own, 10 characters of label and 3 of number.
    QTest::newRow("sku") << QStringLiteral("  Dübel  ") << QStringLiteral("D-8") << QList<int>{5, 13};
    // An empty description still gives one line, of length 0, so the invoice line keeps a row in
    // the table.
    QTest::newRow("empty") << QString() << QString() << QList<int>{0};
}

void TestControlPdf::textLines()
{
    QFETCH(QString, description);
    QFETCH(QString, sku);
    QFETCH(QList<int>, lengths);
    InvoiceLine entry = line(description, 1, 100);
    entry.sku = sku;
    // The lengths in the data are worked out for 43 characters. If the limit of the default
    // geometry changes, this check fails first and shows that the data must follow.
    QCOMPARE(controlCharacterLimit(ControlTableGeometry()), 43);
    const QStringList lines = controlTextLines(entry, 43);
    QList<int> actual;
    for (const QString &text : lines)
        actual << int(text.size());
    QCOMPARE(actual, lengths);
    if (!sku.isEmpty())
        QCOMPARE(lines.last(), QStringLiteral("Art.-Nr.: D-8"));
}

// A chunk takes 4.8 mm for each text line plus 2 mm and must end by 254. In the first row 20 lines
// take 98 mm, from 133 to 231. Four more end at 252.2, a fifth would end at 257, so the other 6 go
// to page 2.
void TestControlPdf::chunks_data()
{
    QTest::addColumn<QJsonObject>("form");
    QTest::addColumn<QList<InvoiceLine>>("lines");
    QTest::addColumn<bool>("smallBusiness");
    QTest::addColumn<QString>("pages");

    // From y 133 the first page holds 24 text lines of 4.8 mm, later pages 42 from y 46.
    QTest::newRow("line continues") << defaultTable()
                                    << QList<InvoiceLine>{line(manyLines(20), 1, 100),
                                                          line(manyLines(10), 1, 100)}
                                    << false << QStringLiteral("[0:20FL 1:4F][1:6L]");
    // The 24 text lines fill page 1 down to 250.2, and the discount moves on as a chunk without
    // text lines. That chunk is now the last part of the invoice line and has the L, so the first
    // one must end without it.
    QTest::newRow("discount alone on the next page")
        << defaultTable() << QList<InvoiceLine>{line(manyLines(24), 1, 100, 1900, 1000)} << false
        << QStringLiteral("[0:24F][0:0LR]");
    // 23 text lines and the discount make 24 rows, which just fit. Below 250.2 there is no room
    // for the summary, hence the second page without rows.
    QTest::newRow("discount beside its lines")
        << defaultTable() << QList<InvoiceLine>{line(manyLines(23), 1, 100, 1900, 1000)} << false
        << QStringLiteral("[0:23FLR][]");
    // One row of 7 mm from T + 11: 220 needs a summary page (220 + 35 > 254), 219 does not.
    QTest::newRow("regular, y 220") << tableAt(202) << QList<InvoiceLine>{line(QStringLiteral("a"), 1, 100)}
                                    << false << QStringLiteral("[0:1FL][]");
    // 201 + 11 + 7 = 219, and 219 + 35 is exactly 254, which still fits.
    QTest::newRow("regular, y 219") << tableAt(201) << QList<InvoiceLine>{line(QStringLiteral("a"), 1, 100)}
                                    << false << QStringLiteral("[0:1FL]");
    // For a small business the summary needs 4 mm more: 215 + 39 = 254 fits, 216 + 39 = 255 does
    // not.
    QTest::newRow("small business, y 216")
        << tableAt(198) << QList<InvoiceLine>{line(QStringLiteral("a"), 1, 100)} << true
        << QStringLiteral("[0:1FL][]");
    QTest::newRow("small business, y 215")
        << tableAt(197) << QList<InvoiceLine>{line(QStringLiteral("a"), 1, 100)} << true
        << QStringLiteral("[0:1FL]");
    // An invoice without lines still gets one page, since the summary needs a place.
    QTest::newRow("no lines") << defaultTable() << QList<InvoiceLine>{} << false << QStringLiteral("[]");
}

void TestControlPdf::chunks()
{
    QFETCH(QJsonObject, form);
    QFETCH(QList<InvoiceLine>, lines);
    QFETCH(bool, smallBusiness);
    QFETCH(QString, pages);
    const ControlTableLayout layout = layoutOf(form, lines, smallBusiness);
    QCOMPARE(chunksText(layout), pages);
    for (const ControlPage &page : layout.pages)
        for (const ControlRowChunk &chunk : page) {
            // The discount counts as one more row. A single row would be 6.8 mm high and is raised
            // to 7. The fixed 4.8 holds because no row of the data sets a font.
            const int rows = int(chunk.textLines.size()) + (chunk.discount ? 1 : 0);
            QCOMPARE(chunk.height, std::max(rows * 4.8 + 2, 7.0));
        }
}

// The flag after the intro text makes the first line bold and no other. Outer blanks of a line are
// dropped, and an empty line gives no entry but moves the next one down by 2.2 mm.
void TestControlPdf::introLines()
{
    ControlTableLayout layout;
    QString error;
    QVERIFY(layoutControlTable(defaultTable(), {}, QStringLiteral(" Hallo \n\nText\n"), true, false, &layout,
                               &error, fixedHeight));
    QCOMPARE(layout.introLines.size(), 2);
    const ControlIntroLine first = layout.introLines.at(0);
    const ControlIntroLine second = layout.introLines.at(1);
    QCOMPARE(first.text, QStringLiteral("Hallo"));
    QVERIFY(first.bold);
    QCOMPARE(first.y, 86.0); // max(min(122 - 36, 98), 83)
    QCOMPARE(first.height, 4.6);
    QCOMPARE(second.text, QStringLiteral("Text"));
    QVERIFY(!second.bold);
    QVERIFY(qAbs(second.y - (86 + 4.6 + 1.1 + 2.2)) < 1e-9);
    QCOMPARE(layout.geometry.top, 122.0); // the intro ends above the table

    // A table high on the page: the intro starts at 83 and pushes the table down.
    QVERIFY(layoutControlTable(tableAt(60), {}, QStringLiteral("Hallo"), false, false, &layout, &error,
                               [](const QString &, double, bool) { return 10.0; }));
    // 60 - 36 = 24 is raised to 83. The line is 10 + 1.2 = 11.2 mm high, and with the gaps of 1.1
    // and 3 the table starts at 98.3 and no longer at 60.
    QCOMPARE(layout.introLines.first().y, 83.0);
    QVERIFY(qAbs(layout.geometry.top - (83 + 11.2 + 1.1 + 3)) < 1e-9);

    // With an intro element of its own the template shows the intro there.
    QVERIFY(layoutControlTable(form({item(QStringLiteral("positions")), item(QStringLiteral("intro"))}), {},
                               QStringLiteral("Hallo"), false, false, &layout, &error, fixedHeight));
    QVERIFY(layout.introLines.isEmpty());
    // Real measuring gives a line of the three-millimetre font.
    QVERIFY(layoutControlTable(defaultTable(), {}, QStringLiteral("Hallo"), false, false, &layout, &error));
    QCOMPARE(layout.introLines.size(), 1);
    // The measured height depends on the fonts of the machine, so only a range is checked; 4.6 is
    // the least height of a line.
    QVERIFY(layout.introLines.first().height >= 4.6 && layout.introLines.first().height < 6);
}

void TestControlPdf::introRefusals()
{
    const QString tooLong =
        QStringLiteral("Der Rechnungsvortext passt nicht oberhalb der Positionstabelle. Bitte im "
                       "Formulardesigner mehr Platz schaffen.");
    ControlTableLayout layout;
    QString error;
    // One line: y after it = 86 + measured + 1.2 + 1.1; T = y + 3 must not pass 205.
    auto measured = [](double value) { return [value](const QString &, double, bool) { return value; }; };
    // 86 + 113.5 + 1.2 + 1.1 + 3 = 204.8, just within the limit. The half millimetre more in the
    // next call gives 205.3 and is refused.
    QVERIFY(layoutControlTable(defaultTable(), {}, QStringLiteral("Vortext"), false, false, &layout, &error,
                               measured(113.5)));
    QVERIFY(layout.geometry.top < 205);
    QVERIFY(!layoutControlTable(defaultTable(), {}, QStringLiteral("Vortext"), false, false, &layout, &error,
                                measured(114)));
    QCOMPARE(error, tooLong);
    QVERIFY(!layoutControlTable(form({}), {}, QString(), false, false, &layout, &error, fixedHeight));
    QCOMPARE(error, kNoTable);
}

void TestControlPdf::pageLimit()
{
    // The first line fills page 1, each further line of 42 text lines a page, the summary one more.
    QList<InvoiceLine> lines{line(manyLines(24), 1, 100)};
    for (int i = 0; i < 998; ++i)
        lines << line(manyLines(42), 1, 100);
    ControlTableLayout layout;
    QString error;
    QVERIFY2(layoutControlTable(defaultTable(), lines, QString(), false, false, &layout, &error, fixedHeight),
             qPrintable(error));
    // 1 + 998 + 1 pages. A page of 42 text lines ends at 249.6 and leaves no room for the summary,
    // so that takes the last one. 1000 pages are allowed; the line added below would make 1001.
    QCOMPARE(layout.pages.size(), 1000);
    lines << line(manyLines(42), 1, 100);
    QVERIFY(
        !layoutControlTable(defaultTable(), lines, QString(), false, false, &layout, &error, fixedHeight));
    QCOMPARE(error, QStringLiteral("Die Vorschau hätte zu viele Seiten."));
}

void TestControlPdf::refusals_data()
{
    QTest::addColumn<bool>("smallBusiness");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QJsonObject>("form");
    QTest::addColumn<QString>("message");

    QTest::newRow("small business, line with tax")
        << true << QStringLiteral("Entwurf") << defaultTable()
        << QStringLiteral("Kleinunternehmerposition mit Steuerbetrag gefunden. Keine PDF erstellt.");
    // This invoice also has a small business seller, a line with tax and a template without a
    // table. Getting the status message shows that the status is checked before those two.
    QTest::newRow("cancelled before anything else")
        << true << QStringLiteral("Storniert") << form({})
        << QStringLiteral("Nur Entwürfe und ausgestellte Rechnungen sind prüfbar.");
    QTest::newRow("empty items") << false << QStringLiteral("Entwurf") << form({}) << kNoTable;
}

void TestControlPdf::refusals()
{
    QFETCH(bool, smallBusiness);
    QFETCH(QString, status);
    QFETCH(QJsonObject, form);
    QFETCH(QString, message);
    // The row name goes into the database name, so a seller made a small business in one row does
    // not carry over into the next.
    const QSqlDatabase db =
        InvoiceFixture::freshDatabase(QStringLiteral("refusal_%1").arg(QTest::currentDataTag()));
    if (smallBusiness)
        QVERIFY(makeSmallBusiness(db));
    const QString path = outPath(QStringLiteral("refused.pdf"));
    QString error;
    QVERIFY(!renderFormControlPdf(
        db,
        invoice({line(QStringLiteral("frei"), 1, 100, 0), line(QStringLiteral("steuer"), 1, 100, 1900)},
                status),
        form, path, &error));
    QCOMPARE(error, message);
    // A refusal must come before anything is written, so not even an empty file may be left.
    QVERIFY(!QFileInfo::exists(path));
}

void TestControlPdf::summaryAndSample()
{
    const QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("summary"));
    saveDocumentTexts(QStringLiteral("Invoice/intro"),
                      QStringLiteral("  **Guten Tag {kundenname},**\n\nAnbei."));
    saveDocumentTexts(QStringLiteral("Invoice/outro"),
                      QStringLiteral("Danke für Auftrag {Rechnungsnummer}."));
    FormInvoiceData data =
        invoice({line(QStringLiteral("Schraube"), 1, 3), line(QStringLiteral("Mutter"), 1, 3)},
                QStringLiteral("Ausgestellt"));
    // Blanks alone count as no name; the PDF must show [Firmenname fehlt] in its place.
    data.sellerName = QStringLiteral("   ");
    data.paymentTerms = QStringLiteral("14 Tage netto");
    // The table starts at 122. Of the two custom texts the one at 119 is drawn, in spite of its
    // unusable colour, and the one at 120 is not. The outro and bank elements stand far above the
    // table, so they are left out for their role and not for their place.
    const QJsonObject template_ = form(
        {item(QStringLiteral("positions"), {{"y_mm", 122}}),
         item(QStringLiteral("heading"), {{"y_mm", 40}, {"text", "Eigene Überschrift"}}),
         item(QStringLiteral("company_name"), {{"y_mm", 10}}),
         item(QStringLiteral("custom"), {{"y_mm", 119}, {"text", "OBERHALB"}, {"color", "keine Farbe"}}),
         item(QStringLiteral("custom"), {{"y_mm", 120}, {"text", "UNTERHALB"}}),
         item(QStringLiteral("outro"), {{"y_mm", 50}, {"text", "OUTROELEMENT"}}),
         item(QStringLiteral("bank"), {{"y_mm", 55}, {"text", "BANKELEMENT"}}),
         item(QStringLiteral("rule_dashed"), {{"y_mm", 70}}), item(QStringLiteral("frame"), {{"y_mm", 75}})});
    const QString path = outPath(QStringLiteral("kontrolle.pdf"));
    QString error;
    QVERIFY2(renderFormControlPdf(db, data, template_, path, &error), qPrintable(error));
    QVERIFY(QFileInfo(path).size() >= 200);
    const QStringList pages = pdfPageTexts(path);
    QCOMPARE(pages.size(), 1);
    const QString text = pages.first();
    QVERIFY(text.contains(QStringLiteral("Seite 1 von 1")));
    QVERIFY(text.contains(QStringLiteral("MUSTERANSICHT - KEINE GÜLTIGE RECHNUNG")));
    QVERIFY(text.contains(QStringLiteral("FORMULARVORSCHAU")));
    // The heading element keeps its place in the form, but its own text gives way to
    // FORMULARVORSCHAU.
    QVERIFY(!text.contains(QStringLiteral("Eigene Überschrift")));
    QVERIFY(text.contains(QStringLiteral("[Firmenname fehlt]")));
    QVERIFY(text.contains(QStringLiteral("OBERHALB")));
    QVERIFY(!text.contains(QStringLiteral("UNTERHALB")));
    QVERIFY(!text.contains(QStringLiteral("OUTROELEMENT")));
    QVERIFY(!text.contains(QStringLiteral("BANKELEMENT")));
    QVERIFY2(text.contains(QStringLiteral("Guten Tag Bäckerei Hoffmann GmbH,")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("**")));
    QVERIFY(text.contains(QStringLiteral("Anbei.")));
    QVERIFY(text.contains(QStringLiteral("1,000 Stk")));
    // VAT rounded line by line: 0.57 cent twice gives 2 cents, not 1 cent on 6.
    QVERIFY(text.contains(QStringLiteral("Leistungsbetrag: 0,06 €")));
    QVERIFY(text.contains(QStringLiteral("Umsatzsteuer (Test): 0,02 €")));
    QVERIFY(text.contains(QStringLiteral("Rechnungsbetrag: 0,08 €")));
    QVERIFY(text.contains(QStringLiteral("Zahlungsbedingungen: 14 Tage netto")));
    QVERIFY(text.contains(QStringLiteral("Steuerberechnung nur als Muster. Bitte Originalrechnung prüfen.")));
    // The outro went through the same replacement of placeholders as the intro, where the name was
    // written in small letters.
    QVERIFY(text.contains(QStringLiteral("Danke für Auftrag ENTW-000042.")));
}

void TestControlPdf::smallBusinessSummary()
{
    const QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("small"));
    QVERIFY(makeSmallBusiness(db));
    const QString path = outPath(QStringLiteral("klein.pdf"));
    QString error;
    // The line has a tax rate of 0, because a small business line with tax is refused, as
    // refusals() shows. The total is 2 * 50.00.
    QVERIFY2(renderFormControlPdf(db, invoice({line(QStringLiteral("Beratung"), 2, 5000, 0)}), defaultTable(),
                                  path, &error),
             qPrintable(error));
    const QString text = pdfPageTexts(path).join(QLatin1Char(' '));
    QVERIFY(!text.contains(QStringLiteral("Umsatzsteuer (Test)")));
    QVERIFY(!text.contains(QStringLiteral("Steuerberechnung nur als Muster")));
    QVERIFY(text.contains(QStringLiteral("Rechnungsbetrag: 100,00 €")));
    // Only the first 30 characters are compared, so a line break further on in the printed notice
    // does not matter.
    QVERIFY(text.contains(smallBusinessNotice().simplified().left(30)));
}

void TestControlPdf::continuationPages()
{
    const QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("pages"));
    QList<InvoiceLine> lines;
    for (int i = 1; i <= 40; ++i)
        lines << line(QStringLiteral("Leistung %1").arg(i), 1, 100 * i, 1900, i == 30 ? 1000 : 0);
    const QString path = outPath(QStringLiteral("mehrseitig.pdf"));
    QString error;
    QVERIFY2(renderFormControlPdf(db, invoice(lines), defaultTable(), path, &error), qPrintable(error));
    ControlTableLayout layout;
    // Uses the real text measuring, as no height function is passed, and gives the page count the
    // PDF must match. 40 rows of at least 7 mm need 280 mm, and page 1 has 121, so there are two
    // pages or more.
    QVERIFY(layoutControlTable(defaultTable(), lines, QString(), false, false, &layout, &error));
    const QStringList pages = pdfPageTexts(path);
    QCOMPARE(pages.size(), layout.pages.size());
    QVERIFY(pages.size() >= 2);
    QString all;
    for (int i = 0; i < pages.size(); ++i) {
        QVERIFY(pages.at(i).contains(QStringLiteral("Seite %1 von %2").arg(i + 1).arg(pages.size())));
        QCOMPARE(pages.at(i).contains(QStringLiteral("FORTSETZUNG - ENTW-000042")), i > 0);
        QCOMPARE(pages.at(i).contains(QStringLiteral("Leistungsbetrag: ")), i == pages.size() - 1);
        all += pages.at(i);
    }
    // The blank after the number keeps "Leistung 1" from being found in "Leistung 10".
    for (int i = 1; i <= 40; ++i)
        QVERIFY2(all.contains(QStringLiteral("%1. Leistung %1 ").arg(i)), qPrintable(QString::number(i)));
    QVERIFY(all.contains(QStringLiteral("Rabatt: 10,00 %")));
    QVERIFY(all.contains(QStringLiteral("Leistungsbetrag: 817,00 €"))); // 820 € less 3 € discount
}

// The first three calls stop one check later each time: no invoice marked, no template chosen, a
// template without a table. The prompts are compared as one list, so their order counts too. The
// fourth call succeeds and must open exactly one file without any prompt.
void TestControlPdf::action()
{
    using namespace InvoiceFixture;
    const QSqlDatabase db = freshDatabase(QStringLiteral("action"));
    const qint64 draft = addDraft(db, QStringLiteral("ENTW-000201"));
    addLine(db, draft, 1, 2500, 2);
    storeTemplate(QStringLiteral("Kontrolle.json"), defaultTable());
    storeTemplate(QStringLiteral("Leer.json"), form({}));

    TlTest::resetPrompts();
    {
        Page page(db, 0, QStringLiteral("Kontrolle.json"));
        checkTemplateAndPositions(page.context);
    }
    {
        Page page(db, draft, QString());
        checkTemplateAndPositions(page.context);
    }
    {
        Page page(db, draft, QStringLiteral("Leer.json"));
        checkTemplateAndPositions(page.context);
    }
    QCOMPARE(TlTest::shownPrompts(),
             (QStringList{QStringLiteral("information|Formularprobe|Bitte zuerst eine Rechnung markieren."),
                          QStringLiteral("warning|Formularprobe|Bitte eine Formularvorlage auswählen."),
                          QStringLiteral("warning|Formularprobe|") + kNoTable}));

    TlTest::resetPrompts();
    // In test mode the opened address is recorded, which is how the test finds the file. The list
    // is cleared first, so that the count of 1 belongs to the call below.
    TlDesktop::setTestMode(true);
    TlDesktop::clearOpened();
    {
        Page page(db, draft, QStringLiteral("Kontrolle.json"));
        checkTemplateAndPositions(page.context);
    }
    QCOMPARE(TlTest::shownPrompts(), QStringList());
    QCOMPARE(TlDesktop::openedUrls().size(), 1);
    const QFileInfo written(TlDesktop::openedUrls().first().toLocalFile());
    QVERIFY(written.fileName().startsWith(QStringLiteral("LUM_V40_VORLAGENPROBE_")));
    // The prefix has 22 characters, so 40 more must follow it.
    QCOMPARE(written.fileName().size(), 22 + 36 + 4);
    // The draft has one line of 2 * 25.00.
    QVERIFY(pdfPageTexts(written.absoluteFilePath()).join(QString()).contains(QStringLiteral("50,00 €")));
}

// The class with Q_OBJECT stands in this .cpp file, so the moc output has to be included after it;
// without that the test does not link.
TL_TEST_MAIN(TestControlPdf)
#include "tst_control_pdf.moc"
