/*
 * Runs the wrapper around the Mustang command line tool against a test double that stands in for
 * Java and logs its arguments. Tests choose how the double behaves through its mode, call the
 * wrapper, then compare the German error text, the captured output and the log of runs. Mode, log,
 * jar file and PATH are shared by the whole process, so init() resets the first three before each
 * test and data row, and tests that change PATH or the time limits put them back themselves. The
 * judging of a validation report is tested separately on plain bytes, without a process, and once
 * more through the double at the end.
 */
#include "core/test_seams.h"
#include "einvoice/mustang_cli.h"
#include "tests/einvoice/mustang_double.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

namespace {

// Makes a one-page PDF as input for the tool. Ending the painter completes the document on the
// writer, so the file is finished by the time its path is returned.
QString writePdf(const QString &path)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.drawText(200, 200, QStringLiteral("Rechnung"));
    painter.end();
    return path;
}

// Builds a report with the three verdicts PDF/A, XML and whole file. The inner text (%4) lands
// inside the pdf element ahead of its summary, although it is the last argument. The arguments go
// in with one arg() call, so a percent sign in an inserted text is not taken for a placeholder.
QString reportWith(const QString &pdf, const QString &xml, const QString &whole,
                   const QString &inner = QString())
{
    return QStringLiteral(
               "<validation><pdf>%4<summary status=\"%1\"/></pdf><xml><summary status=\"%2\"/></xml>"
               "<summary status=\"%3\"/></validation>")
        .arg(pdf, xml, whole, inner);
}

} // namespace

// Qt Test runs the private slots in the order declared here and feeds a slot named x from x_data,
// one call per row. initTestCase() and init() are not tests: the first runs once, the second
// before each test and each row.
class TestMustangCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void missingJar();
    void javaMissing();
    void commandLine_data();
    void commandLine();
    void emptyOutFile();
    void hangingToolIsKilledAtTheLimit();
    void cancelEndsTheTool();
    void toolsPresent();
    void report_data();
    void report();
    void validateThroughTheTool();

private:
    // Path of the input PDF, written once for the whole class. commandLine_data() spells the same
    // path out by hand, so a new file name has to be changed in both places.
    QString m_pdf;
};

void TestMustangCli::initTestCase()
{
    MustangDouble::install();
    m_pdf = writePdf(TlTest::environmentRoot() + "/eingang.pdf");
}

// Undoes what earlier tests leave behind: modes such as "hang" or "silent", and the jar that
// missingJar() and toolsPresent() delete. The log has to be empty because tests compare the
// complete list of runs.
void TestMustangCli::init()
{
    MustangDouble::clearLog();
    MustangDouble::setMode(QString());
    MustangDouble::putJar();
}

// Without the jar the call must fail before Java is started, which the empty list of runs shows.
// The text "vorher" in the error variable proves that the message replaces old content.
void TestMustangCli::missingJar()
{
    QFile::remove(MustangDouble::jarPath());
    QString error = QStringLiteral("vorher");
    QVERIFY(!runMustangCli({"--action", "extract", "--source", m_pdf, "--out", m_pdf + ".xml"}, &error));
    QCOMPARE(error, QStringLiteral("Mustang-CLI.jar fehlt:\n%1\nDas Testmodul benötigt außerdem Java.")
                        .arg(QDir::toNativeSeparators(MustangDouble::jarPath())));
    QVERIFY(MustangDouble::runs().isEmpty());
}

// Points PATH at a folder in the test environment that holds no java program, so the start of the
// process itself fails. The jar is in place, put there by init(), so its absence cannot be the
// cause.
void TestMustangCli::javaMissing()
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(TlTest::environmentRoot() + "/nirgends"));
    QString error;
    const bool ok = runMustangCli({"--action", "validate", "--source", m_pdf}, &error);
    // Restored before the first check, because a failing QVERIFY leaves the function at once and
    // later tests would then run without Java.
    qputenv("PATH", path);
    QVERIFY(!ok);
    QVERIFY2(error.startsWith(QStringLiteral("Java konnte nicht gestartet werden: ")), qPrintable(error));
    // The reason after the fixed prefix is not pinned word for word; it just has to be there.
    QVERIFY(error.size() > QStringLiteral("Java konnte nicht gestartet werden: ").size());
}

