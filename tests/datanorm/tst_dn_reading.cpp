/*
 * Checks the reading side of DATANORM: price parsing, field splitting, header and version checks,
 * code pages, record validation and the joining of long texts. Most tests are tables of input and
 * expected result; the header and file set tests write raw bytes to a temporary directory and pass
 * the path on. Records are first cut by splitDnRecord() and the resulting field list goes to the
 * validators, the text assembler or the article reader. The exact limits are pinned by pairs of
 * cases just inside and just outside them.
 */
#include "datanorm/dn_file_reading.h"
#include "datanorm/dn_run_records.h"
#include "platform/codepage850.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QTemporaryDir>

#include <iconv.h>

namespace {

QString writeFile(const QDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A short write counts as failure too, since a truncated catalogue would make a later check
    // misleading. Opening for writing empties an existing file, so the header rows can reuse one
    // name.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QStringList tRecord(const QString &key, const QString &first, const QString &second = QString())
{
    // The two texts land in fields 7 and 10, which the assembler turns into separate lines. With
    // the default second text, field 10 is empty.
    return splitDnRecord(QStringLiteral("T;N;%1;1;1;;%2;;;%3").arg(key, first, second));
}

} // namespace

class TestDnReading : public QObject
{
    Q_OBJECT
private slots:
    void prices_data();
    void prices();
    void fields();
    void header_data();
    void header();
    void missingFile();
    void fileSet();
    void codePage850MatchesIconv();
    void otherCodePages();
    void records_data();
    void records();
    void longTextBlocks();
    void runRecords();

private:
    QTemporaryDir m_dir;
};

void TestDnReading::prices_data()
{
    QTest::addColumn<QString>("text");
    // Format 0 reads whole cents and refuses a comma; format 1 reads euros with an optional comma
    // and one or two decimals.
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("cents") << "1590" << 0 << true << qint64(1590);
    QTest::newRow("cents leading zeros") << "0001590" << 0 << true << qint64(1590);
    QTest::newRow("cents blanks around") << "  1590 " << 0 << true << qint64(1590);
    // Twelve digits is the longest cent amount accepted; the next row has thirteen and fails.
    QTest::newRow("cents twelve digits") << "999999999999" << 0 << true << qint64(999999999999);
    QTest::newRow("cents thirteen digits") << "1234567890123" << 0 << false << qint64(0);
    QTest::newRow("cents comma") << "15,90" << 0 << false << qint64(0);
    QTest::newRow("cents sign") << "-15" << 0 << false << qint64(0);
    QTest::newRow("cents empty") << "  " << 0 << false << qint64(0);
    QTest::newRow("euro two decimals") << "15,90" << 1 << true << qint64(1590);
    // A single decimal means tenths: "15,9" is 1590 cents, not 1509.
    QTest::newRow("euro one decimal") << "15,9" << 1 << true << qint64(1590);
    QTest::newRow("euro whole") << "15" << 1 << true << qint64(1500);
    // Up to ten digits may stand before the comma, so the largest amounts need 64 bits: this one
    // becomes 123456789099 cents.
    QTest::newRow("euro ten digits") << "1234567890,99" << 1 << true << qint64(123456789099);
    QTest::newRow("euro eleven digits") << "12345678901" << 1 << false << qint64(0);
    QTest::newRow("euro trailing comma") << "15," << 1 << false << qint64(0);
    QTest::newRow("euro decimal point") << "15.90" << 1 << false << qint64(0);
    QTest::newRow("euro three decimals") << "15,901" << 1 << false << qint64(0);
    QTest::newRow("euro no euros") << ",90" << 1 << false << qint64(0);
}

void TestDnReading::prices()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(bool, ok);
    QFETCH(qint64, cents);
    // The start value -7 cannot come from a successful row, so it shows that a failed parse leaves
    // the output variable untouched.
    qint64 value = -7;
    QCOMPARE(parseDnPrice(text, format, value), ok);
    QCOMPARE(value, ok ? cents : qint64(-7));
}

