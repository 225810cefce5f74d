#include "einvoice/kosit_validator.h"

#include "core/prompt.h"
#include "core/settings.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {

KositTimeLimits &limits()
{
    static KositTimeLimits value;
    return value;
}

QString reportFolderFor(const QString &xmlPath)
{
    const QString base = QDir(dataRootFolder()).filePath(QStringLiteral("Rechnungen/KoSIT-Berichte"));
    const QString name = QFileInfo(xmlPath).completeBaseName() + QLatin1Char('_') +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) +
                         QLatin1Char('_') + QUuid::createUuid().toString(QUuid::Id128).left(8);
    return QDir(base).filePath(name);
}

bool endsWithAny(const QString &name, std::initializer_list<const char *> endings)
{
    for (const char *ending : endings)
        if (name.endsWith(QLatin1String(ending), Qt::CaseInsensitive))
            return true;
    return false;
}

QString firstMatch(const QStringList &names, std::initializer_list<const char *> endings)
{
    for (const QString &name : names)
        if (endsWithAny(name, endings))
            return name;
    return QString();
}

QString outputExcerpt(const QString &output)
{
    return output.left(1800);
}

} // namespace

QString kositFolder()
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("KoSIT"));
}

QString kositValidatorJar()
{
    return QDir(kositFolder()).filePath(QStringLiteral("validator.jar"));
}

QString kositScenariosPath()
{
    return QDir(kositFolder()).filePath(QStringLiteral("config/scenarios.xml"));
}

KositTimeLimits kositTimeLimits()
{
    return limits();
}

void setKositTimeLimits(const KositTimeLimits &value)
{
    limits() = value;
}

void findKositReports(const QString &folder, QString *htmlReport, QString *xmlReport)
{
    // The folder's own order, unsorted: a validator that writes one report of each kind leaves no
    // choice, and "-report" names win over any other file whatever the order.
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Unsorted);
    QString html = firstMatch(names, {"-report.html", "-report.htm"});
    if (html.isEmpty())
        html = firstMatch(names, {".html", ".htm"});
    QString xml = firstMatch(names, {"-report.xml"});
    if (xml.isEmpty())
        xml = firstMatch(names, {".xml"});
    if (htmlReport)
        *htmlReport = html.isEmpty() ? QString() : QDir(folder).filePath(html);
    if (xmlReport)
        *xmlReport = xml.isEmpty() ? QString() : QDir(folder).filePath(xml);
}

