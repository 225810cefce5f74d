/*
 * Checks a list of all invoice positions step by step: font size, table area read from a form
 * template, wrapping of descriptions, row texts and heights, division into pages, and finally the
 * written PDF. The early steps are pure calculations compared with worked numbers; pagination is
 * compared through the short notation of sectionsText(). The rendering tests then build on those
 * results to predict which text stands on which page. The last test runs the user action with one
 * precondition broken at a time before it lets a PDF be written and opened.
 */
#include "forms/check_text.h"
#include "forms/positions_check.h"
#include "tests/forms/form_check_fixture.h"
#include "tests/sales/invoice_fixture.h"

#include <QFileInfo>
#include <QUrl>

using namespace FormCheckFixture;

namespace {

// Builds rows in the order of the invoice lines, so a row's index here is the rowIndex that a page
// section refers to. The area must be the one later used for pagination, because wrapping and
// heights depend on it.
QList<CheckRow> rowsOf(const QList<InvoiceLine> &lines, const CheckTableArea &area = CheckTableArea())
{
    QList<CheckRow> rows;
    for (const InvoiceLine &entry : lines)
        rows << checkRowFor(entry, area);
    return rows;
}

// Writes a page as a pair of brackets and a section as row:first line+line count, with R when the
// discount line is part of it. "[0:0+30 1:0+7][1:7+3]" means that row 1 puts 7 lines on the first
// page and its last 3 on the second. "[]" is a page without rows, left to the totals.
QString sectionsText(const QList<CheckPage> &pages)
{
    QStringList text;
    for (const CheckPage &page : pages) {
        QStringList sections;
        for (const CheckSection &section : page)
            sections << QStringLiteral("%1:%2+%3%4")
                            .arg(section.rowIndex)
                            .arg(section.firstLine)
                            .arg(section.lineCount)
                            .arg(section.withDiscount ? QStringLiteral("R") : QString());
        text << QLatin1Char('[') + sections.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    return text.join(QString());
}

} // namespace

class TestPositionsCheck : public QObject
{
    Q_OBJECT

private slots:
    void fontRule_data();
    void fontRule();
    void tableArea_data();
    void tableArea();
    void wrapping_data();
    void wrapping();
    void checkRowTexts();
    void pagination_data();
    void pagination();
    void pageLimit();
    void renderedList();
    void smallBusiness();
    void action();
};

// The size in points times 25.4 / 72 is rounded to a whole number and never falls below 2. The
// values around 4.252 and 7.09 sit close to the rounding limits of 1.5 and 2.5.
void TestPositionsCheck::fontRule_data()
{
    QTest::addColumn<double>("pt");
    QTest::addColumn<int>("pixels");
    QTest::newRow("6 pt") << 6.0 << 2;
    QTest::newRow("8 pt") << 8.0 << 3;
    QTest::newRow("9.5 pt") << 9.5 << 3;
    QTest::newRow("10 pt") << 10.0 << 4;
    QTest::newRow("12 pt") << 12.0 << 4;
    QTest::newRow("13 pt") << 13.0 << 5;   // 4.586
    QTest::newRow("36 pt") << 36.0 << 13;  // 12.7
    QTest::newRow("4.25 pt") << 4.25 << 2; // 1.499: the floor of 2
    QTest::newRow("4.252 pt") << 4.252 << 2;
    QTest::newRow("7.08 pt") << 7.08 << 2; // 2.498
    QTest::newRow("7.09 pt") << 7.09 << 3; // 2.501
}

void TestPositionsCheck::fontRule()
{
    QFETCH(double, pt);
    QFETCH(int, pixels);
    QCOMPARE(checkFontPixelSize(pt), pixels);
}

// Expected values that depend on others: the description takes 57 % of the width (170 gives 96.9),
// and the line height is 0.48 times the font size but at least 4.8 (14 pt gives 6.72, 9.5 pt would
// give 4.56 and gets 4.8).
void TestPositionsCheck::tableArea_data()
{
    QTest::addColumn<QJsonObject>("form");
    QTest::addColumn<QList<double>>("expected"); // left, top, width, font, line height, description width
    QTest::addColumn<int>("chars");

    // A column item alone does not move the table; without an item of the role "positions" the
    // defaults apply, even though this one carries an x of its own.
    QTest::newRow("no positions item") << form({item(QStringLiteral("col_description"), {{"x_mm", 40}})})
                                       << QList<double>{20, 65, 170, 9.5, 4.8, 96.9} << 51;
    // Every requested value lies beyond its bound: left rises to 10, while top, width and font
    // drop to 180, 190 and 14.
    QTest::newRow("clamped") << form({item(QStringLiteral("positions"),
                                           {{"x_mm", 5}, {"y_mm", 300}, {"width_mm", 250}, {"font_pt", 20}})})
                             << QList<double>{10, 180, 190, 14, 6.72, 108.3} << 39;
    // Left has to be limited before width, because the table may not pass x 200: 90 becomes 75,
    // which leaves 125 of the requested 300. Limiting the width against the original 90 would give
    // 110.
    QTest::newRow("lower bounds and width after left")
        << form({item(QStringLiteral("positions"),
                      {{"x_mm", 90}, {"y_mm", 3}, {"width_mm", 300}, {"font_pt", 2}})})
        << QList<double>{75, 24, 125, 8, 4.8, 71.25} << 44;
    // A string and a boolean are both ignored in favour of the defaults instead of being
    // converted.
    QTest::newRow("texts are no numbers")
        << form({item(QStringLiteral("positions"), {{"x_mm", "30"}, {"font_pt", true}})})
        << QList<double>{20, 65, 170, 9.5, 4.8, 96.9} << 51;
    // With two items of the same role the first one decides, so left is 30 and not 50.
    QTest::newRow("first positions item") << form({item(QStringLiteral("positions"), {{"x_mm", 30}}),
                                                   item(QStringLiteral("positions"), {{"x_mm", 50}})})
                                          << QList<double>{30, 65, 170, 9.5, 4.8, 96.9} << 51;
}

void TestPositionsCheck::tableArea()
{
    QFETCH(QJsonObject, form);
    QFETCH(QList<double>, expected);
    QFETCH(int, chars);
    const CheckTableArea area = checkTableArea(form);
    const QList<double> actual{area.left,   area.top,        area.width,
                               area.fontPt, area.lineHeight, area.descriptionWidth};
    // The widths and heights are products of decimal fractions, so they are compared within a tiny
    // tolerance. The index in the message tells which of the six values is off, in the order given
    // at the column's declaration.
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(qAbs(actual.at(i) - expected.at(i)) < 1e-9, qPrintable(QString::number(i)));
    QCOMPARE(area.charsPerLine, chars);
}

// A line ends at a blank only if that blank is at or after half of the limit, rounded down;
// otherwise it is cut at the limit. This keeps an early blank from producing a very short line.
void TestPositionsCheck::wrapping_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("lines");

