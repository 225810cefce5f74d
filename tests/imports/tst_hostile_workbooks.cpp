/*
 * Sends oversized, falsely labelled and borderline files through the Excel export and the CSV
 * dialog and checks the message, the absence of an output file and, for some, the memory used. The
 * costly cases run in a separate process, tlprobe, so that a crash or a memory limit strikes the
 * child and shows in its exit code. Python scripts write the workbooks that XlsxFixture is not
 * used for. The tests on unpacking have to run first, because the peak recorded for child
 * processes cannot fall again.
 */
#include "core/prompt.h"
#include "imports/excel_workbook.h"
#include "imports/ui/csv_partner_import.h"
#include "tests/imports/xlsx_fixture.h"
#include "tests/support/test_env.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

// Workbooks and CSV files made to hurt: each is refused with a message, quickly, within bounded memory,
// and never ends the program. Ordinary large files still go through.
namespace {

QString pathFor(const QString &name)
{
    return TlTest::environmentRoot() + QLatin1Char('/') + name;
}

// The program is expected one folder above the one that holds the test executable.
QString tlprobe()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tlprobe");
}

// Returns false after a start failure, a timeout of two minutes or a script error, so that the
// caller's QVERIFY stops the test before a missing file is taken for a refusal.
bool runPython(const QString &script, const QStringList &arguments)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("fixture not written: %s", python.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A workbook of one sheet whose shared string or sheet data is written by the Python lines given; with
// "lie" the listed size of that part is patched down to 4 KB.
const char *const kBombScript = R"(import sys, zipfile, struct
ns = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
pkg = 'http://schemas.openxmlformats.org/package/2006/relationships'
path, lie = sys.argv[1], sys.argv[2] == 'lie'
z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9)
z.writestr('_rels/.rels', '<Relationships xmlns="%s"><Relationship Id="r1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (pkg, rel))
z.writestr('xl/workbook.xml', '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Tabelle1" sheetId="1" r:id="r1"/></sheets></workbook>' % (ns, rel))
z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="%s"><Relationship Id="r1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="r2" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (pkg, rel, rel))
z.writestr('xl/worksheets/sheet1.xml', '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2" t="s"><v>0</v></c></row></sheetData></worksheet>' % ns)
# One cell of a gigabyte in the first row, packed into one megabyte.
with z.open('xl/sharedStrings.xml', 'w') as f:
    f.write(('<sst xmlns="%s"><si><t>' % ns).encode())
    chunk = b'x' * (1 << 20)
    for _ in range(1024):
        f.write(chunk)
    f.write(b'</t></si></sst>')
z.close()
if lie:
    data = bytearray(open(path, 'rb').read())
    eocd = data.rfind(b'PK\x05\x06')
    count, size, offset = struct.unpack_from('<HII', data, eocd + 10)
    at = offset
    for _ in range(count):
        nlen, elen, clen = struct.unpack_from('<HHH', data, at + 28)
        if data[at + 46:at + 46 + nlen] == b'xl/sharedStrings.xml':
            struct.pack_into('<I', data, at + 24, 4096)
            struct.pack_into('<I', data, struct.unpack_from('<I', data, at + 42)[0] + 22, 4096)
        at += 46 + nlen + elen + clen
    open(path, 'wb').write(data)
)";

// Eight sheets of 6 KB in all that claim 65,536 × 256 cells each.
const char *const kClaimingXlsScript = R"(import sys, xlwt
w = xlwt.Workbook()
for i in range(8):
    s = w.add_sheet('S%d' % i)
    s.write(0, 0, 'Name')
    s.write(65535, 255, 'x')
w.save(sys.argv[1])
)";