// Each row holds an argument list and whether the run succeeds. The XML file is written here,
// before the first row runs, because the combine row names it as its source.
void TestMustangCli::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    const QString xml = TlTest::environmentRoot() + "/rechnung.xml";
    QFile file(xml);
    if (file.open(QIODevice::WriteOnly))
        file.write("<rsm:CrossIndustryInvoice/>\n");
    file.close();
    const QString out = TlTest::environmentRoot() + "/kombiniert.pdf";
    QTest::newRow("combine") << QStringList{"--action",
                                            "combine",
                                            "--source",
                                            TlTest::environmentRoot() + "/eingang.pdf",
                                            "--source-xml",
                                            xml,
                                            "--out",
                                            out,
                                            "--format",
                                            "zf",
                                            "--version",
                                            "2",
                                            "--profile",
                                            "E",
                                            "--no-additional-attachments"}
                             << true;
    // Reads from the file that the combine row asks the tool to write, as the validate row below
    // does too, so the rows must stay in this order.
    QTest::newRow("extract") << QStringList{"--action", "extract", "--source",
                                            out,        "--out",   TlTest::environmentRoot() + "/wieder.xml"}
                             << true;
    QTest::newRow("validate") << QStringList{"--action", "validate", "--source", out} << true;
    // A value with blanks and shell characters stays one argument.
    QTest::newRow("unusual file name")
        << QStringList{"--action", "extract", "--source", TlTest::environmentRoot() + "/a b;$(x).pdf"}
        << false;
}

// Checks that the wrapper hands the arguments to Java unchanged and in order, behind the fixed
// prefix, and that output and error text fit the result.
void TestMustangCli::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QString error;
    QByteArray output = "vorher";
    QCOMPARE(runMustangCli(arguments, &error, &output), ok);
    // The expected list has exactly one entry, so a second start would fail as well as a changed
    // argument. A name split at its blank would make the logged list longer than the one passed
    // in.
    QCOMPARE(MustangDouble::runs(), QList<QStringList>{MustangDouble::javaPrefix() + arguments});
    if (ok) {
        QVERIFY(error.isEmpty());
        QVERIFY(output.startsWith("Mustang-CLI (Testdouble)"));
    } else {
        // Standard output first, then standard error; the label from the action.
        QVERIFY2(error.startsWith(
                     QStringLiteral("Mustang: Eingebettetes XML auslesen fehlgeschlagen (Exitcode 2).\n\n"
                                    "Mustang-CLI (Testdouble) extract\n")),
                 qPrintable(error));
    }
}

// In this mode the tool reports exit code 0 and still the call must fail: success also depends on
// the file named after "--out". The message therefore shows exit code 0 together with the missing
// file.
void TestMustangCli::emptyOutFile()
{
    MustangDouble::setMode(QStringLiteral("silent"));
    const QString out = TlTest::environmentRoot() + "/leer.xml";
    QString error;
    QByteArray output = "vorher";
    QVERIFY(!runMustangCli({"--action", "extract", "--source", m_pdf, "--out", out}, &error, &output));
    QCOMPARE(error, QStringLiteral("Mustang: Eingebettetes XML auslesen fehlgeschlagen (Exitcode 0).\n"
                                   "Die erwartete Ausgabedatei wurde nicht erstellt."));
    // The tool printed nothing, and the old content "vorher" must not survive as if it were
    // output.
    QVERIFY(output.isEmpty());
    // Without "--out", or with it as the last argument, the same run succeeds.
    QVERIFY(runMustangCli({"--action", "validate", "--source", m_pdf}, &error));
    // No list entry follows "--out" here, so the search for its value has to stop at the end of
    // the list and there is no file to check.
    QVERIFY(runMustangCli({"--action", "extract", "--out"}, &error));
}

