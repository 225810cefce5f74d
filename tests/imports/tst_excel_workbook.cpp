/*
 * Checks the listing of worksheets and their export to CSV against workbooks generated for the
 * purpose, down to the exact bytes, the error texts and the limits on records and size. A sheet
 * goes by its table name, such as Übersicht$, which the listing returns and the export takes. The
 * .xlsx files are written as XML by XlsxFixture, the .xls files by a Python script. Several tests
 * put an older file at the destination first, because a successful export has to replace it and a
 * refused one has to remove it.
 */
#include "imports/excel_workbook.h"
#include "tests/imports/xlsx_fixture.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {

QString pathFor(const QString &name)
{
    return TlTest::environmentRoot() + QLatin1Char('/') + name;
}

// A file that cannot be opened reads as empty, which fails a comparison with expected bytes. It
// cannot be told from an empty file this way, so absence is tested with QFile::exists().
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY leaves only this helper when it fails: the test is marked as failed, but the caller
// carries on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The sheet of most cases: shared, rich and inline strings, numbers, a formula text, booleans, an error,
// dates through a built-in and a custom format, an empty header cell and a row without any value.
const QString kCustomersData = QStringLiteral(
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
    "<c r=\"C1\" t=\"inlineStr\"><is><t>Betrag</t></is></c><c r=\"E1\" "
    "t=\"inlineStr\"><is><t>Datum</t></is></c>"
    "<c r=\"F1\" t=\"inlineStr\"><is><t>Aktiv</t></is></c><c r=\"G1\" "
    "t=\"inlineStr\"><is><t>Fehler</t></is></c></row>"
    "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>10115</v></c><c r=\"C2\"><v>2.5</v></c>"
    "<c r=\"D2\" t=\"str\"><f>A2</f><v>abc</v></c><c r=\"E2\" s=\"1\"><v>45356.604166666664</v></c>"
    "<c r=\"F2\" t=\"b\"><v>1</v></c><c r=\"G2\" t=\"e\"><v>#DIV/0!</v></c></row>"
    "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>5</v></c></row>"
    "<row r=\"4\"><c r=\"A4\" t=\"s\"><v>3</v></c><c r=\"B4\" "
    "t=\"inlineStr\"><is><r><t>200</t></r><r><t>95</t></r></is></c>"
    "<c r=\"C4\"><v>1E+20</v></c><c r=\"D4\"><v>0.30000000000000004</v></c>"
    "<c r=\"E4\" s=\"2\"><v>45292.5</v></c><c r=\"F4\" t=\"b\"><v>0</v></c></row>"
    "<row r=\"6\"><c t=\"s\"><v>4</v></c><c><v>-12</v></c><c s=\"3\"><v>7</v></c></row>");

// Cells of type "s" refer to these entries by position, counted from 0, so the order must match
// the numbers in kCustomersData. Entry 3 is rich text whose runs join to "Holz Nord", while its
// phonetic rPh part must stay out of the export. In entry 4, _x000D_ is the escaped carriage
// return, giving "Zeile", CR LF, "zwei". Entry 5 is empty and is all that row 3 holds.
const QStringList kShared = {
    QStringLiteral("Firma"),
    QStringLiteral("PLZ"),
    QStringLiteral("Müller \"Bau\""),
    QStringLiteral("<r><t>Holz</t></r><r><t xml:space=\"preserve\"> Nord</t></r><rPh><t>ホルツ</t></rPh>"),
    QStringLiteral("Zeile_x000D_\nzwei"),
    QString(),
};

// Written once and then reused by several tests, so no test may change or delete it. The chart
// sheet in third place must be left out of the listing, and the names around it cover the quoting
// rules for table names.
QString mainWorkbook()
{
    const QString path = pathFor(QStringLiteral("partner.xlsx"));
    if (!QFile::exists(path)) {
        const bool written = XlsxFixture::write(
            path,
            {{QStringLiteral("Kunden 2024"), kCustomersData},
             {QStringLiteral("Preis]Liste"), XlsxFixture::inlineRow(1, {QStringLiteral("Name")}) +
                                                 XlsxFixture::inlineRow(2, {QStringLiteral("A]B")})},
             {QStringLiteral("Diagramm"), QString(), true},
             {QStringLiteral("Übersicht"), QString()},
             {QStringLiteral("O'Brien"), QString()},
             {QStringLiteral("2024"), QString()}},
            kShared);
        if (!written)
            qWarning("workbook fixture not written");
    }
    return path;
}

