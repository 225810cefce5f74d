/*
 * Measures and draws the positions table of an offer page, with columns placed by their own
 * template elements or with cells at fixed fractions of the table width. A caller takes the row
 * height from offerRowHeight and passes it to drawPositionRow, which draws the row as one chunk
 * that is both first and last. For a row too tall for a page, positionDescriptionLines and
 * positionRowSplit supply the lines and the limits, and drawPositionRowChunk draws each piece.
 * Measuring and drawing have to agree on text, font and width, or the description's last lines
 * fall outside the row.
 */
#include "output/template_positions.h"

#include "core/value_helpers.h"
#include "output/pdf_text.h"

#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace {

const QColor kBandColor(QStringLiteral("#e8eef4"));
const QColor kRuleColor(QStringLiteral("#cdd4dc"));
const QColor kGrey(QStringLiteral("#6b7280"));

QColor textColor()
{
    return QColor(QString::fromLatin1(kTemplateTextColor));
}

// Uses the writer's own resolution instead of pdfFont's default, so that the pixel size suits the
// device: 8 pt at 150 dpi is 16.67, rounded to 17 px.
QFont arial(const TemplateCanvas &canvas, double points, bool bold = false)
{
    return pdfFont(QStringLiteral("Arial"), points, bold, canvas.writer->resolution());
}

Qt::Alignment horizontal(bool rightAlign)
{
    return rightAlign ? Qt::AlignRight : Qt::AlignLeft;
}

} // namespace

// The extra lines belong to the measured text too, so an article number or a discount makes the
// row taller.
QString positionDescriptionText(const OfferPrintLine &line)
{
    QString text = line.description;
    if (!line.sku.isEmpty())
        text += QStringLiteral("\nArt.: ") + line.sku;
    // Basis points divided by 100 give the percentage: 250 reads "2,50 %".
    if (line.discount_bp > 0)
        text += QStringLiteral("\nRabatt: ") + germanLocale().toString(line.discount_bp / 100.0, 'f', 2) +
                QStringLiteral(" %");
    return text;
}

// Passing 0 as the discount gives the amount before it; drawPositionRowChunk subtracts net_cents
// from this to get the discount in cents.
qint64 positionListCents(const OfferPrintLine &line)
{
    return lineNetCents(line.unit_price_cents, line.quantity, 0);
}

// Whole quantities keep their decimals: 2.5 reads "2,500" and 2 reads "2,000".
QString positionQuantityText(double quantity)
{
    return germanLocale().toString(quantity, 'f', 3);
}

// Tries 7.7, 7.4, 7.1 pt and so on until the text fits. Fonts have whole pixel sizes, so a step
// may change nothing: at 150 dpi 7.4 pt (15.42) and 7.1 pt (14.79) both give 15 px. A text still
// too wide at the lower limit is returned at that size.
double quantityCellPoints(const TemplateCanvas &canvas, const QString &text, int boxWidthPx)
{
    double points = 7.7;
    while (points > 6.5 &&
           QFontMetrics(arial(canvas, points), canvas.writer).horizontalAdvance(text) > boxWidthPx - 3)
        points -= 0.3;
    return points;
}

namespace {

// The font at which every line of the text fits the width, no smaller than a whole text may get.
QFont fontFittingLines(const QFont &font, const QString &text, QPaintDevice *device, int width)
{
    QFont fitted = font;
    // Each line is fitted by itself and the smallest result serves the whole text, so that the
    // lines of a cell share one size.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QFont candidate = pdfFontToFit(font, line, device, width, kWholeTextMinimumPoints);
        // QFont reports -1 points for a font sized in pixels; such a starting font gives way to
        // the first line's candidate.
        if (fitted.pointSizeF() <= 0 || candidate.pointSizeF() < fitted.pointSizeF())
            fitted = candidate;
    }
    return fitted;
}

} // namespace

