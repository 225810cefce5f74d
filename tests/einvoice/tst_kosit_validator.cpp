/*
 * Tests how the KoSIT validator is started, watched and stopped, and how its outcome reaches the
 * user. A test double takes the validator's place, and its mode decides whether it accepts,
 * rejects, crashes, hangs or leaves out reports. The tests climb from the bare run through the
 * check with its message box to the viewer action with its browser tab. init() restores files,
 * mode, time limits and the prompt handler before every row, so a test may delete or change them
 * freely. The handler takes the button to press from m_click and leaves what it saw in m_box.
 */
#include "core/prompt.h"
#include "core/settings.h"
#include "core/test_seams.h"
#include "einvoice/kosit_validator.h"
#include "einvoice/ui/kosit_check.h"
#include "tests/einvoice/mustang_double.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>

namespace {

// Parent of the run folders. Worked out on each call from the data root, so it follows the folder
// the tests run in.
QString reportBase()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("Rechnungen/KoSIT-Berichte"));
}

// Names only, without "." and "..". A base folder that does not exist yet gives an empty list, so
// counts taken before and after a run can be compared even for the first run.
QStringList reportFolders()
{
    return QDir(reportBase()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// Creates the parent folders and replaces an existing file. Failure ends the program, because a
// test that went on without its input would report something misleading.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("not written: %s", qPrintable(path));
    file.write(content);
}

// Presses "Abbrechen" on the busy dialog once it shows; remembers how the dialog looked.
struct CancelPresser
{
    QString title;
    QString label;
    Qt::WindowModality modality = Qt::NonModal;
    bool pressed = false;

    // Looks for the dialog after afterMs and then every 50 ms until it is found. The timer fires
    // in the event loop that runs while the validator is waited for, so arm() has to be called
    // before the blocking call. The timer keeps this pointer, so the object must outlive the
    // search.
    void arm(int afterMs)
    {
        QTimer::singleShot(afterMs, [this] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *progress = qobject_cast<QProgressDialog *>(widget);
                // A progress dialog can exist before it is shown, so a hidden one is passed over
                // and looked for again on the next round.
                if (!progress || progress->objectName() != QLatin1String("kositProgress") ||
                    !progress->isVisible())
                    continue;
                title = progress->windowTitle();
                label = progress->labelText();
                modality = progress->windowModality();
                if (QPushButton *cancel = progress->findChild<QPushButton *>()) {
                    // On a wrong caption QCOMPARE leaves only this lambda. pressed then stays
                    // false and nothing is clicked, which the test notices through its own check
                    // of pressed.
                    QCOMPARE(cancel->text(), QStringLiteral("Abbrechen"));
                    pressed = true;
                    cancel->click();
                }
                return;
            }
            // Reached only if no matching dialog was visible; after a match the return above ends
            // the polling.
            arm(50);
        });
    }
};

} // namespace

class TestKositValidator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void notSetUpStartsNothing_data();
    void notSetUpStartsNothing();
    void missingXmlFile();
    void commandLineAndWorkingFolder();
    void outcomes_data();
    void outcomes();
    void noJavaOnPath();
    void timeLimitKillsTheRun();
    void cancelKillsTheRun();
    void inputIsClosedAtStart();
    void twoRunsTwoFolders();
    void reportDiscovery_data();
    void reportDiscovery();
    void explanationBlock_data();
    void explanationBlock();
    void checkBoxes_data();
    void checkBoxes();
    void viewerAction_data();
    void viewerAction();
    void viewerRefusesOtherFiles();

private:
    QString m_xml;
    // What the last message box looked like, copied while it existed. init() resets it, so shown
    // is false until the handler has met a box in the current row.
    struct ReportBox
    {
        bool shown = false;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text;
        QString defaultText;
        QStringList buttons;
    } m_box;
    QString m_click; // button the report box handler presses
};