// Rows of inline strings: a header and count records.
QString bigWorkbook(const QString &name, int count, int textLength = 8)
{
    QString data = XlsxFixture::inlineRow(1, {QStringLiteral("Name"), QStringLiteral("Ort")});
    // The length of the second column sets the size of the export without changing the number of
    // records.
    const QString filler(textLength, QLatin1Char('x'));
    // Sheet rows count from 1 and row 1 is the header, so record 0 goes to row 2. With a count of
    // 20000 the last record is "Firma 19999" in row 20001.
    for (int row = 0; row < count; ++row)
        data += XlsxFixture::inlineRow(row + 2, {QStringLiteral("Firma %1").arg(row), filler});
    const QString path = pathFor(name);
    if (!XlsxFixture::write(path, {{QStringLiteral("Tabelle1"), data}}))
        qWarning("big workbook not written");
    return path;
}

} // namespace

// Has no members: the tests share nothing but the files in the environment folder.
class TestExcelWorkbook : public QObject
{
    Q_OBJECT
private slots:
    void tableNames_data();
    void tableNames();
    void listInWorkbookOrder();
    void exportBytes();
    void sheetWithBracket();
    void exportKeepsFormulaStarts();
    void failures_data();
    void failures();
    void recordLimit();
    void sizeLimit();
    void xlsThroughFreexl();
    void brokenXlsRecordsRefused_data();
    void brokenXlsRecordsRefused();
};

// A name made of letters, digits and underscores gets a plain $ at its end, and umlauts count as
// letters. A blank, bracket, hyphen, apostrophe or leading digit puts the name in single quotes,
// with the $ inside them.
void TestExcelWorkbook::tableNames_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("table");
    QTest::newRow("plain") << "Tabelle1"
                           << "Tabelle1$";
    QTest::newRow("umlaut") << "Übersicht"
                            << "Übersicht$";
    QTest::newRow("underscore") << "Kunden_Alt"
                                << "Kunden_Alt$";
    QTest::newRow("blank") << "Kunden 2024"
                           << "'Kunden 2024$'";
    QTest::newRow("bracket") << "Preis]Liste"
                             << "'Preis]Liste$'";
    // The apostrophe is doubled, since a single one would end the quoted name.
    QTest::newRow("apostrophe") << "O'Brien"
                                << "'O''Brien$'";
    QTest::newRow("leading digit") << "2024"
                                   << "'2024$'";
    QTest::newRow("hyphen") << "Lief-Liste"
                            << "'Lief-Liste$'";
}

void TestExcelWorkbook::tableNames()
{
    QFETCH(QString, sheet);
    QFETCH(QString, table);
    QCOMPARE(excelTableName(sheet), table);
}

// Six sheets go in and five names come out, in the order of the workbook.
void TestExcelWorkbook::listInWorkbookOrder()
{
    QStringList names;
    QString error;
    QVERIFY2(listExcelSheets(mainWorkbook(), &names, &error), qPrintable(error));
    // The chart sheet holds no table.
    QCOMPARE(names,
             QStringList({"'Kunden 2024$'", "'Preis]Liste$'", "Übersicht$", "'O''Brien$'", "'2024$'"}));

    // An extension in capitals is accepted.
    const QString upper = pathFor(QStringLiteral("GROSS.XLSX"));
    // QFile::copy() does not overwrite, so a copy left behind would make the next line fail.
    QFile::remove(upper);
    QVERIFY(QFile::copy(mainWorkbook(), upper));
    QVERIFY2(listExcelSheets(upper, &names, &error), qPrintable(error));
    // The list already held five names from the first call; still finding five shows that it is
    // filled anew and not added to.
    QCOMPARE(names.size(), 5);
}

