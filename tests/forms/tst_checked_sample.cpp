/*
 * Tests the export of a sample PDF with its check report, from the proposed file name to the files
 * on disk. One issued invoice and the stored templates serve the whole run, while init() gives
 * each test its own output folder. The writer tests pass a check result from checkedRun() and
 * mostly a FakeRenderer to writeCheckedSample(); the page tests mark an invoice, choose a template
 * and look at the recorded prompts. Prompts, dialog handler and opened files are global, so
 * cleanup() resets them after every test.
 */
#include "forms/checked_sample.h"
#include "forms/ui/checked_sample_actions.h"
#include "tests/forms/release_check_fixture.h"

#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QUuid>

using namespace ReleaseCheckFixture;

namespace {

struct Box
{
    QString title;
    QString text;
    QString details;
};

// Records message boxes run as dialogs (the refusal with the report as its details).
void captureBoxes(QList<Box> *boxes)
{
    // The handler keeps the caller's pointer, so the list must live as long as the handler is
    // installed. The texts are copied, since the box itself may be gone when the test looks at
    // them.
    TlPrompt::setDialogHandler([boxes](QDialog *dialog) -> int {
        if (auto *box = qobject_cast<QMessageBox *>(dialog))
            boxes->append({box->windowTitle(), box->text(), box->detailedText()});
        // Every dialog is answered with Ok so that no test waits for a user; dialogs other than
        // message boxes are answered but not recorded.
        return int(QMessageBox::Ok);
    });
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one both give an empty array, so callers compare with the
    // content they expect.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The checksum as the sha256sum tool gives it.
QString sha256sum(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("sha256sum"), {path});
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return QString();
    // The tool prints the checksum, blanks and then the file name; the part before the first blank
    // is the checksum. Using an outside tool keeps the expected value independent of the code
    // under test.
    return QString::fromLatin1(process.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
}

QString reportValue(const QString &report, const QString &key)
{
    // The key must start the line and includes the colon and blank, so "PDF SHA256: " does not
    // find the line "Vorlage SHA256: ". The first match counts, and a missing key gives an empty
    // string.
    for (const QString &line : report.split(QLatin1Char('\n')))
        if (line.startsWith(key))
            return line.mid(key.size());
    return QString();
}

// A stand-in for the control PDF that writes fixed bytes and remembers what it drew.
struct FakeRenderer
{
    int calls = 0;
    // -1 means nothing was drawn yet, which a template without items (0) could not be told from
    // otherwise.
    int drawnItems = -1;
    // Runs after the fake PDF is written and before the export goes on, so a test can change the
    // target folder at just that moment.
    std::function<void(const QString &)> meanwhile;

    ControlPdfRenderer renderer()
    {
        // Captures this, so the FakeRenderer must outlive the returned function. It also means
        // that a meanwhile set after renderer() was called still takes effect, which
        // failuresLeaveNoPdf() relies on.
        return [this](QSqlDatabase, const FormInvoiceData &, const QJsonObject &form, const QString &path,
                      QString *) {
            ++calls;
            drawnItems = int(form.value(QStringLiteral("items")).toArray().size());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write(QByteArray("%PDF-1.4\n") + QByteArray(400, 'x') + QByteArray("\n%%EOF\n"));
            // Closed before the hook runs and the export reads the file, so that all bytes are on
            // disk by then.
            file.close();
            if (meanwhile)
                meanwhile(path);
            return true;
        };
    }
};

} // namespace

// Qt Test calls the private slots in the order declared, and a slot ending in _data supplies the
// rows for its namesake. Database, invoice and templates are shared by all tests, so a test that
// needs a faulty or changing template stores it under its own name and leaves Gut.json alone.
class TestCheckedSample : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void proposal_data();
    void proposal();
    void paths_data();
    void paths();
    void proposalOnThePage();
    void refusedWithErrors_data();
    void refusedWithErrors();
    void neverOverwrites_data();
    void neverOverwrites();
    void writesPdfAndReport();
    void failuresLeaveNoPdf_data();
    void failuresLeaveNoPdf();
    void replacedTemplateNotCertified();
    void forgedRoleRefused();
    void withTheControlPdf();

private:
    // Stands outside the slots section, since Qt Test would otherwise try to run it as a test.
    TemplateCheckRun checkedRun(const QString &templateName);
    QSqlDatabase m_db;
    qint64 m_invoice = 0;
    // Replaced by init() before each test and each data row.
    QString m_folder;
};

