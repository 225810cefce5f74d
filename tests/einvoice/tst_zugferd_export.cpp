/*
 * Runs the ZUGFeRD test export through exportZugferdTest(), with MustangDouble in place of the
 * Mustang command line to log the runs and misbehave on request. initTestCase() seeds one database
 * and assembles one standard invoice for the cases to share; init() brings prompts, double and
 * refusal record back to a known state. A case then sets a mode, calls run() with the save path to
 * answer with, and compares the prompts shown, the logged runs and the file on disk. cleanup()
 * ends it by checking that no working folder is left.
 */
#include "core/prompt.h"
#include "core/test_seams.h"
#include "einvoice/ui/zugferd_export_page.h"
#include "output/invoice_pdf.h"
#include "sales/ui/invoice_manager_widget.h"
#include "tests/einvoice/mustang_double.h"
#include "tests/einvoice/zugferd_fixture.h"

#include <QMessageBox>

using namespace ZugferdFixture;

namespace {

// What the last QMessageBox looked like when the dialog handler answered it. The fields are
// copies, so they can be checked after the export has returned. shown stays false until a box
// comes up, which lets a case prove that none appeared.
struct RefusalBox
{
    bool shown = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QString details;
    bool closeIsDefault = false;
};

// Matches by name prefix in the system's shared temp folder, so a folder left by an earlier
// crashed run, or in use by a second test process, is listed too and fails cleanup().
QStringList tempLeftovers()
{
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("tolvanis-zugferd-*")}, QDir::AllEntries | QDir::Hidden);
}

// A file that cannot be opened gives the same empty array as an empty file, so a case has to check
// the content or the existence as well.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reduces each logged command line to the word after "--action", so a combine run becomes
// "combine". A run without that switch has index -1 and lists its first argument instead; value()
// gives an empty string where [] would be out of range.
QStringList actions(const QList<QStringList> &runs)
{
    QStringList list;
    for (const QStringList &run : runs)
        list << run.value(run.indexOf(QStringLiteral("--action")) + 1);
    return list;
}

} // namespace

// m_db, m_ids and m_standard are set up once and serve all cases, so a case that changed them
// would affect the later ones; m_refusal belongs to the current case. Qt Test calls a slot with a
// _data twin once per row, with init() and cleanup() around each row.
class TestZugferdExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void savesAValidatedFile();
    void combineRetry_data();
    void combineRetry();
    void stopsBeforeSaving_data();
    void stopsBeforeSaving();
    void refusalsBeforeAnyRun();

private:
    // Names must differ between cases, because the export refuses a target that already exists.
    QString target(const QString &name) const { return TlTest::environmentRoot() + "/Ziel/" + name; }
    void run(const QString &answer, qint64 id = 0);

    QSqlDatabase m_db;
    Invoices m_ids;
    EInvoiceAssembly m_standard;
    RefusalBox m_refusal;
};

// The order matters: seed() needs the database, and assemble() needs the ids that seed() returns.
// A failed check here makes Qt Test skip the cases, which would otherwise fail for reasons that
// have nothing to do with the export.
void TestZugferdExport::initTestCase()
{
    m_db = InvoiceFixture::freshDatabase(QStringLiteral("zugferd"));
    m_ids = seed(m_db);
    m_standard = assemble(m_db, m_ids.standard);
    QVERIFY2(m_standard.step == EInvoiceAssemblyStep::Ready, qPrintable(m_standard.text));
    MustangDouble::install();
    // The cases hand over paths in this folder as if a user had picked them, so it has to exist
    // beforehand.
    QVERIFY(QDir().mkpath(TlTest::environmentRoot() + "/Ziel"));
}

// Cases change state that outlives them, such as the double's mode, the jar file and the write
// fault. It is set back here and not at the end of a case, since a failed check leaves the case
// early.
void TestZugferdExport::init()
{
    TlTest::resetPrompts();
    MustangDouble::clearLog();
    MustangDouble::setMode(QString());
    MustangDouble::putJar();
    TestSeams::invoicePdfWriteFault = false;
    m_refusal = RefusalBox();
    TlPrompt::setDialogHandler([this](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        // A dialog that is no message box is answered as if cancelled, so an unexpected one cannot
        // leave the test waiting for a click.
        if (!box)
            return int(QDialog::Rejected);
        // The whole record is replaced, so a second box within one case overwrites the first.
        m_refusal = {
            true,        box->icon(),         box->windowTitle(),
            box->text(), box->detailedText(), box->defaultButton() == box->button(QMessageBox::Close)};
        return int(QMessageBox::Close);
    });
}

