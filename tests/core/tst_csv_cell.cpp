#include "core/csv_cell.h"
#include "tests/support/test_env.h"

class TestCsvCell : public QObject
{
    Q_OBJECT
private slots:
    void formulaStart_data();
    void formulaStart();
};

void TestCsvCell::formulaStart_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("formula");
    QTest::newRow("equals") << QStringLiteral("=HYPERLINK(\"http://x\")") << true;
    QTest::newRow("plus") << QStringLiteral("+49 Adapter") << true;
    QTest::newRow("at") << QStringLiteral("@SUMME(A1)") << true;
    QTest::newRow("tab") << QStringLiteral("\tA1") << true;
    QTest::newRow("carriage return") << QStringLiteral("\r=1") << true;
    QTest::newRow("line feed") << QStringLiteral("\n=1") << true;
    QTest::newRow("minus formula") << QStringLiteral("-A1+A2") << true;
    QTest::newRow("lone minus") << QStringLiteral("-") << true;
    QTest::newRow("negative price") << QStringLiteral("-12.50") << false;
    QTest::newRow("negative money") << QStringLiteral("-1.234,00 €") << false;
    QTest::newRow("negative percent") << QStringLiteral("-3,50 %") << false;
    QTest::newRow("minus inside") << QStringLiteral("Kabel - normal") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("plain") << QStringLiteral("Rohr") << false;
}

void TestCsvCell::formulaStart()
{
    QFETCH(QString, cell);
    QFETCH(bool, formula);
    QCOMPARE(startsSpreadsheetFormula(cell), formula);
}

TL_TEST_MAIN(TestCsvCell)
#include "tst_csv_cell.moc"