    const QString letters = QString(120, QLatin1Char('a'));
    // Without any blank the text is cut into pieces of 51, 51 and 18 characters.
    QTest::newRow("120 without blanks")
        << letters << 51 << QStringList{letters.left(51), letters.mid(51, 51), letters.mid(102)};
    // A blank at position 20 lies in the first half of 51: cut hard.
    const QString early = QString(20, QLatin1Char('b')) + QLatin1Char(' ') + QString(50, QLatin1Char('c'));
    QTest::newRow("blank in first half") << early << 51 << QStringList{early.left(51), early.mid(51)};
    // A blank at position 40 ends the line there; the blank itself is dropped.
    const QString late = QString(40, QLatin1Char('d')) + QLatin1Char(' ') + QString(30, QLatin1Char('e'));
    QTest::newRow("blank in second half")
        << late << 51 << QStringList{QString(40, QLatin1Char('d')), QString(30, QLatin1Char('e'))};
    // The blank sits at index 51, just behind a full line. It still counts as the break and is
    // dropped, so the next line does not start with it.
    QTest::newRow("blank exactly at the budget")
        << QString(51, QLatin1Char('f')) + QStringLiteral(" gg") << 51
        << QStringList{QString(51, QLatin1Char('f')), QStringLiteral("gg")};
    // Half of 17 is 8 in whole numbers and the blank is at index 8, which is just enough to break
    // there.
    QTest::newRow("blank at half of 17")
        << QStringLiteral("abcdefgh ijklmnopqrs") << 17
        << QStringList{QStringLiteral("abcdefgh"), QStringLiteral("ijklmnopqrs")};
    // One character earlier, at index 7, the blank no longer counts: the line is filled to 17
    // characters and the blank stays inside it.
    QTest::newRow("blank before half of 17")
        << QStringLiteral("abcdefg hijklmnopqrs") << 17
        << QStringList{QStringLiteral("abcdefg hijklmnop"), QStringLiteral("qrs")};
    // Windows line ends leave no stray carriage returns, and an empty line in the middle is kept
    // as a line of its own.
    QTest::newRow("carriage return line feeds")
        << QStringLiteral("eins\r\nzwei\r\n\r\nvier") << 51 << QStringList{"eins", "zwei", "", "vier"};
    // Blank text still yields one empty line, so a row without a description keeps its place in
    // the list.
    QTest::newRow("empty") << QStringLiteral("   ") << 51 << QStringList{QString()};
}

