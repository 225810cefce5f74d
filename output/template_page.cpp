/*
 * Turns template elements placed in millimetres into drawing calls on an A4 PDF sheet and draws
 * everything on an offer page that surrounds the table. The writer has to be set up first, because
 * page size, margins and resolution decide the device size from which the canvas takes its pixels
 * per millimetre. The page function then receives the canvas, the elements and the offer in one
 * context and is called once for each page. Texts pass through one box function that wraps them,
 * while logos are first resolved to a local file, decoded at print size and then stretched into
 * their box.
 */
#include "output/template_page.h"

#include "core/file_checks.h"
#include "core/value_helpers.h"
#include "output/address_block.h"
#include "output/pdf_text.h"
#include "output/template_store.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLineF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

const QColor kAddressColor(QStringLiteral("#202a36"));
const QColor kPageNumberColor(QStringLiteral("#6b7280"));
const QColor kWarningColor(QStringLiteral("#a04410"));

// Rounds to the nearest pixel where a plain cast would cut off: 7.6 becomes 8, not 7.
int roundedPx(double value)
{
    return int(std::lround(value));
}

// Liberation Sans and Carlito, the Linux stand-ins of Arial and Calibri, join "ti", "fi" and "ff" into
// ligature glyphs that the PDF's text layer loses; a spacing of a sixty-fourth of a pixel keeps them
// apart and cannot be seen.
void keepLettersApart(QFont &font)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
}

// Sized in points, so Qt converts to pixels through the device's resolution; pdfFont does that
// conversion itself.
QFont pointFont(const QString &family, double points)
{
    QFont font(family);
    font.setPointSizeF(points);
    keepLettersApart(font);
    return font;
}

// Tells which roles the element loop of page one leaves out. Logo, sender and footer are drawn
// further down for every page, and the recipient comes from the address window; drawing them in
// the loop too would print them twice. The prefixes also catch the column and sum roles such as
// "col_description" and "sum_gross".
bool isPageOneOnlySkipped(const QString &role)
{
    static const QStringList skipped = {QStringLiteral("logo"),      QStringLiteral("sender"),
                                        QStringLiteral("footer"),    QStringLiteral("recipient"),
                                        QStringLiteral("positions"), QStringLiteral("totals")};
    return skipped.contains(role) || role.startsWith(QLatin1String("col_")) ||
           role.startsWith(QLatin1String("sum_"));
}

} // namespace

// Position and size are rounded separately, so the right edge can differ by a pixel from its own
// rounded value: a left edge at 10.4 and a width of 5.4 give 10 + 5 = 15, although 15.8 would
// round to 16.
QRect TemplateCanvas::rectMm(double x, double y, double width, double height) const
{
    return QRect(roundedPx(x * sx), roundedPx(y * sy), roundedPx(width * sx), roundedPx(height * sy));
}

// Call it before a painter begins on the writer, as the first page takes its layout from these
// settings. The zero margins make the device as large as the sheet; with margins, both the origin
// and the scale in templateCanvas would be off.
void setUpTemplateWriter(QPdfWriter &writer, const QString &title)
{
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(kTemplatePdfDpi);
    writer.setTitle(title);
}

// The painter must already be active, since an inactive one has no device to measure. The canvas
// keeps both pointers, so painter and writer have to outlive it.
TemplateCanvas templateCanvas(QPainter *painter, QPdfWriter *writer)
{
    TemplateCanvas canvas;
    canvas.painter = painter;
    canvas.writer = writer;
    canvas.sx = painter->device()->width() / kSheetWidthMm;
    canvas.sy = painter->device()->height() / kSheetHeightMm;
    return canvas;
}

// A point is 1/72 inch, so 12 pt at 300 dpi become 50 pixels. The lower bound of 8 pixels also
// catches a size of zero or less from a template, which Qt would not accept as a pixel size.
QFont pdfFont(const QString &family, double points, bool bold, int resolution)
{
    QFont font(family);
    font.setPixelSize(std::max(8, roundedPx(resolution * points / 72.0)));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    keepLettersApart(font);
    return font;
}

// An empty or unreadable colour text parses to an invalid colour and falls back to the default
// text colour.
QColor elementColor(const QString &color)
{
    const QColor parsed(color);
    return parsed.isValid() ? parsed : QColor(QString::fromLatin1(kTemplateTextColor));
}

