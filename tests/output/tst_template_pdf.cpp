/*
 * Checks the PDF output of offers and payment reminders built from form templates, from the layout
 * arithmetic up to the user action. The lower tests call the layout, measuring and drawing
 * routines directly; the PDF tests write a file and read it back with command-line tools as text,
 * word boxes in millimetres or a rendered image. The action tests put offers into the database,
 * queue the answers to the coming dialogs, run the action on an offer widget and compare the
 * recorded prompts, the file and the settings. The database lives through the whole run, while
 * init() empties prompts, templates, written offers and settings before each test.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "output/template_offer_pdf.h"
#include "output/template_page.h"
#include "output/template_positions.h"
#include "output/template_reminder_pdf.h"
#include "output/template_store.h"
#include "output/ui/pdf_actions.h"
#include "sales/ui/offer_manager_widget.h"
#include "tests/sales/offer_fixture.h"
#include "tests/support/pdf_tools.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTableWidget>

using namespace OfferFixture;

namespace {

using TlTest::pdfInfo;
using TlTest::pdfPages;
using TlTest::pdfTool;
using TlTest::pdfWords;
using Word = TlTest::PdfWord;

// Returns the text of one page, or of the whole document when page is 0. All runs of whitespace
// become one space, so table cells, label and value, and wrapped lines can be matched as one
// string such as "Netto 180,00 €".
QString pdfText(const QString &path, int page = 0)
{
    // With -layout pdftotext keeps what stands side by side on one output line. The tests rely on
    // it when they expect a complete table row or a sum label followed by its amount.
    QStringList args = {QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    // The final "-" sends the text to standard output instead of to a file beside the PDF.
    return pdfTool(QStringLiteral("pdftotext"), args << path << QStringLiteral("-")).simplified();
}

// Images placed on each page, as pdfimages lists them.
int pdfImages(const QString &path)
{
    // The listing begins with a heading and a dashed line. The pattern wants page number, image
    // number and the type "image", so neither of these counts, nor do mask rows such as "smask".
    const QStringList lines =
        pdfTool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), path}).split(QLatin1Char('\n'));
    int count = 0;
    for (const QString &line : lines)
        if (QRegularExpression(QStringLiteral("^\\s*\\d+\\s+\\d+\\s+image")).match(line).hasMatch())
            ++count;
    return count;
}

// The box of the first word with that text, or an empty box.
QRectF wordBox(const QList<Word> &words, const QString &text)
{
    // Words are taken in list order, so a text that occurs twice on the page gives its first box.
    // For a missing word the null box makes startsNear() fail, but code that reads left() or top()
    // directly would compare with 0.
    for (const Word &word : words)
        if (word.text == text)
            return word.mm;
    return QRectF();
}

// True when a text box drawn at (x, y) in millimetres holds this word's first line.
bool startsNear(const QRectF &box, double xMm, double yMm)
{
    // The tolerance is one-sided downwards because glyphs begin a little below the top of their
    // text box. For y 140 a word top from 139.8 up to just under 143 passes; sideways the word
    // must start less than 1 mm from x.
    return !box.isNull() && qAbs(box.left() - xMm) < 1.0 && box.top() >= yMm - 0.2 && box.top() < yMm + 3;
}

// Builds a template element with a fixed colour. Image, bold and font family keep the defaults of
// the struct, so a test that needs another value sets it afterwards, as logoAndSheetEdge() does
// with the image.
TemplateElement element(const QString &role, double x, double y, double width = 80, const QString &text = {},
                        double points = 10)
{
    TemplateElement result;
    result.role = role;
    result.xMm = x;
    result.yMm = y;
    result.widthMm = width;
    result.text = text;
    result.fontPt = points;
    result.color = QStringLiteral("#263b52");
    return result;
}

// Prices are in cents, discount and tax in hundredths of a percent: 1000 is 10 % and 1900 is 19 %.
// The net amount is worked out here, after discount, so the line is consistent: 10000 cents,
// quantity 1 and 1000 give 9000.
OfferPrintLine printLine(const QString &description, double quantity, qint64 price, int discountBp, int taxBp,
                         const QString &sku = {}, const QString &unit = QStringLiteral("Stk"))
{
    OfferPrintLine line;
    line.description = description;
    line.sku = sku;
    line.unit = unit;
    line.quantity = quantity;
    line.unit_price_cents = price;
    line.discount_bp = discountBp;
    line.tax_bp = taxBp;
    line.net_cents = lineNetCents(price, quantity, discountBp);
    return line;
}

// Two values are chosen for their edge cases: valid_until is not a date and has to appear in the
// PDF as it stands, while offer_date is reformatted to 04.03.2025. No street is set, which leaves
// an empty line in the address block.
OfferHeader offerHeader(const QList<OfferPrintLine> &lines)
{
    OfferHeader header;
    header.offer_number = QStringLiteral("ANG-2025-000012");
    header.offer_date = QStringLiteral("2025-03-04");
    header.valid_until = QStringLiteral("nächste Woche");
    header.customer_name = QStringLiteral("Frieda Stein");
    header.customer_zip = QStringLiteral("34117");
    header.customer_city = QStringLiteral("Kassel");
    header.lines = lines;
    return header;
}

// Loads one of the standard forms from the folder next to the one that holds the test program. A
// failed load only prints a warning and the list is returned as it is, so the caller notices it
// through its own checks.
QList<TemplateElement> standardTemplate(const QString &kind)
{
    QList<TemplateElement> elements;
    QString error;
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/../Standardformulare/") +
                         kind + QStringLiteral("-Standard.json");
    if (!loadTemplateElements(path, elements, error))
        qWarning("%s: %s", qPrintable(path), qPrintable(error));
    return elements;
}

// All amounts are finished text, so the reminder routines have nothing to calculate; 1.190,00 less
// 400,00 is the 790,00 given as open. The due date is words instead of a date and is expected
// unchanged in the output.
ReminderData reminderData()
{
    ReminderData data;
    data.invoiceNumber = QStringLiteral("RE-2026-000017");
    data.invoiceDate = QStringLiteral("02.03.2026");
    data.dueDate = QStringLiteral("nicht angegeben");
    data.customerName = QStringLiteral("Bäckerei Hoffmann");
    data.customerStreet = QStringLiteral("Hauptstraße 12");
    data.customerZipCity = QStringLiteral("79098 Freiburg");
    data.sellerBlock = QStringLiteral("Sanitär Lindner\nRohrweg 3\n34117 Kassel");
    data.sellerTaxLines = QStringLiteral("Steuernummer: 026 905 12345\nIBAN: DE02520503530000012345");
    data.grossText = QStringLiteral("1.190,00 €");
    data.paidText = QStringLiteral("400,00 €");
    data.openText = QStringLiteral("790,00 €");
    return data;
}

// An open painter on a PDF in memory, for the routines that measure.
struct MemoryCanvas
{
    // The order of the members matters. The writer holds a pointer to the buffer and the painter
    // paints on the writer; destruction runs in reverse, so the painter ends first and the buffer
    // goes last.
    QBuffer buffer;
    QPdfWriter writer{&buffer};
    QPainter painter;
    TemplateCanvas canvas;

    // The buffer must be open before anything is written to it, and the writer gets its page
    // set-up before the painter begins. The canvas is taken last, from the running painter; keep
    // this struct alive while a copy of the canvas is in use.
    MemoryCanvas()
    {
        buffer.open(QIODevice::WriteOnly);
        setUpTemplateWriter(writer, QString());
        painter.begin(&writer);
        canvas = templateCanvas(&painter, &writer);
    }
};

// Creates missing parent folders first, since QImage::save() does not. The format has no alpha
// channel, so the picture brings no separate soft mask into a PDF. Tests tell pictures apart by
// their size, not by their colour.
bool writePicture(const QString &path, int width, int height)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    return image.save(path, "PNG");
}

// Reduces each recorded prompt to "kind|title", in the order shown. Comparing the whole list
// proves that no further dialog appeared, which a search for a single prompt could not.
QStringList kinds()
{
    QStringList list;
    for (const TlPrompt::Shown &shown : TlPrompt::shown())
        list << shown.kind + QLatin1Char('|') + shown.title;
    return list;
}

} // namespace

// Qt Test calls initTestCase() once, then init() before each test function and before each data
// row. Helpers that are not slots are not run as tests, so a new test has to be declared among the
// private slots.
class TestTemplatePdf : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void layoutValues_data();
    void layoutValues();
    void defaultsAndSums();
    void measures();
    void logoPaths();
    void rowHeights();
    void defaultLayoutPdf();
    void headingMetaAndAddress();
    void continuationPages();
    void sumElementsAndColumns();
    void logoAndSheetEdge();
    void reminderTexts_data();
    void reminderTexts();
    void reminderPdf();
    void reminderRefusals();
    void actionRefusals();
    void actionWritesPdf();

private:
    qint64 offerWith(const QString &number, const QList<OfferLine> &lines);
    void run(const QString &number);
    QString templates() const { return templatesFolder(); }

    // Shared by all tests and not emptied by init(). Offers added by one test are still listed in
    // the next one, so offer numbers must differ between tests and run() picks its offer by
    // number.
    QSqlDatabase m_db;
    qint64 m_customer = 0;
    // Removed together with its files when the test object is destroyed. Nothing clears it between
    // tests, so each test writes under file names of its own.
    QTemporaryDir m_out;
};

void TestTemplatePdf::initTestCase()
{
    m_db = InvoiceFixture::freshDatabase(QStringLiteral("template_pdf"));
    m_customer = addCustomer(m_db, QStringLiteral("Frieda Stein"), QStringLiteral("K-1"));
    // An empty path would make QDir stand for the working folder, and init() deletes every plain
    // file in the folder it is given. When this check fails, Qt Test runs none of the test
    // functions.
    QVERIFY(!templates().isEmpty());
}

// Gives each test the same start: no recorded prompts or queued answers from before, no written
// offers, no templates and no remembered choice. Tests that need a template or a setting create it
// themselves.
void TestTemplatePdf::init()
{
    TlTest::resetPrompts();
    QDir(documentsPath(QStringLiteral("Angebote"))).removeRecursively();
    // Only plain files directly in the folder are removed. A subfolder such as the "logos" one
    // made by logoPaths() stays.
    QDir folder(templates());
    for (const QString &name : folder.entryList(QDir::Files))
        folder.remove(name);
    // The settings decide which template is preselected, and actionRefusals() checks that a key is
    // absent, so values of an earlier test would change both results.
    TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis")).clear();
}

// Each row holds the template elements and the layout expected from them, in millimetres. Most
// rows change one element and leave the rest at its default, so a failing row points at one limit.
void TestTemplatePdf::layoutValues_data()
{
    QTest::addColumn<QList<TemplateElement>>("elements");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    QTest::addColumn<double>("firstTop");
    QTest::addColumn<double>("continuationTop");
    QTest::addColumn<double>("footerTop");
    QTest::addColumn<bool>("columns");
    QTest::addColumn<bool>("sumElements");

    // The list has no table element, so the default table applies: left 18, right 18 + 174 = 192.
    // Its default y is 115, but the first table starts no higher than 139, which leaves room for
    // address and heading.
    const QList<TemplateElement> none = {element(QStringLiteral("custom"), 18, 18)};
    QTest::newRow("no table elements") << none << 18.0 << 192.0 << 139.0 << 49.0 << 275.0 << false << false;
    // The left edge is raised from 5 to 10, while the right edge still comes from the element's
    // own x: 5 + 190 = 195. A top of 150 lies below the 139 limit and is kept.
    QTest::newRow("positions at x 5") << QList{element(QStringLiteral("positions"), 5, 150, 190)} << 10.0
                                      << 195.0 << 150.0 << 49.0 << 275.0 << false << false;
    // The left edge is held at 55. The element would end at 70 + 100 = 170, but the table is at
    // least 120 wide, so the right edge becomes 55 + 120 = 175.
    QTest::newRow("positions at x 70") << QList{element(QStringLiteral("positions"), 70, 60, 100)} << 55.0
                                       << 175.0 << 139.0 << 49.0 << 275.0 << false << false;
    // The minimum width again, this time with x untouched: 20 + 50 = 70 is too narrow, so the
    // right edge is 20 + 120 = 140.
    QTest::newRow("width 50 at x 20") << QList{element(QStringLiteral("positions"), 20, 140, 50)} << 20.0
                                      << 140.0 << 140.0 << 49.0 << 275.0 << false << false;
    // 30 + 190 would end at 220, beyond the 210 mm sheet; the right edge stops at 200.
    QTest::newRow("right edge at most 200") << QList{element(QStringLiteral("positions"), 30, 140, 190)}
                                            << 30.0 << 200.0 << 140.0 << 49.0 << 275.0 << false << false;
    // On later pages the table starts 24 mm below the sender, but between 49 and 85. The three
    // sender rows cover each case: 10 + 24 = 34 is raised to 49, 40 + 24 = 64 is taken, and 80 +
    // 24 = 104 is lowered to 85.
    QTest::newRow("sender y 10") << QList{element(QStringLiteral("sender"), 18, 10)} << 18.0 << 192.0 << 139.0
                                 << 49.0 << 275.0 << false << false;
    QTest::newRow("sender y 40") << QList{element(QStringLiteral("sender"), 18, 40)} << 18.0 << 192.0 << 139.0
                                 << 64.0 << 275.0 << false << false;
    QTest::newRow("sender y 80") << QList{element(QStringLiteral("sender"), 18, 80)} << 18.0 << 192.0 << 139.0
                                 << 85.0 << 275.0 << false << false;
    // The footer top is held between 258 and 285. A footer at 250 therefore reports 258, although
    // the content still has to end above the 250 where it is drawn.
    QTest::newRow("footer y 250") << QList{element(QStringLiteral("footer"), 18, 250)} << 18.0 << 192.0
                                  << 139.0 << 49.0 << 258.0 << false << false;
    // The upper limits together: the footer at 290 reports 285, and a table placed at 280 starts
    // at 243 so that some room for rows remains on the first page.
    QTest::newRow("footer y 290, table low") << QList{element(QStringLiteral("footer"), 18, 290),
                                                      element(QStringLiteral("positions"), 18, 280, 174)}
                                             << 18.0 << 192.0 << 243.0 << 49.0 << 285.0 << false << false;
    // With column elements the table spans from the first column's x, 25, to the end of the amount
    // column, 168 + 22 = 190, and starts at the description's y of 160. The "positions" element is
    // ignored here, though its x 5 and y 200 would give other values.
    QTest::newRow("columns place the table") << QList{element(QStringLiteral("col_position"), 25, 139, 10),
                                                      element(QStringLiteral("col_description"), 36, 160, 66),
                                                      element(QStringLiteral("col_amount"), 168, 130, 22),
                                                      element(QStringLiteral("positions"), 5, 200, 50)}
                                             << 25.0 << 190.0 << 160.0 << 49.0 << 275.0 << true << false;
    // One sum element is enough to switch the sums to separate elements; "sum_net" need not be
    // present.
    QTest::newRow("sum_gross without sum_net") << QList{element(QStringLiteral("sum_gross"), 128, 239, 63)}
                                               << 18.0 << 192.0 << 139.0 << 49.0 << 275.0 << false << true;
}

// Each QTEST compares a layout field with the column of that name in the current data row. The
// table width and the content bottom follow from other values, so they are computed here and have
// no column.
void TestTemplatePdf::layoutValues()
{
    QFETCH(QList<TemplateElement>, elements);
    const OfferTemplateLayout layout = offerTemplateLayout(elements);
    QTEST(layout.tableLeft, "left");
    QTEST(layout.tableRight, "right");
    QCOMPARE(layout.tableWidth, layout.tableRight - layout.tableLeft);
    QTEST(layout.firstTableTop, "firstTop");
    QTEST(layout.continuationTop, "continuationTop");
    QTEST(layout.footerTop, "footerTop");
    // The content stops 7 mm above the footer as drawn, also when it stands above 258 mm.
    const double footerY = elementOrDefault(elements, QStringLiteral("footer")).yMm;
    // For a footer at 250 this is min(250, 258) - 7 = 243, for one at 290 it is min(290, 285) - 7
    // = 278, and for the default footer 275 - 7 = 268.
    QCOMPARE(layout.contentBottom, std::min(footerY, layout.footerTop) - 7);
    QTEST(layout.columnMode, "columns");
    QTEST(layout.sumElementMode, "sumElements");
}

void TestTemplatePdf::defaultsAndSums()
{
    const QList<TemplateElement> elements = {
        element(QStringLiteral("totals"), 100, 200, 60, QStringLiteral("a")),
        element(QStringLiteral("totals"), 50, 50, 60, QStringLiteral("b"))};
    // Of two elements with the same role the first one in the list is used.
    QCOMPARE(elementOrDefault(elements, QStringLiteral("totals")).text, QStringLiteral("a"));
    // The x of 18 shows that neither list entry was taken (100 and 50) and also not the default
    // place of "totals" (112); the misspelt role gets the general default.
    QCOMPARE(elementOrDefault(elements, QStringLiteral("Totals")).xMm, 18.0); // roles are case-sensitive
    struct Expected
    {
        const char *role;
        double x, y, width;
    };
    // The first three roles have default places of their own. "sum_net" stands for the other
    // roles, which fall back to x 18, y 18 and width 80.
    for (const Expected &expected : {Expected{"positions", 18, 115, 174}, Expected{"totals", 112, 228, 80},
                                     Expected{"footer", 18, 275, 174}, Expected{"sum_net", 18, 18, 80}}) {
        const TemplateElement made = elementOrDefault({}, QString::fromLatin1(expected.role));
        QCOMPARE(made.role, QString::fromLatin1(expected.role));
        QCOMPARE(QList<double>({made.xMm, made.yMm, made.widthMm}),
                 QList<double>({expected.x, expected.y, expected.width}));
        // The colour stays empty in a default element. That works because elementColor(), checked
        // below, turns an empty or unreadable colour into #263b52.
        QVERIFY(made.text.isEmpty() && made.image.isEmpty() && made.color.isEmpty() && !made.bold);
        QCOMPARE(made.fontFamily, QStringLiteral("Arial"));
        QCOMPARE(made.fontPt, 10.0);
    }
    QCOMPARE(elementColor(QString()), QColor(QStringLiteral("#263b52")));
    QCOMPARE(elementColor(QStringLiteral("keine Farbe")), QColor(QStringLiteral("#263b52")));

    // Two lines of 100 € list value at 10 % discount and 19 %.
    OfferTemplateSums sums = offerTemplateSums({printLine(QStringLiteral("A"), 1, 10000, 1000, 1900),
                                                printLine(QStringLiteral("B"), 2, 5000, 1000, 1900)});
    // List value 10000 + 2 × 5000 = 20000, less 10 % leaves 18000 net and 2000 discount. 19 % of
    // 18000 is 3420, and net plus tax is 21420.
    QCOMPARE(QList<qint64>({sums.net, sums.discount, sums.vat, sums.gross}),
             QList<qint64>({18000, 2000, 3420, 21420}));
    // Rates ascending, 0 % included with 0 cents; no discount.
    sums = offerTemplateSums({printLine(QStringLiteral("A"), 1, 1000, 0, 1900),
                              printLine(QStringLiteral("B"), 1, 1000, 0, 700),
                              printLine(QStringLiteral("C"), 1, 1000, 0, 0)});
    // The lines are given as 19 %, 7 % and 0 %, yet the keys come out ascending, and that is the
    // order in which the tax rows are printed. Each rate is taxed on its own net: 7 % of 1000
    // cents is 70.
    QCOMPARE(sums.vatByRate.keys(), QList<int>({0, 700, 1900}));
    QCOMPARE(sums.vatByRate.values(), QList<qint64>({0, 70, 190}));
    QCOMPARE(sums.discount, qint64(0));
    // The rate is written with a decimal point, while amounts and the discount text use a comma.
    // The PDF tests match these labels literally, so a change of format shows up there too.
    QCOMPARE(offerTemplateVatLabel(1900), QStringLiteral("USt 19.00 %"));
    QCOMPARE(offerTemplateVatLabel(700), QStringLiteral("USt 7.00 %"));
    QCOMPARE(offerTemplateVatLabel(0), QStringLiteral("USt 0.00 %"));
}

void TestTemplatePdf::measures()
{
    // Without a resolution the sizes fit 150 dots per inch: 36 pt is 36 × 150 / 72 = 75 pixels and
    // 6 pt is 12.5, rounded to 13. At 72 dots 6 pt would be 6 pixels, but the size does not go
    // below 8.
    QCOMPARE(pdfFont(QStringLiteral("Arial"), 6, false).pixelSize(), 13);
    QCOMPARE(pdfFont(QStringLiteral("Arial"), 36, true).pixelSize(), 75);
    QCOMPARE(pdfFont(QStringLiteral("Arial"), 6, false, 72).pixelSize(), 8);
    QCOMPARE(pdfFont(QStringLiteral("Arial"), 10, true).weight(), QFont::Bold);
    QCOMPARE(pdfFont(QStringLiteral("Arial"), 10, false).weight(), QFont::Normal);

    // A box ends at the edge of the 210 mm sheet at the latest: from x 190 only 20 of the 80 mm
    // are left, while from x 100 all 80 fit.
    QCOMPARE(elementBoxWidthMm(element(QStringLiteral("custom"), 190, 20, 80)), 20.0);
    QCOMPARE(elementBoxWidthMm(element(QStringLiteral("custom"), 100, 20, 80)), 80.0);
    // The height follows the picture's proportions up to 36 mm: 60 × 500 / 1000 = 30, whereas the
    // upright picture would need 120 and is limited. A picture of width 0 has no usable proportion
    // and gets 36 as well.
    QCOMPARE(logoHeightMm(QSize(1000, 500), 60), 30.0);
    QCOMPARE(logoHeightMm(QSize(500, 1000), 60), 36.0);
    QCOMPARE(logoHeightMm(QSize(0, 10), 20), 36.0);

    // The heading is moved out of the address area: x 18 becomes 25 and y 40 becomes 111. A
    // heading that already stands lower, at 150, keeps its y.
    QCOMPARE(placedHeading(element(QStringLiteral("heading"), 18, 40)).xMm, 25.0);
    QCOMPARE(placedHeading(element(QStringLiteral("heading"), 18, 40)).yMm, 111.0);
    QCOMPARE(placedHeading(element(QStringLiteral("heading"), 60, 150)).yMm, 150.0);

    // Article number and discount each add a line of their own, and only when they are set.
    // rowHeights() depends on this, since these extra lines make a row taller.
    QCOMPARE(
        positionDescriptionText(printLine(QStringLiteral("Rohr"), 1, 100, 1000, 1900, QStringLiteral("A12"))),
        QStringLiteral("Rohr\nArt.: A12\nRabatt: 10,00 %"));
    QCOMPARE(positionDescriptionText(printLine(QStringLiteral("Rohr"), 1, 100, 0, 1900)),
             QStringLiteral("Rohr"));
    QCOMPARE(positionQuantityText(2.5), QStringLiteral("2,500"));

    // The quantity cell shrinks to 6.2 points at the smallest.
    MemoryCanvas memory;
    // A short text keeps the starting size of 7.7 points.
    QCOMPARE(quantityCellPoints(memory.canvas, QStringLiteral("1"), 200), 7.7);
    // Sixty digits cannot fit the given width at any permitted size, so the lower limit is
    // reached. The small tolerance allows for floating-point rounding.
    QVERIFY(qAbs(quantityCellPoints(memory.canvas, QString(60, QLatin1Char('8')), 100) - 6.2) < 1e-9);
}

void TestTemplatePdf::logoPaths()
{
    const QDir folder(templates());
    const QString inside = folder.filePath(QStringLiteral("x.png"));
    const QString outside =
        QDir(folder.filePath(QStringLiteral(".."))).absoluteFilePath(QStringLiteral("x.png"));
    const QString sub = folder.filePath(QStringLiteral("logos/firma.png"));
    // Two pictures share the name x.png, one in the templates folder and one beside that folder.
    // They differ in size, 40 × 20 against 10 × 10, so the loaded size tells which of them was
    // read.
    QVERIFY(writePicture(inside, 40, 20) && writePicture(outside, 10, 10) && writePicture(sub, 10, 10));

    // Relative paths are read in the templates folder, whatever the working folder is.
    QVERIFY(QDir::setCurrent(QFileInfo(outside).absolutePath()));
    // The working folder now holds the outer x.png, so a path read relative to it would find the
    // wrong picture instead of none. The change applies to the whole process and stays in force
    // for the tests that follow.
    QCOMPARE(templateLogoPath(QStringLiteral("x.png")), inside);
    QCOMPARE(templateLogoPath(QStringLiteral("logos/firma.png")), sub);
    // A path that climbs out of the templates folder is not followed, even though a file exists
    // there. It ends at the x.png inside the folder, however many steps up it contains.
    QCOMPARE(templateLogoPath(QStringLiteral("../x.png")), inside);
    QCOMPARE(templateLogoPath(QStringLiteral("logos/../../x.png")), inside);
    QCOMPARE(loadTemplateLogo(QStringLiteral("../x.png")).size(), QSize(40, 20));
    // Absolute paths only as local files.
    QCOMPARE(templateLogoPath(outside), outside);
    // The path must name an existing file: the folder itself and a missing picture both give an
    // empty result.
    QCOMPARE(templateLogoPath(folder.absolutePath()), QString());
    QCOMPARE(templateLogoPath(folder.filePath(QStringLiteral("fehlt.png"))), QString());
    for (const QString &refused :
         {QStringLiteral("http://example.invalid/x.png"), QStringLiteral("file://") + outside,
          QStringLiteral("file:x.png"), QStringLiteral("//server/freigabe/x.png"),
          QStringLiteral("\\\\server\\freigabe\\x.png"), QStringLiteral(":/branding/logo.png"),
          QStringLiteral("/dev/zero"), QString()})
        QVERIFY2(templateLogoPath(refused).isEmpty(), qPrintable(refused));
    // The loader answers a refused path with a null image, so the caller can leave the logo out.
    QVERIFY(loadTemplateLogo(QStringLiteral("http://example.invalid/x.png")).isNull());
}

// Works on one table context that is changed step by step: columnMode and the font size set
// earlier still apply to the checks further down, so the order of the blocks matters.
void TestTemplatePdf::rowHeights()
{
    MemoryCanvas memory;
    TemplateTableContext table;
    table.canvas = memory.canvas;
    table.colDescription = element(QStringLiteral("col_description"), 36, 139, 66, {}, 8.5);
    const OfferPrintLine plain = printLine(QStringLiteral("Rohr"), 1, 100, 0, 1900);
    const OfferPrintLine full = printLine(QStringLiteral("Rohr"), 1, 100, 1000, 1900, QStringLiteral("A12"));
    // A one-line description gets the minimum row height: 9 mm in the plain table and, below, 11
    // mm in column mode.
    QCOMPARE(offerRowHeight(table, plain), 9.0);
    QVERIFY(offerRowHeight(table, full) > 9.0); // three lines
    table.columnMode = true;
    QCOMPARE(offerRowHeight(table, plain), 11.0);
    // The discount adds 6 mm for the amount cell's second line.
    const OfferPrintLine tall =
        printLine(QStringLiteral("Zeile eins\nZeile zwei\nZeile drei\nZeile vier"), 1, 100, 0, 1900);
    const double tallHeight = offerRowHeight(table, tall);
    QVERIFY(tallHeight > 11.0);
    OfferPrintLine discounted = tall;
    discounted.discount_bp = 1000;
    // Isolates the extra room for the amount cell. The discount also adds a fifth line to the
    // description, so this comparison line carries the same five lines as plain text but no
    // discount; the difference left over is exactly the 6 mm.
    const OfferPrintLine sameText = printLine(positionDescriptionText(discounted), 1, 100, 0, 1900);
    QCOMPARE(offerRowHeight(table, discounted) - offerRowHeight(table, sameText), 6.0);

    // A 14 pt description gets the room its own font needs.
    table.colDescription.fontPt = 14;
    const double big = offerRowHeight(table, tall);
    // The metrics are taken for the PDF writer, because font sizes in pixels measured for the
    // screen would not match the units of the canvas.
    const QFontMetrics metrics(pdfFont(QStringLiteral("Arial"), 14, false), &memory.writer);
    // Measures the wrapped text independently: 66 mm are converted to canvas units with sx, and
    // the resulting height is converted back with sy. The height of 100000 only keeps the
    // rectangle from limiting the text.
    const double needed = metrics
                              .boundingRect(QRect(0, 0, qRound(66 * memory.canvas.sx), 100000),
                                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, tall.description)
                              .height() /
                          memory.canvas.sy;
    // The row has to exceed the measured text by at least 1 mm, so that the description does not
    // touch the line of the next row.
    QVERIFY2(big - 1 >= needed, qPrintable(QStringLiteral("%1 < %2").arg(big).arg(needed)));
    QVERIFY(big > tallHeight + 5);
}

// The template holds a single free text, so table, totals and footer all come from the defaults.
// Also covers the document properties and the two ways in which drawing is refused.
void TestTemplatePdf::defaultLayoutPdf()
{
    const QString path = m_out.filePath(QStringLiteral("default.pdf"));
    OfferHeader header =
        offerHeader({printLine(QStringLiteral("Kupferrohr"), 1, 10000, 1000, 1900, QStringLiteral("A12")),
                     printLine(QStringLiteral("Montage"), 2, 5000, 1000, 1900, {}, QStringLiteral("Std"))});
    header.notes = QStringLiteral("Bitte <vorher> anrufen.");
    QString error;
    QVERIFY2(drawOfferFromTemplate(path,
                                   {element(QStringLiteral("custom"), 18, 20, 80, QStringLiteral("Hallo"))},
                                   header, error),
             qPrintable(error));
    QCOMPARE(pdfPages(path), 1);
    QCOMPARE(pdfInfo(path, QStringLiteral("Title")), QStringLiteral("Angebot ANG-2025-000012"));
    QCOMPARE(pdfInfo(path, QStringLiteral("Creator")), QStringLiteral("Tolvanis 0.8.6"));
    QVERIFY(pdfInfo(path, QStringLiteral("Page size")).endsWith(QStringLiteral("(A4)")));
    const QString text = pdfText(path);
    // The second line shows 2 × 50,00 = 100,00 before discount, with the -10,00 below it; the
    // discount is taken off only in the sums. There 200,00 - 20,00 = 180,00 net, 19 % of it is
    // 34,20, together 214,20. The note in angle brackets must appear literally and not be taken
    // for markup.
    for (const QString &part :
         {QStringLiteral("Pos. Beschreibung Menge VK netto Gesamt netto"), QStringLiteral("Art.: A12"),
          QStringLiteral("Rabatt: 10,00 %"), QStringLiteral("2,000 Std"), QStringLiteral("50,00 € 100,00 €"),
          QStringLiteral("-10,00 €"), QStringLiteral("Nachlass gesamt -20,00 €"),
          QStringLiteral("Netto 180,00 €"), QStringLiteral("USt 19.00 % 34,20 €"),
          QStringLiteral("Gesamt brutto 214,20 €"), QStringLiteral("Hinweise: Bitte <vorher> anrufen."),
          QStringLiteral("Hallo"), QStringLiteral("Seite 1")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in ") + text));
    // The draft warning belongs to lines priced at 0,00 €, and this offer has none.
    QVERIFY(!text.contains(QStringLiteral("Entwurf: Positionen")));

    // The table starts at 139 at the default x 18; the totals block at the default x 112.
    const QList<Word> words = pdfWords(path, 1);
    // The description column begins at 8 % of the table width: 18 + 13.92 = 31.92. The header text
    // lies 1 mm below the table top, hence 140 for a table at 139.
    QVERIFY(startsNear(wordBox(words, QStringLiteral("Beschreibung")), 18 + 0.08 * 174, 140));
    QVERIFY(qAbs(wordBox(words, QStringLiteral("Nachlass")).left() - 112) < 1);

    // No lines: refused before any file is touched.
    const QString none = m_out.filePath(QStringLiteral("none.pdf"));
    QVERIFY(!drawOfferFromTemplate(none, {}, offerHeader({}), error));
    QCOMPARE(error, QStringLiteral("Das Angebot hat keine Positionen."));
    QVERIFY(!QFileInfo::exists(none));
    // The parent folder does not exist and drawing does not create it, so the file cannot be
    // opened. The error string is reused from the call above and has to be overwritten with the
    // new reason.
    QVERIFY(!drawOfferFromTemplate(m_out.filePath(QStringLiteral("fehlt/x.pdf")), {}, header, error));
    QCOMPARE(error, QStringLiteral("Die PDF-Datei kann nicht geschrieben werden."));
}

void TestTemplatePdf::headingMetaAndAddress()
{
    const QString path = m_out.filePath(QStringLiteral("heading.pdf"));
    // Each element carries a text that can be recognised, so the test can show which template
    // texts give way to offer data. Heading, recipient and table also stand where they must not be
    // drawn as given.
    const QList<TemplateElement> elements = {
        element(QStringLiteral("heading"), 18, 40, 100, QStringLiteral("Titel"), 16),
        element(QStringLiteral("meta"), 125, 63, 65, QStringLiteral("Vorlagentext"), 9),
        element(QStringLiteral("recipient"), 125, 200, 60, QStringLiteral("Empfängertext")),
        element(QStringLiteral("positions"), 18, 60, 174, QStringLiteral("Tabellentext")),
        element(QStringLiteral("totals"), 112, 228, 80, QStringLiteral("Summentext"))};
    QString error;
    QVERIFY2(drawOfferFromTemplate(path, elements,
                                   offerHeader({printLine(QStringLiteral("Rohr"), 1, 100, 0, 1900)}), error),
             qPrintable(error));
    const QList<Word> words = pdfWords(path, 1);
    // The heading is drawn at the corrected place (25, 111) instead of (18, 40), whereas the meta
    // block keeps its own position.
    QVERIFY(startsNear(wordBox(words, QStringLiteral("ANGEBOT")), 25, 111));
    QVERIFY(startsNear(wordBox(words, QStringLiteral("Angebots-Nr.:")), 125, 63));
    const QString text = pdfText(path);
    QVERIFY(text.contains(QStringLiteral("Angebots-Nr.: ANG-2025-000012")));
    QVERIFY(text.contains(QStringLiteral("Datum: 04.03.2025")));
    QVERIFY(text.contains(QStringLiteral("Gültig bis: nächste Woche")));
    // For these roles the template supplies only place and style. Their texts are samples and are
    // replaced by the data of the offer.
    for (const QString &hidden :
         {QStringLiteral("Titel"), QStringLiteral("Vorlagentext"), QStringLiteral("Empfängertext"),
          QStringLiteral("Tabellentext"), QStringLiteral("Summentext")})
        QVERIFY2(!text.contains(hidden), qPrintable(hidden));
    // The address block without a street: name, an empty line, postcode and city.
    const QRectF name = wordBox(words, QStringLiteral("Frieda"));
    // The city line is found by its postcode. The address block stays at x 25, y 63 although the
    // recipient element was put at (125, 200).
    const QRectF city = wordBox(words, QStringLiteral("34117"));
    QVERIFY(startsNear(name, 25, 63));
    // Directly below each other the two lines would be about one text height apart. More than 1.6
    // heights proves that the empty street line is kept.
    QVERIFY(qAbs(city.left() - 25) < 1 && city.top() - name.top() > 1.6 * name.height());
    // A "positions" element at y 60 still starts the table at 139.
    QVERIFY(startsNear(wordBox(words, QStringLiteral("Pos.")), 18 + 0.01 * 174, 140));
}

void TestTemplatePdf::continuationPages()
{
    // Forty lines are enough for at least two pages. The third has a price of 0, and this single
    // line must bring the warning onto every page, not just onto the one where it stands.
    QList<OfferPrintLine> lines;
    for (int i = 1; i <= 40; ++i)
        lines << printLine(QStringLiteral("Leistung %1").arg(i), 1, i == 3 ? 0 : 1000, 0, 1900);
    const QString path = m_out.filePath(QStringLiteral("long.pdf"));
    // The sender at 30 moves the start of later pages to 30 + 24 = 54. The footer at 250 makes the
    // drawn position differ from the reported footer top of 258, so both limits are tested with
    // one file.
    const QList<TemplateElement> elements = {
        element(QStringLiteral("sender"), 25, 30, 160, QStringLiteral("Absenderzeile")),
        element(QStringLiteral("footer"), 18, 250, 174, QStringLiteral("Fußzeile")),
        element(QStringLiteral("heading"), 25, 112, 160, {}, 16),
        element(QStringLiteral("custom"), 25, 100, 100, QStringLiteral("Sondertext"))};
    QString error;
    QVERIFY2(drawOfferFromTemplate(path, elements, offerHeader(lines), error), qPrintable(error));
    const int pages = pdfPages(path);
    QVERIFY(pages >= 2);
    for (int page = 1; page <= pages; ++page) {
        const QString text = pdfText(path, page);
        const QList<Word> words = pdfWords(path, page);
        // The warning 4 mm above the footer top (footer at 250 gives 258).
        QVERIFY2(startsNear(wordBox(words, QStringLiteral("Entwurf:")), 18, 254), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Entwurf: Positionen mit 0,00 € prüfen")));
        QVERIFY(text.contains(QStringLiteral("Absenderzeile")) && text.contains(QStringLiteral("Fußzeile")));
        QVERIFY(text.contains(QStringLiteral("Seite %1").arg(page)));
        // The page number stands alone, without a total such as "Seite 1 von 3".
        QVERIFY(!text.contains(QStringLiteral("von")));
        QVERIFY(text.contains(QStringLiteral("Pos. Beschreibung Menge VK netto Gesamt netto")));
        // Heading, free text and address belong to the first page. Sender, footer, table header,
        // page number and warning are repeated on all pages, so they are checked before this
        // branch.
        if (page == 1) {
            QVERIFY(text.contains(QStringLiteral("ANGEBOT")) && text.contains(QStringLiteral("Sondertext")));
            QVERIFY(!text.contains(QStringLiteral("Fortsetzung")));
            continue;
        }
        QVERIFY(!text.contains(QStringLiteral("ANGEBOT")) && !text.contains(QStringLiteral("Sondertext")));
        QVERIFY(!text.contains(QStringLiteral("Frieda")));
        QVERIFY(text.contains(QStringLiteral("Angebot ANG-2025-000012 – Fortsetzung")));
        // Sender at 30: content starts at 54, the title 12 mm above it.
        QVERIFY(startsNear(wordBox(words, QStringLiteral("Angebot")), 18, 42));
        // The table header is 1 mm below the continuation top of 54, in the same column as on the
        // first page.
        QVERIFY(startsNear(wordBox(words, QStringLiteral("Beschreibung")), 18 + 0.08 * 174, 55));
    }
    // Every line is on some page, in order, and nothing stands below the content bottom of 243,
    // 7 mm above the footer drawn at 250.
    QString all;
    // Joins the pages in order for the search below and checks that the description of each line
    // ends above the content bottom.
    for (int page = 1; page <= pages; ++page) {
        all += pdfText(path, page);
        for (const Word &word : pdfWords(path, page))
            if (word.text.startsWith(QStringLiteral("Leistung")))
                QVERIFY(word.mm.bottom() < 243);
    }
    // Each search starts at the previous hit, so a line that came too early would not be found.
    // The space after the number keeps "Leistung 1" from matching "Leistung 10".
    qsizetype at = 0;
    for (int i = 1; i <= 40; ++i) {
        at = all.indexOf(QStringLiteral("Leistung %1 ").arg(i), at);
        QVERIFY2(at >= 0, qPrintable(QString::number(i)));
    }
}

// Uses the standard offer form, which has column and sum elements, so both of these modes are
// drawn together.
void TestTemplatePdf::sumElementsAndColumns()
{
    const QString path = m_out.filePath(QStringLiteral("standard.pdf"));
    OfferHeader header =
        offerHeader({printLine(QStringLiteral("Rohr"), 1, 10000, 1000, 1900, QStringLiteral("A12")),
                     printLine(QStringLiteral("Montage"), 2.5, 5000, 0, 700, {}, QStringLiteral("Std"))});
    QString error;
    QVERIFY2(drawOfferFromTemplate(path, standardTemplate(QStringLiteral("Angebot")), header, error),
             qPrintable(error));
    QCOMPARE(pdfPages(path), 1);
    const QString text = pdfText(path);
    // Net is 90,00 + 2.5 × 50,00 = 215,00. Tax is 7 % of 125,00 = 8,75 and 19 % of 90,00 = 17,10,
    // which gives 240,85 in total. "100,00 € 100,00 €" is the unit price followed by the line
    // amount before discount.
    for (const QString &part :
         {QStringLiteral("Pos. Beschreibung Menge Einheit Einzelpreis Gesamt"), QStringLiteral("2,500 Std"),
          QStringLiteral("100,00 € 100,00 €"), QStringLiteral("-10,00 €"),
          QStringLiteral("Nachlass -10,00 €"), QStringLiteral("Netto 215,00 €"),
          QStringLiteral("USt 7.00 % 8,75 €"), QStringLiteral("USt 19.00 % 17,10 €"),
          QStringLiteral("Gesamtbetrag 240,85 €"), QStringLiteral("FIRMA | Straße 1 | 48143 Münster"),
          QStringLiteral("Telefon | E-Mail | Bankverbindung | Steuernummer")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in ") + text));
    // The 19 % line comes first in the offer, so the order found here stems from the sorting by
    // rate.
    QVERIFY(text.indexOf(QStringLiteral("USt 7.00 %")) < text.indexOf(QStringLiteral("USt 19.00 %")));
    // The template's sample texts of the table and sum elements are not drawn.
    QVERIFY(!text.contains(QStringLiteral("Beispielartikel")) && !text.contains(QStringLiteral("154,70")));
    // Sums start at the "sum_net" element's y 218, at its x 130; each column at its own x.
    const QList<Word> words = pdfWords(path, 1);
    // The discount takes the first sum row, at the place of "sum_net", and the other rows follow
    // below it.
    QVERIFY(startsNear(wordBox(words, QStringLiteral("Nachlass")), 130, 218));
    QVERIFY(startsNear(wordBox(words, QStringLiteral("Rohr")), 36, 150));
    QVERIFY(startsNear(wordBox(words, QStringLiteral("Einheit")), 125, 140));
    // The total starts at its own element's x of 128. The allowed deviation of under 1 mm is small
    // enough to tell it from the 130 of the first sum row.
    QVERIFY(qAbs(wordBox(words, QStringLiteral("Gesamtbetrag")).left() - 128) < 1);
}

void TestTemplatePdf::logoAndSheetEdge()
{
    // The name is resolved in the templates folder, so the picture has to be placed there and not
    // next to the PDF.
    QVERIFY(writePicture(QDir(templates()).filePath(QStringLiteral("logo.png")), 500, 1000));
    const OfferHeader header = offerHeader({printLine(QStringLiteral("Rohr"), 1, 100, 0, 1900)});
    TemplateElement logo = element(QStringLiteral("logo"), 150, 10, 40);
    logo.image = QStringLiteral("logo.png");
    const QString path = m_out.filePath(QStringLiteral("logo.pdf"));
    QString error;
    QVERIFY(drawOfferFromTemplate(
        path, {logo, element(QStringLiteral("custom"), 190, 30, 80, QStringLiteral("Eins Zwei Drei Vier"))},
        header, error));
    QCOMPARE(pdfImages(path), 1);
    // The text box is cut at the sheet edge: 20 mm wide, so the words wrap onto several lines.
    const QList<Word> words = pdfWords(path, 1);
    QVERIFY(startsNear(wordBox(words, QStringLiteral("Eins")), 190, 30));
    QVERIFY(wordBox(words, QStringLiteral("Vier")).top() > wordBox(words, QStringLiteral("Eins")).bottom());

    // A logo that cannot be used does not stop the offer: drawing succeeds and only the picture is
    // left out. Each round overwrites the PDF that contained the logo, so an image count of 0 also
    // shows that the file was written anew.
    for (const QString &refused :
         {QStringLiteral("http://example.invalid/logo.png"),
          QStringLiteral("file://") + QDir(templates()).filePath(QStringLiteral("logo.png")),
          QStringLiteral("fehlt.png")}) {
        logo.image = refused;
        QVERIFY(drawOfferFromTemplate(path, {logo}, header, error));
        QVERIFY2(pdfImages(path) == 0, qPrintable(refused));
    }
}

// Each row gives a role and the text that the reminder puts in its place. "drawn" is false for
// roles that get no text from this function, because a reminder has no item table and its address
// is drawn separately.
void TestTemplatePdf::reminderTexts_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("sender") << "sender"
                            << "Sanitär Lindner\nRohrweg 3\n34117 Kassel" << true;
    QTest::newRow("heading") << "heading"
                             << "ZAHLUNGSERINNERUNG – ENTWURF" << true;
    QTest::newRow("meta") << "meta"
                          << "Rechnung: RE-2026-000017\nVom: 02.03.2026\nFällig: nicht angegeben" << true;
    QTest::newRow("footer") << "footer"
                            << "Steuernummer: 026 905 12345\nIBAN: DE02520503530000012345" << true;
    // "totals" joins in one block the three lines that the sum elements show one by one. A
    // template that has both prints the amounts twice, as reminderPdf() demonstrates.
    QTest::newRow("totals") << "totals"
                            << "Rechnungsbetrag: 1.190,00 €\nBezahlt: 400,00 €\nOffen: 790,00 €" << true;
    QTest::newRow("sum_net") << "sum_net"
                             << "Rechnungsbetrag: 1.190,00 €" << true;
    QTest::newRow("sum_tax") << "sum_tax"
                             << "Bezahlt: 400,00 €" << true;
    QTest::newRow("sum_gross") << "sum_gross"
                               << "Offen: 790,00 €" << true;
    // A free text is the one role here whose own wording is kept.
    QTest::newRow("custom") << "custom"
                            << "Eigener Text" << true;
    QTest::newRow("recipient") << "recipient" << QString() << false;
    QTest::newRow("positions") << "positions" << QString() << false;
    QTest::newRow("col_description") << "col_description" << QString() << false;
}

void TestTemplatePdf::reminderTexts()
{
    QFETCH(QString, role);
    QFETCH(bool, drawn);
    const QString text =
        reminderElementText(element(role, 20, 20, 80, QStringLiteral("Eigener Text")), reminderData());
    // The distinction is null against not null. An empty but non-null text still means that the
    // element is replaced, so a missing seller block does not bring back the sample text of the
    // template.
    QCOMPARE(!text.isNull(), drawn);
    if (drawn)
        QTEST(text, "expected");
}

void TestTemplatePdf::reminderPdf()
{
    QList<TemplateElement> elements = standardTemplate(QStringLiteral("Mahnung"));
    QVERIFY(!elements.isEmpty());
    // Moves the heading into the address area on purpose, so that the check for y 111 below shows
    // the correction at work.
    for (TemplateElement &item : elements)
        if (item.role == QLatin1String("heading"))
            item.yMm = 30;
    // Adds an element without a font family; it must still be drawn, and its text accounts for one
    // of the two open amounts counted below.
    TemplateElement unnamed = element(QStringLiteral("totals"), 25, 200, 80);
    unnamed.fontFamily.clear();
    elements << unnamed;
    const QString path =
        m_out.filePath(QStringLiteral("Zahlungserinnerung_Entwurf_RE-2026-000017_20260310.pdf"));
    QString error;
    QVERIFY2(drawReminderFromTemplate(path, elements, reminderData(), &error), qPrintable(error));
    QCOMPARE(pdfPages(path), 1);
    QCOMPARE(pdfInfo(path, QStringLiteral("Title")), QStringLiteral("Zahlungserinnerung RE-2026-000017"));
    const QString text = pdfText(path);
    for (const QString &part :
         {QStringLiteral("ENTWURF / VORSCHAU – NICHT VERSENDEN"),
          QStringLiteral("ZAHLUNGSERINNERUNG – ENTWURF"), QStringLiteral("Guten Tag,"),
          QStringLiteral(
              "zu unserer Rechnung RE-2026-000017 besteht noch ein offener Betrag von 790,00 €. Das "
              "vereinbarte Zahlungsziel war der nicht angegeben."),
          QStringLiteral("Bitte prüfen Sie den Zahlungseingang. Sollte Ihre Zahlung bereits erfolgt sein, "
                         "betrachten Sie diese Erinnerung bitte als gegenstandslos."),
          QStringLiteral("Rechnung: RE-2026-000017"), QStringLiteral("Fällig: nicht angegeben"),
          QStringLiteral("Rechnungsbetrag: 1.190,00 €"), QStringLiteral("Bezahlt: 400,00 €"),
          QStringLiteral("Steuernummer: 026 905 12345"), QStringLiteral("Bäckerei Hoffmann"),
          QStringLiteral("79098 Freiburg"), QStringLiteral("Rohrweg 3")})
        QVERIFY2(text.contains(part), qPrintable(part + QStringLiteral(" in ") + text));
    // The totals text and the "sum_gross" element both show the open amount.
    QCOMPARE(text.count(QStringLiteral("Offen: 790,00 €")), 2);
    // Sample texts of the template must not reach a reminder, and unlike the offer it carries no
    // page number.
    for (const QString &hidden : {QStringLiteral("Beispielartikel"), QStringLiteral("Max Mustermann"),
                                  QStringLiteral("FIRMA"), QStringLiteral("Seite"), QStringLiteral("154,70")})
        QVERIFY2(!text.contains(hidden), qPrintable(hidden));
    const QList<Word> words = pdfWords(path, 1);
    QVERIFY(startsNear(wordBox(words, QStringLiteral("ZAHLUNGSERINNERUNG")), 25, 111));
    // The heading ends in "ENTWURF" as well; the stamp's is the lower one.
    QRectF stampStart;
    // Keeps the lowest match. The null rectangle starts with a top of 0, so the first match is
    // always taken and a later one only if it stands further down the page.
    for (const Word &word : words)
        if (word.text == QLatin1String("ENTWURF") && word.mm.top() > stampStart.top())
            stampStart = word.mm;
    QVERIFY(startsNear(stampStart, 20, kReminderStampYMm));
    QVERIFY(startsNear(wordBox(words, QStringLiteral("Guten")), 25, 141));
    QVERIFY(startsNear(wordBox(words, QStringLiteral("Bäckerei")), 25, 63));

    // The stamp covers nothing the shipped template prints.
    const QRectF stampLine = stampStart.united(wordBox(words, QStringLiteral("VERSENDEN")));
    for (const Word &word : words)
        if (!stampLine.contains(word.mm.center()))
            QVERIFY2(!word.mm.intersects(stampLine), qPrintable(word.text));

    // The stamp is red whatever the template holds: render and look for its colour.
    QProcess render;
    // With -singlefile pdftoppm writes exactly "stamp.png", without a page number in the name, and
    // the file is read back under that name.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                  QStringLiteral("-singlefile"), path, m_out.filePath(QStringLiteral("stamp"))});
    // Also returns false when the program could not be started, so a missing tool fails here and
    // not at the image.
    QVERIFY(render.waitForFinished(120000));
    const QImage image(m_out.filePath(QStringLiteral("stamp.png")));
    QVERIFY(!image.isNull());
    const QRectF stamp = stampStart.united(wordBox(words, QStringLiteral("VORSCHAU")));
    // Converts millimetres to pixels at the 100 dots per inch used for rendering: about 3.94 per
    // millimetre, so x 20 is pixel 78.
    const double px = 100 / 25.4;
    bool red = false;
    for (int y = int(stamp.top() * px); y < int(stamp.bottom() * px) && !red; ++y)
        for (int x = int(stamp.left() * px); x < int(stamp.right() * px) && !red; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Glyph edges are blended with the paper, so a range is accepted instead of one exact
            // colour. A single matching pixel ends both loops.
            red = c.red() > 140 && c.green() < 90 && c.blue() < 90;
        }
    QVERIFY(red);

    // An empty seller block still replaces the sender's own text.
    ReminderData data = reminderData();
    // An empty block must leave the sender blank. Falling back to the template would print the
    // sample company line on a real reminder.
    data.sellerBlock.clear();
    QVERIFY(drawReminderFromTemplate(path, elements, data));
    QVERIFY(!pdfText(path).contains(QStringLiteral("FIRMA")));
}

void TestTemplatePdf::reminderRefusals()
{
    const QList<TemplateElement> elements = standardTemplate(QStringLiteral("Mahnung"));
    // Starts with a known text, so the comparison below proves that the failed call has set the
    // message.
    QString error = QStringLiteral("unverändert");
    QVERIFY(!drawReminderFromTemplate(m_out.filePath(QStringLiteral("fehlt/x.pdf")), elements, reminderData(),
                                      &error));
    QCOMPARE(error, QStringLiteral("PDF konnte nicht erzeugt werden."));
    // The error argument is optional; without it a failure must still be reported through the
    // return value.
    QVERIFY(
        !drawReminderFromTemplate(m_out.filePath(QStringLiteral("fehlt/x.pdf")), elements, reminderData()));
    // An existing reminder is only replaced by a finished file.
    const QString path = m_out.filePath(QStringLiteral("vorher.pdf"));
    QVERIFY(drawReminderFromTemplate(path, elements, reminderData(), &error));
    QVERIFY(QFileInfo(path).size() > 0);
}

// Stores an offer for the shared customer together with its lines and returns its id. Lines are
// numbered from 1 in list order, and the article number is left empty for all of them.
qint64 TestTemplatePdf::offerWith(const QString &number, const QList<OfferLine> &lines)
{
    const qint64 id = addOffer(m_db, number, m_customer, QStringLiteral("Frieda Stein"));
    int position = 0;
    for (const OfferLine &line : lines)
        mustExec(m_db,
                 QStringLiteral("INSERT INTO tl_offer_lines(offer_id,position,sku,description,unit,quantity,"
                                "unit_price_cents,discount_bp,tax_bp,source) VALUES(?,?,'',?,?,?,?,?,?,?)"),
                 {id, ++position, line.description, line.unit, line.quantity, line.unit_price_cents,
                  line.discount_bp, line.tax_bp, line.source});
    return id;
}

// Plays the user's part: selects the offer in a new widget and starts the action. Answers must be
// queued before the call, because the dialogs appear and are answered while it runs.
void TestTemplatePdf::run(const QString &number)
{
    OfferManagerWidget page(m_db);
    // The offer must be visible in the table to be selected, so the filter is opened and the list
    // reloaded before the rows are searched. Column 0 holds the offer number.
    page.filterCombo()->setCurrentIndex(OfferFilter::All);
    reloadOfferList(&page);
    QTableWidget *table = page.offerTable();
    for (int row = 0; row < table->rowCount(); ++row)
        if (table->item(row, 0)->text() == number)
            table->setCurrentCell(row, 0);
    renderOfferWithTemplate(&page);
}

// Walks through the points at which the action stops, in the order in which they are reached: no
// selection, no template, broken template, cancelled choice, no lines, unconfirmed price. The
// template folder fills up on the way, so the steps build on each other.
void TestTemplatePdf::actionRefusals()
{
    // The source marks a catalogue item whose price nobody has confirmed, and no price is set.
    // This makes the action ask before it writes a draft.
    OfferLine unconfirmed;
    unconfirmed.description = QStringLiteral("Katalogartikel");
    unconfirmed.source = QStringLiteral("datanorm_ungeprueft");
    offerWith(QStringLiteral("ANG-R-1"), {unconfirmed});
    offerWith(QStringLiteral("ANG-R-2"), {});

    {
        // The widget is used without selecting an offer, and the block ends its life before the
        // next step.
        OfferManagerWidget page(m_db);
        renderOfferWithTemplate(&page);
    }
    QCOMPARE(TlTest::shownPrompts(),
             QStringList({QStringLiteral(
                 "information|Vorlagen-PDF|Bitte zuerst ein gespeichertes Angebot markieren.")}));

    TlTest::resetPrompts();
    run(QStringLiteral("ANG-R-1"));
    QVERIFY(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Vorlagen-PDF"),
                             QStringLiteral("Noch keine gespeicherte Formularvorlage vorhanden.")));

    // A broken template is named by the loader's text.
    QFile broken(QDir(templates()).filePath(QStringLiteral("Kaputt.json")));
    // The file is valid JSON but names another format, so the loader rejects its content rather
    // than its syntax.
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("{\"format\":\"anders\"}") > 0);
    broken.close();
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(QStringLiteral("Kaputt.json"));
    run(QStringLiteral("ANG-R-1"));
    QCOMPARE(kinds(),
             QStringList({QStringLiteral("item|PDF mit Vorlage"), QStringLiteral("warning|Vorlage prüfen")}));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Vorlage prüfen"),
                             QStringLiteral("keine gültige A4-Vorlage")));

    QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() +
                            QStringLiteral("/../Standardformulare/Angebot-Standard.json"),
                        QDir(templates()).filePath(QStringLiteral("Angebot-Standard.json"))));
    // Cancelling the choice stops silently.
    TlTest::resetPrompts();
    // No answer is queued, which stands for cancelling the dialog.
    run(QStringLiteral("ANG-R-1"));
    QCOMPARE(kinds(), QStringList({QStringLiteral("item|PDF mit Vorlage")}));
    QCOMPARE(TlPrompt::shown().first().options,
             QStringList({QStringLiteral("Angebot-Standard.json"), QStringLiteral("Kaputt.json")}));

    TlTest::resetPrompts();
    // This offer has no lines. The refusal comes after the template choice and carries the same
    // text that defaultLayoutPdf() expects from the drawing routine.
    TlPrompt::queueAnswer(QStringLiteral("Angebot-Standard.json"));
    run(QStringLiteral("ANG-R-2"));
    QVERIFY(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("Vorlagen-PDF"),
                             QStringLiteral("Das Angebot hat keine Positionen.")));

    // The unconfirmed price answered No: nothing written, nothing remembered.
    TlTest::resetPrompts();
    // Queued answers are used up in the order of the dialogs: first the template, then the
    // question about the price.
    TlPrompt::queueAnswer(QStringLiteral("Angebot-Standard.json"));
    TlPrompt::queueAnswer(int(QMessageBox::No));
    run(QStringLiteral("ANG-R-1"));
    QCOMPARE(kinds(), QStringList({QStringLiteral("item|PDF mit Vorlage"),
                                   QStringLiteral("question|Nicht bestätigte Preise")}));
    QCOMPARE(TlPrompt::shown().last().text,
             QStringLiteral("Mindestens eine DATANORM-Position besitzt noch 0,00 € Verkaufspreis.\nNur als "
                            "Entwurf ausgeben?"));
    // Not even the output folder is created, since init() removed it and the action stops before
    // writing. The template is remembered only once the offer has got further than this question.
    QVERIFY(!QDir(documentsPath(QStringLiteral("Angebote"))).exists());
    QVERIFY(!TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
                 .contains(QStringLiteral("Offers/lastFormTemplate")));

    // With Yes the draft is drawn and carries the zero-price warning.
    TlTest::resetPrompts();
    // Three answers this time: the template, Yes to the draft, and No to opening the finished PDF.
    TlPrompt::queueAnswer(QStringLiteral("Angebot-Standard.json"));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    TlPrompt::queueAnswer(int(QMessageBox::No));
    run(QStringLiteral("ANG-R-1"));
    const QString path =
        QDir(documentsPath(QStringLiteral("Angebote"))).filePath(QStringLiteral("ANG-R-1-Vorlage.pdf"));
    QVERIFY(pdfText(path).contains(QStringLiteral("Entwurf: Positionen mit 0,00 € prüfen")));
}

void TestTemplatePdf::actionWritesPdf()
{
    OfferLine line;
    line.description = QStringLiteral("Heizkörper tauschen");
    line.unit = QStringLiteral("Std");
    line.quantity = 2;
    line.unit_price_cents = 6200;
    // The slash cannot be part of a file name. It becomes a hyphen in the name of the PDF, while
    // the printed offer number keeps it.
    const qint64 id = offerWith(QStringLiteral("ANG-2026/7"), {line});
    for (const QString &name :
         {QStringLiteral("Angebot-Standard.json"), QStringLiteral("Mahnung-Standard.json")})
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() +
                                QStringLiteral("/../Standardformulare/") + name,
                            QDir(templates()).filePath(name)));
    // The standard offer template is preselected.
    TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
        .setValue(QStringLiteral("Templates/standardOffer"), QStringLiteral("Mahnung-Standard.json"));
    // The list is in alphabetical order, so the offer form has index 0 and the reminder form 1.
    // Setting the second one as standard proves that the setting is used, since without it index 0
    // is chosen.
    QCOMPARE(offerTemplatePreselection(listTemplateFiles()), 1);
    TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
        .remove(QStringLiteral("Templates/standardOffer"));
    QCOMPARE(offerTemplatePreselection(listTemplateFiles()), 0);

    TlPrompt::queueAnswer(QStringLiteral("Angebot-Standard.json"));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));
    run(QStringLiteral("ANG-2026/7"));
    const QString path = QDir(documentsPath(QStringLiteral("Angebote")))
                             .absoluteFilePath(QStringLiteral("ANG-2026-7-Vorlage.pdf"));
    QCOMPARE(kinds(), QStringList({QStringLiteral("item|PDF mit Vorlage"),
                                   QStringLiteral("question|Vorlagen-PDF gespeichert")}));
    QCOMPARE(TlPrompt::shown().last().text, QStringLiteral("Das Angebot wurde gespeichert:\n") + path +
                                                QStringLiteral("\n\nPDF jetzt öffnen?"));
    // Yes to the last question opens the written file, exactly once.
    QCOMPARE(TlDesktop::openedUrls(), QList<QUrl>({QUrl::fromLocalFile(path)}));
    // The choice is remembered with its full path, although the dialog offers only the file name.
    QCOMPARE(TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
                 .value(QStringLiteral("Offers/lastFormTemplate"))
                 .toString(),
             QDir(templates()).filePath(QStringLiteral("Angebot-Standard.json")));
    // Two hours at 62,00 are 124,00; with 19 % tax, 23,56, the total is 147,56.
    QVERIFY(pdfText(path).contains(QStringLiteral("Gesamtbetrag 147,56 €")));
    QVERIFY(pdfText(path).contains(QStringLiteral("Angebots-Nr.: ANG-2026/7")));

    // An existing file is kept unless the user agrees.
    const QByteArray before = [&] {
        // Reads the whole file as it is now, for the byte comparison at the end.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // With a new price a fresh drawing would have other content, so identical bytes afterwards
    // show that the old file was left alone.
    mustExec(m_db, QStringLiteral("UPDATE tl_offer_lines SET unit_price_cents=100 WHERE offer_id=?"), {id});
    TlTest::resetPrompts();
    TlPrompt::queueAnswer(QStringLiteral("Angebot-Standard.json"));
    TlPrompt::queueAnswer(int(QMessageBox::No));
    run(QStringLiteral("ANG-2026/7"));
    // The question about the existing file follows the template choice; after No there is neither
    // a message about saving nor an offer to open the PDF.
    QCOMPARE(kinds(), QStringList({QStringLiteral("item|PDF mit Vorlage"),
                                   QStringLiteral("question|PDF bereits vorhanden")}));
    QCOMPARE(TlPrompt::shown().last().text, QStringLiteral("Die Angebots-PDF existiert bereits:\n") + path +
                                                QStringLiteral("\n\nÜberschreiben?"));
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
TL_TEST_MAIN(TestTemplatePdf)
#include "tst_template_pdf.moc"