// Compares the whole file, so byte order mark, quoting, separators and line ends count as much as
// the values. Column D has no heading and is named F4 after its position. Row 3, whose single cell
// is an empty string, and row 5, which the sheet lacks, give no record. The cells of row 6 carry
// no references and fill the columns from A onwards.
void TestExcelWorkbook::exportBytes()
{
    const QString out = pathFor(QStringLiteral("export.csv"));
    writeBytes(out, "old content that must go");
    QString error;
    // The name is matched without regard to case.
    QVERIFY2(exportExcelWorksheet(mainWorkbook(), QStringLiteral("'KUNDEN 2024$'"), out, &error),
             qPrintable(error));
    // Dates are serial day numbers: 45356.604166666664 is 5 March 2024 plus 0.604166 of a day,
    // which is 14.5 hours, hence 14:30:00. The month comes first in the output.
    // 0.30000000000000004 is shortened to 0.3, the runs 200 and 95 join to 20095, and the error
    // cell becomes an empty field. Quotes inside a value are doubled.
    const QByteArray expected =
        QStringLiteral(
            "\uFEFF\"Firma\";\"PLZ\";\"Betrag\";\"F4\";\"Datum\";\"Aktiv\";\"Fehler\"\r\n"
            "\"Müller \"\"Bau\"\"\";\"10115\";\"2.5\";\"abc\";\"03/05/2024 14:30:00\";\"True\";\"\"\r\n"
            "\"Holz Nord\";\"20095\";\"1E+20\";\"0.3\";\"01/01/2024 12:00:00\";\"False\";\"\"\r\n"
            "\"Zeile\r\nzwei\";\"-12\";\"7\";\"\";\"\";\"\";\"\"\r\n")
            .toUtf8();
    QCOMPARE(readAll(out), expected);
}

void TestExcelWorkbook::sheetWithBracket()
{
    const QString out = pathFor(QStringLiteral("bracket.csv"));
    QString error;
    QVERIFY2(exportExcelWorksheet(mainWorkbook(), QStringLiteral("'Preis]Liste$'"), out, &error),
             qPrintable(error));
    // A closing bracket is kept both in the table name used for the lookup and in the cell text.
    QCOMPARE(readAll(out), QByteArray("\xEF\xBB\xBF\"Name\"\r\n\"A]B\"\r\n"));
    // An empty sheet still has its one nameless column.
    QVERIFY2(exportExcelWorksheet(mainWorkbook(), QStringLiteral("Übersicht$"), out, &error),
             qPrintable(error));
    // The missing heading is replaced by F1, as with any nameless column, and no record follows.
    QCOMPARE(readAll(out), QByteArray("\xEF\xBB\xBF\"F1\"\r\n"));
}

// The CSV import reads the hand-off file back, so a cell keeps what it starts with.
void TestExcelWorkbook::exportKeepsFormulaStarts()
{
    const QString workbook = pathFor(QStringLiteral("phones.xlsx"));
    // The text =A1 is stored as an inline string, not as a formula, so it is content that must
    // come out unchanged, like the leading plus and minus signs.
    QVERIFY(XlsxFixture::write(workbook, {{QStringLiteral("Tabelle1"),
                                           XlsxFixture::inlineRow(1, {QStringLiteral("Telefon")}) +
                                               XlsxFixture::inlineRow(2, {QStringLiteral("+49 361 1234")}) +
                                               XlsxFixture::inlineRow(3, {QStringLiteral("=A1")}) +
                                               XlsxFixture::inlineRow(4, {QStringLiteral("-Rabatt")})}}));
    const QString out = pathFor(QStringLiteral("phones.csv"));
    QString error;
    QVERIFY2(exportExcelWorksheet(workbook, QStringLiteral("Tabelle1$"), out, &error), qPrintable(error));
    QCOMPARE(readAll(out),
             QByteArray("\xEF\xBB\xBF\"Telefon\"\r\n\"+49 361 1234\"\r\n\"=A1\"\r\n\"-Rabatt\"\r\n"));
}

// The rows on sheet and destination use the intact partner.xlsx, so that nothing but the value
// under test can cause the refusal. The file fehlt.xlsx is deliberately not created by the test
// below.
void TestExcelWorkbook::failures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "fehlt.xlsx"
                                  << "Tabelle1$"
                                  << "out.csv"
                                  << "Excel file not found.";
    QTest::newRow("other extension") << "liste.csv"
                                     << "Tabelle1$"
                                     << "out.csv"
                                     << "Only XLSX and XLS are supported.";
    QTest::newRow("no zip") << "kaputt.xlsx"
                            << "Tabelle1$"
                            << "out.csv"
                            << "External table is not in the expected format.";
    QTest::newRow("no xls") << "kaputt.xls"
                            << "Tabelle1$"
                            << "out.csv"
                            << "External table is not in the expected format.";
    QTest::newRow("unknown sheet") << "partner.xlsx"
                                   << "Tabelle9$"
                                   << "out.csv"
                                   << "Selected worksheet not found.";
    QTest::newRow("empty sheet") << "partner.xlsx"
                                 << "  "
                                 << "out.csv"
                                 << "Selected worksheet not found.";
    QTest::newRow("no destination") << "partner.xlsx"
                                    << "Übersicht$"
                                    << " "
                                    << "Missing export destination.";
}

