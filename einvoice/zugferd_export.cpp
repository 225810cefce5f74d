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

void failure(QWidget *parent, const QString &text)
{
    TlPrompt::warning(parent, kTitle, text);
}

bool sameBytes(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    return a.readAll() == b.readAll();
}

} // namespace

ZugferdTestOutcome runZugferdTestExport(QWidget *parent, const QSqlDatabase &db, qint64 invoiceId,
                                        const QString &baseName, const EInvoiceExportData &data)
{
    ZugferdTestOutcome outcome;
    // Without the tools the export cannot end well; say so before the user picks a file.
    QString error;
    if (!mustangToolsPresent(&error)) {
        failure(parent, error);
        return outcome;
    }
    const QString outputFolder = QDir(dataRootFolder()).filePath(QStringLiteral("ZUGFeRD_Test"));
    if (!QDir().mkpath(outputFolder)) {
        failure(parent, QStringLiteral("Der Ausgabeordner konnte nicht erstellt werden."));
        return outcome;
    }
    const QString target =
        TlPrompt::saveFileName(parent, QStringLiteral("ZUGFeRD-Test-PDF speichern"),
                               QDir(outputFolder).filePath(baseName + QStringLiteral("_ZUGFeRD_TEST.pdf")),
                               QStringLiteral("PDF (*.pdf)"));
    if (target.isEmpty())
        return outcome;
    // The save dialog may already have asked about replacing; a test file is never replaced.
    if (QFileInfo::exists(target)) {
        failure(parent, QStringLiteral("Bitte für den Testexport einen neuen Dateinamen wählen."));
        return outcome;
    }

    // Removed with everything in it when this function returns, whatever the outcome.
    QTemporaryDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("tolvanis-zugferd-XXXXXX")));
    if (!work.isValid()) {
        failure(parent, QStringLiteral("Temporärer Ordner ist nicht verfügbar."));
        return outcome;
    }
    const QString pdfA = work.filePath(QStringLiteral("invoice-a1.pdf"));
    const QString xml = work.filePath(QStringLiteral("invoice.xml"));
    const QString zugferd = work.filePath(QStringLiteral("invoice-zugferd.pdf"));
    const QString extracted = work.filePath(QStringLiteral("extracted.xml"));

    if (!writeZugferdCii(data, xml, &error)) {
        failure(parent, error);
        return outcome;
    }

    writeInvoicePdf(parent, db.connectionName(), invoiceId, pdfA);
    if (!pdfFilePresent(pdfA)) {
        failure(parent, QStringLiteral("Das PDF/A-1b für die Rechnung konnte nicht erzeugt werden."));
        return outcome;
    }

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
    if (!runMustangCli(combine, &error, nullptr, parent)) {
        if (!error.contains(QLatin1String("not a valid PDF/A-1 input file"), Qt::CaseInsensitive)) {
            failure(parent, error);
            return outcome;
        }
        if (QFile::exists(zugferd) && !QFile::remove(zugferd)) {
            failure(parent, QStringLiteral(
                                "Die temporäre PDF konnte für den zweiten Versuch nicht entfernt werden."));
            return outcome;
        }
        combine << QStringLiteral("--ignorefileextension");
        if (!runMustangCli(combine, &error, nullptr, parent)) {
            failure(parent, error);
            return outcome;
        }
    }

    if (!runMustangCli({QStringLiteral("--action"), QStringLiteral("extract"), QStringLiteral("--source"),
                        zugferd, QStringLiteral("--out"), extracted},
                       &error, nullptr, parent)) {
        failure(parent, error);
        return outcome;
    }
    if (!sameBytes(xml, extracted)) {
        failure(parent,
                QStringLiteral("Das eingebettete XML stimmt nicht mit dem erzeugten Rechnungs-XML überein."));
        return outcome;
    }

    QByteArray output;
    if (!validateWithMustang(zugferd, &error, &output, parent)) {
        outcome.refused = true;
        outcome.error = error;
        outcome.output = output;
        return outcome;
    }

    if (!copyFileWhole(zugferd, target, nullptr, FileWriteMode::CreateNew)) {
        failure(parent, QStringLiteral("Die geprüfte Testdatei konnte am Ziel nicht gespeichert werden."));
        return outcome;
    }
    TlPrompt::information(
        parent, kTitle,
        QStringLiteral("PDF und CII-XML wurden als Testdatei gespeichert. Das eingebettete XML "
                       "wurde abgeglichen.\n%1")
            .arg(QDir::toNativeSeparators(target)));
    outcome.saved_path = target;
    return outcome;
}
