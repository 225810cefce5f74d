/*
 * Renders invoices from a test database into PDF files and reads them back with command-line PDF
 * tools, so the checks work on page text, word boxes in millimetres and, in one test, rendered
 * pixels. A typical test creates rows with invoiceWith(), turns them into a record with load(),
 * passes that and a form template to a renderer, and inspects the file at outPath(). The database
 * is opened once in initTestCase(), so invoices of earlier tests stay in it and the tests use
 * distinct codes and file names. Refusal tests expect an exact message and no file. The last two
 * tests drive the page actions through widgets and look at the recorded prompts and opened URLs.
 */
#include "core/prompt.h"
#include "forms/form_invoice_data.h"
#include "forms/form_preview_actions.h"
#include "forms/form_preview_pdf.h"
#include "forms/position_sample_pdf.h"
#include "forms/ui/form_preview_page.h"
#include "output/template_store.h"
#include "tests/sales/invoice_fixture.h"
#include "tests/support/pdf_tools.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTableWidget>

using namespace InvoiceFixture;

namespace {

using TlTest::pdfInfo;
using TlTest::pdfPages;
using TlTest::pdfTool;
using Word = TlTest::PdfWord;

// Page 0 means the whole document; a positive page is passed as both first and last page, so the
// text of that single page comes back.
QString pdfText(const QString &path, int page = 0)
{
    QStringList args;
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    // The final dash makes pdftotext write to standard output instead of creating a text file next
    // to the PDF.
    return pdfTool(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
}

// Supplies page 1 as the default. The call inside is qualified with its namespace because the
// unqualified name would find this function again and recurse.
QList<Word> pdfWords(const QString &path, int page = 1)
{
    return TlTest::pdfWords(path, page);
}

// Finds a word by exact text, so "Leistung" does not match "Leistung:" or "Leistungsbetrag:".
// Matches are counted from 0 in the order the tool lists the words, and maxLeft leaves out those
// starting further right, which singles out one table column. A missing word gives a null
// rectangle.
QRectF wordBox(const QList<Word> &words, const QString &text, int occurrence = 0, double maxLeft = 1000)
{
    // The countdown stands last in the condition, so only words that already match in text and
    // position use it up. With occurrence 1 the first match is passed over and the second is
    // returned.
    for (const Word &word : words)
        if (word.text == text && word.mm.left() < maxLeft && occurrence-- == 0)
            return word.mm;
    return QRectF();
}

// A text box drawn with its top at yMm: the first line's glyphs start a little below it.
bool topNear(const QRectF &box, double yMm)
{
    // The empty check comes first because the null box of a missing word has its top at 0 and
    // would otherwise pass for a text expected at the sheet's upper edge. For yMm 51 the accepted
    // tops run from 50.5 to 53.5.
    return !box.isEmpty() && box.top() >= yMm - 0.5 && box.top() <= yMm + 2.5;
}

// Without items the template names no roles, so a renderer has to fall back on its own default
// positions. Tests add just the roles whose effect they examine.
QJsonObject formTemplate(const QJsonArray &items = {})
{
    return {{"format", "TolvanisFormular"}, {"page", "A4"}, {"items", items}};
}

// Takes a bare name and appends the extension itself. Tests that check for a missing file rely on
// their name not being used by another test.
QString outPath(const QString &name)
{
    return QDir(TlTest::environmentRoot()).filePath(name + QStringLiteral(".pdf"));
}

} // namespace

class TestFormPreviewPdf : public QObject
{
    Q_OBJECT

    QSqlDatabase db;

    qint64 invoiceWith(const QString &code, int lines,
                       const QString &description = QStringLiteral("Leistung"), int firstDiscountBp = 0)
    {
        const qint64 id = addDraft(db, code);
        // Sets the seller and address fields that the placement checks look for, such as the word
        // "Tischlerei" from the seller name.
        mustExec(
            db,
            QStringLiteral("UPDATE tl_invoices SET seller_name='Tischlerei Kranz', customer_street='Weg 1', "
                           "customer_zip='12345', customer_city='Ort', payment_terms='14 Tage' WHERE id=?"),
            {id});
        for (int i = 1; i <= lines; ++i)
            mustExec(db,
                     QStringLiteral(
                         "INSERT INTO tl_invoice_lines(invoice_id,position,description,quantity,"
                         "unit_price_cents,discount_bp,tax_bp,source) VALUES(?,?,?,2,1000,?,1900,'frei')"),
                     {id, i, description + QStringLiteral(" %1").arg(i), i == 1 ? firstDiscountBp : 0});
        return id;
    }