void TestDnReading::fields()
{
    // Surrounding blanks and the line end are removed, while the empty fourth field is kept so
    // that later fields do not shift.
    const QStringList fields = splitDnRecord(QStringLiteral("  A;N; 4711 ;;Rohr\r\n"));
    QCOMPARE(fields.size(), 5);
    // dnField() counts from 1, as field numbers in the options do. Index 0, a negative index and
    // one past the end give an empty string instead of reaching outside the list.
    QCOMPARE(dnField(fields, 0), QString());
    QCOMPARE(dnField(fields, 1), QStringLiteral("A"));
    QCOMPARE(dnField(fields, 3), QStringLiteral("4711"));
    QCOMPARE(dnField(fields, 4), QString());
    QCOMPARE(dnField(fields, 5), QStringLiteral("Rohr"));
    QCOMPARE(dnField(fields, 6), QString());
    QCOMPARE(dnField(fields, -1), QString());
}

void TestDnReading::header_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("message");
    // A valid first record follows the header in these rows, so a refusal there stems from the
    // header line alone.
    const QByteArray article = "A;N;1;00;Rohr;;1;0;m;100\r\n";
    const QString ok = QStringLiteral(": DATANORM 4 (Vorlaufsatz erkannt)");
    const QString noHeader = QStringLiteral(": kein gueltiger DATANORM-Vorlaufsatz (V) erkannt.");
    const QString unclear =
        QStringLiteral(": Version im Vorlaufsatz nicht eindeutig erkannt. Import gesperrt.");
    QTest::newRow("04EUR") << "V 010125 Grosshandel 04EUR\r\n" + article << "Artikel" << true << 4 << ok;
    // The currency suffix may be in lower case but must touch the digits: "04dem" passes, while
    // "04 dem" two rows below is unclear and reports version 0.
    QTest::newRow("04dem") << "V 010125 Grosshandel 04dem\r\n" + article << "Artikel" << true << 4 << ok;
    QTest::newRow("plain 04, blanks after") << "V Katalog 04   \n" + article << "Artikel" << true << 4 << ok;
    QTest::newRow("04 dem") << "V 010125 Grosshandel 04 dem\r\n" + article << "Artikel" << false << 0
                            << unclear;
    // The version digits have to stand apart from the word before them.
    QTest::newRow("V04") << "V 010125 GrosshandelV04\r\n" + article << "Artikel" << false << 0 << unclear;
    // A recognised but unsupported version is reported as a number, 5 here, while the file is
    // still refused.
    QTest::newRow("05")
        << "V 010125 Grosshandel 05\r\n" + article << "Artikel" << false << 5
        << ": DATANORM 5 erkannt. Diese Version wird noch nicht vollstaendig verarbeitet. Import "
           "zur Datensicherheit gesperrt.";
    QTest::newRow("03")
        << "V 03\r\n" + article << "Artikel" << false << 3
        << ": DATANORM 3 erkannt. Diese Version wird noch nicht vollstaendig verarbeitet. Import "
           "zur Datensicherheit gesperrt.";
    QTest::newRow("no V") << "X 010125 04\r\n" + article << "Artikel" << false << 0 << noHeader;
    QTest::newRow("empty file") << QByteArray() << "Artikel" << false << 0 << noHeader;
    // The line is 1 + 4090 + 3 = 4094 bytes without its newline, the longest header accepted. One
    // more byte in the next row and the line no longer counts as a header, although it still ends
    // in 04.
    QTest::newRow("4094 bytes") << "V" + QByteArray(4090, 'x') + " 04\n" + article << "Artikel" << true << 4
                                << ok;
    QTest::newRow("4095 bytes") << "V" + QByteArray(4091, 'x') + " 04\n" + article << "Artikel" << false << 0
                                << noHeader;
    QTest::newRow("5000 bytes") << "V" + QByteArray(4996, 'x') + " 04\n" + article << "Artikel" << false << 0
                                << noHeader;
    // An article file may start with an A or a B record; a T record belongs to the long text kind.
    QTest::newRow("article B first") << QByteArray("V 04\nB;N;1;ROHR\n") << "Artikel" << true << 4 << ok;
    QTest::newRow("article T first") << QByteArray("V 04\nT;N;1;1;1;;Text\n") << "Artikel" << false << 4
                                     << ": erste Satzart passt nicht zur gewaehlten Artikeldatei.";
    // Lines that are empty or hold just blanks are passed over when looking for the first record.
    QTest::newRow("empty lines skipped")
        << QByteArray("V 04\r\n\r\n   \r\nA;N;1\r\n") << "Artikel" << true << 4 << ok;
    // A file with a header and nothing else gets the same message as one with the wrong record
    // type, and the version stays 4.
    QTest::newRow("no data record") << QByteArray("V 04\r\n\r\n") << "Artikel" << false << 4
                                    << ": erste Satzart passt nicht zur gewaehlten Artikeldatei.";
    QTest::newRow("long text T") << QByteArray("V 04\nT;N;K1;1;1;;Text\n") << "Langtext" << true << 4 << ok;
    // Besides T records, a long text file may begin with an A record flagged A, which links an
    // article to a text key.
    QTest::newRow("long text A") << QByteArray("V 04\nA;A;1;;;;;;;;;;K1\n") << "Langtext" << true << 4 << ok;
    // Discount files may open with a K or an R record.
    QTest::newRow("discount K") << QByteArray("V 04\nK;N;Kopf\n") << "Rabatt" << true << 4 << ok;
    QTest::newRow("discount R") << QByteArray("V 04\nR;N;RG1;1;1000;Rohre\n") << "Rabatt" << true << 4 << ok;
    QTest::newRow("discount A") << QByteArray("V 04\nA;N;1\n") << "Rabatt" << false << 4
                                << ": erste Satzart passt nicht zur gewaehlten Rabattdatei.";
}

