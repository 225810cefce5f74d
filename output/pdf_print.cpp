/*
 * Turns a one-based page choice into page indexes and prints those pages as scaled images. The
 * range from printPageRange supplies first and last for printPdfPages, which keeps one painter
 * open for the whole job. A page that cannot be measured, rendered or followed by a new sheet
 * stops the loop, and the painter is still ended.
 */
#include "output/pdf_print.h"

#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>

#include <algorithm>
#include <cmath>

PdfPageRange printPageRange(int pageCount, int fromPage, int toPage)
{
    // An empty document counts as one page, giving 0..0. With 5 pages, a choice of 7 to 9 becomes
    // 5 to 5 and so 4..4.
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
    // At 600 dpi the factor is about 0.417: a page 4800 pixels wide is rendered 2000 wide and
    // drawImage stretches it back.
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
        // Asked for only between pages, so no blank sheet follows the last one.
        if (page < last && !printer.newPage()) {
            complete = false;
            break;
        }
    }
    painter.end();
    return complete ? PdfPrintResult::Printed : PdfPrintResult::Incomplete;
}
