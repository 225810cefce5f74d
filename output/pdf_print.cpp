#include "output/pdf_print.h"

#include "core/prompt.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

void promptPdfSaved(QWidget *parent, const QString &path)
{
    if (!QFileInfo::exists(path))
        return;
    const int chosen = TlPrompt::choice(parent, QMessageBox::Information, QStringLiteral("PDF gespeichert"),
                                        QStringLiteral("Das Dokument wurde gespeichert.\n\n") + path +
                                            QStringLiteral("\n\nJetzt drucken oder ansehen?"),
                                        {QStringLiteral("Drucken / Druckerauswahl"),
                                         QStringLiteral("PDF ansehen"), QStringLiteral("Schliessen")},
                                        2);
    if (chosen == 0) {
        printStoredPdf(parent, path);
    } else if (chosen == 1) {
        if (!TlDesktop::openLocalPath(path))
            TlPrompt::warning(parent, QStringLiteral("PDF oeffnen"),
                              QStringLiteral("Die PDF konnte nicht automatisch geoeffnet werden:\n") + path);
    }
}

PdfPageRange printPageRange(int pageCount, int fromPage, int toPage)
{
    const int n = std::max(pageCount, 1);
    if (fromPage - 1 > n - 1)
        fromPage = n;
    PdfPageRange range;
    range.first = std::max(0, fromPage - 1);
    if (toPage - 1 > n - 1)
        toPage = n;
    range.last = std::max(range.first, toPage - 1);
    return range;
}

PdfPrintResult printPdfPages(QPdfDocument &document, QPrinter &printer, int first, int last)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return PdfPrintResult::NotStarted;
    bool complete = true;
    const double factor = std::min(1.0, 250.0 / std::max(printer.resolution(), 1));
    for (int page = first; page <= last; ++page) {
        const QRect area = printer.pageRect(QPrinter::DevicePixel).toRect();
        const QSizeF points = document.pagePointSize(page);
        if (area.isEmpty() || points.isEmpty()) {
            complete = false;
            break;
        }
        const QSize target = points.scaled(QSizeF(area.size()), Qt::KeepAspectRatio).toSize();
        const QSize imageSize(std::max(1, int(std::lround(target.width() * factor))),
                              std::max(1, int(std::lround(target.height() * factor))));
        QImage image = document.render(page, imageSize);
        if (image.isNull()) {
            complete = false;
            break;
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        // Outside full-page mode the painter's origin already is the printable area's corner.
        const QRect placed((area.width() - target.width()) / 2, (area.height() - target.height()) / 2,
                           target.width(), target.height());
        painter.drawImage(placed, image);
        image = QImage();
        if (page < last && !printer.newPage()) {
            complete = false;
            break;
        }
    }
    painter.end();
    return complete ? PdfPrintResult::Printed : PdfPrintResult::Incomplete;
}

void printStoredPdf(QWidget *parent, const QString &path)
{
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(path);
    const int pages = document.pageCount();
    if (error != QPdfDocument::Error::None || pages < 1) {
        TlPrompt::warning(parent, QStringLiteral("PDF drucken"),
                          QStringLiteral("Die gespeicherte PDF-Datei konnte nicht gelesen werden:\n") + path);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(path).completeBaseName());
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setFullPage(false);
    printer.setFromTo(1, pages);

    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("PDF drucken - Drucker auswaehlen"));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setMinMax(1, pages);
    if (TlPrompt::execDialog(&dialog) != QDialog::Accepted)
        return;
    if (!printer.isValid()) {
        TlPrompt::warning(parent, QStringLiteral("Drucken"),
                          QStringLiteral("Kein gueltiger Drucker gewaehlt."));
        return;
    }
    PdfPageRange range{0, pages - 1};
    if (printer.printRange() == QPrinter::PageRange)
        range = printPageRange(pages, printer.fromPage(), printer.toPage());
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
    if (!path.isEmpty())
        printStoredPdf(parent, path);
}
