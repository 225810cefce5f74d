/*
 * Prints stored PDF files and offers printing or viewing right after one was saved. promptPdfSaved
 * and reprintStoredPdf only settle which file is meant; printStoredPdf does the work for both. It
 * checks and loads the file before the printer dialog opens, so an unreadable file is reported
 * before the user picks a printer.
 */
#include "output/ui/pdf_print_dialog.h"

#include "core/file_checks.h"
#include "core/prompt.h"
#include "output/pdf_print.h"

#include <QFileInfo>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

void promptPdfSaved(QWidget *parent, const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    // The answer is the position of the button: 0 prints, 1 opens the file, and anything else,
    // such as 2 for "Schliessen", does nothing.
    const int chosen = TlPrompt::choice(parent, QMessageBox::Information, QStringLiteral("PDF gespeichert"),
                                        QStringLiteral("Das Dokument wurde gespeichert.\n\n") + path +
                                            QStringLiteral("\n\nJetzt drucken oder ansehen?"),
                                        {QStringLiteral("Drucken / Druckerauswahl"),
                                         QStringLiteral("PDF ansehen"), QStringLiteral("Schliessen")},
                                        2, 2);
    if (chosen == 0) {
        printStoredPdf(parent, path);
    } else if (chosen == 1) {
        if (!TlDesktop::openLocalPath(path))
            TlPrompt::warning(parent, QStringLiteral("PDF oeffnen"),
                              QStringLiteral("Die PDF konnte nicht automatisch geoeffnet werden:\n") + path);
    }
}

void printStoredPdf(QWidget *parent, const QString &path)
{
    if (QString refusal; !checkRegularFile(path, &refusal))
        return void(TlPrompt::warning(parent, QStringLiteral("PDF drucken"), refusal));
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(path);
    const int pages = document.pageCount();
    // A file that loads but has no pages is refused too, since the range 1 to pages would be
    // empty.
    if (error != QPdfDocument::Error::None || pages < 1) {
        TlPrompt::warning(parent, QStringLiteral("PDF drucken"),
                          QStringLiteral("Die gespeicherte PDF-Datei konnte nicht gelesen werden:\n") + path);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(path).completeBaseName());
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(false);
    // Printer and dialog count pages from 1, so a file of 5 pages offers 1 to 5.
    printer.setFromTo(1, pages);

    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("PDF drucken - Drucker auswaehlen"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, pages);
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return;
    // Checked only after the dialog, because the user can change the printer there.
    if (!printer.isValid()) {
        TlPrompt::warning(parent, QStringLiteral("Drucken"),
                          QStringLiteral("Kein gueltiger Drucker gewaehlt."));
        return;
    }
    // Zero-based, unlike the dialog: 5 pages give 0 to 4, the whole file. Only an explicit page
    // range replaces this, with the dialog's numbers passed through printPageRange.
    PdfPageRange range{0, pages - 1};
    if (printer.printRange() == QPrinter::PageRange)
        range = printPageRange(pages, printer.fromPage(), printer.toPage());
    // Success stays silent; a job that never started and one that broke off get different texts,
    // because part of the latter may already be printed.
    switch (printPdfPages(document, printer, range.first, range.last)) {
    case PdfPrintResult::NotStarted:
        TlPrompt::warning(parent, QStringLiteral("Drucken"),
                          QStringLiteral("Druckauftrag konnte nicht gestartet werden."));
        break;
    case PdfPrintResult::Incomplete:
        TlPrompt::warning(
            parent, QStringLiteral("Drucken"),
            QStringLiteral("Der Druckauftrag wurde nicht vollstaendig erzeugt. Bitte Drucker pruefen."));
        break;
    case PdfPrintResult::Printed:
        break;
    }
}

void reprintStoredPdf(QWidget *parent, const QString &folder)
{
    const QString path =
        TlPrompt::openFileName(parent, QStringLiteral("Gespeichertes PDF zum Nachdruck auswaehlen"), folder,
                               QStringLiteral("PDF-Dokumente (*.pdf)"));
    // A cancelled file dialog gives an empty path and ends without a message.
    if (!path.isEmpty())
        printStoredPdf(parent, path);
}