KositRunResult runKositValidator(QWidget *parent, const QString &xmlPath)
{
    KositRunResult result;
    if (!QFileInfo(xmlPath).isFile()) {
        result.message = QStringLiteral("Bitte eine existierende XML-Datei auswählen.");
        return result;
    }
    const QString jar = kositValidatorJar();
    const QString scenarios = kositScenariosPath();
    if (!QFileInfo(jar).isFile() || !QFileInfo(scenarios).isFile()) {
        result.message = QStringLiteral("Der lokale KoSIT-Validator ist noch nicht eingerichtet.\nErwartete "
                                        "Dateien:\n%1\n%2\n\nBitte den KoSIT-Validator mit Prüfkonfiguration "
                                        "am angegebenen Ort einrichten und Java bereitstellen.")
                             .arg(jar, scenarios);
        return result;
    }
    const QString reportFolder = reportFolderFor(xmlPath);
    if (!QDir().mkpath(reportFolder)) {
        result.message = QStringLiteral("Berichtordner kann nicht erstellt werden: ") + reportFolder;
        return result;
    }

    const QString configFolder = QFileInfo(scenarios).absolutePath();
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setWorkingDirectory(configFolder);
    process.setProgram(QStringLiteral("java"));
    process.setArguments({QStringLiteral("-jar"), jar, QStringLiteral("-s"), scenarios, QStringLiteral("-r"),
                          configFolder, QStringLiteral("-o"), reportFolder, QStringLiteral("-h"),
                          QFileInfo(xmlPath).absoluteFilePath()});
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(limits().start)) {
        result.message = QStringLiteral("Java konnte nicht gestartet werden: ") + process.errorString() +
                         QStringLiteral("\nBitte 'java -version' in einem Terminal prüfen.");
        return result;
    }
    // Nothing is ever written to the validator; one that reads its input must see the end at once.
    process.closeWriteChannel();
    result.started = true;

    {
        QProgressDialog progress(parent);
        progress.setObjectName(QStringLiteral("kositProgress"));
        progress.setWindowTitle(QStringLiteral("KoSIT-Validierung"));
        progress.setLabelText(QStringLiteral("XRechnung wird lokal mit KoSIT geprüft ..."));
        progress.setCancelButtonText(QStringLiteral("Abbrechen"));
        progress.setRange(0, 0);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);

        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
            result.cancelled = true;
            if (process.state() != QProcess::NotRunning)
                process.kill();
            loop.quit();
        });
        // Bound to the loop, so it cannot fire into a later run.
        QTimer::singleShot(limits().finish, &loop, [&] {
            if (process.state() == QProcess::NotRunning)
                return;
            result.timed_out = true;
            process.kill();
            loop.quit();
        });
        progress.show();
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        progress.hide();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(limits().afterKill);
    }

    result.exit_code = process.exitCode();
    result.output = QString::fromUtf8(process.readAllStandardOutput()) + QLatin1Char('\n') +
                    QString::fromUtf8(process.readAllStandardError());
    if (result.timed_out)
        result.message = QStringLiteral("Die Prüfung wurde nach 180 Sekunden abgebrochen.");
    else if (result.cancelled)
        result.message = QStringLiteral("Die Prüfung wurde abgebrochen.");
    else if (process.exitStatus() != QProcess::NormalExit)
        result.message = QStringLiteral("Der KoSIT-Prozess wurde unerwartet beendet.");
    if (!result.message.isEmpty())
        return result;

    findKositReports(reportFolder, &result.html_report, &result.xml_report);
    if (result.html_report.isEmpty() && result.xml_report.isEmpty())
        result.message =
            QStringLiteral("KoSIT hat keinen Prüfbericht erzeugt. Bitte Java/KoSIT-Konfiguration prüfen.");
    return result;
}

void runKositCheck(QWidget *parent, const QString &xmlPath)
{
    const KositRunResult run = runKositValidator(parent, xmlPath);
    if (run.message.isEmpty()) {
        const QString report = run.html_report.isEmpty() ? run.xml_report : run.html_report;
        // A rejected file must not look like an accepted one: the exit code is named and the box warns.
        const bool rejected = run.exit_code != 0;
        const QString verdict =
            rejected ? QStringLiteral("Der KoSIT-Validator endete mit Exitcode %1. Ob die Datei angenommen "
                                      "oder zurückgewiesen wurde, entscheidet der KoSIT-Bericht.")
                           .arg(run.exit_code)
                     : QStringLiteral("Die Annahme- oder Zurückweisungsbewertung steht im KoSIT-Bericht.");
        QMessageBox box(
            rejected ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("KoSIT-Prüfbericht"),
            QStringLiteral("Geprüfte Datei: %1\n\n%2\n\n%3")
                .arg(QDir::toNativeSeparators(xmlPath), verdict, QDir::toNativeSeparators(report)),
            QMessageBox::Close, parent);
        box.setObjectName(QStringLiteral("kositReportBox"));
        box.setTextFormat(Qt::PlainText);
        QPushButton *open = box.addButton(QStringLiteral("Prüfbericht öffnen"), QMessageBox::AcceptRole);
        box.setDefaultButton(open);
        TlPrompt::execDialog(&box);
        if (box.clickedButton() == open && !TlDesktop::openUrl(QUrl::fromLocalFile(report)))
            TlPrompt::warning(parent, QStringLiteral("KoSIT-Prüfbericht"),
                              QStringLiteral("Der Bericht konnte nicht geöffnet werden:\n%1")
                                  .arg(QDir::toNativeSeparators(report)));
        return;
    }
    QString text = run.message;
    if (!run.cancelled && !run.output.trimmed().isEmpty())
        text += QStringLiteral("\n\n") + outputExcerpt(run.output);
    if (run.cancelled)
        TlPrompt::information(parent, QStringLiteral("KoSIT-Prüfung"), text);
    else
        TlPrompt::warning(parent, QStringLiteral("KoSIT-Prüfung"), text);
}

