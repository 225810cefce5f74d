/*
 * Checks how CSV bytes become a header and records. parseCsvText() is tested on decoded text with
 * quotes, line ends and error positions, and readCsvPartnerFile() on real files, where encoding,
 * separator choice, size and record limits and the title and message of a failure come in. Two
 * tests take their cases from tables, in which an empty error text means that success is expected.
 * The others build files at a limit or check what a failure leaves behind.
 */
#include "imports/csv_text.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QStringConverter>

using Records = QList<QStringList>;
// Lets the nested list pass through the test tables and QFETCH as a value of its own. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(Records)

namespace {

// Truncates an existing file, so the cases of a table can all write to read.csv one after the
// other.
QString writeFile(const QString &name, const QByteArray &bytes)
{
    const QString path = TlTest::environmentRoot() + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qWarning("fixture not written: %s", qPrintable(path));
    return path;
}

// The encoder writes no byte order mark by default, so the UTF-16 cases put theirs in front
// themselves.
QByteArray encoded(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    return encoder(text);
}

QByteArray windows1252(const QString &text)
{
    QStringEncoder encoder("windows-1252");
    return encoder(text);
}

} // namespace

class TestCsvText : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void readFile_data();
    void readFile();
    void fileSizeLimit();
    void recordLimit();
    void failureKeepsContent();
};

void TestCsvText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<Records>("expected");
    QTest::addColumn<QString>("error");

    const QString semi = QStringLiteral(";");
    QTest::newRow("LF") << QStringLiteral("a;b\nc;d\n") << semi << Records{{"a", "b"}, {"c", "d"}}
                        << QString();
    QTest::newRow("CR LF") << QStringLiteral("a;b\r\nc;d\r\n") << semi << Records{{"a", "b"}, {"c", "d"}}
                           << QString();
    QTest::newRow("lone CR, last line without end")
        << QStringLiteral("a;b\rc;d") << semi << Records{{"a", "b"}, {"c", "d"}} << QString();
    // The LF ends "a", and the CR after it is a line end of its own. It closes an empty line,
    // which is dropped.
    QTest::newRow("LF CR gives an empty line that vanishes")
        << QStringLiteral("a\n\rb") << semi << Records{{"a"}, {"b"}} << QString();
    QTest::newRow("comma") << QStringLiteral("a,b;c\n") << QStringLiteral(",") << Records{{"a", "b;c"}}
                           << QString();
    QTest::newRow("tab") << QStringLiteral("a\tb,c\n") << QStringLiteral("\t") << Records{{"a", "b,c"}}
                         << QString();
    QTest::newRow("nothing is trimmed")
        << QStringLiteral(" a ; b \n") << semi << Records{{" a ", " b "}} << QString();
    // Inside quotes the separator is plain text, two quotes stand for one, and line breaks stay as
    // they were: LF, CR LF and CR are not made alike. The four lines from l1 to l4 form one field.
    QTest::newRow("quoted separator, line breaks and doubled quotes")
        << QStringLiteral("\"x;y\";\"er sagte \"\"hallo\"\"\"\n\"l1\nl2\r\nl3\rl4\";z\n") << semi
        << Records{{"x;y", "er sagte \"hallo\""}, {"l1\nl2\r\nl3\rl4", "z"}} << QString();
    QTest::newRow("empty quoted field and quote as last character")
        << QStringLiteral("\"\";\"a\"") << semi << Records{{"", "a"}} << QString();
    // Blanks may follow a closing quote and become part of the value. Any other text there is an
    // error, as the letter case below shows.
    QTest::newRow("blanks after a closing quote stay in the field")
        << QStringLiteral("\"a\"  ;b\n") << semi << Records{{"a  ", "b"}} << QString();
    QTest::newRow("empty lines and lines of blanks vanish")
        << QStringLiteral("a\n\n   \r\n\t\nb\n") << semi << Records{{"a"}, {"b"}} << QString();
    // A separator makes the line count, even if both of its fields are empty.
    QTest::newRow("a line of one separator is two empty fields")
        << QStringLiteral("a\n;\n") << semi << Records{{"a"}, {"", ""}} << QString();
    // Lines of blanks are dropped when a line end closes them. At the end of the text without one,
    // the blanks are kept as a record.
    QTest::newRow("last line of blanks without line end is kept")
        << QStringLiteral("a\n  ") << semi << Records{{"a"}, {"  "}} << QString();
    QTest::newRow("empty text") << QString() << semi << Records{} << QString();

    QTest::newRow("letter after closing quote")
        << QStringLiteral("h\n\"a\"x;b\n") << semi << Records{}
        << QStringLiteral("Unerwartetes Zeichen nach Anführungszeichen in Zeile 2.");
    QTest::newRow("quoted semicolon file read with comma")
        << QStringLiteral("\"a\";\"b\"\n\"c\";\"d\"\n") << QStringLiteral(",") << Records{}
        << QStringLiteral("Unerwartetes Zeichen nach Anführungszeichen in Zeile 1.");
    QTest::newRow("quote inside an unquoted field")
        << QStringLiteral("h\nab\"c\n") << semi << Records{}
        << QStringLiteral("Unerwartetes Anführungszeichen in Zeile 2.");
    // A quote opens a quoted field only as its first character. The blank has already begun an
    // unquoted field.
    QTest::newRow("quote after a leading blank")
        << QStringLiteral("h\n \"a\"\n") << semi << Records{}
        << QStringLiteral("Unerwartetes Anführungszeichen in Zeile 2.");
    QTest::newRow("multi-line record and dropped empty lines count as they are stored")
        << QStringLiteral("h\n\"a\nb\nc\"\n\n\nx\"y\n") << semi << Records{}
        << QStringLiteral("Unerwartetes Anführungszeichen in Zeile 3.");
    // The open field takes in the line end and everything after it, so the error is noticed only
    // at the end and names no line.
    QTest::newRow("unclosed quote") << QStringLiteral("h\n\"abc\n") << semi << Records{}
                                    << QStringLiteral("Nicht geschlossenes Anführungszeichen am Dateiende.");
}

