/*
 * Runs the Mustang jar as a Java process and judges its validation report. runMustangCli is the
 * general runner: it waits in a local event loop behind a busy window and turns each failure into
 * one German text. validateWithMustang calls it with the validate action and hands success flag,
 * error text and output to judgeMustangValidation, which does not start anything itself.
 * mustangToolsPresent lets callers check for jar and Java beforehand. Errors travel as a false
 * return plus an optional text, set through fail.
 */
#include "einvoice/mustang_cli.h"

#include "core/prompt_busy.h"
#include "core/settings.h"
#include "core/test_seams.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QXmlStreamReader>

namespace {

// Time limits of one run in milliseconds.
TestSeams::ToolTimeLimits limits()
{
    return TestSeams::mustangTimeLimits.appliedTo({5000, 45000, 3000});
}

// Returns false in every case, so a caller can store the text and leave in one statement. error
// may be null, and then the text is dropped.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString actionLabel(const QStringList &arguments)
{
    // QStringList::value returns an empty string past the end, so a trailing "--action" without a
    // value falls through to the default label, as does an action not listed here.
    const int at = arguments.indexOf(QStringLiteral("--action"));
    const QString action = at >= 0 ? arguments.value(at + 1) : QString();
    if (action == QLatin1String("combine"))
        return QStringLiteral("PDF und XML zusammenführen");
    if (action == QLatin1String("extract"))
        return QStringLiteral("Eingebettetes XML auslesen");
    return QStringLiteral("Datei prüfen");
}

} // namespace

QString mustangCliJar()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("ZUGFeRD/Mustang-CLI.jar"));
}

namespace {

QString mustangJarMissingText()
{
    return QStringLiteral("Mustang-CLI.jar fehlt:\n%1\nDas Testmodul benötigt außerdem Java.")
        .arg(QDir::toNativeSeparators(mustangCliJar()));
}

} // namespace

// Reports only the first thing missing: without the jar, Java is not looked for. On success error
// is left untouched.
bool mustangToolsPresent(QString *error)
{
    if (!QFileInfo(mustangCliJar()).isFile())
        return fail(error, mustangJarMissingText());
    if (QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty())
        return fail(error, QStringLiteral("Java wurde nicht gefunden. Der ZUGFeRD-Testexport braucht eine "
                                          "Java-Laufzeit, deren Programm „java“ im Suchpfad liegt."));
    return true;
}