void TestPositionsCheck::wrapping()
{
    QFETCH(QString, description);
    QFETCH(int, limit);
    QFETCH(QStringList, lines);
    QCOMPARE(wrapCheckDescription(description, limit), lines);
}

// The arguments after the description are quantity, price in cents, tax and discount in hundredths
// of a percent, and the unit.
void TestPositionsCheck::checkRowTexts()
{
    const CheckTableArea area;
    const CheckRow plain =
        checkRowFor(line(QStringLiteral("Montage"), 2, 1250, 1900, 0, QStringLiteral("Std")), area);
    QCOMPARE(plain.quantityText, QStringLiteral("2,00 Std"));
    QCOMPARE(plain.unitPriceText, QStringLiteral("12,50 €"));
    QCOMPARE(plain.amountText, QStringLiteral("25,00 €"));
    QVERIFY(plain.discountText.isEmpty());
    // One text line needs 4.8 + 3 = 7.8 mm, so the minimum row height of 9 applies.
    QCOMPARE(plain.height, 9.0);

    const CheckRow discounted = checkRowFor(line(manyLines(3), 1234.5, 999, 1900, 1050), area);
    QCOMPARE(discounted.quantityText, QStringLiteral("1.234,50 Stk"));
    QCOMPARE(discounted.amountText, QStringLiteral("11.037,73 €")); // 1234.5 × 9.99 × 0.895
    QCOMPARE(discounted.discountText, QStringLiteral("Rabatt: 10,50 %"));
    // Three description lines plus one for the discount, with 3 mm of spacing: 22.2 mm.
    QCOMPARE(discounted.height, 4 * 4.8 + 3);
    // The smallest possible discount, one hundredth of a percent, must still be printed and not be
    // rounded away or taken for none.
    QCOMPARE(checkRowFor(line(QStringLiteral("x"), 1, 100, 1900, 1), area).discountText,
             QStringLiteral("Rabatt: 0,01 %"));
}