void TestZugferdExport::cleanup()
{
    // The working folder goes in every case.
    QCOMPARE(tempLeftovers(), QStringList());
    // The handler captures this test object, so it is taken out between cases; init() installs it
    // again.
    TlPrompt::setDialogHandler({});
}

// A null answer queues nothing, which plays the user cancelling the save dialog. An id of 0
// selects the standard invoice. Base name and data are those of the standard invoice whatever the
// id, so a case for another invoice has to call exportZugferdTest() itself.
void TestZugferdExport::run(const QString &answer, qint64 id)
{
    InvoiceManagerWidget page(m_db);
    if (!answer.isNull())
        TlPrompt::queueAnswer(answer);
    exportZugferdTest(&page, id ? id : m_ids.standard, m_standard.file_base_name, m_standard.data);
}

void TestZugferdExport::savesAValidatedFile()
{
    const QString chosen = target("RE-2026-000001_ZUGFeRD_TEST.pdf");
    run(chosen);

    const QList<TlPrompt::Shown> shown = TlPrompt::shown();
    // The size comes first because the checks below index shown[0] to shown[2].
    QVERIFY2(shown.size() == 3, qPrintable(TlTest::shownPrompts().join('\n')));
    QCOMPARE(shown[0].kind, QStringLiteral("saveFile"));
    QCOMPARE(shown[0].title, QStringLiteral("ZUGFeRD-Test-PDF speichern"));
    // The invoice number RE-2026/000001 contains a slash, so the suggested file name has a hyphen
    // in its place.
    QCOMPARE(shown[0].text, QDir(dataRootFolder()).filePath("ZUGFeRD_Test/RE-2026-000001_ZUGFeRD_TEST.pdf"));
    QCOMPARE(shown[0].options, QStringList{QStringLiteral("PDF (*.pdf)")});
    QCOMPARE(
        shown[1].kind + '|' + shown[1].title + '|' + shown[1].text,
        QStringLiteral("information|ZUGFeRD-Testexport|PDF und CII-XML wurden als Testdatei gespeichert. Das "
                       "eingebettete XML wurde abgeglichen.\n") +
            QDir::toNativeSeparators(chosen));
    QCOMPARE(shown[2].title, QStringLiteral("PDF gespeichert")); // the saved-PDF prompt follows

    // Combine, extract, validate: exact command lines in the jar's folder, all in one working folder.
    const QList<QStringList> runs = MustangDouble::runs();
    QCOMPARE(actions(runs), (QStringList{"combine", "extract", "validate"}));
    // The test cannot know the folder's full name, so it takes it from the first run's --source
    // path. The expected command lines are built on this folder, and comparing them proves that
    // all three runs share it.
    const QString work = QFileInfo(runs[0].value(runs[0].indexOf("--source") + 1)).absolutePath();
    QVERIFY(QFileInfo(work).fileName().startsWith("tolvanis-zugferd-"));
    const auto file = [&](const char *name) { return QDir(work).filePath(QLatin1String(name)); };
    const QStringList combine = MustangDouble::javaPrefix() + QStringList{"--action",
                                                                          "combine",
                                                                          "--source",
                                                                          file("invoice-a1.pdf"),
                                                                          "--source-xml",
                                                                          file("invoice.xml"),
                                                                          "--out",
                                                                          file("invoice-zugferd.pdf"),
                                                                          "--format",
                                                                          "zf",
                                                                          "--version",
                                                                          "2",
                                                                          "--profile",
                                                                          "E",
                                                                          "--no-additional-attachments"};
    const QStringList extract =
        MustangDouble::javaPrefix() + QStringList{"--action", "extract",
                                                  "--source", file("invoice-zugferd.pdf"),
                                                  "--out",    file("extracted.xml")};
    const QStringList validate = MustangDouble::javaPrefix() +
                                 QStringList{"--action", "validate", "--source", file("invoice-zugferd.pdf")};
    QCOMPARE(runs[0], combine);
    QCOMPARE(runs[1], extract);
    QCOMPARE(runs[2], validate);
    // The folder must be gone as soon as the export returns, not just by the time cleanup() looks.
    QVERIFY(!QFileInfo::exists(work));

    // The saved PDF carries factur-x.xml, and that XML passes the schema and the EN 16931 rules.
    const ToolRun list = runTool("qpdf", {"--list-attachments", chosen});
    QVERIFY2(list.output.startsWith("factur-x.xml"), qPrintable(list.output));
    const QString attachment = TlTest::environmentRoot() + "/factur-x.xml";
    QProcess show;
    // qpdf writes straight into the file, so the checker gets the XML byte for byte as embedded.
    // The redirection has to be set before start().
    show.setStandardOutputFile(attachment);
    show.start("qpdf", {"--show-attachment=factur-x.xml", chosen});
    QVERIFY(show.waitForFinished(120000) && show.exitCode() == 0);
    TL_NEED_REFERENCE("xsd/cii-d16b", "en16931/check.sh");
    // Findings come back as text, so an empty string is the pass.
    const QString findings = checkCii(attachment, MustangDouble::originalPath());
    QVERIFY2(findings.isEmpty(), qPrintable(findings));
    // Inside the XML the number keeps its slash, unlike in the file name.
    QVERIFY(readAll(attachment).contains("<ram:ID>RE-2026/000001</ram:ID>"));
    QVERIFY(readAll(chosen).startsWith("%PDF-"));

    // A second export to the same file is refused and leaves it as it is.
    TlTest::resetPrompts();
    MustangDouble::clearLog();
    const QByteArray before = readAll(chosen);
    // Both logs were cleared just above, so the checks below can only be met by this second call.
    // An empty run log shows that the refusal comes before the first Java call.
    run(chosen);
    QVERIFY(TlTest::wasShown("warning", "ZUGFeRD-Testexport",
                             "Bitte für den Testexport einen neuen Dateinamen wählen."));
    QCOMPARE(readAll(chosen), before);
    QVERIFY(MustangDouble::runs().isEmpty());
}