// The jar is checked here again, since callers may come without mustangToolsPresent.
// standardOutput is written only once the tool has ended by itself; after a failed start, a
// timeout or a cancellation it keeps its old content.
bool runMustangCli(const QStringList &arguments, QString *error, QByteArray *standardOutput, QWidget *parent)
{
    const QString jar = mustangCliJar();
    if (!QFileInfo(jar).isFile())
        return fail(error, mustangJarMissingText());

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setWorkingDirectory(QFileInfo(jar).absolutePath());
    process.setProgram(QStringLiteral("java"));
    // The -D options have to stand before -jar, because java passes everything after the jar on to
    // the program. They ask for UTF-8 output, which is how the text is decoded below.
    process.setArguments(QStringList{QStringLiteral("-Dfile.encoding=UTF-8"),
                                     QStringLiteral("-Dstdout.encoding=UTF-8"),
                                     QStringLiteral("-Dstderr.encoding=UTF-8"), QStringLiteral("-jar"), jar} +
                         arguments);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(limits().startMs))
        return fail(error,
                    QStringLiteral("Java konnte nicht gestartet werden: %1").arg(process.errorString()));
    // The tool gets no input. With the channel left open, a read from standard input would block
    // until the time limit.
    process.closeWriteChannel();

    // Waiting in a local loop keeps the window painted while the tool works. The busy window is
    // modal, so its "Abbrechen" is the only input that reaches the program meanwhile.
    bool timedOut = false;
    bool cancelled = false;
    {
        TlBusyRequest request;
        request.title = QStringLiteral("ZUGFeRD");
        request.label = QStringLiteral("Mustang: %1 …").arg(actionLabel(arguments));
        request.cancelText = QStringLiteral("Abbrechen");
        request.objectName = QStringLiteral("mustangBusy");
        request.applicationModalWithoutParent = true;
        QEventLoop loop;
        const std::unique_ptr<TlBusyWindow> busy = TlPrompt::busyWindow(parent, request);
        // A click counts only while the process runs, so a run that has just finished keeps its
        // result. Here and in the timer the loop is only left; killing the process follows below
        // in one place for both cases.
        busy->onCancel = [&] {
            if (process.state() != QProcess::NotRunning) {
                cancelled = true;
                loop.quit();
            }
        };
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(limits().finishMs, &loop, [&] {
            if (process.state() != QProcess::NotRunning) {
                timedOut = true;
                loop.quit();
            }
        });
        busy->show();
        // If the process is already over, its finished signal has passed and the loop would wait
        // for an end that does not come again.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        busy->hide();
    }
    // Returns before any output is read, so validateWithMustang sees empty output after a timeout
    // or cancellation and the text set here reaches the user.
    if (timedOut || cancelled) {
        process.kill();
        process.waitForFinished(limits().afterKillMs);
        return fail(error,
                    cancelled
                        ? QStringLiteral("Der ZUGFeRD-Vorgang wurde abgebrochen.")
                        : QStringLiteral("Der ZUGFeRD-Vorgang wurde wegen Zeitüberschreitung abgebrochen."));
    }

    // Reading empties the process buffers, so both channels are kept in locals for the caller and
    // for the failure text.
    const QByteArray out = process.readAllStandardOutput();
    const QByteArray err = process.readAllStandardError();
    if (standardOutput)
        *standardOutput = out;

    // An exit code of 0 is not enough when "--out" names a file: a missing or zero-byte target
    // turns the run into a failure. Without "--out", or with nothing after it, this test is
    // skipped.
    bool outputMissing = false;
    const int outAt = arguments.indexOf(QStringLiteral("--out"));
    if (outAt >= 0 && outAt + 1 < arguments.size()) {
        const QFileInfo target(arguments.at(outAt + 1));
        outputMissing = !target.isFile() || target.size() == 0;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && !outputMissing)
        return true;

    QString text = QStringLiteral("Mustang: %1 fehlgeschlagen (Exitcode %2).")
                       .arg(actionLabel(arguments))
                       .arg(process.exitCode());
    if (outputMissing)
        text += QStringLiteral("\nDie erwartete Ausgabedatei wurde nicht erstellt.");
    // Trimming removes the joining line break when both channels are silent, so no empty section
    // is added. The tool's text is cut to 2400 characters to keep the message short.
    const QString combined = QString::fromUtf8(out + '\n' + err).trimmed();
    if (!combined.isEmpty())
        text += QStringLiteral("\n\n") + combined.left(2400);
    return fail(error, text);
}

// The output goes into a local first, so the verdict can use it even when the caller passes no
// output pointer.
bool validateWithMustang(const QString &filePath, QString *error, QByteArray *output, QWidget *parent)
{
    QString runError;
    QByteArray out;
    const bool ran = runMustangCli(
        {QStringLiteral("--action"), QStringLiteral("validate"), QStringLiteral("--source"), filePath},
        &runError, &out, parent);
    if (output)
        *output = out;
    return judgeMustangValidation(ran, runError, out, error);
}

