// Files the user chooses are opened only when they are regular files: a named pipe is refused
// at once by every reader, instead of blocking the program.

#include "backup/backup_format.h"
#include "backup/backup_restore.h"
#include "core/file_checks.h"
#include "core/prompt.h"
#include "einvoice/incoming_reader.h"
#include "einvoice/xml_input.h"
#include "imports/baufaktura_reader.h"
#include "imports/csv_text.h"
#include "imports/excel_workbook.h"
#include "incoming/incoming_save.h"
#include "incoming/incoming_store.h"
#include "tests/support/pipe_release.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>

namespace {

// The full text expected from the readers; %1 is the file name without its folder.
const QString kRefusal = QStringLiteral(
    "„%1“ ist keine gewöhnliche Datei (etwa eine Pipe oder ein Gerät) und wird nicht gelesen.");

} // namespace

class TestFileChecks : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each row. One reader reports through a prompt and its row takes the first one
    // shown, so a prompt left from an earlier row would be read instead.
    void init() { TlTest::resetPrompts(); }
    void kinds();
    void readersRefusePipes_data();
    void readersRefusePipes();
    void backupFolderWithPipe();
    void probeRefusesPipes_data();
    void probeRefusesPipes();

private:
    // One folder for all tests of the class, so pipes are removed after use where a name could
    // come again.
    QTemporaryDir m_dir;
};

void TestFileChecks::kinds()
{
    const QString regular = m_dir.filePath(QStringLiteral("liste.csv"));
    QFile file(regular);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString pipe = m_dir.filePath(QStringLiteral("rohr.csv"));
    QVERIFY(TlTest::makePipe(pipe));
    const QString link = m_dir.filePath(QStringLiteral("verweis.csv"));
    // The link itself is no pipe, only its target is; the check has to follow it.
    QVERIFY(QFile::link(pipe, link));

    QString error;
    QVERIFY(checkRegularFile(regular, &error));
    // A missing file is left to the caller's own open and its message.
    QVERIFY(checkRegularFile(m_dir.filePath(QStringLiteral("fehlt.csv")), &error));
    // Covers both accepted calls above: neither may leave a text behind.
    QVERIFY(error.isEmpty());
    QVERIFY(!checkRegularFile(pipe, &error));
    QCOMPARE(error, kRefusal.arg(QStringLiteral("rohr.csv")));
    QVERIFY(!checkRegularFile(link, &error));
    // A folder fails at its open at once, with the reader's own message.
    QVERIFY(isReadableFileKind(m_dir.path()));
}

// Each row pairs a file name with a call of one reader. The call returns an empty text when the
// reader accepts the pipe, so a missing refusal shows up as a failed comparison and needs no check
// of its own.
void TestFileChecks::readersRefusePipes_data()
{
    QTest::addColumn<QString>("name");
    // Runs the reader on the pipe and returns the text it refused with.
    QTest::addColumn<std::function<QString(const QString &)>>("read");

    QTest::newRow("CSV partner file")
        << QStringLiteral("partner.csv") << std::function<QString(const QString &)>([](const QString &path) {
               CsvFileContent content;
               QString title;
               QString message;
               return readCsvPartnerFile(path, 0, 0, &content, &title, &message) ? QString() : message;
           });
    QTest::newRow("XRechnung receipt")
        << QStringLiteral("rechnung.xml") << std::function<QString(const QString &)>([](const QString &path) {
               IncomingEInvoiceData data;
               QString error;
               return readIncomingEInvoice(path, data, error, false) ? QString() : error;
           });
    QTest::newRow("ZUGFeRD receipt") << QStringLiteral("rechnung.pdf")
                                     << std::function<QString(const QString &)>([](const QString &path) {
                                            IncomingEInvoiceData data;
                                            QByteArray bytes;
                                            IncomingFailure failure;
                                            // This reader reports through a failure object, of
                                            // which only the text is compared.
                                            return readZugferdPdf(path, &data, &bytes, &failure)
                                                       ? QString()
                                                       : failure.text;
                                        });
    QTest::newRow("BauFaktura addresses") << QStringLiteral("DBAdressen2.dat")
                                          << std::function<QString(const QString &)>([](const QString &path) {
                                                 QJsonArray rows;
                                                 if (readBaufakturaAddressFile(nullptr, path, &rows))
                                                     return QString();
                                                 // The reader hands back no text, so the refusal is
                                                 // read from the prompt. With value(0) a missing
                                                 // prompt gives an empty text, and the comparison
                                                 // fails in the normal way.
                                                 return TlPrompt::shown().value(0).text;
                                             });
    QTest::newRow("Excel workbook") << QStringLiteral("kunden.xlsx")
                                    << std::function<QString(const QString &)>([](const QString &path) {
                                           QStringList sheets;
                                           QString error;
                                           return listExcelSheets(path, &sheets, &error) ? QString() : error;
                                       });
    QTest::newRow("old Excel workbook to CSV")
        << QStringLiteral("kunden.xls") << std::function<QString(const QString &)>([](const QString &path) {
               QString error;
               // Lies beside the input and is needed only for the call; the refusal has to come
               // before anything is exported.
               const QString out = path + QStringLiteral(".csv");
               return exportExcelWorksheet(path, QStringLiteral("Tabelle1$"), out, &error) ? QString()
                                                                                           : error;
           });
    // What the viewer's preview, quick check and source view read.
    QTest::newRow("e-invoice in the viewer")
        << QStringLiteral("ansicht.xml") << std::function<QString(const QString &)>([](const QString &path) {
               QByteArray bytes;
               QString error;
               // Only CannotOpen counts as a refusal. Any other result, a success or a complaint
               // about the content, gives an empty text and fails the row.
               return readXmlFileLimited(path, &bytes, &error, true) == XmlFileRead::CannotOpen ? error
                                                                                                : QString();
           });
    QTest::newRow("file of a backup") << QStringLiteral("kunden.sqlite")
                                      << std::function<QString(const QString &)>([](const QString &path) {
                                             QString error;
                                             // An empty hash is how this function reports failure.
                                             return sha256OfFile(path, &error).isEmpty() ? error : QString();
                                         });
}