// Dense small numbers: within every bound, but some 200 MB once held in memory.
const char *const kDenseScript = R"(import sys, zipfile, random
ns = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'
rel = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'
pkg = 'http://schemas.openxmlformats.org/package/2006/relationships'
z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)
z.writestr('_rels/.rels', '<Relationships xmlns="%s"><Relationship Id="r1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (pkg, rel))
z.writestr('xl/workbook.xml', '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Tabelle1" sheetId="1" r:id="r1"/></sheets></workbook>' % (ns, rel))
z.writestr('xl/_rels/workbook.xml.rels', '<Relationships xmlns="%s"><Relationship Id="r1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/></Relationships>' % (pkg, rel))
rnd = random.Random(7)
with z.open('xl/worksheets/sheet1.xml', 'w') as f:
    f.write(('<worksheet xmlns="%s"><sheetData>' % ns).encode())
    for r in range(20000):
        f.write(('<row>' + ''.join('<c><v>%d</v></c>' % rnd.randint(0, 9) for _ in range(100)) + '</row>').encode())
    f.write(b'</sheetData></worksheet>')
z.close()
)";

// Linux reports ru_maxrss in kilobytes, hence the division. The value is a high-water mark that
// does not go down when memory is freed.
long peakMegabytes(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss / 1024;
}

// Gives the largest single child that has ended, not the sum of them. The Python scripts count as
// well, which is why the gigabyte of text is written in pieces of 1 MB and not built in memory.
long childrenPeakMegabytes()
{
    return peakMegabytes(RUSAGE_CHILDREN);
}

// A code of -1 means that the probe did not end normally in time, which keeps a crash apart from a
// refusal with code 1.
struct ProbeRun
{
    int code = -1;
    QString errors;
};

// Runs tlprobe and collects its exit code and error output; 0 megabytes means no limit.
ProbeRun runProbe(const QStringList &arguments, int addressSpaceMegabytes = 0)
{
    QProcess probe;
    // ulimit -v takes kilobytes, so 150 MB is passed as 153600. The first argument after the shell
    // script arrives as $0, here the path of the probe. exec replaces the shell, so a probe killed
    // by a signal is seen as a crash; a shell in between would turn it into an ordinary exit code.
    if (addressSpaceMegabytes > 0)
        probe.start(
            QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"),
                        QStringLiteral("ulimit -v %1; exec \"$0\" \"$@\"").arg(addressSpaceMegabytes * 1024),
                        tlprobe()} +
                arguments);
    else
        probe.start(tlprobe(), arguments);
    ProbeRun run;
    if (probe.waitForFinished(120000) && probe.exitStatus() == QProcess::NormalExit)
        run.code = probe.exitCode();
    run.errors = QString::fromUtf8(probe.readAllStandardError());
    return run;
}

// The cells have no references, so they fill the columns from A onwards. The text goes into the
// XML unescaped and must not contain markup characters.
QString inlineCells(int row, int count, const QString &text)
{
    QString xml = QStringLiteral("<row r=\"%1\">").arg(row);
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("<c t=\"inlineStr\"><is><t>%1</t></is></c>").arg(text);
    return xml + QStringLiteral("</row>");
}

} // namespace