void TestCsvText::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(Records, expected);
    QFETCH(QString, error);

    // Starts with an old record, so a parser that appends instead of replacing fails the
    // comparison.
    Records records{{"stale"}};
    QString message;
    const bool ok = parseCsvText(text, separator.at(0), &records, &message);
    QCOMPARE(ok, error.isEmpty());
    // Also checks that a successful run leaves the message empty.
    QCOMPARE(message, error);
    if (ok)
        QCOMPARE(records, expected);
}

void TestCsvText::readFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // 0 is the semicolon and 2 the tab. In the next column 0 is UTF-8 and 1 is Windows-1252.
    QTest::addColumn<int>("separatorChoice");
    QTest::addColumn<int>("encodingChoice");
    // The code page name to decode with. It is a column so that one case can pass a name Qt does
    // not know and reach the message for a missing decoder.
    QTest::addColumn<QByteArray>("decoder");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<Records>("records");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    const QString text = QStringLiteral("Name;Ort\nMüller & Söhne;Köln\n");
    const QStringList header{"Name", "Ort"};
    const Records records{{QStringLiteral("Müller & Söhne"), QStringLiteral("Köln")}};
    const QByteArray cp1252 = QByteArrayLiteral("windows-1252");
    const QString invalidUtf8 = QStringLiteral(
        "Ungültige UTF-8-Zeichen erkannt. Wähle Windows-1252 als Kodierung und lade die Datei erneut.");
    const QString noHeader =
        QStringLiteral("Die Datei enthält keine Kopfzeile mit Datensätzen. Bitte Trennzeichen prüfen.");

    QTest::newRow("UTF-8") << text.toUtf8() << 0 << 0 << cp1252 << header << records << QString()
                           << QString();
    QTest::newRow("UTF-8 with BOM leaves no U+FEFF in the header")
        << QByteArray("\xEF\xBB\xBF") + text.toUtf8() << 0 << 0 << cp1252 << header << records << QString()
        << QString();
    QTest::newRow("Windows-1252 umlauts")
        << windows1252(text) << 0 << 1 << cp1252 << header << records << QString() << QString();
    // The euro sign is byte 80 in Windows-1252 but a control character in Latin-1, so this case
    // tells the two apart where umlauts would not.
    QTest::newRow("Windows-1252 euro sign")
        << windows1252(QStringLiteral("Name\n5 € Laden\n")) << 0 << 1 << cp1252 << QStringList{"Name"}
        << Records{{QStringLiteral("5 € Laden")}} << QString() << QString();
    QTest::newRow("Windows-1252 read as UTF-8") << windows1252(text) << 0 << 0 << cp1252 << QStringList()
                                                << Records() << QStringLiteral("CSV") << invalidUtf8;
    // C3 announces a second byte that never comes. The decoder must report this at the end of the
    // file instead of dropping the rest.
    QTest::newRow("UTF-8 cut off inside a character")
        << QByteArray("Name\nM\xC3") << 0 << 0 << cp1252 << QStringList() << Records()
        << QStringLiteral("CSV") << invalidUtf8;
    // The byte order mark is stronger than the encoding the user picked.
    QTest::newRow("UTF-16 LE wins over the Windows-1252 choice")
        << QByteArray("\xFF\xFE") + encoded(text, QStringConverter::Utf16LE) << 0 << 1 << cp1252 << header
        << records << QString() << QString();
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + encoded(text, QStringConverter::Utf16BE) << 0 << 0
                               << cp1252 << header << records << QString() << QString();
    QTest::newRow("tab separated") << QByteArray("Name\tOrt\nA;B\tC\n") << 2 << 0 << cp1252 << header
                                   << Records{{"A;B", "C"}} << QString() << QString();
    QTest::newRow("no Windows-1252 decoder")
        << windows1252(text) << 0 << 1 << QByteArray("no-such-code-page") << QStringList() << Records()
        << QStringLiteral("CSV")
        << QStringLiteral(
               "Windows-1252 ist in dieser Qt-Installation nicht verfügbar. Bitte UTF-8 auswählen.");
    QTest::newRow("empty file") << QByteArray() << 0 << 0 << cp1252 << QStringList() << Records()
                                << QStringLiteral("CSV") << noHeader;
    // A header without records fails like an empty file, with the same message.
    QTest::newRow("header only") << QByteArray("Name;Ort\r\n") << 0 << 0 << cp1252 << QStringList()
                                 << Records() << QStringLiteral("CSV") << noHeader;
    QTest::newRow("header and empty lines")
        << QByteArray("Name;Ort\n\n  \n") << 0 << 0 << cp1252 << QStringList() << Records()
        << QStringLiteral("CSV") << noHeader;
    // Errors of the parser keep their own text but get the title "CSV-Fehler", while the other
    // failures here use "CSV".
    QTest::newRow("parser failure") << QByteArray("Name\n\"offen\n") << 0 << 0 << cp1252 << QStringList()
                                    << Records() << QStringLiteral("CSV-Fehler")
                                    << QStringLiteral("Nicht geschlossenes Anführungszeichen am Dateiende.");
}