void drawColumnHeading(const TemplateTableContext &table, const TemplateElement &column, const QString &label,
                       bool rightAlign, double yMm)
{
    QPainter *painter = table.canvas.painter;
    painter->setPen(elementColor(column.color));
    // Starting 1 mm down with a height of 8 mm, the box ends at the bottom of the 9 mm band.
    const QRect box = table.canvas.rectMm(column.xMm, yMm + 1, column.widthMm, 8);
    // A head wider than its column is set smaller, not cut at the column's edge.
    painter->setFont(
        fontFittingLines(pdfFont(column.fontFamily, column.fontPt, true, table.canvas.writer->resolution()),
                         label, table.canvas.writer, box.width()));
    painter->drawText(box, horizontal(rightAlign) | Qt::AlignVCenter | Qt::TextSingleLine, label);
}

void drawColumnCell(const TemplateTableContext &table, const TemplateElement &column, const QString &text,
                    bool rightAlign, double yMm, double heightMm, bool whole)
{
    QPainter *painter = table.canvas.painter;
    painter->setPen(elementColor(column.color));
    QFont font = pdfFont(column.fontFamily, column.fontPt, false, table.canvas.writer->resolution());
    // The millimetre added at the top is taken off the height, so the box ends exactly at the
    // row's lower edge.
    const QRect box = table.canvas.rectMm(column.xMm, yMm + 1, column.widthMm, heightMm - 1);
    // Quantities, units and amounts keep each line whole: set smaller rather than broken, so that
    // an amount keeps its "€" and a unit its letters.
    if (whole)
        font = fontFittingLines(font, text, table.canvas.writer, box.width());
    painter->setFont(font);
    // The breaks are worked out for the final font and this box width, so the font has to be
    // settled, shrunk or not, before this call.
    painter->drawText(box, horizontal(rightAlign) | Qt::AlignTop | Qt::TextWordWrap,
                      pdfWrappedText(text, font, table.canvas.writer, box.width(), rightAlign));
}

// Takes pen and font from the painter, so the caller sets both first. left and width are fractions
// of the table width: 0.50 in a table at 18 mm and 174 mm wide starts at 105 mm.
void drawHeaderLabel(const TemplateTableContext &table, double left, double width, const QString &label,
                     Qt::Alignment alignment, double yMm)
{
    QPainter *painter = table.canvas.painter;
    const QRect box = table.canvas.rectMm(table.tableLeftMm + left * table.tableWidthMm, yMm + 1,
                                          width * table.tableWidthMm, 7);
    // Kept so that a label that had to shrink does not make the labels after it smaller as well.
    const QFont font = painter->font();
    painter->setFont(fontFittingLines(font, label, table.canvas.writer, box.width()));
    painter->drawText(box, alignment | Qt::AlignVCenter, label);
    painter->setFont(font);
}

void drawPositionsHeader(const TemplateTableContext &table, double yMm)
{
    QPainter *painter = table.canvas.painter;
    // The band goes down before the labels, since the fill would cover them.
    painter->fillRect(table.canvas.rectMm(table.tableLeftMm, yMm, table.tableWidthMm, 9), kBandColor);
    if (table.columnMode) {
        drawColumnHeading(table, table.colPosition, QStringLiteral("Pos."), false, yMm);
        drawColumnHeading(table, table.colDescription, QStringLiteral("Beschreibung"), false, yMm);
        drawColumnHeading(table, table.colQuantity, QStringLiteral("Menge"), true, yMm);
        drawColumnHeading(table, table.colUnit, QStringLiteral("Einheit"), false, yMm);
        drawColumnHeading(table, table.colPrice, QStringLiteral("Einzelpreis"), true, yMm);
        drawColumnHeading(table, table.colAmount, QStringLiteral("Gesamt"), true, yMm);
        return;
    }
    painter->setPen(textColor());
    painter->setFont(arial(table.canvas, 8, true));
    drawHeaderLabel(table, 0.01, 0.06, QStringLiteral("Pos."), Qt::AlignLeft, yMm);
    drawHeaderLabel(table, 0.08, 0.41, QStringLiteral("Beschreibung"), Qt::AlignLeft, yMm);
    drawHeaderLabel(table, 0.50, 0.12, QStringLiteral("Menge"), Qt::AlignRight, yMm);
    drawHeaderLabel(table, 0.64, 0.14, QStringLiteral("VK netto"), Qt::AlignRight, yMm);
    drawHeaderLabel(table, 0.80, 0.19, QStringLiteral("Gesamt netto"), Qt::AlignRight, yMm);
}