// Qt Test runs the slots in the order of their declaration, so moving a test to the front changes
// what the peak of the child processes includes.
class TestHostileWorkbooks : public QObject
{
    Q_OBJECT

private slots:
    // First: the peak of the child processes is measured from here on.
    void bombsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // Here the sizes listed in the zip are true, so their total alone gives the gigabyte away.
        QTest::newRow("gigabyte cell, sizes as packed") << "honest"
                                                        << "The workbook unpacks to more than 128 MB.";
        // With 4 KB listed, the total stays far below 128 MB and that bound does not apply. The
        // part turns out longer than listed, and the workbook is refused as malformed.
        QTest::newRow("gigabyte cell, size listed as 4 KB")
            << "lie"
            << "External table is not in the expected format.";
        // Eight sheets of 65,536 rows and 256 columns claim 134,217,728 cells, although each sheet
        // stores just two. One sheet alone, with 16,777,216, is already above the limit.
        QTest::newRow(".xls claiming 134 million cells") << "xls"
                                                         << "The worksheets claim more than 8388608 cells.";
    }

    // Exports each file twice, first within the test and then in the probe, and expects the same
    // refusal from both.
    void bombsRefusedAtOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        if (!QFileInfo(tlprobe()).isExecutable())
            QSKIP("tlprobe is not built beside the tests");
        const QString path =
            pathFor(QStringLiteral("bombe_%1.%2").arg(kind, kind == QLatin1String("xls") ? "xls" : "xlsx"));
        // The second argument matters only if it is "lie": the script then patches the size in the
        // zip directory and in the part's local header, so that the two agree.
        QVERIFY(kind == QLatin1String("xls") ? runPython(QLatin1String(kClaimingXlsScript), {path})
                                             : runPython(QLatin1String(kBombScript), {path, kind}));
        // Makes sure that the input itself is small, so any large use of memory would come from
        // unpacking.
        QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
        const QString out = pathFor(QStringLiteral("bombe.csv"));

        // Refused before unpacking: the gigabyte never reaches memory.
        const long peakBefore = peakMegabytes(RUSAGE_SELF);
        QString error;
        const QString table =
            kind == QLatin1String("xls") ? QStringLiteral("S0$") : QStringLiteral("Tabelle1$");
        QVERIFY(!exportExcelWorksheet(path, table, out, &error));
        // The peak only rises, so the difference is what the export added to it. 300 MB leaves
        // room for ordinary work but not for a gigabyte of text.
        QVERIFY2(peakMegabytes(RUSAGE_SELF) - peakBefore < 300,
                 qPrintable(QString::number(peakMegabytes(RUSAGE_SELF) - peakBefore)));
        QVERIFY2(error.startsWith(message), qPrintable(error));
        QVERIFY(!QFile::exists(out));

        const ProbeRun run = runProbe({QStringLiteral("excel-export"), path, table, out});
        // Code 1 is an orderly refusal; a crash or timeout would give -1.
        QCOMPARE(run.code, 1);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
        QVERIFY2(childrenPeakMegabytes() < 300, qPrintable(QString::number(childrenPeakMegabytes())));
    }

    // An allocation that fails while a large but well-formed sheet is read is a refusal, not an end.
    void allocationFailureRefused()
    {
        if (!QFileInfo(tlprobe()).isExecutable())
            QSKIP("tlprobe is not built beside the tests");
        const QString small = pathFor(QStringLiteral("klein.xlsx"));
        QVERIFY(
            XlsxFixture::write(small, {{QStringLiteral("Tabelle1"), XlsxFixture::inlineRow(1, {"Name"})}}));
        // What the probe needs to start here, in steps of 25 MB.
        int baseline = 50;
        // How much address space the probe needs depends on the machine and its libraries, so it
        // is found by trial: 50, 75, 100 and so on until a tiny workbook can be listed. The bound
        // of 2000 ends the loop if the probe fails for some other reason.
        while (baseline < 2000 && runProbe({QStringLiteral("excel-sheets"), small}, baseline).code != 0)
            baseline += 25;
        QVERIFY(baseline < 2000);

        const QString dense = pathFor(QStringLiteral("dicht.xlsx"));
        // 20,000 rows of 100 cells are 2 million cells, below the bounds on cells, columns and
        // records, so nothing but memory can stop this export.
        QVERIFY(runPython(QLatin1String(kDenseScript), {dense}));
        // 100 MB above the bare minimum lets the probe start and begin reading, but is less than
        // the sheet takes in memory.
        const ProbeRun run = runProbe({QStringLiteral("excel-export"), dense, QStringLiteral("Tabelle1$"),
                                       pathFor(QStringLiteral("dicht.csv"))},
                                      baseline + 100);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.errors.contains(
                     QStringLiteral("Not enough memory to read the workbook. No file will be imported.")),
                 qPrintable(run.errors));
        QVERIFY(!QFile::exists(pathFor(QStringLiteral("dicht.csv"))));
    }

    // 20,000 rows of 16 columns, some 26 MB unpacked: the bounds leave room for it.
    void ordinaryLargeWorkbookImports()
    {
        const QString path = pathFor(QStringLiteral("gross.xlsx"));
        QString data;
        // Reserving the space at once saves copying the growing text again and again.
        data.reserve(28 * 1024 * 1024);
        data += XlsxFixture::inlineRow(1, {"Kundennummer", "Name", "Straße", "PLZ", "Ort", "Telefon",
                                           "E-Mail", "Internet", "USt-ID", "IBAN", "BIC", "Land", "Typ",
                                           "Vorname", "Nachname", "Notiz"});
        // Rows 2 to 20001 hold exactly the permitted number of records below the header.
        for (int row = 2; row <= kExcelMaxRecords + 1; ++row) {
            QStringList cells;
            // The product varies the text from row to row and stays within int: 20001 times 7919
            // is about 158 million. A cell has up to 37 characters, about 40 bytes in the CSV with
            // quotes and separator, so 320,000 cells give some 13 MB, under the limit of 20 MB.
            for (int column = 0; column < 16; ++column)
                cells << QStringLiteral("Wert %1-%2 %3 Beispieltext Nord")
                             .arg(row)
                             .arg(column)
                             .arg(row * 7919 % 100003);
            data += XlsxFixture::inlineRow(row, cells);
        }
        // Guards the test itself: with shorter texts it would still pass but no longer show that
        // large files get through.
        QVERIFY(data.size() > 26000000);
        QVERIFY(XlsxFixture::write(path, {{QStringLiteral("Tabelle1"), data}}));
        const QString out = pathFor(QStringLiteral("gross.csv"));
        QString error;
        QVERIFY2(exportExcelWorksheet(path, QStringLiteral("Tabelle1$"), out, &error), qPrintable(error));
        QFile csv(out);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll().count("\r\n"), kExcelMaxRecords + 1);
    }

    // Pairs the last permitted value with the first refused one where a limit has an exact edge.
    // The final row has 700 cells of 32,000 characters, 22.4 million in all, while cell length and
    // column count stay within their own limits.
    void limitsRefusedNotCut_data()
    {
        QTest::addColumn<QString>("sheetData");
        QTest::addColumn<QStringList>("shared");
        QTest::addColumn<QString>("message"); // empty: exported
        const QString tooMany = QStringLiteral("More than 16384 columns. No file will be imported.");
        const QString tooLong =
            QStringLiteral("A cell holds more than 32767 characters. No file will be imported.");
        const QString header = XlsxFixture::inlineRow(1, {"Name"});
        // Column letters count in base 26 from A = 1: XFD is 24 × 676 + 6 × 26 + 4 = 16384, the
        // last column allowed.
        QTest::newRow("last column XFD")
            << header + "<row r=\"2\"><c r=\"XFD2\"><v>1</v></c></row>" << QStringList() << QString();
        QTest::newRow("column XFE") << header + "<row r=\"2\"><c r=\"XFE2\"><v>1</v></c></row>"
                                    << QStringList() << tooMany;
        // AAAA is column 18279, and a fourth letter must not be dropped or wrapped round to a
        // valid column.
        QTest::newRow("four letters")
            << header + "<row r=\"2\"><c r=\"AAAA2\"><v>1</v></c></row>" << QStringList() << tooMany;
        // Without references the columns are counted cell by cell, so the limit has to hold on
        // this path too.
        QTest::newRow("16385 cells without reference")
            << header + "<row r=\"2\">" + QStringLiteral("<c><v>1</v></c>").repeated(16385) + "</row>"
            << QStringList() << tooMany;
        QTest::newRow("inline text of 32767")
            << header + inlineCells(2, 1, QString(32767, 'a')) << QStringList() << QString();
        QTest::newRow("inline text of 32768")
            << header + inlineCells(2, 1, QString(32768, 'a')) << QStringList() << tooLong;
        QTest::newRow("shared text of 32768")
            << header + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>"
            << QStringList{QString(32768, 'b')} << tooLong;
        // The text is not a number either, but the message expected is the one about its length.
        QTest::newRow("number text of 32768")
            << header + "<row r=\"2\"><c r=\"A2\"><v>" + QString(32768, 'n') + "</v></c></row>"
            << QStringList() << tooLong;
        // The header alone over 20 MB: the limit holds from the first row on.
        QTest::newRow("header row over 20 MB")
            << inlineCells(1, 700, QString(32000, 'k')) << QStringList()
            << QStringLiteral("More than 20 MB. No file will be imported.");
    }

    // An empty message marks a case that must be exported. All rows use the same two paths, so a
    // refusal after a successful row also has to remove the CSV that row left.
    void limitsRefusedNotCut()
    {
        QFETCH(QString, sheetData);
        QFETCH(QStringList, shared);
        QFETCH(QString, message);
        const QString path = pathFor(QStringLiteral("grenze.xlsx"));
        QVERIFY(XlsxFixture::write(path, {{QStringLiteral("Tabelle1"), sheetData}}, shared));
        const QString out = pathFor(QStringLiteral("grenze.csv"));
        QString error;
        const bool ok = exportExcelWorksheet(path, QStringLiteral("Tabelle1$"), out, &error);
        if (message.isEmpty()) {
            QVERIFY2(ok, qPrintable(error));
        } else {
            QVERIFY(!ok);
            QCOMPARE(error, message);
            QVERIFY(!QFile::exists(out));
        }
    }

    // The CSV dialog's 16 mapping boxes would get a million entries each.
    void millionColumnCsvRefusedAtOnce()
    {
        // Loads a small file first, so that there is an earlier state which the refusal of the
        // wide file must leave alone.
        TlTest::resetPrompts();
        QSqlDatabase db = TlTest::openBootstrappedDatabase(QStringLiteral("csv.sqlite"));
        QVERIFY(db.isOpen());
        const QString path = pathFor(QStringLiteral("breit.csv"));
        {
            // The inner block closes the file, which writes out its contents before the dialog
            // reads it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Name;Ort\r\nFirma A;Berlin\r\n");
        }
        TlCsvPartnerImport dialog(db);
        TlPrompt::queueAnswer(path);
        QTest::mouseClick(dialog.chooseButton, Qt::LeftButton);
        QCOMPARE(dialog.header().size(), 2);
        // Remembered for the last check: the number of choices must be the same after the refusal.
        const int entries = dialog.mappingCombos.first()->count();

        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Opening for writing emptied the file, so the wide header replaces the small one
            // under the same path. A million names, each followed by a semicolon, and the final x
            // make 1,000,001 columns.
            QByteArray header;
            for (int column = 0; column < 1000000; ++column)
                header += 'a' + QByteArray::number(column % 10) + ';';
            file.write(header + "x\r\nFirma B;Hamburg\r\n");
        }
        // Forgets the prompts of the first load, so the warning found below comes from the second.
        TlPrompt::clearShown();
        TlPrompt::queueAnswer(path);
        QTest::mouseClick(dialog.chooseButton, Qt::LeftButton);
        QVERIFY2(TlTest::wasShown(QStringLiteral("warning"), QStringLiteral("CSV"),
                                  QStringLiteral("Die Kopfzeile hat mehr als 16.384 Spalten.")),
                 qPrintable(TlTest::shownPrompts().join('\n')));
        // The earlier file stays loaded.
        QCOMPARE(dialog.header().size(), 2);
        QCOMPARE(dialog.mappingCombos.first()->count(), entries);
    }
};

TL_TEST_MAIN(TestHostileWorkbooks)
#include "tst_hostile_workbooks.moc"