// Installs the double once and writes the XML file that most runs use. Its base name
// RE-2026-000001_TEST comes back in the names of run folders and reports.
void TestKositValidator::initTestCase()
{
    MustangDouble::install();
    m_xml = TlTest::environmentRoot() + QStringLiteral("/Ablage/RE-2026-000001_TEST.xml");
    writeFile(m_xml, "<Invoice/>");
}

// Undoes whatever the previous row changed: deleted validator files, the mode of the double,
// shortened time limits, opened links and the run log. Without it, a row that expects an empty log
// or the usual limits would depend on its predecessor.
void TestKositValidator::init()
{
    TlTest::resetPrompts();
    TlDesktop::clearOpened();
    MustangDouble::clearLog();
    MustangDouble::setKositMode(QString());
    // Puts the validator files back, which notSetUpStartsNothing() deletes.
    MustangDouble::putKosit();
    TestSeams::kositTimeLimits = {};
    m_box = ReportBox();
    m_click.clear();
    TlPrompt::setDialogHandler([this](QDialog *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return int(QDialog::Rejected);
        m_box.shown = true;
        m_box.icon = box->icon();
        m_box.text = box->text();
        m_box.defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
        // The fields are filled before or during this loop, so they are complete even if the click
        // closes the box. With an empty m_click no captioned button matches, and the box returns
        // its untouched result as if it had just been closed.
        for (QAbstractButton *button : box->buttons()) {
            m_box.buttons << button->text();
            if (button->text() == m_click)
                button->click();
        }
        return box->result();
    });
}

void TestKositValidator::notSetUpStartsNothing_data()
{
    QTest::addColumn<bool>("jar");
    QTest::addColumn<bool>("scenarios");
    QTest::newRow("no jar") << false << true;
    QTest::newRow("no scenarios") << true << false;
    QTest::newRow("nothing") << false << false;
}

// An incomplete setup must be noticed before anything happens: no process, no new report folder,
// and an exit code of -1 because nothing ran. The message names both files, even if only one of
// them is absent.
void TestKositValidator::notSetUpStartsNothing()
{
    QFETCH(bool, jar);
    QFETCH(bool, scenarios);
    if (!jar)
        QFile::remove(kositValidatorJar());
    if (!scenarios)
        QFile::remove(kositScenariosPath());
    // Taken before the call, as folders from earlier rows may already be there.
    const QStringList before = reportFolders();

    const KositRunResult run = runKositValidator(nullptr, m_xml);
    QCOMPARE(run.message,
             QStringLiteral("Der lokale KoSIT-Validator ist noch nicht eingerichtet.\nErwartete "
                            "Dateien:\n%1\n%2\n\nBitte den KoSIT-Validator mit Prüfkonfiguration "
                            "am angegebenen Ort einrichten und Java bereitstellen.")
                 .arg(QDir(dataRootFolder()).filePath("KoSIT/validator.jar"),
                      QDir(dataRootFolder()).filePath("KoSIT/config/scenarios.xml")));
    QVERIFY(!run.started);
    QCOMPARE(run.exit_code, -1);
    QVERIFY(MustangDouble::runs().isEmpty());
    QCOMPARE(reportFolders(), before);
}

// The validator files are in place here, so the message can only come from the check of the XML
// path, and the empty log shows that this check precedes the start.
void TestKositValidator::missingXmlFile()
{
    const KositRunResult run = runKositValidator(nullptr, TlTest::environmentRoot() + "/fehlt.xml");
    QCOMPARE(run.message, QStringLiteral("Bitte eine existierende XML-Datei auswählen."));
    QVERIFY(MustangDouble::runs().isEmpty());
}