// A failed run that still printed something is judged by its report first, because the report
// explains more than the exit code. The run's own error text is used when there is no output, or
// when the report confirms all three parts although the run failed.
bool judgeMustangValidation(bool runSucceeded, const QString &runError, const QByteArray &output,
                            QString *error)
{
    if (!runSucceeded && output.isEmpty())
        return fail(error, runError);

    // Cuts the report out of surrounding output: from the first opening tag to the last closing
    // tag, so other lines before or after do not break the XML parser.
    const qsizetype begin = output.indexOf("<validation");
    const QByteArray endTag("</validation>");
    const qsizetype end = output.lastIndexOf(endTag);
    // indexOf and lastIndexOf return -1 for no match. A missing closing tag gives end = -1, which
    // is below every found begin, so the second test covers that case too.
    if (begin < 0 || end < begin)
        return fail(error, QStringLiteral("Mustang hat keinen lesbaren Validierungsbericht geliefert."));

    QXmlStreamReader reader(output.mid(begin, end + endTag.size() - begin));
    QStringList path;
    QStringList errors;
    // All three start as false, so a report without one of the summaries counts as not confirmed.
    bool whole = false;
    bool pdf = false;
    bool xml = false;
    // A summary element occurs at several depths. Comparing the full path from the root tells the
    // verdict on the whole file from those on its PDF and XML parts; a summary anywhere else is
    // ignored.
    const QStringList wholePath{QStringLiteral("validation"), QStringLiteral("summary")};
    const QStringList pdfPath{QStringLiteral("validation"), QStringLiteral("pdf"), QStringLiteral("summary")};
    const QStringList xmlPath{QStringLiteral("validation"), QStringLiteral("xml"), QStringLiteral("summary")};
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return fail(error,
                        QStringLiteral("Mustang-Bericht mit Dokumenttypdefinition wird nicht ausgewertet."));
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            path.append(name);
            // At most four non-empty error texts are kept, each cut to 260 characters. Further
            // error elements take the normal way through the loop.
            if (name == QLatin1String("error") && errors.size() < 4) {
                const QString text =
                    reader.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
                if (!text.isEmpty())
                    errors.append(text.left(260));
                // readElementText has already consumed the closing tag, so the EndElement branch
                // will not see it. The name must be removed here, or the later paths would be too
                // long and no summary would match.
                path.removeLast();
            } else if (name == QLatin1String("summary")) {
                const bool valid =
                    reader.attributes().value(QLatin1String("status")) == QLatin1String("valid");
                if (path == wholePath)
                    whole = valid;
                else if (path == pdfPath)
                    pdf = valid;
                else if (path == xmlPath)
                    xml = valid;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty())
                path.removeLast();
        }
    }
    // Tested before the flags, since a report that breaks off may already have shown valid
    // summaries.
    if (reader.hasError())
        return fail(error, QStringLiteral("Der Mustang-Bericht konnte nicht vollständig gelesen werden.\n"
                                          "Zeile %1, Spalte %2: %3")
                               .arg(reader.lineNumber())
                               .arg(reader.columnNumber())
                               .arg(reader.errorString()));

    if (!whole || !pdf || !xml) {
        const auto word = [](bool confirmed) {
            return confirmed ? QStringLiteral("gültig") : QStringLiteral("nicht bestätigt");
        };
        QString text = QStringLiteral("Mustang bestätigt nicht alle Prüfungen.\nPDF/A: %1 | XML: %2 | "
                                      "Gesamtdatei: %3")
                           .arg(word(pdf), word(xml), word(whole));
        const QString decoded = QString::fromUtf8(output);
        // Looks for the PDF/A detail in the raw output rather than the parsed elements, and only
        // when the PDF part is not confirmed. From "errorMessage=Font missing)]" it takes "Font
        // missing"; without the closing ")]" it takes the rest, cut to 260 characters.
        const QString marker = QStringLiteral("errorMessage=");
        const qsizetype at = decoded.indexOf(marker);
        if (!pdf && at >= 0) {
            QString detail = decoded.mid(at + marker.size());
            const qsizetype stop = detail.indexOf(QStringLiteral(")]"));
            if (stop >= 0)
                detail.truncate(stop);
            text += QStringLiteral("\n\nPDF/A: ") + detail.left(260);
        }
        if (!errors.isEmpty())
            text += QStringLiteral("\n\n") + errors.join(QLatin1Char('\n'));
        return fail(error, text);
    }
    if (!runSucceeded)
        return fail(error, runError);
    return true;
}