// Returns the height in millimetres that the whole wrapped text needs, not limited to heightMm, so
// a caller can place the next item below it. The painter keeps the pen and font set here.
double drawTextBoxMm(const TemplateCanvas &canvas, const QString &text, double xMm, double yMm,
                     double widthMm, double points, bool bold, const QColor &color, double heightMm,
                     const QString &family)
{
    QPainter *painter = canvas.painter;
    painter->setPen(color);
    // Set before wrapping and measuring, because both below work with the painter's current font.
    painter->setFont(pdfFont(family, points, bold, canvas.writer->resolution()));
    const QRect box = canvas.rectMm(xMm, yMm, widthMm, heightMm);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    // Broken beforehand so that a word wider than the box wraps instead of being cut at its edge.
    const QString wrapped = pdfWrappedText(text, painter->font(), canvas.writer, box.width());
    painter->drawText(box, flags, wrapped);
    // Measured with the same box, flags and wrapped text as the drawing; otherwise the returned
    // height would not match what was printed.
    const QRect needed = painter->fontMetrics().boundingRect(box, flags, wrapped);
    return needed.height() / canvas.sy;
}

// Returns an absolute path to a regular file, or an empty string for every value that is refused,
// so callers need to test only for empty.
QString templateLogoPath(const QString &image)
{
    const QString value = image.trimmed();
    if (value.isEmpty())
        return QString();
    // URL schemes ("http:", "file://") and Qt resource paths are no file of the user's; a drive letter
    // is one character and does not count as a scheme.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    if (scheme.match(value).hasMatch() || value.startsWith(QLatin1Char(':')))
        return QString();
    // Network paths in either spelling.
    if (value.startsWith(QLatin1String("//")) || value.startsWith(QLatin1String("\\\\")))
        return QString();

    QString path;
    if (QDir::isAbsolutePath(value)) {
        path = QDir::cleanPath(value);
    } else {
        // Relative paths belong to the templates folder, not to wherever the program was started;
        // one that climbs out of it keeps only its file name.
        const QDir folder(templatesFolderPath());
        const QString root = QDir::cleanPath(folder.absolutePath());
        // With the root "/t/forms", the value "../x/logo.png" cleans to "/t/x/logo.png", fails the
        // prefix test and becomes "/t/forms/logo.png". The slash added to the root matters:
        // without it "/t/forms-old/logo.png" would pass as lying inside.
        path = QDir::cleanPath(folder.absoluteFilePath(value));
        if (!path.startsWith(root + QLatin1Char('/')))
            path = folder.absoluteFilePath(QFileInfo(value).fileName());
    }
    // A link to a device or a pipe is no picture; opening it could wait for ever.
    if (!isRegularFile(path))
        return QString();
    return QFileInfo(path).absoluteFilePath();
}

// Reads the picture in its full size. A null image stands for both a refused path and a failed
// read; printableTemplateLogo tells the two apart.
QImage loadTemplateLogo(const QString &image)
{
    const QString path = templateLogoPath(image);
    if (path.isEmpty())
        return QImage();
    // The reader keeps its allocation limit, so a forged picture header cannot claim gigabytes.
    QImageReader reader(path);
    return reader.read();
}