// Compares the logged run entry by entry. The first entry is the folder of scenarios.xml, which is
// also the value of -r; the command line follows it.
void TestKositValidator::commandLineAndWorkingFolder()
{
    const KositRunResult run = runKositValidator(nullptr, m_xml);
    QVERIFY2(run.message.isEmpty(), qPrintable(run.message + run.output));

    const QList<QStringList> runs = MustangDouble::runs();
    QCOMPARE(runs.size(), 1);
    const QString config = QFileInfo(kositScenariosPath()).absolutePath();
    // Counted from 0, entry 7 is "-o" and entry 8 its value. The folder name contains time and
    // random parts, so it is taken from the log, put into the expected list and checked by pattern
    // below. value() gives an empty text if the list is too short, so the comparison fails instead
    // of reading out of range.
    const QString folder = runs[0].value(8);
    QCOMPARE(runs[0], (QStringList{config, "-jar", kositValidatorJar(), "-s", kositScenariosPath(), "-r",
                                   config, "-o", folder, "-h", QFileInfo(m_xml).absoluteFilePath()}));
    QCOMPARE(QFileInfo(folder).absolutePath(), reportBase());
    // Base name of the XML file, date, time, three more digits and eight hex digits, as in
    // RE-2026-000001_TEST_20260301_101500_123_0a1b2c3d.
    static const QRegularExpression name(
        QStringLiteral("^RE-2026-000001_TEST_\\d{8}_\\d{6}_\\d{3}_[0-9a-f]{8}$"));
    QVERIFY2(name.match(QFileInfo(folder).fileName()).hasMatch(), qPrintable(folder));

    QVERIFY(run.started);
    QVERIFY(!run.timed_out && !run.cancelled);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.html_report, QDir(folder).filePath("RE-2026-000001_TEST-report.html"));
    QCOMPARE(run.xml_report, QDir(folder).filePath("RE-2026-000001_TEST-report.xml"));
    QVERIFY(run.output.startsWith("KoSIT-Validator (Testdouble) "));
}

void TestKositValidator::outcomes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("html");
    QTest::addColumn<bool>("xml");
    // A rejection with reports is a finished run: the report decides, not the program.
    QTest::newRow("rejected") << "reject" << 1 << "" << true << true;
    // -2 marks a row whose exit code is not compared, since a crashed process has no meaningful
    // one.
    QTest::newRow("crash") << "crash" << -2 << "Der KoSIT-Prozess wurde unerwartet beendet." << false
                           << false;
    QTest::newRow("no report")
        << "none" << 0 << "KoSIT hat keinen Prüfbericht erzeugt. Bitte Java/KoSIT-Konfiguration prüfen."
        << false << false;
    QTest::newRow("htm only") << "htm" << 0 << "" << true << false;
    QTest::newRow("xml only") << "xml" << 0 << "" << false << true;
}

// Separates the program's exit code from the presence of reports: code 1 with reports gives no
// message, while code 0 without any report does.
void TestKositValidator::outcomes()
{
    QFETCH(QString, mode);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(bool, html);
    QFETCH(bool, xml);
    MustangDouble::setKositMode(mode);
    const KositRunResult run = runKositValidator(nullptr, m_xml);
    QCOMPARE(run.message, message);
    QVERIFY(run.started);
    if (exitCode >= 0)
        QCOMPARE(run.exit_code, exitCode);
    QCOMPARE(!run.html_report.isEmpty(), html);
    QCOMPARE(!run.xml_report.isEmpty(), xml);
    // This report has no "-report" in its name and the short suffix, and it still has to be found.
    if (mode == QLatin1String("htm"))
        QVERIFY(run.html_report.endsWith("/RE-2026-000001_TEST.htm"));
}

// Points PATH at an empty folder so that no java can be found. PATH is put back directly after the
// run and before the first check, because a failing check returns early and the remaining tests
// need java again.
void TestKositValidator::noJavaOnPath()
{
    const QByteArray path = qgetenv("PATH");
    const QString empty = TlTest::environmentRoot() + QStringLiteral("/leer");
    QDir().mkpath(empty);
    qputenv("PATH", empty.toLocal8Bit());
    const QStringList before = reportFolders();
    const KositRunResult run = runKositValidator(nullptr, m_xml);
    qputenv("PATH", path);

    QVERIFY(!run.started);
    QVERIFY2(run.message.startsWith("Java konnte nicht gestartet werden: "), qPrintable(run.message));
    QVERIFY2(run.message.endsWith("\nBitte 'java -version' in einem Terminal prüfen."),
             qPrintable(run.message));
    QVERIFY(!run.message.contains("PowerShell"));
    // The folder was made before the start and stays, empty.
    const QStringList after = reportFolders();
    QCOMPARE(after.size(), before.size() + 1);
    for (const QString &folder : after)
        if (!before.contains(folder))
            QVERIFY(QDir(QDir(reportBase()).filePath(folder)).isEmpty());
}