// A section needs 4.8 mm per line plus 3 mm, with at least 9 mm for a short row. The cases lie
// close to the page's bottom edge, so a small change to a height or starting position alters the
// expected string.
void TestPositionsCheck::pagination_data()
{
    QTest::addColumn<QList<InvoiceLine>>("lines");
    QTest::addColumn<double>("summarySpace");
    QTest::addColumn<QString>("pages");

    // The first page takes 38 lines of 4.8 mm from y 77, later pages 43 from y 52.
    QTest::newRow("row continues on the next page")
        << QList<InvoiceLine>{line(manyLines(30), 1, 100), line(manyLines(10), 1, 100)} << 36.0
        << QStringLiteral("[0:0+30 1:0+7][1:7+3]");
    // The 38 lines fill the page and the discount would be a 39th. It moves on as a section with
    // no text lines, "0:38+0R", and row 1 follows below it.
    QTest::newRow("discount moves alone")
        << QList<InvoiceLine>{line(manyLines(38), 1, 100, 1900, 500), line(QStringLiteral("y"), 1, 100)}
        << 36.0 << QStringLiteral("[0:0+38][0:38+0R 1:0+1]");
    // Here 37 lines and the discount make 38, which just fits; the totals then need a page of
    // their own.
    QTest::newRow("discount with room to spare") << QList<InvoiceLine>{line(manyLines(37), 1, 100, 1900, 500)}
                                                 << 27.0 << QStringLiteral("[0:0+37R][]");
    // 77 + 21 rows of 9 mm = 266 passes the bottom: 20 rows, then 2 more end at y 70.
    QTest::newRow("totals fit below")
        << QList<InvoiceLine>(22, line(QStringLiteral("z"), 1, 100)) << 36.0
        << QStringLiteral("[0:0+1 1:0+1 2:0+1 3:0+1 4:0+1 5:0+1 6:0+1 7:0+1 8:0+1 "
                          "9:0+1 10:0+1 11:0+1 12:0+1 13:0+1 14:0+1 15:0+1 16:0+1 "
                          "17:0+1 18:0+1 19:0+1][20:0+1 21:0+1]");
    // 38 lines end the first page at 262.4: no room for the totals.
    QTest::newRow("totals on a page of their own")
        << QList<InvoiceLine>{line(manyLines(38), 1, 100)} << 27.0 << QStringLiteral("[0:0+38][]");
    // 36 lines end at 252.8: 36 mm do not fit, 11 would.
    QTest::newRow("regular needs 36 mm")
        << QList<InvoiceLine>{line(manyLines(36), 1, 100)} << 36.0 << QStringLiteral("[0:0+36][]");
    // The same rows as in the case before, ending at 252.8. Needing 11 mm the totals reach 263.8
    // and stay on the page.
    QTest::newRow("short space fits")
        << QList<InvoiceLine>{line(manyLines(36), 1, 100)} << 11.0 << QStringLiteral("[0:0+36]");
    // An invoice without lines still gives one page, since the totals have to go somewhere.
    QTest::newRow("no lines") << QList<InvoiceLine>{} << 36.0 << QStringLiteral("[]");
}

void TestPositionsCheck::pagination()
{
    QFETCH(QList<InvoiceLine>, lines);
    QFETCH(double, summarySpace);
    QFETCH(QString, pages);
    QList<CheckPage> result;
    QString error;
    QVERIFY2(paginateCheckRows(rowsOf(lines), CheckTableArea(), summarySpace, &result, &error),
             qPrintable(error));
    QCOMPARE(sectionsText(result), pages);
}

// Exactly 1000 pages are allowed: one for the first row, 998 for the full rows and one for the
// totals. A further row makes it 1001, which must fail.
void TestPositionsCheck::pageLimit()
{
    // One row fills the first page, each further row of 43 lines one page, the totals take one more.
    const CheckRow first = checkRowFor(line(manyLines(38), 1, 100), CheckTableArea());
    const CheckRow full = checkRowFor(line(manyLines(43), 1, 100), CheckTableArea());
    QList<CheckRow> rows{first};
    for (int i = 0; i < 998; ++i)
        rows << full;
    QList<CheckPage> pages;
    QString error;
    QVERIFY2(paginateCheckRows(rows, CheckTableArea(), 36, &pages, &error), qPrintable(error));
    QCOMPARE(pages.size(), 1000);
    QVERIFY(pages.last().isEmpty());

    rows << full;
    // Emptied before the call, so the check below shows that a refused pagination hands back no
    // pages at all.
    pages.clear();
    QVERIFY(!paginateCheckRows(rows, CheckTableArea(), 36, &pages, &error));
    QCOMPARE(error, QStringLiteral("Die Prüfliste hätte zu viele Seiten."));
    QVERIFY(pages.isEmpty());

    // The renderer refuses before a file exists.
    QList<InvoiceLine> lines{line(manyLines(38), 1, 100)};
    for (int i = 0; i < 1000; ++i)
        lines << line(manyLines(43), 1, 100);
    const QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("limit"));
    const QString path = outPath(QStringLiteral("limit.pdf"));
    QVERIFY(!renderAllPositionsCheck(db, invoice(lines), form({}), path, &error));
    QCOMPARE(error, QStringLiteral("Die Prüfliste hätte zu viele Seiten."));
    QVERIFY(!QFileInfo::exists(path));
}