void TestDnReading::header()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    QFETCH(int, version);
    QFETCH(QString, message);
    const QString path = writeFile(QDir(m_dir.path()), QStringLiteral("KATALOG.001"), content);
    const DnVersionCheck check = checkDnFileVersion(path, kind);
    QCOMPARE(check.accepted, accepted);
    QCOMPARE(check.version, version);
    // Messages start with the bare file name, not the full path.
    QCOMPARE(check.message, QStringLiteral("KATALOG.001") + message);
}

void TestDnReading::missingFile()
{
    const DnVersionCheck check = checkDnFileVersion(QDir(m_dir.path()).filePath(QStringLiteral("FEHLT.001")),
                                                    QStringLiteral("Artikel"));
    QVERIFY(!check.accepted);
    QCOMPARE(check.version, 0);
    QVERIFY(check.message.startsWith(QStringLiteral("FEHLT.001: ")));
    // The prefix "FEHLT.001: " is 11 characters long, so a longer message proves that a reason
    // follows it.
    QVERIFY(check.message.size() > 11);
}

void TestDnReading::fileSet()
{
    const QDir dir(m_dir.path());
    const QString article = writeFile(dir, QStringLiteral("SET.001"), "V 04\nA;N;1\n");
    // The text file is version 5 on purpose, so it can block an otherwise good set in the last
    // step.
    const QString text = writeFile(dir, QStringLiteral("SET.010"), "V 05\nT;N;K;1;1;;x\n");
    const QString discount = writeFile(dir, QStringLiteral("SET.rab"), "V 04\nR;N;RG;1;100;x\n");
    // Starting from true shows that the function itself clears the flag: a discount file without
    // an article file is not enough.
    bool accepted = true;
    QStringList messages = checkDnFileSet(QString(), QString(), discount, accepted);
    QCOMPARE(messages.size(), 1);
    QVERIFY(!accepted);
    messages = checkDnFileSet(QString(), QString(), QString(), accepted);
    QVERIFY(messages.isEmpty());
    QVERIFY(!accepted);
    messages = checkDnFileSet(article, QString(), discount, accepted);
    // Empty paths yield no message, and the others are reported in argument order.
    QCOMPARE(messages, QStringList({QStringLiteral("SET.001: DATANORM 4 (Vorlaufsatz erkannt)"),
                                    QStringLiteral("SET.rab: DATANORM 4 (Vorlaufsatz erkannt)")}));
    QVERIFY(accepted);
    messages = checkDnFileSet(article, text, discount, accepted);
    // One refused file blocks the whole set, but the remaining files are still checked and
    // reported.
    QCOMPARE(messages.size(), 3);
    QVERIFY(messages.at(1).startsWith(QStringLiteral("SET.010: DATANORM 5 erkannt.")));
    QVERIFY(!accepted);
}