// The middle limit is cut to 800 so that the hanging double is stopped quickly. The message is a
// fixed text and names 180 seconds all the same.
void TestKositValidator::timeLimitKillsTheRun()
{
    MustangDouble::setKositMode(QStringLiteral("hang"));
    TestSeams::kositTimeLimits = {10000, 800, 3000};
    const KositRunResult run = runKositValidator(nullptr, m_xml);
    QVERIFY(run.started);
    QVERIFY(run.timed_out);
    QVERIFY(!run.cancelled);
    QCOMPARE(run.message, QStringLiteral("Die Prüfung wurde nach 180 Sekunden abgebrochen."));
    QVERIFY(run.html_report.isEmpty() && run.xml_report.isEmpty());

    // In the check the warning starts with the limit text.
    TlTest::resetPrompts();
    // Only part of the prompt is matched here, as the warning may go on after the limit text.
    runKositCheck(nullptr, m_xml);
    QVERIFY2(TlTest::wasShown("warning", "KoSIT-Prüfung", "Die Prüfung wurde nach 180 Sekunden abgebrochen."),
             qPrintable(TlTest::shownPrompts().join('\n')));
}

void TestKositValidator::cancelKillsTheRun()
{
    MustangDouble::setKositMode(QStringLiteral("hang"));
    // A cancel that did not end the wait would run into the time limit: set only against a hang.
    TestSeams::kositTimeLimits = {10000, 60000, 3000};
    // A shown parent window is passed in, and the progress dialog is expected to block just that
    // window, hence the check for Qt::WindowModal.
    QWidget window;
    window.show();
    CancelPresser presser;
    presser.arm(100);
    const KositRunResult run = runKositValidator(&window, m_xml);
    QVERIFY(presser.pressed);
    QCOMPARE(presser.title, QStringLiteral("KoSIT-Validierung"));
    QCOMPARE(presser.label, QStringLiteral("XRechnung wird lokal mit KoSIT geprüft ..."));
    QCOMPARE(presser.modality, Qt::WindowModal);
    QVERIFY(run.cancelled);
    QVERIFY(!run.timed_out);
    QCOMPARE(run.message, QStringLiteral("Die Prüfung wurde abgebrochen."));

    // The check shows it as information, without the validator's output.
    TlTest::resetPrompts();
    // Clears the fields of the first round but keeps the object, and with it the address the timer
    // works with. The first search has ended by now, so no old timer interferes.
    presser = CancelPresser();
    presser.arm(100);
    runKositCheck(&window, m_xml);
    // The full list is compared, so output of the validator added to the text, or a second prompt,
    // would fail here.
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|KoSIT-Prüfung|Die Prüfung wurde abgebrochen.")});
}

void TestKositValidator::inputIsClosedAtStart()
{
    // A validator that reads its input to the end must not wait for the time limit.
    MustangDouble::setKositMode(QStringLiteral("stdin"));
    TestSeams::kositTimeLimits = {10000, 60000, 3000};
    const KositRunResult run = runKositValidator(nullptr, m_xml);
    QVERIFY(!run.timed_out);
    QVERIFY2(run.message.isEmpty(), qPrintable(run.message));
    // The report shows that the double got past reading its input and finished its work.
    QVERIFY(!run.html_report.isEmpty());
}

// Two runs of the same file in quick succession must not share a folder, or the second could
// overwrite or pick up the reports of the first.
void TestKositValidator::twoRunsTwoFolders()
{
    const KositRunResult first = runKositValidator(nullptr, m_xml);
    const KositRunResult second = runKositValidator(nullptr, m_xml);
    QVERIFY(!first.html_report.isEmpty() && !second.html_report.isEmpty());
    QVERIFY(QFileInfo(first.html_report).absolutePath() != QFileInfo(second.html_report).absolutePath());
}