// Row 1 has 50 lines, 38 on page 1 and 12 on page 2. Row 2 follows with 30 lines ending at 259.6;
// its discount line would reach 264.4 and therefore moves to page 3.
void TestPositionsCheck::renderedList()
{
    const QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("rendered"));
    // Row 1 fills most of page 1 and continues; row 2's discount moves to page 3 alone; the totals
    // follow on a page of their own.
    const QList<InvoiceLine> lines{
        line(QStringLiteral("Erste Zeile\n") + manyLines(49), 2, 1000),
        line(QStringLiteral("Zweite Position\n") + manyLines(29), 1, 3, 1900, 1000),
        line(QStringLiteral("Dritte Position\n") + manyLines(40), 1, 3)};
    const QString path = outPath(QStringLiteral("liste.pdf"));
    QString error;
    QVERIFY2(renderAllPositionsCheck(db, invoice(lines), form({}), path, &error), qPrintable(error));
    const QStringList pages = pdfPageTexts(path);
    QCOMPARE(pages.size(), 4);
    // The page count and both warnings must be on each sheet, so a single printed page cannot be
    // mistaken for an invoice.
    for (int i = 0; i < pages.size(); ++i) {
        QVERIFY2(pages.at(i).contains(QStringLiteral("Seite %1 von 4").arg(i + 1)), qPrintable(pages.at(i)));
        QVERIFY(pages.at(i).contains(QStringLiteral("TESTAUSGABE - KEINE GUELTIGE RECHNUNG")));
        QVERIFY(pages.at(i).contains(QStringLiteral("RECHNUNGSPOSITIONEN - UNVERBINDLICHE PRUEFLISTE")));
    }
    QVERIFY(pages.at(0).contains(QStringLiteral("1. Erste Zeile")));
    QVERIFY(pages.at(0).contains(QStringLiteral("2,00 Stk")));
    QVERIFY(!pages.at(0).contains(QStringLiteral("20,00 €"))); // the amount stands beside the last lines
    QVERIFY(pages.at(1).contains(QStringLiteral("(Fortsetzung) x")));
    QVERIFY(pages.at(1).contains(QStringLiteral("20,00 €")));
    QVERIFY(pages.at(1).contains(QStringLiteral("2. Zweite Position")));
    QVERIFY(!pages.at(1).contains(QStringLiteral("Rabatt")));
    // A discount standing alone would not show which position it belongs to, so the continuation
    // names the number.
    QVERIFY(pages.at(2).contains(QStringLiteral("(Fortsetzung Position 2)")));
    QVERIFY(pages.at(2).contains(QStringLiteral("Rabatt: 10,00 %")));
    QVERIFY(pages.at(3).contains(QStringLiteral("Zusammenfassung")));
    // The page for the totals has no table header, as no rows follow on it.
    QVERIFY(!pages.at(3).contains(QStringLiteral("Pos. / Bezeichnung")));
    // VAT line by line: 0.01 € on each 0.03 € line, not 0.01 € on their 0.06 €.
    QVERIFY2(pages.at(3).contains(QStringLiteral("Leistungsbetrag: 20,06 €")), qPrintable(pages.at(3)));
    // Tax is 3,80 € on 20,00 € and twice 0,01 € on the small lines, together 3,82 €. Taxing the
    // sum of 20,06 € would give 3,81 €. The 10 % discount on 0,03 € disappears in rounding.
    QVERIFY(pages.at(3).contains(QStringLiteral("Umsatzsteuer (rechnerisch): 3,82 €")));
    QVERIFY(pages.at(3).contains(QStringLiteral("Rechnungsbetrag (Test): 23,88 €")));
    // Totals may appear once, at the very end, and not as a running sum on earlier pages.
    for (int i = 0; i < 3; ++i)
        QVERIFY(!pages.at(i).contains(QStringLiteral("Leistungsbetrag")));
}