    // A failed load ends the whole run through qFatal(). QVERIFY cannot be used here, since it
    // leaves the function with a plain return and this one has to return a record.
    FormInvoiceData load(qint64 id)
    {
        FormInvoiceData data;
        QString error;
        if (!loadInvoiceForForm(db, id, data, &error))
            qFatal("load failed: %s", qPrintable(error));
        return data;
    }

    // Reloads the invoice on each call, so changes made to the rows by SQL beforehand are seen.
    // Tests that alter the record in memory must call renderFormPreview() directly.
    bool preview(qint64 id, const QString &name, QString *error, const QJsonObject &tpl = formTemplate())
    {
        return renderFormPreview(db, load(id), tpl, outPath(name), error);
    }

private slots:
    // The same connection is shared by the test functions below, which therefore must not depend
    // on an empty invoice table.
    void initTestCase() { db = freshDatabase(QStringLiteral("preview_pdf")); }
    // Runs before each test function and each data row, so a prompt shown earlier cannot appear in
    // a later comparison.
    void init() { TlTest::resetPrompts(); }

    // One point is 25.4 / 72 mm, and the result is rounded to a whole millimetre: 9.5 pt is 3.35
    // and gives 3, 10 pt is 3.53 and gives 4, 21 pt is 7.41 and gives 7. The row "tiny" would
    // round to 0 and shows the lower bound of 2.
    void fontSizesAreWholeMillimetres_data()
    {
        QTest::addColumn<double>("pt");
        QTest::addColumn<int>("mm");
        QTest::newRow("8") << 8.0 << 3;
        QTest::newRow("9") << 9.0 << 3;
        QTest::newRow("9.5") << 9.5 << 3;
        QTest::newRow("10") << 10.0 << 4;
        QTest::newRow("12") << 12.0 << 4;
        QTest::newRow("16") << 16.0 << 6;
        QTest::newRow("21") << 21.0 << 7;
        QTest::newRow("tiny") << 1.0 << 2;
    }
    void fontSizesAreWholeMillimetres()
    {
        QFETCH(double, pt);
        QFETCH(int, mm);
        QCOMPARE(formFontPixels(pt), mm);
    }

    // The rule lies 41 mm below the recipient block: 59 gives 100, and the default of 92 matches a
    // block at 51. Content ends 18 mm above the footer, so the default footer at 276 gives 258.
    // The remaining rows push a value past its bound.
    void layoutClampsTheTemplate_data()
    {
        QTest::addColumn<QJsonArray>("items");
        QTest::addColumn<double>("ruleY");
        QTest::addColumn<double>("labelLeft");
        QTest::addColumn<double>("contentBottom");
        QTest::newRow("no roles") << QJsonArray() << 92.0 << 113.0 << 258.0;
        QTest::newRow("recipient 59")
            << QJsonArray{QJsonObject{{"role", "recipient"}, {"y_mm", 59}}} << 100.0 << 113.0 << 258.0;
        // 49 is the smallest recipient position that takes effect. The next row asks for 10 and
        // gets the same rule at 90.
        QTest::newRow("recipient 49")
            << QJsonArray{QJsonObject{{"role", "recipient"}, {"y_mm", 49}}} << 90.0 << 113.0 << 258.0;
        QTest::newRow("recipient 10")
            << QJsonArray{QJsonObject{{"role", "recipient"}, {"y_mm", 10}}} << 90.0 << 113.0 << 258.0;
        // The label's left edge stops at 123 however far right the heading is placed.
        QTest::newRow("heading 200") << QJsonArray{QJsonObject{{"role", "heading"}, {"x_mm", 200}}} << 92.0
                                     << 123.0 << 258.0;
        // A number given as a JSON string is not converted; the heading falls back to the default
        // 113 rather than to the clamped 123.
        QTest::newRow("heading as text")
            << QJsonArray{QJsonObject{{"role", "heading"}, {"x_mm", "200"}}} << 92.0 << 113.0 << 258.0;
        // The template asks for 200, yet the content ends at 255. That corresponds to a footer
        // raised to 273, the value in the row's name.
        QTest::newRow("footer 273") << QJsonArray{QJsonObject{{"role", "footer"}, {"y_mm", 200}}} << 92.0
                                    << 113.0 << 255.0;
    }
    // Works on the computed layout alone, so these bounds are checked without drawing a PDF.
    void layoutClampsTheTemplate()
    {
        QFETCH(QJsonArray, items);
        QFETCH(double, ruleY);
        QFETCH(double, labelLeft);
        QFETCH(double, contentBottom);
        const FormPreviewLayout layout = formPreviewLayout(formTemplate(items));
        QCOMPARE(layout.ruleY(), ruleY);
        QCOMPARE(layout.labelLeft, labelLeft);
        QCOMPARE(layout.contentBottom, contentBottom);
    }