// files is the order of writing. A name ending in "-report" wins over other names of its kind,
// whether it was written first or last, and .htm counts as HTML. Without such a name another file
// of the kind is taken, as with b.xml in the first row.
void TestKositValidator::reportDiscovery_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("xml");
    QTest::newRow("report html written last")
        << QStringList{"a.html", "b.xml", "a-report.html"} << "a-report.html"
        << "b.xml";
    QTest::newRow("report html written first")
        << QStringList{"a-report.html", "a.html", "a-report.xml", "b.xml"} << "a-report.html"
        << "a-report.xml";
    QTest::newRow("report xml beside an html") << QStringList{"x.xml", "x-report.xml", "x.html"} << "x.html"
                                               << "x-report.xml";
    QTest::newRow("htm only") << QStringList{"bericht.htm"} << "bericht.htm"
                              << "";
    QTest::newRow("report htm") << QStringList{"z.html", "z-report.htm"} << "z-report.htm"
                                << "";
    QTest::newRow("nothing usable") << QStringList{"log.txt"} << ""
                                    << "";
}

void TestKositValidator::reportDiscovery()
{
    QFETCH(QStringList, files);
    QFETCH(QString, html);
    QFETCH(QString, xml);
    // Every row gets a folder named after its tag, so files of one row are not found by another.
    const QString folder = TlTest::environmentRoot() + "/discovery/" + QTest::currentDataTag();
    for (const QString &file : files)
        writeFile(QDir(folder).filePath(file), "x");
    QString foundHtml;
    QString foundXml;
    findKositReports(folder, &foundHtml, &foundXml);
    // An empty expected name has to stay an empty path; filePath() would turn it into the folder
    // instead.
    QCOMPARE(foundHtml, html.isEmpty() ? QString() : QDir(folder).filePath(html));
    QCOMPARE(foundXml, xml.isEmpty() ? QString() : QDir(folder).filePath(xml));
}

// before is the part of the report that must stay in front of the inserted block: everything up to
// the end of the opening body tag, or nothing if there is no such tag. For "<bodyx><body>r</body>"
// the block starts at position 13, not at 7 after "<bodyx>".
void TestKositValidator::explanationBlock_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("ruleParagraph");
    QTest::newRow("body with attributes") << "<html><BODY class=\"r\" id=x><p>ok</p></body></html>"
                                          << "<html><BODY class=\"r\" id=x>" << false;
    QTest::newRow("no body") << "<p>Bericht</p>"
                             << "" << false;
    QTest::newRow("lower-case rule") << "<html><body><p>br-co-09 verletzt</p></body></html>"
                                     << "<html><body>" << true;
    QTest::newRow("bodyx is not a body") << "<bodyx><body>r</body>"
                                         << "<bodyx><body>" << false;
}

// Pins the result from both sides: the block starts right behind before, and its closing text is
// followed by the untouched rest of the report. The BR-CO-09 paragraph appears only if the report
// mentions the rule, in upper or lower case.
void TestKositValidator::explanationBlock()
{
    QFETCH(QString, report);
    QFETCH(QString, before);
    QFETCH(bool, ruleParagraph);
    const QString shown = kositReportWithExplanation(report);
    const QString start =
        QStringLiteral("<div style='padding:13px;border:1px solid #9cb5d1;background:#e2ebf6;"
                       "color:#142b46;font:14px sans-serif'><b>KoSIT-Prüfung: Erläuterungen "
                       "auf Deutsch</b>");
    QCOMPARE(shown.indexOf(start), before.size());
    QVERIFY(shown.startsWith(before));
    QCOMPARE(shown.contains("<p><b>BR-CO-09:</b>"), ruleParagraph);
    const QString end = QStringLiteral("<p>Weitere Regelcodes und Detailinformationen stehen im "
                                       "unveränderten Originalbericht.</p></div><hr>");
    QVERIFY(shown.endsWith(end + report.mid(before.size())));
}