void TestCsvText::readFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, separatorChoice);
    QFETCH(int, encodingChoice);
    QFETCH(QByteArray, decoder);
    QFETCH(QStringList, header);
    QFETCH(Records, records);
    QFETCH(QString, title);
    QFETCH(QString, message);

    const QString path = writeFile(QStringLiteral("read.csv"), bytes);
    CsvFileContent content;
    QString shownTitle;
    QString shownMessage;
    const bool ok = readCsvPartnerFile(path, separatorChoice, encodingChoice, &content, &shownTitle,
                                       &shownMessage, decoder);
    QCOMPARE(ok, message.isEmpty());
    // For a failure only title and message are compared; header and records are left empty in
    // those rows of the table.
    if (!ok) {
        QCOMPARE(shownTitle, title);
        QCOMPARE(shownMessage, message);
        return;
    }
    QCOMPARE(content.header, header);
    QCOMPARE(content.records, records);
}

void TestCsvText::fileSizeLimit()
{
    QByteArray bytes = QByteArrayLiteral("Name\n");
    // Fills up to exactly the limit: 5 bytes of header line and the rest as one record. Each x is
    // one byte and one character, hence the record length of the limit less 5.
    bytes.append(QByteArray(kCsvMaxFileBytes - bytes.size(), 'x'));
    QCOMPARE(bytes.size(), 20971520);
    CsvFileContent content;
    QString title;
    QString message;
    QVERIFY2(
        readCsvPartnerFile(writeFile(QStringLiteral("limit.csv"), bytes), 0, 0, &content, &title, &message),
        qPrintable(message));
    QCOMPARE(content.records.size(), 1);
    QCOMPARE(content.records.first().first().size(), kCsvMaxFileBytes - 5);

    // One byte more is refused, so the limit itself is still allowed.
    bytes.append('x');
    QVERIFY(
        !readCsvPartnerFile(writeFile(QStringLiteral("limit.csv"), bytes), 0, 0, &content, &title, &message));
    QCOMPARE(title, QStringLiteral("CSV"));
    QCOMPARE(message,
             QStringLiteral("Diese CSV-Datei ist für die Vorschau zu groß (über 20 MB). Große Dateien "
                            "benötigen später den Streaming-Import."));

    QVERIFY(!readCsvPartnerFile(TlTest::environmentRoot() + QStringLiteral("/fehlt.csv"), 0, 0, &content,
                                &title, &message));
    QCOMPARE(title, QStringLiteral("CSV"));
    // For a file that does not exist the title is fixed, but of the message only its presence is
    // checked.
    QVERIFY(!message.isEmpty());
}