// A tool that never ends must be stopped at the time limit, with its own error text, while the
// window keeps working. The limit is lowered to 800 ms to keep the test short.
void TestMustangCli::hangingToolIsKilledAtTheLimit()
{
    MustangDouble::setMode(QStringLiteral("hang"));
    // The limits are global, so a copy is kept and written back right after the run, before any
    // check can leave the function.
    const TestSeams::ToolTimeLimits saved = TestSeams::mustangTimeLimits;
    TestSeams::mustangTimeLimits.finishMs = 800;

    // The window stays alive during the run: timers fire and the busy dialog is up, modal to it.
    QWidget window;
    window.show();
    bool sawBusyDialog = false;
    QTimer probe;
    // Runs inside the wait of runMustangCli(), provided that wait processes events. At one tick
    // per 50 ms, a run of 800 ms gives the probe about sixteen chances to see the dialog.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        for (QProgressDialog *dialog : window.findChildren<QProgressDialog *>())
            if (dialog->isVisible() && dialog->windowModality() == Qt::WindowModal)
                sawBusyDialog = true;
    });
    probe.start(50);
    QElapsedTimer clock;
    clock.start();
    QString error;
    const bool ok = runMustangCli({"--action", "validate", "--source", m_pdf}, &error, nullptr, &window);
    const qint64 elapsed = clock.elapsed();
    TestSeams::mustangTimeLimits = saved;
    probe.stop();

    QVERIFY(!ok);
    QCOMPARE(error, QStringLiteral("Der ZUGFeRD-Vorgang wurde wegen Zeitüberschreitung abgebrochen."));
    // Never before the limit; the upper bound only catches a kill that does not end the wait.
    QVERIFY2(elapsed >= 700 && elapsed < 60000, qPrintable(QString::number(elapsed)));
    // Stays false if the wait blocks the event loop, if no dialog is shown, or if the dialog is
    // not modal to the window.
    QVERIFY(sawBusyDialog);
    // findChildren() also returns hidden dialogs, so the busy dialog has to be deleted by the time
    // the call returns, not just closed.
    QVERIFY(window.findChildren<QProgressDialog *>().isEmpty());
}

// The time limit is left as it is here, so the end of the run has to come from the button. The
// expected text differs from the one for a timeout, which tells the two ways out apart.
void TestMustangCli::cancelEndsTheTool()
{
    MustangDouble::setMode(QStringLiteral("hang"));
    QWidget window;
    window.show();
    // "Abbrechen" in the busy window, clicked as the user would, long before the time limit.
    bool clicked = false;
    // Set up before the call because runMustangCli() does not return while the tool hangs; the
    // click can happen only from within its event handling.
    QTimer::singleShot(300, &window, [&] {
        auto *busy = window.findChild<QProgressDialog *>(QStringLiteral("mustangBusy"));
        // A failing QVERIFY leaves just this lambda. The run then goes on, and the check of
        // clicked after it also fails.
        QVERIFY(busy && busy->isVisible());
        for (QPushButton *button : busy->findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("Abbrechen")) {
                QTest::mouseClick(button, Qt::LeftButton);
                clicked = true;
            }
        }
    });
    // A cancel that did not end the wait would run into the time limit and say so.
    QString error;
    const bool ok = runMustangCli({"--action", "validate", "--source", m_pdf}, &error, nullptr, &window);

    QVERIFY(clicked);
    QVERIFY(!ok);
    QCOMPARE(error, QStringLiteral("Der ZUGFeRD-Vorgang wurde abgebrochen."));
    QVERIFY(window.findChildren<QProgressDialog *>().isEmpty());
}

// The presence check gives a message for a missing Java and another for a missing jar. It must
// find this out without starting the tool, so the log is still empty after all three calls.
void TestMustangCli::toolsPresent()
{
    QString error;
    QVERIFY(mustangToolsPresent(&error));
    QVERIFY(error.isEmpty());

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(TlTest::environmentRoot() + "/nirgends"));
    const bool withoutJava = mustangToolsPresent(&error);
    // Put back before the checks, and also needed for the jar case below, which is meant to have
    // Java available again.
    qputenv("PATH", path);
    QVERIFY(!withoutJava);
    QCOMPARE(error, QStringLiteral("Java wurde nicht gefunden. Der ZUGFeRD-Testexport braucht eine "
                                   "Java-Laufzeit, deren Programm „java“ im Suchpfad liegt."));

    // The jar is named first: it is the part the user places under the data root.
    QFile::remove(MustangDouble::jarPath());
    QVERIFY(!mustangToolsPresent(&error));
    QVERIFY(error.startsWith(QStringLiteral("Mustang-CLI.jar fehlt:\n")));
    QVERIFY(MustangDouble::runs().isEmpty());
}