    // Two lines of 20,00 € make 40,00 € net, 7,60 € tax and 47,60 € in total. An empty template is
    // used, so the measured positions are the renderer's defaults.
    void previewIsMarkedAndPlacedByDefaults()
    {
        const qint64 id = invoiceWith(QStringLiteral("E-DEF"), 2);
        QString error;
        QVERIFY2(preview(id, QStringLiteral("defaults"), &error), qPrintable(error));
        const QString path = outPath(QStringLiteral("defaults"));
        // The document title carries the warning too, so the file is recognisable as a preview in
        // a viewer's title or file properties and not just on the sheet.
        QCOMPARE(pdfInfo(path, QStringLiteral("Title")),
                 QStringLiteral("FORMULARVORSCHAU - KEINE RECHNUNG - E-DEF"));
        QCOMPARE(pdfPages(path), 1);
        const QString text = pdfText(path);
        QVERIFY(text.contains(QStringLiteral("MUSTERANSICHT - KEINE GÜLTIGE RECHNUNG")));
        QVERIFY(text.contains(QStringLiteral("Seite 1 von 1")));
        QVERIFY(text.contains(QStringLiteral("Leistungsübersicht")));
        // The text tool may keep or drop the blank that follows the colon. The line break after it
        // is what matters: no value stands beside the label.
        QVERIFY(text.contains(QStringLiteral("Leistung: \n")) ||
                text.contains(QStringLiteral("Leistung:\n")));
        QVERIFY(text.contains(QStringLiteral("Steuer rechnerisch: 7,60 €")));
        QVERIFY(text.contains(QStringLiteral("Rechnungsbetrag: 47,60 €")));
        // The preview prints quantities with three decimals, whereas the position sample further
        // down prints two.
        QVERIFY(text.contains(QStringLiteral("2,000")));
        const QList<Word> words = pdfWords(path);
        QVERIFY(topNear(wordBox(words, QStringLiteral("Tischlerei")), 15));
        QVERIFY(topNear(wordBox(words, QStringLiteral("Rechnungsempfänger")), 51));
        QVERIFY(topNear(wordBox(words, QStringLiteral("FORMULARVORSCHAU")), 51));
        QVERIFY(topNear(wordBox(words, QStringLiteral("Bankverbindung:")), 276));
        // The label has to end at the right edge of the meta block, with 0.2 mm of tolerance for
        // glyph measurement.
        QVERIFY(wordBox(words, QStringLiteral("FORMULARVORSCHAU")).right() <= 182.2);
        QVERIFY(wordBox(words, QStringLiteral("Beleg:")).left() >= 104);
    }

    // Asks for a heading at x 200, which the layout limits to 123. The label must then start no
    // further left and still end between 178 and 182.2. The recipient's y of 59 moves the heading
    // as well, since both blocks share their top.
    void clampedHeadingEndsAtTheMetaEdge()
    {
        const qint64 id = invoiceWith(QStringLiteral("E-HEAD"), 1);
        QString error;
        QVERIFY(preview(id, QStringLiteral("heading"), &error,
                        formTemplate({QJsonObject{{"role", "heading"}, {"x_mm", 200}},
                                      QJsonObject{{"role", "recipient"}, {"y_mm", 59}}})));
        const QList<Word> words = pdfWords(outPath(QStringLiteral("heading")));
        const QRectF label = wordBox(words, QStringLiteral("FORMULARVORSCHAU"));
        QVERIFY(label.left() >= 123 && label.right() <= 182.2 && label.right() > 178);
        QVERIFY(topNear(label, 59));
    }