void TestFileChecks::readersRefusePipes()
{
    QFETCH(QString, name);
    QFETCH(std::function<QString(const QString &)>, read);
    const QString pipe = m_dir.filePath(name);
    QVERIFY(TlTest::makePipe(pipe));
    // Set up before the reader runs, because opening a pipe for reading blocks until some process
    // opens it for writing.
    TlTest::PipeRelease guard(pipe);
    const QString refusal = read(pipe);
    // Checked before the text: the right message alone would not show that the pipe was left
    // unopened.
    QVERIFY(guard.release());
    QCOMPARE(refusal, kRefusal.arg(name));
    QFile::remove(pipe);
}

void TestFileChecks::backupFolderWithPipe()
{
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("sicherung")));
    const QString folder = m_dir.filePath(QStringLiteral("sicherung"));
    // The pipe takes the name of the manifest, so a look at the name alone would find one.
    const QString pipe = QDir(folder).filePath(QLatin1String(BackupFormat::kManifestName));
    QVERIFY(TlTest::makePipe(pipe));
    TlTest::PipeRelease guard(pipe);
    QString error;
    QVERIFY(!looksLikeRestorableBackup(folder, &error));
    QVERIFY(guard.release());
    // Here the text is not the general refusal: a manifest that is a pipe is reported like one
    // that is absent.
    QCOMPARE(error, QStringLiteral("Der ausgewählte Ordner enthält kein manifest.json."));
}

// tlprobe refuses a pipe among its arguments before any command reads it.
void TestFileChecks::probeRefusesPipes_data()
{
    QTest::addColumn<QStringList>("arguments"); // "%1" stands for the pipe
    QTest::newRow("quick check") << QStringList{"quickcheck", "%1"};
    QTest::newRow("XML preview") << QStringList{"preview", "%1"};
    QTest::newRow("Excel sheets") << QStringList{"excel-sheets", "%1"};
    QTest::newRow("form template") << QStringList{"template-read", "%1", "strict"};
    QTest::newRow("print loader") << QStringList{"load-template", "%1"};
    // The output name is relative and is resolved against the working directory set for the
    // process.
    QTest::newRow("PDF to print") << QStringList{"print-pdf", "%1", "--to-pdf", "aus.pdf"};
}

void TestFileChecks::probeRefusesPipes()
{
    QFETCH(QStringList, arguments);
    // The program is expected one folder above the test binaries; without it the rows are skipped,
    // not failed.
    const QString tlprobe = QCoreApplication::applicationDirPath() + QStringLiteral("/../tlprobe");
    if (!QFileInfo(tlprobe).isExecutable())
        QSKIP("tlprobe is not built beside the tests");
    // The same name serves all rows although the commands expect different kinds of file, as the
    // refusal must not depend on the ending.
    const QString pipe = m_dir.filePath(QStringLiteral("eingabe.xlsx"));
    QVERIFY(TlTest::makePipe(pipe));
    // The table holds only the placeholder, so the real path is filled in once the pipe exists.
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%1"), pipe);
    TlTest::PipeRelease guard(pipe);
    QProcess probe;
    // Keeps relative names such as aus.pdf inside the temporary folder.
    probe.setWorkingDirectory(m_dir.path());
    probe.start(tlprobe, arguments);
    QVERIFY(probe.waitForFinished(60000));
    // The result is kept and the pipe removed before it is judged. A failed check leaves the
    // function at once, and a pipe left behind would be in the way of the next row, which uses the
    // same name.
    const bool released = guard.release();
    QFile::remove(pipe);
    QVERIFY2(released, "the command opened the pipe");
    // Exit code 1 could come from any failure, so the refusal text is checked as well.
    QCOMPARE(probe.exitCode(), 1);
    const QString errors = QString::fromUtf8(probe.readAllStandardError());
    // Searched for, not compared as a whole, so other output on the error channel does no harm.
    QVERIFY2(errors.contains(kRefusal.arg(QStringLiteral("eingabe.xlsx"))), qPrintable(errors));
}

TL_TEST_MAIN(TestFileChecks)
#include "tst_file_checks.moc"