void TestZugferdExport::combineRetry_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("saved");
    QTest::newRow("first combine refused, second passes") << "pdfa-once" << true;
    QTest::newRow("both refused: no third try") << "pdfa-always" << false;
}

void TestZugferdExport::combineRetry()
{
    QFETCH(QString, mode);
    QFETCH(bool, saved);
    MustangDouble::setMode(mode);
    // The mode doubles as the file name, which gives each row its own target.
    const QString chosen = target(mode + ".pdf");
    run(chosen);

    const QList<QStringList> runs = MustangDouble::runs();
    // Leaves the case before runs[1] could go out of range.
    QVERIFY(runs.size() >= 2);
    QCOMPARE(actions(runs).mid(0, 2), (QStringList{"combine", "combine"}));
    // The retry repeats the first command line, file paths included, and adds one switch at the
    // end.
    QCOMPARE(runs[1], runs[0] + QStringList{"--ignorefileextension"});
    QCOMPARE(QFileInfo::exists(chosen), saved);
    if (saved) {
        QCOMPARE(actions(runs), (QStringList{"combine", "combine", "extract", "validate"}));
    } else {
        // A second refusal ends the export: two runs, with no extract and no validate. The message
        // names the step and its exit code, then the missing output, then what the tool itself
        // printed.
        QCOMPARE(runs.size(), 2);
        const QString expected =
            QStringLiteral("Mustang: PDF und XML zusammenführen fehlgeschlagen (Exitcode 1).\n"
                           "Die erwartete Ausgabedatei wurde nicht erstellt.\n\n"
                           "Mustang-CLI (Testdouble) combine\n\n"
                           "org.mustangproject.ZUGFeRD.ZUGFeRDExportException: Source file is "
                           "not a valid PDF/A-1 input file");
        QVERIFY2(TlTest::wasShown("warning", "ZUGFeRD-Testexport", expected),
                 qPrintable(TlTest::shownPrompts().join('\n')));
    }
}

void TestZugferdExport::stopsBeforeSaving_data()
{
    // An empty warning marks the row whose refusal comes in a message box with details. The
    // actions column tells how far the chain gets: two runs for differing XML, one for an empty
    // combine result, three for a failed validation.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QString>("warning");
    QTest::newRow("extracted XML differs in one byte")
        << "tamper" << QStringList{"combine", "extract"}
        << "Das eingebettete XML stimmt nicht mit dem erzeugten Rechnungs-XML überein.";
    // Exit code 0 is not enough: an empty output counts as not created. Unlike the refusal in
    // combineRetry(), it brings no second combine.
    QTest::newRow("combine leaves an empty file") << "silent" << QStringList{"combine"}
                                                  << "Mustang: PDF und XML zusammenführen fehlgeschlagen "
                                                     "(Exitcode 0).\nDie erwartete Ausgabedatei wurde "
                                                     "nicht erstellt.";
    QTest::newRow("validation refuses")
        << "invalid-pdf" << QStringList{"combine", "extract", "validate"} << "";
}