void TestCsvText::recordLimit()
{
    QByteArray bytes = QByteArrayLiteral("Name\n");
    // The header does not count towards the limit, so the file has 20001 lines and still loads. At
    // 7 bytes or less per record it stays far below the size limit.
    for (int i = 0; i < kCsvMaxDataRecords; ++i)
        bytes.append("P" + QByteArray::number(i) + "\n");
    CsvFileContent content;
    QString title;
    QString message;
    QVERIFY2(
        readCsvPartnerFile(writeFile(QStringLiteral("rows.csv"), bytes), 0, 0, &content, &title, &message),
        qPrintable(message));
    QCOMPARE(content.records.size(), 20000);
    QCOMPARE(content.records.last(), QStringList{QStringLiteral("P19999")});

    // Record 20001 makes the whole file fail; it is not cut off at the limit.
    bytes.append("zu viel\n");
    QVERIFY(
        !readCsvPartnerFile(writeFile(QStringLiteral("rows.csv"), bytes), 0, 0, &content, &title, &message));
    QCOMPARE(title, QStringLiteral("CSV"));
    QCOMPARE(message,
             QStringLiteral("Mehr als 20.000 Datensätze: Für diese Datei wird ein speicherschonender "
                            "Import benötigt. Es wurde nichts übernommen."));
}

void TestCsvText::failureKeepsContent()
{
    CsvFileContent content;
    content.header = QStringList{QStringLiteral("alt")};
    content.records = Records{{QStringLiteral("bleibt")}};
    QString title;
    QString message;
    // The header line is read without trouble and the stray quote comes only in the second line.
    // The old content must survive even so, which means nothing may be written to it before the
    // whole file has been parsed.
    QVERIFY(!readCsvPartnerFile(writeFile(QStringLiteral("bad.csv"), "Name\nab\"c\n"), 0, 0, &content, &title,
                                &message));
    QCOMPARE(content.header, QStringList{QStringLiteral("alt")});
    QCOMPARE(content.records, (Records{{QStringLiteral("bleibt")}}));
}

TL_TEST_MAIN(TestCsvText)
#include "tst_csv_text.moc"