// An empty click stands for closing the box without the report button. The icon follows the exit
// code: 1 turns it into a warning although a report exists.
void TestKositValidator::checkBoxes_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("click");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<bool>("opened");
    QTest::newRow("accepted, opened")
        << ""
        << "Prüfbericht öffnen" << int(QMessageBox::Information)
        << "Die Annahme- oder Zurückweisungsbewertung steht im KoSIT-Bericht." << true;
    QTest::newRow("accepted, closed")
        << ""
        << "" << int(QMessageBox::Information)
        << "Die Annahme- oder Zurückweisungsbewertung steht im KoSIT-Bericht." << false;
    QTest::newRow("rejected") << "reject"
                              << "Prüfbericht öffnen" << int(QMessageBox::Warning)
                              << "Der KoSIT-Validator endete mit Exitcode 1. Ob die Datei angenommen oder "
                                 "zurückgewiesen wurde, entscheidet der KoSIT-Bericht."
                              << true;
    QTest::newRow("xml report only") << "xml"
                                     << "Prüfbericht öffnen" << int(QMessageBox::Information)
                                     << "Die Annahme- oder Zurückweisungsbewertung steht im KoSIT-Bericht."
                                     << true;
}

void TestKositValidator::checkBoxes()
{
    QFETCH(QString, mode);
    QFETCH(QString, click);
    QFETCH(int, icon);
    QFETCH(QString, verdict);
    QFETCH(bool, opened);
    MustangDouble::setKositMode(mode);
    m_click = click;
    runKositCheck(nullptr, m_xml);

    QVERIFY(m_box.shown);
    QCOMPARE(int(m_box.icon), icon);
    QCOMPARE(m_box.defaultText, QStringLiteral("Prüfbericht öffnen"));
    QVERIFY(m_box.buttons.contains(QStringLiteral("Prüfbericht öffnen")));
    QCOMPARE(m_box.buttons.size(), 2);
    // The text has three parts divided by blank lines: file, verdict and report path. section()
    // takes everything from part 2, counted from 0. The path contains the generated folder name,
    // so it is read from the box and put back into the expected text.
    const QString report = m_box.text.section(QStringLiteral("\n\n"), 2);
    QCOMPARE(m_box.text, QStringLiteral("Geprüfte Datei: %1\n\n%2\n\n%3")
                             .arg(QDir::toNativeSeparators(m_xml), verdict, report));
    // The HTML report is offered when there is one.
    QVERIFY(report.endsWith(mode == QLatin1String("xml") ? "-report.xml" : "-report.html"));
    // The report is opened only after a click on the button, and the opened link must be the very
    // path named in the box.
    QCOMPARE(TlDesktop::openedUrls(), opened ? QList<QUrl>{QUrl::fromLocalFile(report)} : QList<QUrl>{});
}

// prompt is only the beginning of the expected text, because a generated report path or the
// validator's output follows it.
void TestKositValidator::viewerAction_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("shownInBrowser");
    QTest::newRow("accepted")
        << ""
        << "information|KoSIT-Prüfbericht|Der offizielle KoSIT-Bericht wurde erstellt.\nBitte die "
           "Annahme-/Zurückweisungsbewertung im Bericht prüfen.\n\n"
        << true;
    QTest::newRow("rejected")
        << "reject"
        << "warning|KoSIT-Prüfbericht|Der offizielle KoSIT-Bericht wurde erstellt.\nBitte die "
           "Annahme-/Zurückweisungsbewertung im Bericht prüfen.\n\n"
        << true;
    QTest::newRow("xml report")
        << "xml"
        << "information|KoSIT-Prüfbericht|KoSIT hat einen XML-Bericht erstellt.\nBitte den "
           "Bericht prüfen:\n"
        << false;
    QTest::newRow("no report") << "none"
                               << "warning|KoSIT-Prüfung|KoSIT hat keinen Prüfbericht erzeugt. Bitte "
                                  "Java/KoSIT-Konfiguration prüfen.\n\nKoSIT-Validator (Testdouble) "
                               << false;
}