void TestZugferdExport::stopsBeforeSaving()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, actions);
    QFETCH(QString, warning);
    MustangDouble::setMode(mode);
    const QString chosen = target(mode + ".pdf");
    run(chosen);

    QVERIFY(!QFileInfo::exists(chosen));
    // The fetched column hides the helper of the same name, hence the leading "::".
    QCOMPARE(::actions(MustangDouble::runs()), actions);
    if (!warning.isEmpty()) {
        QVERIFY2(TlTest::wasShown("warning", "ZUGFeRD-Testexport", warning),
                 qPrintable(TlTest::shownPrompts().join('\n')));
        // These failures use the plain warning prompt, so no message box may have come up as well.
        QVERIFY(!m_refusal.shown);
        return;
    }
    QVERIFY(m_refusal.shown);
    QCOMPARE(m_refusal.icon, QMessageBox::Warning);
    QCOMPARE(m_refusal.title, QStringLiteral("ZUGFeRD-Testexport"));
    QVERIFY(m_refusal.closeIsDefault);
    // Just the start is compared: the summary, the three verdicts and the first words of the PDF/A
    // finding. The wording after that is left open.
    QVERIFY2(m_refusal.text.startsWith(
                 QStringLiteral("Mustang hat die Testdatei nicht freigegeben.\nMustang bestätigt "
                                "nicht alle Prüfungen.\nPDF/A: nicht bestätigt | XML: gültig | "
                                "Gesamtdatei: nicht bestätigt\n\nPDF/A: The document metadata")),
             qPrintable(m_refusal.text));
    QVERIFY(m_refusal.details.contains(QStringLiteral("<validation filename=\"invoice-zugferd.pdf\">")));
    QVERIFY(!TlTest::wasShown("information", "ZUGFeRD-Testexport"));
}

void TestZugferdExport::refusalsBeforeAnyRun()
{
    // Cancelling the save dialog: nothing more, no run, no working folder.
    run(QString());
    // The one prompt is the save dialog itself.
    QCOMPARE(TlTest::shownPrompts().size(), 1);
    QVERIFY(MustangDouble::runs().isEmpty());

    // A cancellation's data: the writer's refusal, before any PDF is drawn.
    TlTest::resetPrompts();
    const EInvoiceAssembly cancellation = assemble(m_db, m_ids.cancellation);
    {
        // run() would send the standard invoice's data, so the export is called directly here. The
        // block destroys the page before the checks.
        InvoiceManagerWidget page(m_db);
        TlPrompt::queueAnswer(target("storno.pdf"));
        exportZugferdTest(&page, m_ids.cancellation, cancellation.file_base_name, cancellation.data);
    }
    QCOMPARE(
        TlTest::shownPrompts().last(),
        QStringLiteral("warning|ZUGFeRD-Testexport|Der ZUGFeRD-Testexport unterstützt Standardrechnungen."));

    // An invoice PDF that comes out empty.
    TlTest::resetPrompts();
    TestSeams::invoicePdfWriteFault = true;
    run(target("leer.pdf"));
    // Set back before the check, because a failed check returns from the case at once.
    TestSeams::invoicePdfWriteFault = false;
    QVERIFY2(TlTest::wasShown("warning", "ZUGFeRD-Testexport",
                              "Das PDF/A-1b für die Rechnung konnte nicht erzeugt werden."),
             qPrintable(TlTest::shownPrompts().join('\n')));

    // Without Java or the jar: said before the file is asked for, and nothing runs.
    TlTest::resetPrompts();
    // PATH belongs to the whole process, so it is saved here and restored before the comparison,
    // which may leave the case.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(TlTest::environmentRoot() + "/nirgends"));
    run(target("ohne-java.pdf"));
    qputenv("PATH", path);
    // The full list is compared: one warning and no saveFile entry, so the answer queued by run()
    // was not asked for.
    QCOMPARE(
        TlTest::shownPrompts(),
        QStringList{QStringLiteral("warning|ZUGFeRD-Testexport|Java wurde nicht gefunden. Der "
                                   "ZUGFeRD-Testexport braucht eine Java-Laufzeit, deren Programm „java“ "
                                   "im Suchpfad liegt.")});
    TlTest::resetPrompts();
    // init() calls putJar() before each case, so the removal needs no undoing here.
    QFile::remove(MustangDouble::jarPath());
    run(target("ohne-jar.pdf"));
    QCOMPARE(TlTest::shownPrompts(), QStringList{"warning|ZUGFeRD-Testexport|Mustang-CLI.jar fehlt:\n" +
                                                 QDir::toNativeSeparators(MustangDouble::jarPath()) +
                                                 "\nDas Testmodul benötigt außerdem Java."});
    // The run log has not been cleared since init(), so this one check covers all the refusals
    // above.
    QVERIFY(MustangDouble::runs().isEmpty());
    for (const char *name : {"storno.pdf", "leer.pdf", "ohne-java.pdf", "ohne-jar.pdf"})
        QVERIFY(!QFileInfo::exists(target(name)));
}

TL_TEST_MAIN(TestZugferdExport)
#include "tst_zugferd_export.moc"