void TestDnReading::codePage850MatchesIconv()
{
    // Naming the byte order keeps iconv from writing a byte order mark, so one input byte yields
    // exactly four output bytes. The copy into a quint32 below relies on a little-endian machine.
    iconv_t converter = iconv_open("UTF-32LE", "CP850");
    QVERIFY(converter != iconv_t(-1));
    // The full byte range is compared, control codes included, with iconv as the independent
    // reference.
    for (int byte = 0; byte < 256; ++byte) {
        char in = char(byte);
        char out[8] = {};
        char *inPtr = &in;
        char *outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        QVERIFY2(iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1),
                 qPrintable(QString::number(byte)));
        QCOMPARE(sizeof out - outLeft, size_t(4));
        quint32 expected = 0;
        memcpy(&expected, out, 4);
        const QString decoded = decodeDnLine(QByteArray(1, char(byte)), DnCp850);
        QCOMPARE(decoded.size(), 1);
        QVERIFY2(decoded.at(0).unicode() == expected, qPrintable(QStringLiteral("byte %1: %2 instead of %3")
                                                                     .arg(byte)
                                                                     .arg(decoded.at(0).unicode())
                                                                     .arg(expected)));
    }
    iconv_close(converter);
    // The "e" after \xe1 is written as \x65 because a hex escape swallows following hex digits; a
    // plain "e" would become part of it.
    QCOMPARE(TlCodePage850::encode(QStringLiteral("Heizkörper für Außen, ½\"")),
             QByteArray("Heizk\x94rper f\x81r Au\xe1\x65n, \xab\""));
}

void TestDnReading::otherCodePages()
{
    // The literal is split before the "e" so that it does not join the hex escape. Decoding leaves
    // the line end in place; removing it is up to splitDnRecord().
    QCOMPARE(decodeDnLine(QByteArray("Gr\xf6\xdf"
                                     "e\r\n"),
                          DnLatin1),
             QStringLiteral("Größe\r\n"));
    QCOMPARE(decodeDnLine(QByteArray("Gr\xc3\xb6\xc3\x9f"
                                     "e"),
                          DnUtf8),
             QStringLiteral("Größe"));
    // A byte that cannot occur in UTF-8 becomes one replacement character and the text after it
    // survives.
    QCOMPARE(decodeDnLine(QByteArray("a\xff"
                                     "b"),
                          DnUtf8),
             QStringLiteral("a\uFFFDb"));
    QCOMPARE(decodeDnLine(QByteArray("Gr\x94\xe1"
                                     "e"),
                          DnCp850),
             QStringLiteral("Größe"));
    QCOMPARE(decodeDnLine(QByteArray(), DnCp850), QString());
}

void TestDnReading::records_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    // The rate in field 5 must be a whole number from 0 to 10000, both ends included.
    QTest::newRow("R rate 0") << "R;N;RG1;1;0;Rohre" << true;
    QTest::newRow("R rate 10000") << "R;N;RG1;1;10000;Rohre" << true;
    QTest::newRow("R rate 10001") << "R;N;RG1;1;10001;Rohre" << false;
    QTest::newRow("R rate -1") << "R;N;RG1;1;-1;Rohre" << false;
    QTest::newRow("R rate text") << "R;N;RG1;1;zehn;Rohre" << false;
    QTest::newRow("R no group") << "R;N; ;1;500;Rohre" << false;
    // A discount record needs at least six fields, even though group and rate are present here.
    QTest::newRow("R five fields") << "R;N;RG1;1;500" << false;
    QTest::newRow("B valid") << "B;N;4711;ROHR" << true;
    QTest::newRow("B flag A") << "B;A;4711;ROHR" << false;
    QTest::newRow("B no matchcode") << "B;N;4711; " << false;
    QTest::newRow("T valid") << "T;N;K1;1;1;;Text" << true;
    // The trailing semicolon adds an empty sixth field, still one short of the seventh that holds
    // the text.
    QTest::newRow("T six fields") << "T;N;K1;1;1;" << false;
    QTest::newRow("T no key") << "T;N;;1;1;;Text" << false;
    // The text key of a link sits in field 13. With one semicolon fewer, as in the last row, it
    // slips to field 12 and the link is refused.
    QTest::newRow("link valid") << "A;A;4711;;;;;;;;;;K1" << true;
    QTest::newRow("link no key") << "A;A;4711;;;;;;;;;;" << false;
    QTest::newRow("link twelve fields") << "A;A;4711;;;;;;;;;K1" << false;
}

void TestDnReading::records()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    const QStringList fields = splitDnRecord(line);
    // The record letter picks the reader under test; lines starting with A fall through to the
    // text link reader.
    if (line.startsWith(QLatin1String("R;"))) {
        DnDiscountRecord record;
        QCOMPARE(readDnDiscountRecord(fields, &record), valid);
        if (valid)
            QCOMPARE(record.group, QStringLiteral("RG1"));
    } else if (line.startsWith(QLatin1String("B;"))) {
        QCOMPARE(isValidDnMatchcodeRecord(fields), valid);
    } else if (line.startsWith(QLatin1String("T;"))) {
        QCOMPARE(isValidDnTextRecord(fields), valid);
    } else {
        QString sku;
        QString key;
        QCOMPARE(readDnTextLink(fields, &sku, &key), valid);
    }
}