void TestCheckedSample::initTestCase()
{
    m_db = database(QStringLiteral("checked_sample"));
    m_invoice = issuedInvoice(m_db, QStringLiteral("RE-2026-000003"), 1900);
    storeTemplate(QStringLiteral("Gut.json"), form(standardItems()));
    // The standard invoice template as the program ships it beside the executable.
    const QString shipped = QCoreApplication::applicationDirPath() +
                            QStringLiteral("/../Standardformulare/Rechnung-Standard.json");
    // QFile::copy() does not overwrite, so this fails if the templates folder already holds a file
    // of that name.
    QVERIFY(QFile::copy(shipped, storedFilePath(QStringLiteral("Rechnung-Standard.json"))));
}

void TestCheckedSample::init()
{
    // A new random name for every data row, so tests that list the folder see just the files of
    // their own row.
    m_folder = QDir(QDir::tempPath()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QVERIFY(QDir().mkpath(m_folder));
}

void TestCheckedSample::cleanup()
{
    TlTest::resetPrompts();
    // The handler from captureBoxes() points to a list local to the test that has just ended, so
    // it must be gone before another dialog appears.
    TlPrompt::setDialogHandler(nullptr);
    TlDesktop::clearOpened();
}

TemplateCheckRun TestCheckedSample::checkedRun(const QString &templateName)
{
    TemplateCheckRun run;
    QString title;
    QString error;
    // Only a check that cannot be carried out is fatal. A template with errors still gives a run,
    // with the errors counted in its report, which forgedRoleRefused() depends on.
    if (!checkTemplateFile(m_db, m_invoice, storedFilePath(templateName), run, &title, &error))
        qFatal("check failed: %s", qPrintable(error));
    return run;
}

void TestCheckedSample::proposal_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "RE-2026-000003"
                           << "MUSTER_RE-2026-000003.pdf";
    QTest::newRow("slash and blank") << "RE/2026 7"
                                     << "MUSTER_RE_2026_7.pdf";
    // Each character outside the allowed ones becomes one underscore, and underscores already
    // there stay: "Ä.1_b" turns into "__1_b", which together with the one after MUSTER makes three
    // in a row.
    QTest::newRow("umlaut and dot") << "Ä.1_b"
                                    << "MUSTER___1_b.pdf";
    // Without a number the name falls back to a fixed word, so it never ends in a bare "MUSTER_".
    QTest::newRow("empty") << ""
                           << "MUSTER_Beleg.pdf";
    // The number part is cut to 70 characters; prefix and extension come on top.
    QTest::newRow("100 characters") << QString(100, QLatin1Char('7'))
                                    << "MUSTER_" + QString(70, QLatin1Char('7')) + ".pdf";
    // The slash is the 70th character, so its underscore is the last one kept and all 30 letters b
    // are dropped.
    QTest::newRow("cut after replacing")
        << QString(69, QLatin1Char('a')) + "/" + QString(30, QLatin1Char('b'))
        << "MUSTER_" + QString(69, QLatin1Char('a')) + "_.pdf";
}

void TestCheckedSample::proposal()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QCOMPARE(checkedSampleFileName(number), name);
}

void TestCheckedSample::paths_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("pdf");
    QTest::addColumn<QString>("report");
    QTest::newRow("no extension") << "/x/Muster"
                                  << "/x/Muster.pdf"
                                  << "/x/Muster_Pruefbericht.txt";
    QTest::newRow("lower case") << "/x/Muster.pdf"
                                << "/x/Muster.pdf"
                                << "/x/Muster_Pruefbericht.txt";
    // The extension is recognised in either case and kept as typed, so no second ".pdf" is added.
    QTest::newRow("upper case kept") << "/x/Muster.PDF"
                                     << "/x/Muster.PDF"
                                     << "/x/Muster_Pruefbericht.txt";
    // A foreign extension counts as part of the name: ".pdf" is appended to it, and the report
    // name keeps the ".txt" in the middle.
    QTest::newRow("other extension") << "/x/Muster.txt"
                                     << "/x/Muster.txt.pdf"
                                     << "/x/Muster.txt_Pruefbericht.txt";
}

