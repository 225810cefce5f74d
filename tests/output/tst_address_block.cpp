// The recipient block: wrapped inside its box, moved down, made smaller down to 7 pt, and ended in
// "…" only when even that does not fit.

#include "output/address_block.h"
#include "tests/support/test_env.h"

#include <QBuffer>
#include <QPdfWriter>
#include <QTest>

// Lays out a name, a street and a fixed town line for each data row and checks the placed lines
// against what the row expects. QtTest calls layout() once per row of layout_data(); a PDF writer
// on a memory buffer serves as the paint device, so no file is made. Staying inside the box, not
// overlapping and the minimum size are checked for all rows, exact places only where a row asks
// for them.
class TestAddressBlock : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
};

void TestAddressBlock::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("street");
    QTest::addColumn<int>("lines");     // lines drawn
    QTest::addColumn<bool>("smaller");  // set below its 11 pt
    QTest::addColumn<bool>("designed"); // each line at its own place
    QTest::addColumn<bool>("ellipsis"); // the last line ends in "…"

    QTest::newRow("short, at its places")
        << QStringLiteral("Frieda Stein") << QStringLiteral("Farbweg 2") << 3 << false << true << false;
    QTest::newRow("long name wraps and pushes the street down")
        << QStringLiteral("Gemeinnützige Wohnungsbaugesellschaft Oberschwaben mbH & Co. KG")
        << QStringLiteral("Farbweg 2") << 4 << false << false << false;
    QTest::newRow("100 and 100 characters get smaller")
        << QStringLiteral(
               "Gemeinnützige Wohnungseigentümergemeinschaftsverwalter Oberschwaben-Bodensee-Allgäu "
               "mbH & Co. KG Ost")
        << QStringLiteral(
               "Kurfürstin-Sophie-Charlotte-von-Braunschweig-Lüneburg-Straße 123a, Hinterhaus, drittes "
               "Obergeschoss.")
        << 6 << true << false << false;
    // The name is 31 characters repeated 20 times, 620 in all. The -1 leaves the number of lines
    // open, because layout() compares it only when it is above 0.
    QTest::newRow("more than the field holds at 7 pt")
        << QString(QStringLiteral("Wohnungseigentümergemeinschaft ")).repeated(20)
        << QStringLiteral("Farbweg 2") << -1 << true << false << true;
}

void TestAddressBlock::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, street);
    QFETCH(int, lines);
    QFETCH(bool, smaller);
    QFETCH(bool, designed);
    QFETCH(bool, ellipsis);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(120);
    // Dots per millimetre at 120 dpi, about 4.72; the 85 mm wide box is thus about 402 dots.
    const double mm = 120 / 25.4;
    QFont bold(QStringLiteral("Arial"));
    bold.setPointSizeF(11);
    bold.setBold(true);
    QFont normal(QStringLiteral("Arial"));
    normal.setPointSizeF(11);
    // The fixed offer's block: 85 mm wide, lines at 63, 73 and 82 mm, the field's foot at 90 mm.
    const QRectF box(25 * mm, 63 * mm, 85 * mm, (kAddressFieldBottomMm - 63) * mm);
    const QList<PlacedAddressLine> placed =
        layOutAddressBlock({{name, bold, 63 * mm},
                            {street, normal, 73 * mm},
                            {QStringLiteral("88212 Ravensburg"), normal, 82 * mm}},
                           box, &writer);

    if (lines > 0)
        QCOMPARE(placed.size(), lines);
    // Starts above the sizes used here. An empty result leaves it at 100, so the row without a
    // line count fails at the comparison with "smaller" before placed.last() is reached.
    double smallest = 100;
    for (qsizetype i = 0; i < placed.size(); ++i) {
        const PlacedAddressLine &line = placed.at(i);
        smallest = std::min(smallest, line.font.pointSizeF());
        // The 0.01 is in dots of the writer and absorbs floating-point rounding.
        QVERIFY2(line.rect.bottom() <= box.bottom() + 0.01, qPrintable(line.text));
        if (i > 0)
            QVERIFY2(line.rect.top() >= placed.at(i - 1).rect.bottom() - 0.01, qPrintable(line.text));
        QVERIFY(line.font.pointSizeF() >= kAddressMinimumPoints);
    }
    QCOMPARE(smallest < 11, smaller);
    if (ellipsis)
        QCOMPARE(smallest, kAddressMinimumPoints);
    QCOMPARE(placed.last().text.endsWith(QChar(0x2026)), ellipsis);
    // Indexes 1 and 2 are the street and the town only while no text wraps, which the expected
    // count of 3 ensures.
    if (designed) {
        QCOMPARE(placed.at(1).rect.top(), 73 * mm);
        QCOMPARE(placed.at(2).rect.top(), 82 * mm);
    }
    // The town is the last entry handed in, so finding it whole at the end shows that the layout
    // got through the block.
    if (!ellipsis)
        QCOMPARE(placed.last().text, QStringLiteral("88212 Ravensburg"));
}

TL_TEST_MAIN(TestAddressBlock)
#include "tst_address_block.moc"