void TestExcelWorkbook::failures()
{
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(QString, output);
    QFETCH(QString, message);
    // Called for its effect: partner.xlsx has to exist even when a single data row is run by
    // itself.
    mainWorkbook();
    writeBytes(pathFor(QStringLiteral("liste.csv")), "a;b\n");
    // The text begins with PK, as a zip file does, so a check of the first two letters alone would
    // let it through.
    writeBytes(pathFor(QStringLiteral("kaputt.xlsx")), "PK no zip at all");
    writeBytes(pathFor(QStringLiteral("kaputt.xls")), "no compound file");
    // A blank destination is passed on as it is, because pathFor() would turn it into a path
    // inside the environment folder and the case would be lost.
    const QString out = output.trimmed().isEmpty() ? output : pathFor(output);
    if (!output.trimmed().isEmpty())
        writeBytes(out, "earlier export");
    QString error;
    QVERIFY(!exportExcelWorksheet(pathFor(file), sheet, out, &error));
    QCOMPARE(error, message);
    // A failed export leaves nothing at the destination.
    if (!output.trimmed().isEmpty())
        QVERIFY(!QFile::exists(out));
}

void TestExcelWorkbook::recordLimit()
{
    const QString out = pathFor(QStringLiteral("limit.csv"));
    QString error;
    QVERIFY2(exportExcelWorksheet(bigWorkbook(QStringLiteral("full.xlsx"), kExcelMaxRecords),
                                  QStringLiteral("Tabelle1$"), out, &error),
             qPrintable(error));
    const QByteArray bytes = readAll(out);
    // Each line ends in CR LF and no cell contains one, so the count is the header plus 20000
    // records, 20001 in all.
    QCOMPARE(bytes.count("\r\n"), kExcelMaxRecords + 1);
    QVERIFY(bytes.endsWith("\"Firma 19999\";\"xxxxxxxx\"\r\n"));

    // One record more is refused as a whole, not cut to the limit. The destination still holds the
    // export from above, so its absence afterwards shows that the refusal removed it.
    QVERIFY(!exportExcelWorksheet(bigWorkbook(QStringLiteral("over.xlsx"), kExcelMaxRecords + 1),
                                  QStringLiteral("Tabelle1$"), out, &error));
    QCOMPARE(error, QStringLiteral("More than 20000 records. No file will be imported."));
    QVERIFY(!QFile::exists(out));
}

void TestExcelWorkbook::sizeLimit()
{
    const QString out = pathFor(QStringLiteral("size.csv"));
    QString error;
    // 2000 records of 11000 characters make 22 million characters, above 20 MB, while the number
    // of records and the length of each cell stay within their own limits.
    QVERIFY(!exportExcelWorksheet(bigWorkbook(QStringLiteral("wide.xlsx"), 2000, 11000),
                                  QStringLiteral("Tabelle1$"), out, &error));
    QCOMPARE(error, QStringLiteral("More than 20 MB. No file will be imported."));
    QVERIFY(!QFile::exists(out));
}

// Covers the older format with the same kinds of value as the main workbook: quoted text, a
// nameless column, dates with and without a time, and a row left out. The script counts rows and
// columns from 0, so the empty heading at column 2 comes out as F3.
void TestExcelWorkbook::xlsThroughFreexl()
{
    const QString path = pathFor(QStringLiteral("alt.xls"));
    // Written by python3-xlwt from the Debian packages.
    const QString script =
        QStringLiteral("import sys, datetime, xlwt\n"
                       "w = xlwt.Workbook(encoding='utf-8')\n"
                       "s = w.add_sheet('Kunden')\n"
                       "for c, v in enumerate(['Firma', 'PLZ', '', 'Betrag', 'Datum']): s.write(0, c, v)\n"
                       "s.write(1, 0, 'Müller \"Bau\"'); s.write(1, 1, '10115'); s.write(1, 3, 2.5)\n"
                       "s.write(1, 4, datetime.datetime(2024, 3, 5, 14, 30), "
                       "xlwt.easyxf(num_format_str='DD.MM.YYYY hh:mm'))\n"
                       "s.write(3, 0, 'Zeile\\nzwei'); s.write(3, 3, 30)\n"
                       "s.write(3, 4, datetime.date(2024, 1, 2), xlwt.easyxf(num_format_str='DD.MM.YYYY'))\n"
                       "w.add_sheet('Leer Blatt')\n"
                       "w.save(sys.argv[1])\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    QVERIFY(python.waitForFinished(60000));
    // Python's error output becomes the failure message, which names the cause if the xlwt module
    // is not installed.
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());

    QStringList names;
    QString error;
    QVERIFY2(listExcelSheets(path, &names, &error), qPrintable(error));
    QCOMPARE(names, QStringList({"Kunden$", "'Leer Blatt$'"}));
    const QString out = pathFor(QStringLiteral("alt.csv"));
    QVERIFY2(exportExcelWorksheet(path, QStringLiteral("kunden$"), out, &error), qPrintable(error));
    // The lower-case table name finds the sheet "Kunden". The line break in "Zeile" and "zwei"
    // stays a bare LF, while records end in CR LF. The number 30 is written without decimals, a
    // date without a time gets 00:00:00, and the untouched row 2 gives no record.
    QCOMPARE(readAll(out),
             QStringLiteral("\uFEFF\"Firma\";\"PLZ\";\"F3\";\"Betrag\";\"Datum\"\r\n"
                            "\"Müller \"\"Bau\"\"\";\"10115\";\"\";\"2.5\";\"03/05/2024 14:30:00\"\r\n"
                            "\"Zeile\nzwei\";\"\";\"\";\"30\";\"01/02/2024 00:00:00\"\r\n")
                 .toUtf8());
}

