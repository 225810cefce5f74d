/*
 * Checks in table form how a text becomes a CSV cell: first whether a spreadsheet would take it
 * for a formula, then the quoted cell with the formula guard on or off. The rows come from the
 * _data function of each test and share no state, so a new case is one more row.
 */
#include "core/csv_cell.h"
#include "tests/support/test_env.h"

// Lets the guard be a column of the test table, which stores its values by meta type.
Q_DECLARE_METATYPE(CsvFormulaGuard)

class TestCsvCell : public QObject
{
    Q_OBJECT
private slots:
    void formulaStart_data();
    void formulaStart();
    void cell_data();
    void cell();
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
    // A leading minus counts as a formula unless the whole text reads as an amount, so the rows
    // from here on pin down what an amount is.
    QTest::newRow("minus formula") << QStringLiteral("-A1+A2") << true;
    QTest::newRow("minus sum") << QStringLiteral("-2+3") << true;
    QTest::newRow("minus command") << QStringLiteral("-cmd|' /C calc'!A0") << true;
    QTest::newRow("lone minus") << QStringLiteral("-") << true;
    // A number without decimals or unit is not enough: "-5" is a formula, "-5 €" and "-5,00" are
    // amounts.
    QTest::newRow("bare integer") << QStringLiteral("-5") << true;
    QTest::newRow("point without decimals") << QStringLiteral("-12.") << true;
    // The amount has to reach the end of the text; here "-1,00 €" is followed by more.
    QTest::newRow("amount then formula") << QStringLiteral("-1,00 €+A1") << true;
    QTest::newRow("negative price") << QStringLiteral("-12.50") << false;
    QTest::newRow("negative money") << QStringLiteral("-1.234,00 €") << false;
    QTest::newRow("one decimal") << QStringLiteral("-5,0 €") << false;
    QTest::newRow("two decimals") << QStringLiteral("-5,00") << false;
    QTest::newRow("whole euros") << QStringLiteral("-5 €") << false;
    QTest::newRow("negative percent") << QStringLiteral("-3,50 %") << false;
    QTest::newRow("millions") << QStringLiteral("-1.234.567,89 €") << false;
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

void TestCsvCell::cell_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<CsvFormulaGuard>("guard");
    QTest::addColumn<QString>("cell");
    const auto on = CsvFormulaGuard::On;
    const auto off = CsvFormulaGuard::Off;
    // Even a null text yields a cell, the two quotes.
    QTest::newRow("empty") << QString() << on << QStringLiteral("\"\"");
    QTest::newRow("plain") << QStringLiteral("Holz Brandt") << on << QStringLiteral("\"Holz Brandt\"");
    QTest::newRow("separators stay inside")
        << QStringLiteral("a;b,c\r\nd") << on << QStringLiteral("\"a;b,c\r\nd\"");
    QTest::newRow("quotes doubled") << QStringLiteral("Bau \"Nord\"") << on
                                    << QStringLiteral("\"Bau \"\"Nord\"\"\"");
    QTest::newRow("only a quote") << QStringLiteral("\"") << on << QStringLiteral("\"\"\"\"");
    // The apostrophe goes inside the outer quotes, before the text: ="x" becomes '="x", then its
    // quotes are doubled and the whole is wrapped.
    QTest::newRow("guard before quotes")
        << QStringLiteral("=\"x\"") << on << QStringLiteral("\"'=\"\"x\"\"\"");
    QTest::newRow("plus guarded") << QStringLiteral("+49 361 1234") << on
                                  << QStringLiteral("\"'+49 361 1234\"");
    QTest::newRow("minus formula guarded") << QStringLiteral("-2+3") << on << QStringLiteral("\"'-2+3\"");
    QTest::newRow("negative amount kept") << QStringLiteral("-5,0 €") << on << QStringLiteral("\"-5,0 €\"");
    QTest::newRow("line break guarded") << QStringLiteral("\nx") << on << QStringLiteral("\"'\nx\"");
    // Without the guard the apostrophe is left out, while quoting and doubling stay the same.
    QTest::newRow("no guard: plus kept")
        << QStringLiteral("+49 361 1234") << off << QStringLiteral("\"+49 361 1234\"");
    QTest::newRow("no guard: equals kept")
        << QStringLiteral("=\"x\"") << off << QStringLiteral("\"=\"\"x\"\"\"");
}

void TestCsvCell::cell()
{
    QFETCH(QString, text);
    QFETCH(CsvFormulaGuard, guard);
    QFETCH(QString, cell);
    QCOMPARE(csvCell(text, guard), cell);
    // The line starts with content, so the check shows that appending keeps it and adds no
    // separator of its own.
    QString line = QStringLiteral("x;");
    appendCsvCell(line, text, guard);
    QCOMPARE(line, QStringLiteral("x;") + cell);
}

TL_TEST_MAIN(TestCsvCell)
#include "tst_csv_cell.moc"