void TestCheckedSample::paths()
{
    QFETCH(QString, chosen);
    QFETCH(QString, pdf);
    QFETCH(QString, report);
    const CheckedSamplePaths paths = checkedSamplePaths(chosen);
    QCOMPARE(paths.pdf, pdf);
    QCOMPARE(paths.report, report);
}

void TestCheckedSample::proposalOnThePage()
{
    Page page(m_db);
    page.mark(m_invoice);
    page.choose(QStringLiteral("Gut.json"));
    saveCheckedSampleWithReport(page.context); // the save dialog is cancelled
    const QList<TlPrompt::Shown> shown = TlPrompt::shown();
    // Exactly one prompt means that cancelling ends the action without any further message.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().kind, QStringLiteral("saveFile"));
    QCOMPARE(shown.first().title, QStringLiteral("Geprüfte Muster-PDF mit Prüfbericht speichern"));
    // The proposal joins the home folder with the name that checkedSampleFileName() makes from the
    // invoice number.
    QCOMPARE(shown.first().text,
             QDir(QDir::homePath()).filePath(QStringLiteral("MUSTER_RE-2026-000003.pdf")));
    QCOMPARE(shown.first().options, QStringList{QStringLiteral("PDF-Dateien (*.pdf)")});
}

void TestCheckedSample::refusedWithErrors_data()
{
    QTest::addColumn<bool>("withReport");
    QTest::addColumn<int>("errors");
    QTest::newRow("sample, 1 error") << false << 1;
    QTest::newRow("sample, 10 errors") << false << 10;
    QTest::newRow("with report, 1 error") << true << 1;
    QTest::newRow("with report, 10 errors") << true << 10;
}

void TestCheckedSample::refusedWithErrors()
{
    QFETCH(bool, withReport);
    QFETCH(int, errors);
    QJsonArray items = standardItems();
    // An element at x = -5 with a width of 5 lies wholly left of the page. Each one adds a single
    // error to the otherwise correct standard items, so the loop count is the error count expected
    // in the report.
    for (int i = 0; i < errors; ++i)
        items.append(element(QStringLiteral("logo"), -5, 10, 5, 5));
    const QString name = QStringLiteral("Fehler%1.json").arg(errors);
    storeTemplate(name, form(items));
    Page page(m_db);
    page.mark(m_invoice);
    page.choose(name);
    QList<Box> boxes;
    // Must be installed before the action runs, because the refusal box is shown and answered
    // inside that call.
    captureBoxes(&boxes);
    if (withReport)
        saveCheckedSampleWithReport(page.context);
    else
        saveCheckedSample(page.context);

    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("Muster-PDF nicht erstellt"));
    QCOMPARE(boxes.first().text,
             withReport ? QStringLiteral("Die Formularprüfung meldet Fehler. Bitte zuerst die Vorlage oder "
                                         "Rechnungsdaten prüfen.")
                        : QStringLiteral(
                              "Die technische Pruefung hat Fehler festgestellt. Bitte zuerst das Formular "
                              "korrigieren."));
    // The text is matched with the words around the number, so a count of 10 cannot pass for 1.
    QVERIFY(boxes.first().details.contains(QStringLiteral("ERGEBNIS: %1 Fehler, ").arg(errors)));
    QCOMPARE(TlPrompt::shown().size(), 1); // no save dialog, no other box
    // A refused sample must not be opened in the viewer either.
    QVERIFY(TlDesktop::openedUrls().isEmpty());
}

void TestCheckedSample::neverOverwrites_data()
{
    QTest::addColumn<QString>("existing");
    QTest::newRow("PDF exists") << "Muster.pdf";
    QTest::newRow("only the report exists") << "Muster_Pruefbericht.txt";
}