// FreeXL reads a sheet whose records it cannot follow as empty; such a workbook is refused, not
// turned into a CSV without rows.
void TestExcelWorkbook::brokenXlsRecordsRefused_data()
{
    // The value is handed to the Python script, which damages one record length accordingly.
    QTest::addColumn<QString>("damage");
    QTest::newRow("cell record longer than any record") << "long";
    QTest::newRow("record running past the stream") << "past end";
}

// The script saves a valid workbook and then walks its records from offset 512: two bytes of type,
// two of length, then the body. The sheet's records are taken to start at the second one of type
// 0x0809. For "long", the length of the first 0x00FD record becomes 0xFFF0, or 65520 bytes;
// otherwise the last record but one gets a length of 4000, more than the stream has left.
void TestExcelWorkbook::brokenXlsRecordsRefused()
{
    QFETCH(QString, damage);
    // The tag of the data row becomes part of the file name, with blanks turned into underscores,
    // so each kind of damage has a file of its own.
    const QString path =
        pathFor(QStringLiteral("kaputt_%1.xls").arg(QTest::currentDataTag()).replace(' ', '_'));
    // Written by python3-xlwt, then one record length of the sheet is changed.
    const QString script = QStringLiteral(
        "import sys, struct, xlwt\n"
        "path, damage = sys.argv[1], sys.argv[2]\n"
        "w = xlwt.Workbook(encoding='utf-8')\n"
        "s = w.add_sheet('Tabelle1')\n"
        "for r, row in enumerate([['Kundennr', 'Name'], ['K-7', 'Dach Süd']]):\n"
        "    for c, v in enumerate(row): s.write(r, c, v)\n"
        "w.save(path)\n"
        "d = bytearray(open(path, 'rb').read())\n"
        "at, records = 512, []\n"
        "while at + 4 <= len(d):\n"
        "    t, l = struct.unpack_from('<HH', d, at)\n"
        "    if t == 0 and l == 0: break\n"
        "    records.append((at, t))\n"
        "    at += 4 + l\n"
        "sheet = records[[i for i, r in enumerate(records) if r[1] == 0x0809][1]:]\n"
        "if damage == 'long':\n"
        "    struct.pack_into('<H', d, [r for r in sheet if r[1] == 0x00FD][0][0] + 2, 0xFFF0)\n"
        "else:\n"
        "    struct.pack_into('<H', d, sheet[-2][0] + 2, 4000)\n"
        "open(path, 'wb').write(d)\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path, damage});
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());

    // Compared with the start of the message, which may go on after these words.
    const QString refusal = QStringLiteral("A record of the workbook cannot be read");
    QStringList names;
    QString error;
    QVERIFY(!listExcelSheets(path, &names, &error));
    QVERIFY2(error.startsWith(refusal), qPrintable(error));
    const QString out = pathFor(QStringLiteral("kaputt.csv"));
    writeBytes(out, "alt");
    // Emptied so that the check below cannot pass on the text left by the listing.
    error.clear();
    QVERIFY(!exportExcelWorksheet(path, QStringLiteral("Tabelle1$"), out, &error));
    QVERIFY2(error.startsWith(refusal), qPrintable(error));
    QVERIFY(!QFile::exists(out));
}

TL_TEST_MAIN(TestExcelWorkbook)
#include "tst_excel_workbook.moc"