    // 9 pt and 9.5 pt are 3.18 and 3.35 mm, so both are drawn at 3 and the measured word heights
    // must be equal. The positive check guards against two missing words comparing equal at height
    // 0.
    void descriptionFontsRoundToTheSameMillimetre()
    {
        const qint64 id = invoiceWith(QStringLiteral("E-FONT"), 1);
        QString error;
        QList<double> heights;
        for (double pt : {9.0, 9.5}) {
            const QString name = QStringLiteral("font%1").arg(pt);
            QVERIFY(preview(id, name, &error,
                            formTemplate({QJsonObject{{"role", "col_description"}, {"font_pt", pt}}})));
            heights << wordBox(pdfWords(outPath(name)), QStringLiteral("Leistung")).height();
        }
        QVERIFY(heights.at(0) > 0);
        QCOMPARE(heights.at(0), heights.at(1));
    }

    // Both invoices have the same two rows and differ in the 10 % discount of row 1. Row 2 starts
    // where row 1 ends, so the distance between the two starting points is the extra height of the
    // discounted row.
    void discountRowIsSevenMillimetresTaller()
    {
        // Three text lines make the row taller than its 13 mm minimum either way.
        const QString text = QStringLiteral("Erste Zeile\nZweite Zeile\nLeistung");
        const qint64 plain = invoiceWith(QStringLiteral("E-PLAIN"), 2, text);
        const qint64 discounted = invoiceWith(QStringLiteral("E-RABATT"), 2, text, 1000);
        QString error;
        QVERIFY(preview(plain, QStringLiteral("plain"), &error));
        QVERIFY(preview(discounted, QStringLiteral("discount"), &error));
        // The row number of the second row, in the "Pos" column.
        const double plainY =
            wordBox(pdfWords(outPath(QStringLiteral("plain"))), QStringLiteral("2"), 0, 20).top();
        // The limit of 20 mm is needed because the description of row 2 ends in "Leistung 2",
        // which puts another separate word "2" further right.
        const double discountY =
            wordBox(pdfWords(outPath(QStringLiteral("discount"))), QStringLiteral("2"), 0, 20).top();
        QVERIFY(plainY > 0);
        // Compares whole tenths of a millimetre, so 70 stands for 7.0 mm and small differences in
        // glyph positions do not matter.
        QCOMPARE(qRound((discountY - plainY) * 10), 70);
        QVERIFY(pdfText(outPath(QStringLiteral("discount"))).contains(QStringLiteral("Rabatt: 10,00 %")));
    }

    // Thirty rows need at least three pages. "Seite x von y" must name the final count on page 1
    // already, so the renderer has to know the number of pages before it draws the first one.
    void longInvoicesContinueWithTheCountedTotal()
    {
        const qint64 id = invoiceWith(QStringLiteral("E-LANG"), 30);
        QString error;
        QVERIFY2(preview(id, QStringLiteral("long"), &error), qPrintable(error));
        const QString path = outPath(QStringLiteral("long"));
        const int pages = pdfPages(path);
        QVERIFY(pages >= 3);
        for (int page = 1; page <= pages; ++page)
            QVERIFY(pdfText(path, page).contains(QStringLiteral("Seite %1 von %2").arg(page).arg(pages)));
        const QList<Word> second = pdfWords(path, 2);
        QVERIFY(pdfText(path, 2).contains(QStringLiteral("FORTSETZUNG - E-LANG")));
        // Continuation pages begin their table at 36 mm, with the first row at 48, because they
        // carry a short header line instead of the address blocks.
        QVERIFY(topNear(wordBox(second, QStringLiteral("Pos")), 36));
        const QRectF firstRow = wordBox(second, QStringLiteral("Leistung"), 1); // after the header's
        QVERIFY(topNear(firstRow, 48));
    }