// Each row gives the success of the run, its output, the expected verdict and the text expected in
// the error variable afterwards. That last column is "vorher" where the text must stay untouched
// and "Lauf" where the message of the failed run is passed on.
void TestMustangCli::report_data()
{
    QTest::addColumn<bool>("runOk");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("error");

    const QString valid = reportWith("valid", "valid", "valid");
    // Log lines surround the report, so it has to be cut out of the output before it is parsed.
    QTest::newRow("all valid amid log lines")
        << true << ("INFO start\n<?xml version=\"1.0\"?>\n" + valid + "\nINFO done").toUtf8() << true
        << QStringLiteral("vorher");
    // A failed run outweighs a report in which everything is valid.
    QTest::newRow("all valid but the run failed")
        << false << valid.toUtf8() << false << QStringLiteral("Lauf");
    QTest::newRow("run failed without output") << false << QByteArray() << false << QStringLiteral("Lauf");
    QTest::newRow("no report") << true << QByteArray("INFO nothing to say") << false
                               << QStringLiteral(
                                      "Mustang hat keinen lesbaren Validierungsbericht geliefert.");
    // Both tags occur, but the closing one comes first, so there is no stretch between them to
    // read.
    QTest::newRow("end before start")
        << true << QByteArray("</validation> then <validation><summary status=\"valid\"/>") << false
        << QStringLiteral("Mustang hat keinen lesbaren Validierungsbericht geliefert.");
    // At this place inside the root element the declaration is not well-formed either. The
    // expected text is still the one about the declaration, so it has to be noticed ahead of a
    // syntax error, and the valid summaries behind it do not count.
    QTest::newRow("document type declaration")
        << true
        << ("<validation><!DOCTYPE validation [<!ENTITY x \"valid\">]>" + valid + "</validation>").toUtf8()
        << false << QStringLiteral("Mustang-Bericht mit Dokumenttypdefinition wird nicht ausgewertet.");
    // The column matches the text read up to the wrong end tag: 12 characters for the root tag, 5
    // for the pdf tag and 6 for the closing xml tag make 23.
    QTest::newRow("not well-formed") << true << QByteArray("<validation><pdf></xml></validation>") << false
                                     << QStringLiteral("Der Mustang-Bericht konnte nicht vollständig gelesen "
                                                       "werden.\nZeile 1, Spalte 23: Opening and ending tag "
                                                       "mismatch.");

    const QString longText(300, QLatin1Char('y'));
    // Each element tests one rule: nested markup is dropped and white space reduced to single
    // blanks, a blank error is skipped, and a long one is cut from 300 to 260 characters. With
    // "drei" and "vier" that makes four texts, so "fünf" no longer appears.
    const QString sixErrors = QStringLiteral("<error>eins <b>fett</b>\n   weiter</error><error>  </error>"
                                             "<error>%1</error><error>drei</error><error>vier</error>"
                                             "<error>fünf</error>")
                                  .arg(longText);
    // The errors sit inside the pdf element, yet PDF/A stays valid: the verdict comes from the
    // summary status and not from the presence of errors.
    QTest::newRow("six errors give four texts")
        << true << reportWith("valid", "invalid", "invalid", sixErrors).toUtf8() << false
        << QStringLiteral("Mustang bestätigt nicht alle Prüfungen.\nPDF/A: gültig | XML: nicht bestätigt | "
                          "Gesamtdatei: nicht bestätigt\n\neins fett weiter\n%1\ndrei\nvier")
               .arg(longText.left(260));
    const QString detail(300, QLatin1Char('d'));
    // The detail is taken from the log text ahead of the report, from the first "errorMessage=" up
    // to ")]". The second message is ignored.
    QTest::newRow("PDF/A not confirmed, with its detail")
        << true
        << ("[TestAssertion(errorMessage=Metadaten fehlen)] und errorMessage=zweites)]\n" +
            reportWith("invalid", "valid", "valid"))
               .toUtf8()
        << false
        << QStringLiteral("Mustang bestätigt nicht alle Prüfungen.\nPDF/A: nicht bestätigt | XML: gültig | "
                          "Gesamtdatei: gültig\n\nPDF/A: Metadaten fehlen");
    // Without the closing ")]" the detail would run on into the report, so it ends after 260 of
    // the 300 characters. The status "failed" shows that other words than "invalid" also count as
    // not confirmed.
    QTest::newRow("PDF/A detail without its end is cut")
        << true << ("errorMessage=" + detail + "\n" + reportWith("failed", "valid", "valid")).toUtf8()
        << false
        << QStringLiteral("Mustang bestätigt nicht alle Prüfungen.\nPDF/A: nicht bestätigt | XML: gültig | "
                          "Gesamtdatei: gültig\n\nPDF/A: %1")
               .arg(detail.left(260));
    // The capital letter in "Valid" is enough to withhold the confirmation. The logged detail is
    // left out because PDF/A itself is valid.
    QTest::newRow("detail only for the PDF/A verdict")
        << true << ("errorMessage=egal)]" + reportWith("valid", "valid", "Valid")).toUtf8() << false
        << QStringLiteral("Mustang bestätigt nicht alle Prüfungen.\nPDF/A: gültig | XML: gültig | "
                          "Gesamtdatei: nicht bestätigt");
    // A verdict that is absent is treated like one that failed, never as passed.
    QTest::newRow("missing summary")
        << true
        << QByteArray(
               "<validation><pdf><summary status=\"valid\"/></pdf><summary status=\"valid\"/></validation>")
        << false
        << QStringLiteral("Mustang bestätigt nicht alle Prüfungen.\nPDF/A: gültig | XML: nicht bestätigt | "
                          "Gesamtdatei: gültig");
    // The whole-file verdict comes from the summary directly below the root, even when it stands
    // before the others. In the xml element the second, invalid one replaces the first, while the
    // one under "other" changes nothing.
    QTest::newRow("the last summary counts; others elsewhere are not read")
        << true
        << QByteArray("<validation><summary status=\"valid\"/><pdf><summary status=\"valid\"/></pdf>"
                      "<xml><summary status=\"valid\"/><summary status=\"invalid\"/></xml>"
                      "<other><summary status=\"invalid\"/></other></validation>")
        << false
        << QStringLiteral("Mustang bestätigt nicht alle Prüfungen.\nPDF/A: gültig | XML: nicht bestätigt | "
                          "Gesamtdatei: gültig");
}