QString kositReportWithExplanation(const QString &report)
{
    QString block = QStringLiteral(
        "<div style='padding:13px;border:1px solid #9cb5d1;background:#e2ebf6;color:#142b46;font:14px "
        "sans-serif'><b>KoSIT-Prüfung: Erläuterungen auf Deutsch</b><p>Dieser Bericht wurde mit dem "
        "offiziellen lokalen KoSIT-Validator erstellt. Maßgeblich ist die formelle Bewertung im "
        "Originalbericht darunter.</p>");
    if (report.contains(QLatin1String("BR-CO-09"), Qt::CaseInsensitive))
        block += QStringLiteral(
            "<p><b>BR-CO-09:</b> Die Umsatzsteuer-Identifikationsnummer bzw. eine der anderen "
            "Steuerkennungen enthält nicht das verlangte Länderpräfix. Für eine deutsche USt-IdNr. "
            "lautet das Format DE und neun Ziffern. Bitte den gespeicherten Ausstellerdatensatz "
            "prüfen.</p>");
    block += QStringLiteral("<p>Weitere Regelcodes und Detailinformationen stehen im unveränderten "
                            "Originalbericht.</p></div><hr>");
    static const QRegularExpression body(QStringLiteral("<body\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = body.match(report);
    if (!match.hasMatch())
        return block + report;
    QString result = report;
    result.insert(match.capturedEnd(), block);
    return result;
}

void checkXmlFileWithKosit(const QString &selectedPath, QWidget *parent, QString &reportPath,
                           QPushButton *reportButton, QTextBrowser *browser, QTabWidget *tabs)
{
    if (selectedPath.isEmpty() ||
        QFileInfo(selectedPath).suffix().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0) {
        TlPrompt::information(parent, QStringLiteral("KoSIT"),
                              QStringLiteral("Bitte zuerst eine XML-Datei auswählen."));
        return;
    }
    const KositRunResult run = runKositValidator(parent, selectedPath);
    const QString rejectedNote =
        run.exit_code != 0 ? QStringLiteral("\n\nDer KoSIT-Validator endete mit Exitcode %1. Ob die Datei "
                                            "angenommen oder zurückgewiesen wurde, entscheidet der Bericht.")
                                 .arg(run.exit_code)
                           : QString();
    const auto reportBox = [&](const QString &text) {
        if (run.exit_code != 0)
            TlPrompt::warning(parent, QStringLiteral("KoSIT-Prüfbericht"), text + rejectedNote);
        else
            TlPrompt::information(parent, QStringLiteral("KoSIT-Prüfbericht"), text);
    };

    if (run.message.isEmpty() && !run.html_report.isEmpty()) {
        reportPath = run.html_report;
        if (reportButton)
            reportButton->setEnabled(true);
        QFile file(run.html_report);
        if (file.open(QIODevice::ReadOnly)) {
            const QString report = QString::fromUtf8(file.readAll());
            if (browser)
                browser->setHtml(kositReportWithExplanation(report));
            if (tabs && browser)
                tabs->setCurrentWidget(browser);
        }
        reportBox(QStringLiteral("Der offizielle KoSIT-Bericht wurde erstellt.\nBitte die "
                                 "Annahme-/Zurückweisungsbewertung im Bericht prüfen.\n\n") +
                  run.html_report);
        return;
    }
    if (run.message.isEmpty()) {
        reportPath = run.xml_report;
        if (reportButton)
            reportButton->setEnabled(true);
        reportBox(QStringLiteral("KoSIT hat einen XML-Bericht erstellt.\nBitte den Bericht prüfen:\n") +
                  run.xml_report);
        return;
    }
    if (run.cancelled)
        TlPrompt::information(parent, QStringLiteral("KoSIT-Prüfung"), run.message);
    else
        TlPrompt::warning(parent, QStringLiteral("KoSIT-Prüfung"),
                          run.message + QStringLiteral("\n\n") + outputExcerpt(run.output));
}