namespace {

// Column mode measures in the description column's own font: measuring at a fixed 8.3 pt would cut a
// larger font's last lines off at the cell's bottom.
QFont descriptionFont(const TemplateTableContext &table)
{
    // The 8.3 pt Arial of the default layout is the font drawPositionRowChunk gives to
    // drawTextBoxMm; change both together.
    return table.columnMode ? pdfFont(table.colDescription.fontFamily, table.colDescription.fontPt, false,
                                      table.canvas.writer->resolution())
                            : arial(table.canvas, 8.3);
}

int descriptionWidthPx(const TemplateTableContext &table)
{
    // 0.41 is also the fraction the default layout draws the description in: 71.34 mm of a 174 mm
    // table.
    const double widthMm =
        table.columnMode ? std::max(table.colDescription.widthMm, 20.0) : 0.41 * table.tableWidthMm;
    return int(std::lround(widthMm * table.canvas.sx));
}

// The floor for short rows; positionRowSplit uses it for the chunks of a split row too.
double leastRowHeight(const TemplateTableContext &table)
{
    return table.columnMode ? 11.0 : 9.0;
}

} // namespace

double offerRowHeight(const TemplateTableContext &table, const OfferPrintLine &line)
{
    const TemplateCanvas &canvas = table.canvas;
    const QFont font = descriptionFont(table);
    // fontMetrics() below measures with the painter's current font, so the font has to be set
    // first.
    canvas.painter->setFont(font);
    // The height of 1 << 20 pixels is far more than a description takes; only the width shapes the
    // text.
    const QRect box(0, 0, descriptionWidthPx(table), 1 << 20);
    // Measured as drawn: broken at words, and inside a word wider than the column.
    const QRect needed = canvas.painter->fontMetrics().boundingRect(
        box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
        pdfWrappedText(positionDescriptionText(line), font, canvas.writer, box.width()));
    // Pixels go back to millimetres, plus 3 mm of padding that positionRowSplit repeats. Text of
    // 12 mm gives a 15 mm row.
    double height = needed.height() / canvas.sy + 3;
    // Room for the discount under the amount in column mode: text of 12 mm then gives 12 + 3 + 6 =
    // 21 mm.
    if (table.columnMode && line.discount_bp > 0)
        height += 6;
    return std::max(height, leastRowHeight(table));
}

QStringList positionDescriptionLines(const TemplateTableContext &table, const OfferPrintLine &line)
{
    // Same text, font and width as in offerRowHeight, so the lines handed out for splitting match
    // the height that was measured.
    return pdfTextLines(positionDescriptionText(line), descriptionFont(table), table.canvas.writer,
                        descriptionWidthPx(table));
}

RowSplitMetrics positionRowSplit(const TemplateTableContext &table, const OfferPrintLine &line,
                                 double bottomMm, double freshTopMm)
{
    RowSplitMetrics metrics;
    // The distance from one description line to the next, in millimetres, so that a number of
    // lines can be turned into a chunk height.
    metrics.step = QFontMetrics(descriptionFont(table), table.canvas.writer).lineSpacing() / table.canvas.sy;
    metrics.padding = 3;
    metrics.laterMinimum = leastRowHeight(table);
    // The amount cell's second line in column mode holds the discount.
    metrics.firstMinimum = metrics.laterMinimum + (table.columnMode && line.discount_bp > 0 ? 6 : 0);
    metrics.bottom = bottomMm;
    metrics.freshTop = freshTopMm;
    return metrics;
}

void drawPositionRow(const TemplateTableContext &table, const OfferPrintLine &line, int number, double yMm,
                     double heightMm)
{
    drawPositionRowChunk(table, line, number, yMm, heightMm, positionDescriptionText(line), true, true);
}