    // Tries invoices of 4 to 14 lines until the rows fill their last page so far that the totals
    // move on alone. Searching avoids a fixed line count that would stop hitting this case
    // whenever a row height changes.
    void totalsThatDoNotFitGetAPageOfTheirOwn()
    {
        bool found = false;
        for (int lines = 4; lines <= 14 && !found; ++lines) {
            const qint64 id = invoiceWith(QStringLiteral("E-SUM%1").arg(lines), lines);
            QString error;
            const QString name = QStringLiteral("sum%1").arg(lines);
            QVERIFY(preview(id, name, &error));
            const int pages = pdfPages(outPath(name));
            const QString last = pdfText(outPath(name), pages);
            // A last page with the "Pos" column header still holds table rows, and a single page
            // has no break at all. Neither is the case looked for.
            if (pages < 2 || last.contains(QStringLiteral("Pos")))
                continue;
            found = true;
            QVERIFY(last.contains(QStringLiteral("FORTSETZUNG - E-SUM")));
            QVERIFY(last.contains(QStringLiteral("Leistungsbetrag:")));
            QVERIFY(last.contains(QStringLiteral("MUSTERANSICHT")));
            // The trailing blank matters: row texts read "Leistung 5", while "Leistungsbetrag:" on
            // the same page has no blank there and must not count as a row.
            QVERIFY(!last.contains(QStringLiteral("Leistung ")));
            QVERIFY(topNear(wordBox(pdfWords(outPath(name), pages), QStringLiteral("Leistungsbetrag:")), 34));
        }
        // Without this the test would pass with none of the page checks executed if no line count
        // produced the case.
        QVERIFY(found);
    }

    // A small-business invoice shows its tax notice in place of the calculated tax. The rows are
    // made tax-free and the snapshot is stored before issue(), because the line rows can no longer
    // be changed afterwards.
    void smallBusinessChecks()
    {
        const qint64 id = invoiceWith(QStringLiteral("E-KLEIN"), 1);
        mustExec(db, QStringLiteral("UPDATE tl_invoice_lines SET tax_bp=0 WHERE invoice_id=?"), {id});
        QVERIFY(ensureSmallBusinessSnapshotSchema(db));
        // The amount of 2000 cents equals the single line, 2 × 1000, without any tax added.
        mustExec(db,
                 QStringLiteral("INSERT INTO tl_invoice_tax_snapshots_v12(invoice_id,tax_kind,tax_notice,"
                                "amount_cents) VALUES(?,'small',?,2000)"),
                 {id, QStringLiteral("Gemäß § 19 UStG wird keine Umsatzsteuer berechnet.")});
        issue(db, id, QStringLiteral("RE-KLEIN"));
        QString error;
        QVERIFY2(preview(id, QStringLiteral("small"), &error), qPrintable(error));
        const QString text = pdfText(outPath(QStringLiteral("small")));
        QVERIFY(text.contains(QStringLiteral("Gemäß § 19 UStG")));
        QVERIFY(!text.contains(QStringLiteral("Steuer rechnerisch")));
        QVERIFY(!text.contains(QStringLiteral("Nur Formular- und Rechenvorschau")));

        // A taxed line on a small-business invoice: refused before any file exists. The issued
        // rows are frozen, so the loaded record gets the line instead.
        FormInvoiceData taxed = load(id);
        taxed.lines[0].tax_bp = 1900;
        const QString refused = outPath(QStringLiteral("small_taxed"));
        QVERIFY(!renderFormPreview(db, taxed, formTemplate(), refused, &error));
        QCOMPARE(error,
                 QStringLiteral("Kleinunternehmerbeleg hat Positionen mit Steuer. Keine Vorschau erstellt."));
        // The second renderer gets the same record and the same path. It has its own wording for
        // the refusal, and the file check after it covers both calls.
        QVERIFY(!renderPositionSample(db, taxed, formTemplate(), refused, &error));
        QCOMPARE(error, QStringLiteral("Kleinunternehmerposition mit Umsatzsteuer. Keine PDF erstellt."));
        QVERIFY(!QFile::exists(refused));
    }