void TestCheckedSample::neverOverwrites()
{
    QFETCH(QString, existing);
    const QString path = QDir(m_folder).filePath(existing);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("alt");
    file.close();
    FakeRenderer fake;
    QString error;
    // The chosen name has no extension, so both the PDF and the report name are derived from it;
    // either one being taken is enough to refuse.
    QVERIFY(!writeCheckedSample(m_db, checkedRun(QStringLiteral("Gut.json")),
                                QDir(m_folder).filePath("Muster"), nullptr, &error, fake.renderer()));
    QCOMPARE(
        error,
        QStringLiteral("PDF oder Prüfbericht existiert bereits. Bitte einen anderen Namen wählen. Bestehende "
                       "Dokumente werden nicht überschrieben."));
    // The refusal comes before any drawing, so the renderer is not called at all.
    QCOMPARE(fake.calls, 0);
    // The folder still holds the one old file: neither half of the pair was written beside it.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList{existing});
    QCOMPARE(fileBytes(path), QByteArray("alt"));
}

void TestCheckedSample::writesPdfAndReport()
{
    const TemplateCheckRun run = checkedRun(QStringLiteral("Gut.json"));
    FakeRenderer fake;
    CheckedSamplePaths paths;
    QString error;
    // The output folder from init() already exists here and so stands in both listings; a scratch
    // folder or file left behind by the export would show up as a difference.
    const QStringList tempBefore = QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // The report gives the time in whole seconds. An export at 12:00:00.7 is noted as 12:00:00,
    // which would lie before the start of the test without the second taken off here.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY2(writeCheckedSample(m_db, run, QDir(m_folder).filePath(QStringLiteral("Probe")), &paths, &error,
                                fake.renderer()),
             qPrintable(error));
    QCOMPARE(paths.pdf, QDir(m_folder).filePath(QStringLiteral("Probe.pdf")));
    QCOMPARE(paths.report, QDir(m_folder).filePath(QStringLiteral("Probe_Pruefbericht.txt")));
    QCOMPARE(QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             tempBefore); // scratch gone

    const QByteArray bytes = fileBytes(paths.report);
    // The report is UTF-8 without a byte order mark.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    const QString report = QString::fromUtf8(bytes);
    QVERIFY(report.startsWith(
        QStringLiteral("LUMETTA – NACHVOLLZIEHBARER MUSTEREXPORT V47\nKEINE GÜLTIGE RECHNUNG. "
                       "Keine steuerrechtliche oder technische Freigabe des endgültigen "
                       "Rechnungsdrucks.\n\nErstellt am: ")));
    const QDateTime created = QDateTime::fromString(reportValue(report, QStringLiteral("Erstellt am: ")),
                                                    QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    QVERIFY(created >= before && created <= QDateTime::currentDateTime());
    QCOMPARE(reportValue(report, QStringLiteral("Beleg: ")), QStringLiteral("RE-2026-000003"));
    QCOMPARE(reportValue(report, QStringLiteral("Belegstatus: ")), QStringLiteral("Ausgestellt"));
    QCOMPARE(reportValue(report, QStringLiteral("Vorlage: ")), QStringLiteral("Gut.json"));
    QCOMPARE(reportValue(report, QStringLiteral("PDF-Datei: ")), QStringLiteral("Probe.pdf"));
    QCOMPARE(reportValue(report, QStringLiteral("PDF SHA256: ")), sha256sum(paths.pdf));
    QCOMPARE(reportValue(report, QStringLiteral("Vorlage SHA256: ")), sha256sum(storedFilePath("Gut.json")));
    // The check text must appear word for word, after a blank line and directly before the closing
    // note.
    QVERIFY(report.contains(
        QStringLiteral("\n\n") + run.report.text +
        QStringLiteral("\nHINWEIS: PDF-Layout, Seitenüberläufe, rechtsverbindlicher Druck sowie "
                       "XRechnung/ZUGFeRD wurden durch diesen Export nicht abschließend geprüft.\n")));
    // Nothing may follow the note, and the report ends with a single line break.
    QVERIFY(report.endsWith(QStringLiteral("abschließend geprüft.\n")));
}