// A single taxed line is enough to refuse the list, even beside an untaxed one. The same path is
// then used for a valid invoice, which is possible because the refusal left no file there.
void TestPositionsCheck::smallBusiness()
{
    const QSqlDatabase db = InvoiceFixture::freshDatabase(QStringLiteral("small"));
    QVERIFY(makeSmallBusiness(db));
    QString error;
    const QString path = outPath(QStringLiteral("klein.pdf"));
    QVERIFY(!renderAllPositionsCheck(
        db, invoice({line(QStringLiteral("a"), 1, 100, 0), line(QStringLiteral("b"), 1, 100)}), form({}),
        path, &error));
    QCOMPARE(error, QStringLiteral("Kleinunternehmerposition mit Umsatzsteuer. Keine PDF erstellt."));
    QVERIFY(!QFileInfo::exists(path));

    QVERIFY2(renderAllPositionsCheck(db, invoice({line(QStringLiteral("a"), 1, 12345, 0)}), form({}), path,
                                     &error),
             qPrintable(error));
    const QString text = pdfPageTexts(path).join(QLatin1Char(' '));
    QVERIFY(!text.contains(QStringLiteral("Umsatzsteuer (rechnerisch)")));
    QVERIFY(text.contains(QStringLiteral("Rechnungsbetrag (Test): 123,45 €")));
    // Only the first 30 characters, with whitespace reduced to single blanks, are compared,
    // because the full notice may be broken across lines on the page.
    QVERIFY(text.contains(smallBusinessNotice().simplified().left(30)));

    // The lines are valid here, so the status alone causes the refusal. The file from the
    // successful call still exists, which is why its absence is not checked again.
    QVERIFY(!renderAllPositionsCheck(
        db, invoice({line(QStringLiteral("a"), 1, 100, 0)}, QStringLiteral("Storniert")), form({}), path,
        &error));
    QCOMPARE(error, QStringLiteral("Nur Entwuerfe und ausgestellte Rechnungen pruefbar."));
}

// A page object takes the marked invoice id and the chosen template. The four blocks break one
// condition each: no invoice, no template, a template that was never stored, and an id one above
// the only draft.
void TestPositionsCheck::action()
{
    using namespace InvoiceFixture;
    const QSqlDatabase db = freshDatabase(QStringLiteral("action"));
    const qint64 draft = addDraft(db, QStringLiteral("ENTW-000101"));
    addLine(db, draft, 1, 1999, 3);
    storeTemplate(QStringLiteral("Probe.json"), form({item(QStringLiteral("positions"), {{"x_mm", 25}})}));

    TlTest::resetPrompts();
    {
        Page page(db, 0, QStringLiteral("Probe.json"));
        openAllPositionsCheck(page.context);
    }
    {
        Page page(db, draft, QString());
        openAllPositionsCheck(page.context);
    }
    {
        Page page(db, draft, QStringLiteral("Fehlt.json"));
        openAllPositionsCheck(page.context);
    }
    {
        Page page(db, draft + 1, QStringLiteral("Probe.json"));
        openAllPositionsCheck(page.context);
    }
    const QStringList shown = TlTest::shownPrompts();
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown.at(0),
             QStringLiteral("information|Positionspruefung|Bitte zuerst eine Rechnung markieren."));
    QCOMPARE(shown.at(1), QStringLiteral("warning|Positionspruefung|Bitte eine Formularvorlage auswählen."));
    // The last two messages are compared by their beginning, since the text after it can carry
    // details of the failure.
    QVERIFY(shown.at(2).startsWith(QStringLiteral("warning|Vorlage|")));
    QVERIFY(shown.at(3).startsWith(QStringLiteral("warning|Rechnung|Rechnung nicht gefunden")));

    // Prompts and opened URLs are both reset, so the final checks see just the successful call.
    TlTest::resetPrompts();
    TlDesktop::setTestMode(true);
    TlDesktop::clearOpened();
    {
        Page page(db, draft, QStringLiteral("Probe.json"));
        openAllPositionsCheck(page.context);
    }
    QCOMPARE(TlTest::shownPrompts(), QStringList());
    QCOMPARE(TlDesktop::openedUrls().size(), 1);
    const QFileInfo written(TlDesktop::openedUrls().first().toLocalFile());
    QVERIFY(written.fileName().startsWith(QStringLiteral("LUM_V38_ALLE_POSITIONEN_")));
    // The file information normalises the temporary folder's path, so a trailing separator or
    // similar spelling does not spoil the comparison.
    QCOMPARE(written.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY(written.size() >= 200);
    // Three pieces at 19,99 € give 59,97 €, which proves that the stored invoice line reached the
    // finished PDF.
    QVERIFY(pdfPageTexts(written.absoluteFilePath()).join(QString()).contains(QStringLiteral("59,97 €")));
}

TL_TEST_MAIN(TestPositionsCheck)
#include "tst_positions_check.moc"