    // The status is changed in the loaded record only; the stored invoice stays a draft. Both
    // renderers have to judge by the record they are given.
    void otherStatusesAreRefused()
    {
        FormInvoiceData data = load(invoiceWith(QStringLiteral("E-STORNO"), 1));
        data.status = QStringLiteral("Storniert");
        QString error;
        const QString path = outPath(QStringLiteral("cancelled"));
        QVERIFY(!renderFormPreview(db, data, formTemplate(), path, &error));
        QCOMPARE(error,
                 QStringLiteral("Dieser Belegstatus wird von der Formularvorschau nicht unterstützt."));
        QVERIFY(!renderPositionSample(db, data, formTemplate(), path, &error));
        QCOMPARE(error, QStringLiteral("Dieser Belegstatus ist fuer die Positionsprobe nicht zugelassen."));
        QVERIFY(!QFile::exists(path));
    }

    // Row 2 gets 60 text lines, more than a page can hold. The preview does not split a row across
    // pages, so it has to refuse and leave no partial file, and the message names the position for
    // the user to shorten.
    void tooTallRowNamesItsNumber()
    {
        const qint64 id = invoiceWith(QStringLiteral("E-HOCH"), 2);
        mustExec(
            db, QStringLiteral("UPDATE tl_invoice_lines SET description=? WHERE invoice_id=? AND position=2"),
            {QStringLiteral("Zeile\n").repeated(60), id});
        QString error;
        QVERIFY(!preview(id, QStringLiteral("tall"), &error));
        QCOMPARE(error, QStringLiteral("Position 2 ist zu lang für eine Vorschauseite."));
        QVERIFY(!QFile::exists(outPath(QStringLiteral("tall"))));
    }

    // Mended: the count stops at the first page beyond the limit instead of drawing them all.
    void countingStopsBeyondThePageLimit()
    {
        FormInvoiceData data = load(invoiceWith(QStringLiteral("E-VIEL"), 1));
        InvoiceLine line = data.lines.first();
        line.description = QStringLiteral("Zeile\n").repeated(30); // one row per page
        data.lines = QList<InvoiceLine>(1001, line);
        QString error;
        QVERIFY(!renderFormPreview(db, data, formTemplate(), outPath(QStringLiteral("many")), &error));
        QCOMPARE(error, QStringLiteral("Ungueltige Seitenzahl der Vorschau."));
        QVERIFY(!QFile::exists(outPath(QStringLiteral("many"))));
    }

    // Mended: a file that is missing or too small is reported, not passed as an empty warning.
    void incompleteFileIsReportedAndRemoved()
    {
        const QString path = outPath(QStringLiteral("tiny"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(200, 'x'));
        file.close();
        const QString message = QStringLiteral("PDF-Vorschau konnte nicht vollständig geschrieben werden.");
        QString error;
        QVERIFY(!keepFinishedPdf(path, &error, message));
        QCOMPARE(error, message);
        QVERIFY(!QFile::exists(path));
        // Cleared so that the message left by the first call cannot satisfy the comparison after
        // the second.
        error.clear();
        QVERIFY(!keepFinishedPdf(path, &error, message));
        QCOMPARE(error, message);
    }

    // Five is the largest count shown in full; with seven lines the sample prints five and
    // mentions the remaining two.
    void positionSampleSummarisesFiveLines_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("more");
        QTest::newRow("seven") << 7 << true;
        QTest::newRow("five") << 5 << false;
    }
    void positionSampleSummarisesFiveLines()
    {
        QFETCH(int, lines);
        QFETCH(bool, more);
        const QString code = QStringLiteral("E-PROBE%1").arg(lines);
        // Each description is 79 times "A", then "Z" and the line number. It is cut after 60
        // characters, so a run of 60 is found, one of 61 is not.
        const FormInvoiceData data = load(invoiceWith(code, lines, QStringLiteral("A").repeated(79) + 'Z'));
        const QString path = outPath(code);
        QString error;
        const QJsonObject tpl = formTemplate({
            QJsonObject{
                {"role", "positions"}, {"x_mm", 10}, {"y_mm", 100}, {"width_mm", 190}, {"font_pt", 6}},
            QJsonObject{{"role", "page_number"}, {"x_mm", 10}, {"y_mm", 20}},
        });
        QVERIFY2(renderPositionSample(db, data, tpl, path, &error), qPrintable(error));
        QCOMPARE(pdfInfo(path, QStringLiteral("Title")),
                 QStringLiteral("UNVERBINDLICHE FORMULARPROBE - ") + code);
        // Extraction can keep the double blanks around the bars or reduce them to single ones. The
        // two patterns cannot match the same row, so adding their counts gives the number of rows
        // printed, five in both data cases.
        const QString text = pdfText(path);
        QCOMPARE(text.count(QStringLiteral("  |  2,00 x 10,00 €  |  20,00 €")) +
                     text.count(QStringLiteral(" | 2,00 x 10,00 € | 20,00 €")),
                 5);
        QVERIFY(text.contains(QStringLiteral("5. ") + QStringLiteral("A").repeated(60)));
        QVERIFY(!text.contains(QStringLiteral("A").repeated(61)));
        // Compared with the flag instead of simply required, so the five-line case also proves
        // that the remark is absent.
        QCOMPARE(text.contains(QStringLiteral("... weitere 2 Positionen nicht dargestellt")), more);
        QVERIFY(text.contains(QStringLiteral("Seite 1 von 1")));
        QVERIFY(text.contains(QStringLiteral("POSITIONS-PROBE MIT ECHTEN DATEN - KEINE GUELTIGE RECHNUNG")));
    }