void TestCheckedSample::failuresLeaveNoPdf_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("message");
    // Ends after the colon because the test compares just the start of the message; what follows
    // may vary.
    QTest::newRow("report cannot be written") << "reportFolder"
                                              << "Prüfbericht konnte nicht angelegt werden: ";
    QTest::newRow("PDF appeared meanwhile")
        << "pdfFile"
        << "Die Muster-PDF konnte nicht am gewählten Ort gespeichert werden.";
    QTest::newRow("renderer refuses") << "refuse"
                                      << "Keine PDF.";
}

void TestCheckedSample::failuresLeaveNoPdf()
{
    QFETCH(QString, meanwhile);
    QFETCH(QString, message);
    const QString pdf = QDir(m_folder).filePath(QStringLiteral("Probe.pdf"));
    const QString report = QDir(m_folder).filePath(QStringLiteral("Probe_Pruefbericht.txt"));
    FakeRenderer fake;
    // Taken before meanwhile is set below; the function reads that member when it is called, not
    // now.
    ControlPdfRenderer renderer = fake.renderer();
    // Here the PDF has already been copied when the report fails, so the export has to take its
    // own PDF away again. The subfolder x keeps the folder in the report's place from being empty.
    if (meanwhile == QLatin1String("reportFolder")) {
        // A folder where the report should go: the report cannot be written after the copy.
        fake.meanwhile = [report](const QString &) { QDir().mkpath(report + QStringLiteral("/x")); };
    } else if (meanwhile == QLatin1String("pdfFile")) {
        // Puts another file at the target after the export has made its first look for existing
        // files, so the final copy has to notice it too.
        fake.meanwhile = [pdf](const QString &) {
            QFile file(pdf);
            if (file.open(QIODevice::WriteOnly))
                file.write("fremd");
        };
    } else {
        // Replaces the fake altogether: it writes no file, and its text must come back as the
        // error of the export.
        renderer = [](QSqlDatabase, const FormInvoiceData &, const QJsonObject &, const QString &,
                      QString *text) {
            *text = QStringLiteral("Keine PDF.");
            return false;
        };
    }
    QString error;
    QVERIFY(
        !writeCheckedSample(m_db, checkedRun(QStringLiteral("Gut.json")), pdf, nullptr, &error, renderer));
    QVERIFY2(error.startsWith(message), qPrintable(error));
    // The file that appeared meanwhile belongs to someone else and must survive unchanged; in the
    // other cases no PDF may remain at the target.
    if (meanwhile == QLatin1String("pdfFile"))
        QCOMPARE(fileBytes(pdf), QByteArray("fremd"));
    else
        QVERIFY(!QFileInfo::exists(pdf));
    // Asks for a file rather than for mere existence, since in the first case a folder stands at
    // this path.
    QVERIFY(!QFileInfo(report).isFile());
}

void TestCheckedSample::replacedTemplateNotCertified()
{
    // The template file is replaced between the check and the checksum: the report certifies the
    // template that was checked and drawn, not the new file.
    const QString name = QStringLiteral("Wechsel.json");
    const QString path = storeTemplate(name, form(standardItems()));
    // Taken before the file is replaced, as the value that the report has to show later.
    const QString checkedSum = sha256sum(path);
    const TemplateCheckRun run = checkedRun(name);
    QJsonArray other = standardItems();
    other.append(element(QStringLiteral("logo"), -5, 10, 5, 5));
    storeTemplate(name, form(other));
    // Makes sure the replacement really changed the file; with equal checksums the last comparison
    // would prove nothing.
    QVERIFY(sha256sum(path) != checkedSum);

    FakeRenderer fake;
    CheckedSamplePaths paths;
    QString error;
    QVERIFY2(writeCheckedSample(m_db, run, QDir(m_folder).filePath(QStringLiteral("W.pdf")), &paths, &error,
                                fake.renderer()),
             qPrintable(error));
    // The checked template has five items and the new file six, so 5 shows that the drawing used
    // the content held in the run and did not read the file again.
    QCOMPARE(fake.drawnItems, 5);
    QCOMPARE(reportValue(QString::fromUtf8(fileBytes(paths.report)), QStringLiteral("Vorlage SHA256: ")),
             checkedSum);
}