void TestMustangCli::report()
{
    QFETCH(bool, runOk);
    QFETCH(QByteArray, output);
    QFETCH(bool, result);
    QFETCH(QString, error);
    // Preset so that the row with a valid report can show that success leaves the text alone.
    QString text = QStringLiteral("vorher");
    QCOMPARE(judgeMustangValidation(runOk, QStringLiteral("Lauf"), output, &text), result);
    QCOMPARE(text, error);
}

// Joins the two halves tested above: the wrapper builds the command line, runs the double and
// judges the report it prints.
void TestMustangCli::validateThroughTheTool()
{
    MustangDouble::setMode(QStringLiteral("invalid-pdf"));
    QString error;
    QByteArray output;
    QVERIFY(!validateWithMustang(m_pdf, &error, &output));
    // The blocks come in a fixed order, parted by blank lines: the three verdicts, the PDF/A
    // detail from the log, then the error texts of the report on a line each.
    QCOMPARE(error,
             QStringLiteral("Mustang bestätigt nicht alle Prüfungen.\nPDF/A: nicht bestätigt | XML: nicht "
                            "bestätigt | Gesamtdatei: nicht bestätigt\n\nPDF/A: The document metadata is not "
                            "PDF/A-1b conform\n\nDie XMP-Metadaten fehlen.\nKein factur-x.xml eingebettet."));
    // The raw output reaches the caller even though the verdict is negative.
    QVERIFY(output.contains("<validation"));
    const QStringList expected =
        MustangDouble::javaPrefix() + QStringList{"--action", "validate", "--source", m_pdf};
    QCOMPARE(MustangDouble::runs(), QList<QStringList>{expected});
}

// The test class is declared in this .cpp, so its generated moc code has to be included here at
// the end.
TL_TEST_MAIN(TestMustangCli)
#include "tst_mustang_cli.moc"
