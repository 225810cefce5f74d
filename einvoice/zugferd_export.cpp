/*
 * Builds a ZUGFeRD test PDF as a chain of files in one temporary folder and copies the result out
 * only at the end. The caller goes through suggestedTarget(), prepare(), drawing the PDF at
 * invoicePdfPath() and finish() in that order, because each step reads what the one before left in
 * the folder or in m_target. Failures are shown in a box where they occur, except a failed
 * validation, which travels back in the outcome.
 */
#include "einvoice/zugferd_export.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "einvoice/mustang_cli.h"
#include "einvoice/zugferd_cii.h"
#include "output/invoice_pdf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const QString kTitle = QStringLiteral("ZUGFeRD-Testexport");

// Compares raw bytes, so even a changed line break counts as a difference. A file that can't be
// opened counts as different too.
bool sameBytes(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    return a.readAll() == b.readAll();
}

} // namespace

ZugferdTestRun::ZugferdTestRun(QWidget *parent) : m_parent(parent) {}

// Defined here because the header only forward declares QTemporaryDir, and unique_ptr needs the
// complete type to delete it.
ZugferdTestRun::~ZugferdTestRun() = default;

void ZugferdTestRun::failure(const QString &text) const
{
    TlPrompt::warning(m_parent, kTitle, text);
}

// Gives an empty path until prepare() has created the working folder.
QString ZugferdTestRun::workFile(const char *name) const
{
    return m_work ? m_work->filePath(QLatin1String(name)) : QString();
}

QString ZugferdTestRun::invoicePdfPath() const
{
    return workFile("invoice-a1.pdf");
}

QString ZugferdTestRun::suggestedTarget(const QString &baseName)
{
    // Without the tools the export cannot end well; say so before the user picks a file.
    QString error;
    if (!mustangToolsPresent(&error)) {
        failure(error);
        return QString();
    }
    const QString outputFolder = QDir(dataRootFolder()).filePath(QStringLiteral("ZUGFeRD_Test"));
    // mkpath also succeeds when the folder already exists, so repeated exports pass.
    if (!QDir().mkpath(outputFolder)) {
        failure(QStringLiteral("Der Ausgabeordner konnte nicht erstellt werden."));
        return QString();
    }
    return QDir(outputFolder).filePath(baseName + QStringLiteral("_ZUGFeRD_TEST.pdf"));
}

bool ZugferdTestRun::prepare(const QString &target, const EInvoiceExportData &data)
{
    // The save dialog may already have asked about replacing; a test file is never replaced.
    if (QFileInfo::exists(target)) {
        failure(QStringLiteral("Bitte für den Testexport einen neuen Dateinamen wählen."));
        return false;
    }
    // Only remembered here; nothing is written at the target before the last step of finish().
    m_target = target;
    // The X characters are replaced by random ones, giving each run its own folder. Calling
    // prepare() again deletes the previous folder with its files.
    m_work = std::make_unique<QTemporaryDir>(
        QDir(QDir::tempPath()).filePath(QStringLiteral("tolvanis-zugferd-XXXXXX")));
    if (!m_work->isValid()) {
        failure(QStringLiteral("Temporärer Ordner ist nicht verfügbar."));
        return false;
    }
    QString error;
    if (!writeZugferdCii(data, workFile("invoice.xml"), &error)) {
        failure(error);
        return false;
    }
    return true;
}

// Ends in one of three ways: saved_path is set, refused is set, or neither. Neither means the user
// has already seen a warning, so the caller has nothing more to show.
ZugferdTestOutcome ZugferdTestRun::finish()
{
    ZugferdTestOutcome outcome;
    const QString pdfA = invoicePdfPath();
    const QString xml = workFile("invoice.xml");
    const QString zugferd = workFile("invoice-zugferd.pdf");
    const QString extracted = workFile("extracted.xml");
    // The caller draws this PDF after prepare(), so a failed drawing first shows up here.
    if (!pdfFilePresent(pdfA)) {
        failure(QStringLiteral("Das PDF/A-1b für die Rechnung konnte nicht erzeugt werden."));
        return outcome;
    }

    QString error;
    QStringList combine{QStringLiteral("--action"),
                        QStringLiteral("combine"),
                        QStringLiteral("--source"),
                        pdfA,
                        QStringLiteral("--source-xml"),
                        xml,
                        QStringLiteral("--out"),
                        zugferd,
                        QStringLiteral("--format"),
                        QStringLiteral("zf"),
                        QStringLiteral("--version"),
                        QStringLiteral("2"),
                        QStringLiteral("--profile"),
                        QStringLiteral("E"),
                        QStringLiteral("--no-additional-attachments")};
    if (!runMustangCli(combine, &error, nullptr, m_parent)) {
        // Only this one complaint about the source PDF earns a second try; any other error ends
        // the run. The text is matched without regard to case.
        if (!error.contains(QLatin1String("not a valid PDF/A-1 input file"), Qt::CaseInsensitive)) {
            failure(error);
            return outcome;
        }
        // The first try may have left an output file at the path the second try writes to.
        if (QFile::exists(zugferd) && !QFile::remove(zugferd)) {
            failure(
                QStringLiteral("Die temporäre PDF konnte für den zweiten Versuch nicht entfernt werden."));
            return outcome;
        }
        // Appended to the same list, so the second try differs from the first in this option
        // alone. Its result still has to pass the comparison and validation below.
        combine << QStringLiteral("--ignorefileextension");
        if (!runMustangCli(combine, &error, nullptr, m_parent)) {
            failure(error);
            return outcome;
        }
    }

    // Reads the XML back out of the combined PDF, to show that what was embedded is what prepare()
    // wrote.
    if (!runMustangCli({QStringLiteral("--action"), QStringLiteral("extract"), QStringLiteral("--source"),
                        zugferd, QStringLiteral("--out"), extracted},
                       &error, nullptr, m_parent)) {
        failure(error);
        return outcome;
    }
    if (!sameBytes(xml, extracted)) {
        failure(QStringLiteral("Das eingebettete XML stimmt nicht mit dem erzeugten Rechnungs-XML überein."));
        return outcome;
    }

    QByteArray output;
    // No box here: the error text and Mustang's report go back to the caller, which shows them
    // together.
    if (!validateWithMustang(zugferd, &error, &output, m_parent)) {
        outcome.refused = true;
        outcome.error = error;
        outcome.output = output;
        return outcome;
    }

    // CreateNew keeps the rule from prepare() that a test file is never replaced, even if a file
    // appeared at the target in the meantime.
    if (!copyFileWhole(zugferd, m_target, nullptr, FileWriteMode::CreateNew)) {
        failure(QStringLiteral("Die geprüfte Testdatei konnte am Ziel nicht gespeichert werden."));
        return outcome;
    }
    TlPrompt::information(
        m_parent, kTitle,
        QStringLiteral("PDF und CII-XML wurden als Testdatei gespeichert. Das eingebettete XML "
                       "wurde abgeglichen.\n%1")
            .arg(QDir::toNativeSeparators(m_target)));
    // Set only after the copy succeeded, so a path in the outcome means the file is there.
    outcome.saved_path = m_target;
    return outcome;
}