// Checks all that the viewer action leaves behind: one prompt, the report path, the state of the
// button, the tab in front and the text in the browser.
void TestKositValidator::viewerAction()
{
    QFETCH(QString, mode);
    QFETCH(QString, prompt);
    QFETCH(bool, shownInBrowser);
    MustangDouble::setKositMode(mode);
    // Capital suffixes count as XML.
    const QString upper = TlTest::environmentRoot() + QStringLiteral("/Ablage/GROSS.XML");
    writeFile(upper, "<Invoice/>");
    QTabWidget tabs;
    auto *browser = new QTextBrowser;
    // With this first tab in front at the start, the later comparison shows whether the action
    // switched to the browser.
    tabs.addTab(new QWidget, "Rechnungsansicht");
    tabs.addTab(browser, "XRechnung prüfen");
    QPushButton reportButton;
    // Starts disabled, so an enabled button afterwards is the work of the action.
    reportButton.setEnabled(false);
    QString reportPath;

    checkXmlFileWithKosit(upper, nullptr, reportPath, &reportButton, browser, &tabs);

    const QStringList shown = TlTest::shownPrompts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(prompt), qPrintable(shown[0]));
    if (mode == QLatin1String("reject"))
        QVERIFY(
            shown[0].endsWith("\n\nDer KoSIT-Validator endete mit Exitcode 1. Ob die Datei angenommen oder "
                              "zurückgewiesen wurde, entscheidet der Bericht."));
    // Without a report there is nothing to open, so path and button keep their starting state and
    // the checks below do not apply.
    if (mode == QLatin1String("none")) {
        QVERIFY(reportPath.isEmpty());
        QVERIFY(!reportButton.isEnabled());
        return;
    }
    QVERIFY(reportButton.isEnabled());
    QVERIFY(shown[0].contains(reportPath));
    QVERIFY(reportPath.endsWith(shownInBrowser ? "GROSS-report.html" : "GROSS-report.xml"));
    // Both sides are bools: an HTML report must bring the browser to the front, an XML report must
    // leave the first tab there.
    QCOMPARE(tabs.currentWidget() == browser, shownInBrowser);
    QCOMPARE(browser->toPlainText().startsWith("KoSIT-Prüfung: Erläuterungen auf Deutsch"), shownInBrowser);
    if (shownInBrowser) {
        QVERIFY(browser->toPlainText().contains(mode == QLatin1String("reject") ? "Bewertung: reject"
                                                                                : "Bewertung: accept"));
        // The file itself stays as the validator wrote it.
        QFile file(reportPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("Erläuterungen"));
    }
}

// Covers an empty path and a file of another type. Button, browser and tabs are passed as null
// here, so these paths through the action have to work without them.
void TestKositValidator::viewerRefusesOtherFiles()
{
    QString reportPath;
    for (const QString &path : {QString(), TlTest::environmentRoot() + "/Ablage/RE-1.pdf"}) {
        TlTest::resetPrompts();
        checkXmlFileWithKosit(path, nullptr, reportPath, nullptr, nullptr, nullptr);
        QCOMPARE(TlTest::shownPrompts(),
                 QStringList{QStringLiteral("information|KoSIT|Bitte zuerst eine XML-Datei auswählen.")});
    }
    // Has to stand before the cancelled run below, since that one does start the validator.
    QVERIFY(MustangDouble::runs().isEmpty());

    // Cancelled in the viewer: information with the message only.
    MustangDouble::setKositMode(QStringLiteral("hang"));
    TlTest::resetPrompts();
    CancelPresser presser;
    presser.arm(100);
    checkXmlFileWithKosit(m_xml, nullptr, reportPath, nullptr, nullptr, nullptr);
    QCOMPARE(TlTest::shownPrompts(),
             QStringList{QStringLiteral("information|KoSIT-Prüfung|Die Prüfung wurde abgebrochen.")});
}

TL_TEST_MAIN(TestKositValidator)
#include "tst_kosit_validator.moc"