void drawPositionRowChunk(const TemplateTableContext &table, const OfferPrintLine &line, int number,
                          double yMm, double heightMm, const QString &description, bool first, bool last)
{
    const TemplateCanvas &canvas = table.canvas;
    QPainter *painter = canvas.painter;
    QPen rule(kRuleColor);
    rule.setWidthF(1);
    painter->setPen(rule);
    // The rule lies on the lower edge of the chunk, so a row split over pages is closed by a line
    // on each of them.
    painter->drawLine(QLineF(table.tableLeftMm * canvas.sx, (yMm + heightMm) * canvas.sy,
                             table.tableRightMm * canvas.sx, (yMm + heightMm) * canvas.sy));

    // Both amounts come from the whole line, not from the chunk: a list price of 10000 cents and a
    // net of 9000 give a discount of 1000.
    const qint64 list = positionListCents(line);
    const qint64 discount = list - line.net_cents;
    // A continued chunk carries its row's number with the mark "(F.)" and its lines only.
    const QString position = QString::number(number) + (first ? QString() : QStringLiteral(" (F.)"));
    if (table.columnMode) {
        drawColumnCell(table, table.colPosition, position, false, yMm, heightMm);
        drawColumnCell(table, table.colDescription, description, false, yMm, heightMm);
        // Quantity, unit and prices belong to the row, not to its text; repeated on a continued
        // page they would read like a second position.
        if (!first)
            return;
        QString amount = formatCentsDe(list);
        // The line break puts the discount under the list amount in the same cell, which is why
        // the first chunk needs the extra 6 mm.
        if (line.discount_bp > 0)
            amount += QStringLiteral("\n-") + formatCentsDe(discount);
        drawColumnCell(table, table.colQuantity, positionQuantityText(line.quantity), true, yMm, heightMm,
                       true);
        drawColumnCell(table, table.colUnit, line.unit, false, yMm, heightMm, true);
        drawColumnCell(table, table.colPrice, formatCentsDe(line.unit_price_cents), true, yMm, heightMm,
                       true);
        drawColumnCell(table, table.colAmount, amount, true, yMm, heightMm, true);
        return;
    }

    const double left = table.tableLeftMm;
    const double width = table.tableWidthMm;
    const QColor color = textColor();
    painter->setPen(color);
    painter->setFont(arial(canvas, 8));
    painter->drawText(canvas.rectMm(left + 0.01 * width, yMm + 1, 0.06 * width, heightMm - 1),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, position);
    // Starts 1 mm below the row's top like the other cells and is cut at the row's end, so the
    // height passed in must come from the same measuring.
    drawTextBoxMm(canvas, description, left + 0.08 * width, yMm + 1, 0.41 * width, 8.3, false, color,
                  heightMm - 1, QStringLiteral("Arial"));

    if (first) {
        // This layout has no unit column, so the unit follows the quantity in its cell and counts
        // when the font is shrunk to fit.
        const QString quantity = positionQuantityText(line.quantity) + QLatin1Char(' ') + line.unit;
        const QRect quantityBox = canvas.rectMm(left + 0.50 * width, yMm + 1, 0.12 * width, 7);
        // Pen and font are set again here, so that the cells do not depend on what drawTextBoxMm
        // leaves in the painter.
        painter->setPen(color);
        painter->setFont(arial(canvas, quantityCellPoints(canvas, quantity, quantityBox.width())));
        painter->drawText(quantityBox, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, quantity);

        painter->setFont(arial(canvas, 7.7));
        painter->drawText(canvas.rectMm(left + 0.64 * width, yMm + 1, 0.14 * width, heightMm - 1),
                          Qt::AlignRight | Qt::AlignTop, formatCentsDe(line.unit_price_cents));
        painter->drawText(canvas.rectMm(left + 0.80 * width, yMm + 1, 0.19 * width, heightMm - 1),
                          Qt::AlignRight | Qt::AlignTop, formatCentsDe(list));
    }
    // The default layout places the discount in the lowest 5 mm of the last chunk, in grey: in a 9
    // mm row it takes the strip from 4 to 9 mm, below the list amount.
    if (last && line.discount_bp > 0) {
        painter->setPen(kGrey);
        painter->setFont(arial(canvas, 7.5));
        painter->drawText(canvas.rectMm(left + 0.80 * width, yMm + heightMm - 5, 0.19 * width, 5),
                          Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("-") + formatCentsDe(discount));
    }
}