    // Puts one element per rule on a single sheet: positions outside the page, an unreadable
    // colour, blank text, roles that are not drawn even with a text of their own, and sizes beyond
    // their bounds. An error in one element must not make the rendering fail.
    void positionSampleClampsItsElements()
    {
        const FormInvoiceData data = load(invoiceWith(QStringLiteral("E-KLAMMER"), 1));
        const QJsonObject tpl = formTemplate({
            QJsonObject{{"role", "custom"}, {"text", "Rechtsaussen"}, {"x_mm", 250}, {"y_mm", 50}},
            QJsonObject{{"role", "custom"}, {"text", "Obenauf"}, {"x_mm", 30}, {"y_mm", -20}},
            QJsonObject{{"role", "custom"}, {"text", "Bunt"}, {"x_mm", 30}, {"y_mm", 60}, {"color", "keine"}},
            QJsonObject{{"role", "custom"}, {"text", "   "}, {"x_mm", 30}, {"y_mm", 70}},
            QJsonObject{{"role", "tax_notice"}, {"x_mm", 30}, {"y_mm", 80}},
            QJsonObject{{"role", "col_description"}, {"text", "Spalte"}, {"x_mm", 30}, {"y_mm", 90}},
            QJsonObject{{"role", "logo"}, {"text", "Logo"}, {"x_mm", 30}, {"y_mm", 100}},
            QJsonObject{{"role", "heading"}, {"x_mm", 30}, {"y_mm", 110}, {"width_mm", 100}},
            QJsonObject{{"role", "rule_dashed"}, {"x_mm", 30}, {"y_mm", 150}, {"line_thickness_mm", 9}},
            QJsonObject{{"role", "frame"}, {"x_mm", 30}, {"y_mm", 290}, {"height_mm", 50}},
        });
        const QString path = outPath(QStringLiteral("clamps"));
        QString error;
        QVERIFY2(renderPositionSample(db, data, tpl, path, &error), qPrintable(error));
        const QString text = pdfText(path);
        QVERIFY(!text.contains(QStringLiteral("Spalte")));
        QVERIFY(!text.contains(QStringLiteral("Logo")));
        QVERIFY(text.contains(QStringLiteral("FORMULARPROBE")));
        const QList<Word> words = pdfWords(path);
        QVERIFY(topNear(wordBox(words, QStringLiteral("Obenauf")), 0));
        // One millimetre wide at x 209: at most a clipped sliver of the first letter is left.
        QVERIFY(!text.contains(QStringLiteral("Rechtsaussen")));
        QVERIFY(wordBox(words, QStringLiteral("Bunt")).left() >= 29.5);

        // The rendered page shows the invalid colour as the default blue-grey.
        const QString png = QDir(TlTest::environmentRoot()).filePath(QStringLiteral("clamps"));
        // At 150 dots per inch a page becomes one image. The singlefile option keeps the page
        // number out of the name, so the path loaded next is known. The exit code is not looked
        // at; a failed conversion shows up as a null image.
        QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                           QStringLiteral("-singlefile"), path, png});
        QImage image(png + QStringLiteral(".png"));
        QVERIFY(!image.isNull());
        // Converts millimetres to pixels at the same 150 dots per inch: x 31 mm becomes 183. The
        // resolution here and in the tool call must be changed together.
        auto px = [&](double xMm, double yMm) {
            return image.pixelColor(int(xMm * 150 / 25.4), int(yMm * 150 / 25.4));
        };
        // Dashed rule 5 mm thick from y 150: the middle of its first dash is dark.
        QVERIFY(px(31, 150).lightness() < 150);
        // The rule is centred on y 150. At 5 mm it reaches down to 152.5, leaving 153 white; the
        // requested 9 mm would reach 154.5 and darken this point.
        QVERIFY(px(31, 153).lightness() > 240);
        // The frame is cut at the sheet's bottom: its left edge runs down to y 296.
        QVERIFY(px(30, 295).lightness() < 200);
    }

    // The table has no row and the template list is empty as well. The expected prompts show that
    // the missing invoice is reported first, with separate wording for the two actions.
    void pageActionsRefuseWithoutMark()
    {
        QTableWidget table(0, 5);
        QComboBox templates;
        const FormPreviewPage page{nullptr, &table, &templates, db};
        openFormPreview(page);
        openPositionSample(page);
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList({"information|Vorschau|Bitte eine Rechnung markieren.",
                              "information|Positionsprobe|Bitte zuerst eine Rechnung markieren."}));
    }

    // Goes from a missing template to two opened files. The template is written and closed before
    // use, so its content is on disk when an action reads it.
    void pageActionsOpenTheirPdfs()
    {
        const qint64 id = invoiceWith(QStringLiteral("E-AKTION"), 1);
        QFile file(QDir(templatesFolder()).filePath(QStringLiteral("Probe.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(formTemplate({QJsonObject{{"role", "sender"}, {"y_mm", 15}}})).toJson());
        file.close();
        QTableWidget table(1, 5);
        table.setItem(0, 0, new QTableWidgetItem(QString::number(id)));
        // The current cell is in column 1 while the id stands in column 0, so an action has to
        // take the id from the marked row and not from the marked cell.
        table.setCurrentCell(0, 1);
        QComboBox templates;
        const FormPreviewPage page{nullptr, &table, &templates, db};
        openFormPreview(page);
        // The template file already exists in its folder, yet the action warns: what counts is the
        // choice in the combo box, which is still empty.
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList("warning|Vorschau|Bitte zuerst unter Formulare eine Rechnungsvorlage anlegen."));

        templates.addItem(QStringLiteral("Probe.json"));
        // Test mode and the emptied list come before the actions, so the URLs are recorded and
        // exactly these two are counted. The warning above is also cleared, since no prompt may
        // appear from here on.
        TlDesktop::setTestMode(true);
        TlDesktop::clearOpened();
        TlTest::resetPrompts();
        openFormPreview(page);
        openPositionSample(page);
        QCOMPARE(TlTest::shownPrompts(), QStringList());
        const QList<QUrl> opened = TlDesktop::openedUrls();
        QCOMPARE(opened.size(), 2);
        // The actions write to the system's temporary folder under a fixed prefix. The rest of the
        // name is left open, and the order of the list follows the order of the calls.
        QVERIFY(opened.at(0).toLocalFile().startsWith(
            QDir::temp().filePath(QStringLiteral("LUM_V24_LAYOUTVORSCHAU_"))));
        QVERIFY(opened.at(1).toLocalFile().startsWith(
            QDir::temp().filePath(QStringLiteral("LUM_V36_POSITIONSPROBE_"))));
        QVERIFY(QFile::exists(opened.at(0).toLocalFile()));
        QVERIFY(QFile::exists(opened.at(1).toLocalFile()));
    }
};

// Q_OBJECT stands in a source file here, so the generated moc code has to be included at the end,
// after the class is known.
TL_TEST_MAIN(TestFormPreviewPdf)
#include "tst_form_preview_pdf.moc"
