#include "einvoice/zugferd_export.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "einvoice/mustang_cli.h"
#include "einvoice/zugferd_cii.h"
#include "output/invoice_pdf.h"
#include "output/pdf_print.h"
#include "sales/ui/invoice_manager_widget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>

namespace {

const QString kTitle = QStringLiteral("ZUGFeRD-Testexport");

void failure(InvoiceManagerWidget *page, const QString &text)
{
    TlPrompt::warning(page, kTitle, text);
}

bool sameBytes(const QString &first, const QString &second)
{
    QFile a(first);
    QFile b(second);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        return false;
    return a.readAll() == b.readAll();
}

void showRefusal(InvoiceManagerWidget *page, const QString &error, const QByteArray &output)
{
    QMessageBox box(QMessageBox::Warning, kTitle,
                    QStringLiteral("Mustang hat die Testdatei nicht freigegeben.\n%1").arg(error),
                    QMessageBox::Close, page);
    box.setObjectName(QStringLiteral("mustangRefusal"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Close);
    const QString details = QString::fromUtf8(output);
    if (!details.isEmpty())
        box.setDetailedText(details);
    TlPrompt::execDialog(&box);
}

} // namespace

void exportZugferdTest(InvoiceManagerWidget *page, qint64 invoiceId, const QString &baseName,
                       const EInvoiceExportData &data)
{
    const QString outputFolder = QDir(dataRootFolder()).filePath(QStringLiteral("ZUGFeRD_Test"));
    if (!QDir().mkpath(outputFolder)) {
        failure(page, QStringLiteral("Der Ausgabeordner konnte nicht erstellt werden."));
        return;
    }
    const QString target =
        TlPrompt::saveFileName(page, QStringLiteral("ZUGFeRD-Test-PDF speichern"),
                               QDir(outputFolder).filePath(baseName + QStringLiteral("_ZUGFeRD_TEST.pdf")),
                               QStringLiteral("PDF (*.pdf)"));
    if (target.isEmpty())
        return;
    // The save dialog may already have asked about replacing; a test file is never replaced.
    if (QFileInfo::exists(target)) {
        failure(page, QStringLiteral("Bitte für den Testexport einen neuen Dateinamen wählen."));
        return;
    }

    // Removed with everything in it when this function returns, whatever the outcome.
    QTemporaryDir work(QDir(QDir::tempPath()).filePath(QStringLiteral("tolvanis-zugferd-XXXXXX")));
    if (!work.isValid()) {
        failure(page, QStringLiteral("Temporärer Ordner ist nicht verfügbar."));
        return;
    }
    const QString pdfA = work.filePath(QStringLiteral("invoice-a1.pdf"));
    const QString xml = work.filePath(QStringLiteral("invoice.xml"));
    const QString zugferd = work.filePath(QStringLiteral("invoice-zugferd.pdf"));
    const QString extracted = work.filePath(QStringLiteral("extracted.xml"));

    QString error;
    if (!writeZugferdCii(data, xml, &error)) {
        failure(page, error);
        return;
    }

    renderInvoicePdf(page, invoiceId, pdfA);
    if (!pdfFilePresent(pdfA)) {
        failure(page, QStringLiteral("Das PDF/A-1b für die Rechnung konnte nicht erzeugt werden."));
        return;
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
    if (!runMustangCli(combine, &error, nullptr, page)) {
        if (!error.contains(QLatin1String("not a valid PDF/A-1 input file"), Qt::CaseInsensitive)) {
            failure(page, error);
            return;
        }
        if (QFile::exists(zugferd) && !QFile::remove(zugferd)) {
            failure(page, QStringLiteral(
                              "Die temporäre PDF konnte für den zweiten Versuch nicht entfernt werden."));
            return;
        }
        combine << QStringLiteral("--ignorefileextension");
        if (!runMustangCli(combine, &error, nullptr, page)) {
            failure(page, error);
            return;
        }
    }

    if (!runMustangCli({QStringLiteral("--action"), QStringLiteral("extract"), QStringLiteral("--source"),
                        zugferd, QStringLiteral("--out"), extracted},
                       &error, nullptr, page)) {
        failure(page, error);
        return;
    }
    if (!sameBytes(xml, extracted)) {
        failure(page,
                QStringLiteral("Das eingebettete XML stimmt nicht mit dem erzeugten Rechnungs-XML überein."));
        return;
    }

    QByteArray output;
    if (!validateWithMustang(zugferd, &error, &output, page)) {
        showRefusal(page, error, output);
        return;
    }

    if (!QFile::copy(zugferd, target)) {
        failure(page, QStringLiteral("Die geprüfte Testdatei konnte am Ziel nicht gespeichert werden."));
        return;
    }
    TlPrompt::information(
        page, kTitle,
        QStringLiteral("PDF und CII-XML wurden als Testdatei gespeichert. Das eingebettete XML "
                       "wurde abgeglichen.\n%1")
            .arg(QDir::toNativeSeparators(target)));
    promptPdfSaved(page, target);
}