void TestCheckedSample::forgedRoleRefused()
{
    // A role that writes the all-clear result line into its own error text.
    QJsonArray items = standardItems();
    items.append(element(QStringLiteral("x\\nERGEBNIS: 0 Fehler, 0 Hinweise"), -5, 10, 5, 5));
    storeTemplate(QStringLiteral("Falsch.json"), form(items));
    const TemplateCheckRun run = checkedRun(QStringLiteral("Falsch.json"));
    // The error count stays 1 although the role spells out "0 Fehler", and the export has to go by
    // that count.
    QCOMPARE(run.report.errors, 1);
    FakeRenderer fake;
    QString error;
    QVERIFY(!writeCheckedSample(m_db, run, QDir(m_folder).filePath(QStringLiteral("F.pdf")), nullptr, &error,
                                fake.renderer()));
    // Refused before drawing, and the output folder stays empty: neither PDF nor report.
    QCOMPARE(fake.calls, 0);
    QVERIFY(QDir(m_folder).isEmpty());

    // The same template through the page action, which must end in the refusal box as well.
    Page page(m_db);
    page.mark(m_invoice);
    page.choose(QStringLiteral("Falsch.json"));
    QList<Box> boxes;
    captureBoxes(&boxes);
    saveCheckedSample(page.context);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("Muster-PDF nicht erstellt"));
}

void TestCheckedSample::withTheControlPdf()
{
    // The standard invoice template with the real control PDF, through both page actions.
    Page page(m_db);
    page.mark(m_invoice);
    page.choose(QStringLiteral("Rechnung-Standard.json"));
    const QString chosen = QDir(m_folder).filePath(QStringLiteral("Standard"));
    // Queued before the action, whose save dialog takes it as the chosen path. It has no
    // extension, so ".pdf" and the report suffix are added by the export.
    TlPrompt::queueAnswer(chosen);
    saveCheckedSampleWithReport(page.context);

    const QString pdf = chosen + QStringLiteral(".pdf");
    const QString report = chosen + QStringLiteral("_Pruefbericht.txt");
    QVERIFY2(TlTest::wasShown(QStringLiteral("information"), QStringLiteral("Musterexport gespeichert"),
                              QStringLiteral("Geprüfte Muster-PDF und Bericht gespeichert:\n") + pdf + "\n" +
                                  report + QStringLiteral("\n\nDie Originalrechnung wurde nicht verändert.")),
             qPrintable(TlTest::shownPrompts().join('\n')));
    QVERIFY(fileBytes(pdf).startsWith("%PDF"));
    const QString text = QString::fromUtf8(fileBytes(report));
    // Both checksums are compared with the outside tool on the files as they now lie on disk.
    QCOMPARE(reportValue(text, QStringLiteral("PDF SHA256: ")), sha256sum(pdf));
    QCOMPARE(reportValue(text, QStringLiteral("Vorlage SHA256: ")),
             sha256sum(storedFilePath(QStringLiteral("Rechnung-Standard.json"))));

    // Clears the prompts recorded for the first action before the second one starts.
    TlTest::resetPrompts();
    saveCheckedSample(page.context);
    // This action asks for no target: it writes the PDF to a place of its own and opens it, so the
    // test finds the file through the opened address.
    QCOMPARE(TlDesktop::openedUrls().size(), 1);
    const QString opened = TlDesktop::openedUrls().first().toLocalFile();
    QVERIFY(QFileInfo(opened).fileName().startsWith(QStringLiteral("LUM_V46_GEPRUEFTE_MUSTERPDF_")));
    QVERIFY(fileBytes(opened).startsWith("%PDF"));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it; without that include the program does not link.
TL_TEST_MAIN(TestCheckedSample)
#include "tst_checked_sample.moc"