// A refused or missing path returns early without setting failed; only a file that exists but
// cannot be decoded sets it. That difference decides whether a logo counts as absent or as broken.
TemplateLogo printableTemplateLogo(const TemplateElement &element)
{
    TemplateLogo logo;
    const QString path = templateLogoPath(element.image);
    if (path.isEmpty())
        return logo;
    QImageReader reader(path);
    // Takes the size from the picture's header before decoding, so the scaling can be chosen in
    // advance. It is invalid if the format does not tell it.
    const QSize pixels = reader.size();
    // About 300 dpi of the printed size is all the paper shows; a picture of more pixels is scaled
    // down once, so a page holds kilobytes instead of the camera's megabytes.
    const double heightMm = logoHeightMm(pixels.isValid() ? pixels : QSize(1, 1), element.widthMm);
    // A logo 60 mm wide gets 60 / 25.4 * 300, rounded to 709 pixels. The minimum of 1 keeps the
    // target from being empty for a tiny or zero width.
    const QSize target(std::max(1, int(std::lround(element.widthMm / 25.4 * 300))),
                       std::max(1, int(std::lround(heightMm / 25.4 * 300))));
    // Formats that support it are decoded straight to the smaller size, which saves the memory of
    // the full picture; the others are scaled after reading.
    if (pixels.isValid() && (pixels.width() > target.width() || pixels.height() > target.height()) &&
        reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(target);
    // A big logo may need more than the reader's default allocation limit; a forged header that
    // claims gigabytes still fails.
    if (pixels.isValid() && qint64(pixels.width()) * pixels.height() <= 20000LL * 20000)
        reader.setAllocationLimit(2048);
    QImage image = reader.read();
    if (image.isNull()) {
        logo.failed = true;
        return logo;
    }
    // Reached with a larger picture when the reader could not scale while decoding. The target
    // already carries the wanted proportions, so the ratio is not worked out again.
    if (image.width() > target.width() || image.height() > target.height())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    logo.image = image;
    logo.heightMm = heightMm;
    return logo;
}

void drawTemplateLogo(const TemplateCanvas &canvas, const TemplateElement &element, const QImage &image,
                      double heightMm)
{
    if (image.isNull())
        return;
    canvas.painter->drawImage(canvas.rectMm(element.xMm, element.yMm, element.widthMm, heightMm), image);
}

// Height that belongs to the printed width: 800 x 200 pixels at 60 mm give 15 mm, unless the
// maximum is lower. The divisor of at least 1 avoids a division by zero for an empty picture.
double logoHeightMm(const QSize &pixels, double widthMm)
{
    const double height = pixels.height() * widthMm / std::max(1, pixels.width());
    return std::min(height, kLogoMaxHeightMm);
}

// Ends the box at the sheet's right edge: on a 210 mm sheet, an element at 150 mm with a width of
// 100 mm gets 60 mm.
double elementBoxWidthMm(const TemplateElement &element)
{
    return std::min(element.widthMm, kSheetWidthMm - element.xMm);
}

// The text comes as an argument because some roles print a computed text instead of their stored
// one; for a logo it is ignored. A logo is loaded from disk again on each call, so repeated
// drawing should use a prepared picture with drawTemplateLogo.
void drawTemplateElement(const TemplateCanvas &canvas, const TemplateElement &element, const QString &text)
{
    if (element.role == QLatin1String("logo")) {
        if (element.image.isEmpty())
            return;
        const TemplateLogo logo = printableTemplateLogo(element);
        drawTemplateLogo(canvas, element, logo.image, logo.heightMm);
        return;
    }
    drawTextBoxMm(canvas, text, element.xMm, element.yMm, elementBoxWidthMm(element), element.fontPt,
                  element.bold, elementColor(element.color), 80, element.fontFamily);
}

// Uses fixed positions, not the template's, and takes its scale from the writer as it gets no
// canvas. Save and restore keep its pen and font from leaking into later drawing. A blank
// returnLine leaves that line out.
void drawAddressWindow(QPainter *painter, QPdfWriter *writer, const QString &name, const QString &street,
                       const QString &zipCity, const QString &returnLine)
{
    const double sx = writer->width() / kSheetWidthMm;
    const double sy = writer->height() / kSheetHeightMm;
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    painter->save();
    painter->setPen(kAddressColor);
    if (!returnLine.trimmed().isEmpty()) {
        painter->setFont(pointFont(QStringLiteral("Calibri"), 7));
        painter->drawText(QRectF(25 * sx, 47 * sy, 78 * sx, 12 * sy), flags, returnLine);
    }
    const QFont font = pointFont(QStringLiteral("Calibri"), 10);
    drawAddressBlock(painter, {{name.trimmed(), font}, {street.trimmed(), font}, {zipCity.trimmed(), font}},
                     QRectF(25 * sx, 63 * sy, 78 * sx, (kAddressFieldBottomMm - 63) * sy));
    painter->restore();
}

// The long marks at 105 and 210 mm are for folding; the shorter one at 148.5 mm marks half the
// height of an A4 sheet.
void drawFoldMarks(QPainter *painter, QPdfWriter *writer)
{
    const double sx = writer->width() / kSheetWidthMm;
    const double sy = writer->height() / kSheetHeightMm;
    painter->save();
    QPen pen(QColor(140, 140, 140));
    pen.setWidthF(0.65);
    pen.setStyle(Qt::SolidLine);
    painter->setPen(pen);
    painter->drawLine(QLineF(5 * sx, 105 * sy, 10 * sx, 105 * sy));
    painter->drawLine(QLineF(5 * sx, 210 * sy, 10 * sx, 210 * sy));
    painter->drawLine(QLineF(5 * sx, 148.5 * sy, 8 * sx, 148.5 * sy));
    painter->restore();
}

// Works on a copy, so the template's element stays as it was. The left edge becomes 25 mm, in line
// with the address window, and the top is at least 111 mm: 100 moves down to 111, 120 stays.
TemplateElement placedHeading(const TemplateElement &heading)
{
    TemplateElement placed = heading;
    placed.xMm = 25;
    placed.yMm = std::max(placed.yMm, 111.0);
    return placed;
}

QString offerMetaText(const OfferHeader &header)
{
    return QStringLiteral("Angebots-Nr.: ") + header.offer_number + QStringLiteral("\nDatum: ") +
           isoToGermanDate(header.offer_date) + QStringLiteral("\nGültig bis: ") +
           isoToGermanDate(header.valid_until);
}

QString offerContinuationTitle(const QString &offerNumber)
{
    return QStringLiteral("Angebot ") + offerNumber + QStringLiteral(" – Fortsetzung");
}

// One line at exactly zero is enough; an offer without lines gives false.
bool hasZeroPriceLine(const OfferHeader &header)
{
    return std::any_of(header.lines.cbegin(), header.lines.cend(),
                       [](const OfferPrintLine &line) { return line.unit_price_cents == 0; });
}

void drawTemplatePage(const TemplatePageContext &context, int pageNumber)
{
    const TemplateCanvas &canvas = context.canvas;
    const OfferHeader &header = *context.header;
    if (pageNumber == 1) {
        for (const TemplateElement &element : context.elements) {
            if (isPageOneOnlySkipped(element.role))
                continue;
            // Heading and meta ignore the text stored in the template; the other roles left in the
            // loop print theirs.
            if (element.role == QLatin1String("heading"))
                drawTemplateElement(canvas, placedHeading(element), QStringLiteral("ANGEBOT"));
            else if (element.role == QLatin1String("meta"))
                drawTemplateElement(canvas, element, offerMetaText(header));
            else
                drawTemplateElement(canvas, element, element.text);
        }
        drawFoldMarks(canvas.painter, canvas.writer);
        drawAddressWindow(canvas.painter, canvas.writer, header.customer_name, header.customer_street,
                          (header.customer_zip + QLatin1Char(' ') + header.customer_city).trimmed(),
                          QString());
    }
    // Drawn outside the page-one branch, so sender, logo and footer appear once on every page, the
    // first included.
    drawTemplateElement(canvas, context.sender, context.sender.text);
    // The one prepared picture on every page: the PDF holds it once.
    if (context.logoPrepared)
        drawTemplateLogo(canvas, context.logo, context.logoImage.image, context.logoImage.heightMm);
    else
        drawTemplateElement(canvas, context.logo, context.logo.text);
    // The title box of later pages starts 12 mm above the content and is 10 mm high: with content
    // from 49 mm it spans 37 to 47 mm, leaving 2 mm free.
    const QColor textColor(QString::fromLatin1(kTemplateTextColor));
    if (pageNumber > 1)
        drawTextBoxMm(canvas, offerContinuationTitle(header.offer_number), context.tableLeftMm,
                      context.continuationTopMm - 12, context.tableWidthMm, 10, true, textColor, 10,
                      QStringLiteral("Arial"));
    drawTemplateElement(canvas, context.footer, context.footer.text);

    // The box runs from 157 to 192 mm and the text is right-aligned, so numbers of any length end
    // at the same edge.
    canvas.painter->setPen(kPageNumberColor);
    canvas.painter->setFont(pdfFont(QStringLiteral("Arial"), 8, false, canvas.writer->resolution()));
    canvas.painter->drawText(canvas.rectMm(157, 286, 35, 7), Qt::AlignRight | Qt::AlignTop,
                             QStringLiteral("Seite ") + QString::number(pageNumber));

    // Repeated on every page as long as one line has no price, so no single sheet passes for a
    // finished offer. With a footer at 275 mm it starts at 271 mm.
    if (hasZeroPriceLine(header))
        drawTextBoxMm(canvas, QStringLiteral("Entwurf: Positionen mit 0,00 € prüfen"), 18,
                      context.footerTopMm - 4, 130, 7, false, kWarningColor, 5, QStringLiteral("Arial"));
}