void TestDnReading::longTextBlocks()
{
    DnLongTextAssembler assembler;
    DnLongTextBlock block;
    const QString first(3000, QLatin1Char('a'));
    const QString second(3000, QLatin1Char('b'));
    // add() returns true when it hands over a finished block, which happens on a change of key.
    // The first record has no predecessor, and the second continues K1.
    QVERIFY(!assembler.add(tRecord(QStringLiteral("K1"), first), &block));
    QVERIFY(!assembler.add(tRecord(QStringLiteral("K1"), second), &block));
    QVERIFY(assembler.add(tRecord(QStringLiteral("K2"), QStringLiteral("Zeile 1"), QStringLiteral("Zeile 2")),
                          &block));
    QCOMPARE(block.key, QStringLiteral("K1"));
    // Texts are cut at 4000 characters, and the joining newline counts: 3000 + 1 + 999. The empty
    // tenth fields add no blank lines.
    QCOMPARE(block.text.size(), 4000);
    QCOMPARE(block.text, first + QLatin1Char('\n') + second.left(999));
    // A key without text is dropped; the same key again later is a block of its own.
    QVERIFY(assembler.add(splitDnRecord(QStringLiteral("T;N;K3;1;1;;  ")), &block));
    // This is the K2 block, pushed out by the K3 record; its two text fields have become two
    // lines.
    QCOMPARE(block.text, QStringLiteral("Zeile 1\nZeile 2"));
    QVERIFY(!assembler.add(tRecord(QStringLiteral("K1"), QStringLiteral("nochmal")), &block));
    // No later key follows to push out the last block, so a caller has to fetch it with finish().
    // A second call finds nothing left and returns false.
    QVERIFY(assembler.finish(&block));
    QCOMPARE(block.key, QStringLiteral("K1"));
    QCOMPARE(block.text, QStringLiteral("nochmal"));
    QVERIFY(!assembler.finish(&block));

    QVERIFY(isDnDeleteRenumberRecord(splitDnRecord(QStringLiteral("A;L;4711"))));
    QVERIFY(isDnDeleteRenumberRecord(splitDnRecord(QStringLiteral("A;X;4711"))));
    QVERIFY(!isDnDeleteRenumberRecord(splitDnRecord(QStringLiteral("A;N;4711"))));
    QVERIFY(!isDnDeleteRenumberRecord(splitDnRecord(QStringLiteral("A;A;4711"))));
    // A record without a flag field must be answered with false, not read past its end.
    QVERIFY(!isDnDeleteRenumberRecord(splitDnRecord(QStringLiteral("A"))));
}

void TestDnReading::runRecords()
{
    const DnOptions options;
    QCOMPARE(options.supplierId, -1);
    QCOMPARE(options.codePage, 2);
    QCOMPARE(options.articleField, 3);
    QCOMPARE(options.discountGroupField, 0);
    DnResult result;
    QVERIFY(result.error.isEmpty());
    for (int line = 1; line <= 1001; ++line)
        addDnMessage(result, line, QStringLiteral("kaputt"));
    QCOMPARE(result.messages.size(), 1000);
    QCOMPARE(result.messages.last(), QStringLiteral("Zeile 1000: kaputt"));

    const DnPreviewRow row =
        readDnArticleRecord(splitDnRecord(QStringLiteral("A;N;4711;00;Rohr;;1;0;m;1590")), options, 12);
    QVERIFY(row.valid);
    QCOMPARE(row.priceCents, qint64(1590));
    QCOMPARE(row.lineNumber, qint64(12));
    const DnPreviewRow invalid =
        readDnArticleRecord(splitDnRecord(QStringLiteral("A;N;4711;00;Rohr;;1;0;;1590")), options, 13);
    QVERIFY(!invalid.valid);
    // The price "1590" is readable here, but the empty unit in field 9 makes the row invalid and
    // its price stays 0.
    QCOMPARE(invalid.priceCents, qint64(0));
}

TL_TEST_MAIN(TestDnReading)
#include "tst_dn_reading.moc"
