/*
 * Plans and draws the position table of the control PDF. layoutControlTable reads the table's
 * place from the template, sets the intro above it if needed, and splits the invoice lines into
 * row chunks per page, adding a page when the summary has no room. drawControlTable later paints
 * one such page from the chunks without measuring again, so both must agree on row heights, the
 * header row and the gaps. The small text functions serve them with wrapped descriptions,
 * quantities and discounts.
 */
#include "forms/control_table.h"

#include "core/value_helpers.h"
#include "forms/check_text.h"
#include "forms/template_format.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// Height of the column headings with their separator. The layout counts it at the top of each page
// and the drawing adds it before the first row, so both have to use this one value.
constexpr double kHeaderRow = 11;

bool refuse(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

double measureIntroText(const QString &text, double width, bool bold)
{
    // Measured a hundred times larger: metrics of a three-pixel font are rounded to whole pixels.
    constexpr double scale = 100;
    // 3 is the pixel size that the renderer's 9 pt intro text gets (9 × 25.4 / 72 = 3.175). If the
    // drawn size changes, this one must follow, or the measured heights no longer fit.
    const QFontMetricsF metrics(checkFont(QStringLiteral("Arial"), int(3 * scale), bold));
    const QRectF box = metrics.boundingRect(QRectF(0, 0, width * scale, 1000 * scale),
                                            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return box.height() / scale;
}

// Estimates how many characters fit the description column, taking a fifth of the point size as
// millimetres per character: width 170 at 10 pt gives (93.5 - 6) / 2 = 43.75, cut to 43.
int controlCharacterLimit(const ControlTableGeometry &geometry)
{
    return std::max(17, int((geometry.width * 0.55 - 6) / (geometry.fontPt * 0.2)));
}

// Yields at least one line even for an empty description, because wrapByCharacters never returns
// an empty list; each position therefore gets a row with its number and amount.
QStringList controlTextLines(const InvoiceLine &line, int limit)
{
    QString text = line.description.trimmed();
    if (!line.sku.isEmpty())
        text += QStringLiteral("\nArt.-Nr.: ") + line.sku;
    return wrapByCharacters(text, limit);
}

// Millimetres the summary needs below the rows. The closing text is not included, which is why
// drawSummary tests for its room separately.
double controlSummaryRoom(bool smallBusiness, bool paymentTerms)
{
    return (smallBusiness ? 39 : 35) + (paymentTerms ? 10 : 0);
}

bool layoutControlTable(const QJsonObject &form, const QList<InvoiceLine> &lines, const QString &introText,
                        bool introBold, bool smallBusiness, ControlTableLayout *layout, QString *error,
                        const IntroMeasure &measure, bool paymentTerms)
{
    QJsonObject table = findElementByRole(form, QStringLiteral("positions"));
    const bool positionsItem = !table.isEmpty();
    // Templates without a table element are served by their description column, which supplies the
    // height and font size.
    if (!positionsItem)
        table = findElementByRole(form, QStringLiteral("col_description"));
    if (table.isEmpty())
        return refuse(error, QStringLiteral("In der Vorlage fehlt eine Positionstabelle. Bitte das Element "
                                            "'Positionstabelle' im Designer einfügen."));

    ControlTableLayout result;
    ControlTableGeometry &g = result.geometry;
    const QJsonObject column = findElementByRole(form, QStringLiteral("col_position"));
    g.left = clampTo(column.isEmpty() ? itemNumber(table, QStringLiteral("x_mm"), 20)
                                      : itemNumber(column, QStringLiteral("x_mm"), 16),
                     12, 75);
    g.top = clampTo(itemNumber(table, QStringLiteral("y_mm"), 122), 45, 225);
    // A single column's width says nothing about the table, so 180 is taken in that case. The
    // upper bound keeps the right edge at 198 or less: with left at 20, a width of 190 becomes
    // 178.
    g.width =
        clampTo(positionsItem ? itemNumber(table, QStringLiteral("width_mm"), 170) : 180, 110, 198 - g.left);
    g.fontPt = clampTo(itemNumber(table, QStringLiteral("font_pt"), 10), 8, 12);
    g.rowLine = std::max(g.fontPt * 0.48, 4.8);

    // A template with an intro element shows the intro there; otherwise it is set above the table.
    if (findElementByRole(form, QStringLiteral("intro")).isEmpty() && !introText.trimmed().isEmpty()) {
        // Starts 36 mm above the table, but between 83 and 98: a table at 122 gives 86, one at 225
        // gives 98.
        double y = std::max(std::min(g.top - 36, 98.0), 83.0);
        const QStringList parts = introText.split(QLatin1Char('\n'));
        for (int i = 0; i < parts.size(); ++i) {
            const QString text = parts.at(i).trimmed();
            if (text.isEmpty()) {
                y += 2.2;
                continue;
            }
            const bool bold = i == 0 && introBold;
            const double height = std::max(measure(text, g.width, bold) + 1.2, 4.6);
            result.introLines.append(ControlIntroLine{text, y, height, bold});
            y += height + 1.1;
        }
        if (!result.introLines.isEmpty()) {
            // The intro can only push the table down, never up. The limit of 205 then applies to a
            // table the template itself placed lower as well.
            g.top = std::max(y + 3, g.top);
            if (g.top > 205)
                return refuse(error, QStringLiteral("Der Rechnungsvortext passt nicht oberhalb der "
                                                    "Positionstabelle. Bitte im Formulardesigner mehr Platz "
                                                    "schaffen."));
        }
    }

    const QString tooMany = QStringLiteral("Die Vorschau hätte zu viele Seiten.");
    const int limit = controlCharacterLimit(g);
    const double r = g.rowLine;
    ControlPage page;
    double y = g.top + kHeaderRow;
    // Closes the current page and starts the next below its header row. It returns false once too
    // many pages are closed; the page still being filled is counted by the final test.
    auto pageBreak = [&]() {
        result.pages.append(page);
        page.clear();
        y = kControlContinuationTop + kHeaderRow;
        return result.pages.size() <= kControlMaxPages;
    };
    for (int index = 0; index < lines.size(); ++index) {
        const InvoiceLine &line = lines.at(index);
        const QStringList textLines = controlTextLines(line, limit);
        const int count = int(textLines.size());
        int a = 0;
        bool discountPending = line.discount_bp > 0;
        // a counts the text lines already placed. A pending discount keeps the loop going after
        // the last one, so its row can move to the next page alone.
        while (a < count || discountPending) {
            // The rows are drawn with a gap between them: counted here, so that the summary's room
            // below them is the room it gets on paper.
            if (!page.isEmpty())
                y += kControlRowGap;
            if (y + r + 5 > kControlPageBottom && !pageBreak())
                return refuse(error, tooMany);
            // The test above leaves at least r + 2 here, enough for one text line or the discount
            // row.
            const double space = kControlPageBottom - y - 3;
            const int n = std::clamp(int(std::floor(space / r)), 0, count - a);
            // The discount row goes only below the last text line. With r 4.8, space 20 and three
            // lines left, it would need 4 × 4.8 + 2 = 21.2, so the lines are placed and the
            // discount follows on the next page.
            const bool discountFits = discountPending && a + n == count && space >= (n + 1) * r + 2;
            if (n == 0 && !discountFits) {
                if (!pageBreak())
                    return refuse(error, tooMany);
                continue;
            }
            ControlRowChunk chunk;
            chunk.lineIndex = index;
            chunk.textLines = textLines.mid(a, n);
            chunk.first = a == 0;
            chunk.last = a + n == count && (!discountPending || discountFits);
            chunk.discount = discountFits;
            // One line at r 4.8 would give 6.8 and is raised to 7; two lines give 11.6.
            chunk.height = std::max((n + (discountFits ? 1 : 0)) * r + 2, 7.0);
            page.append(chunk);
            y += chunk.height;
            if (discountFits)
                discountPending = false;
            a += n;
        }
    }
    // An invoice without lines still gets one page, empty of chunks.
    if (!page.isEmpty() || result.pages.isEmpty())
        result.pages.append(page);
    if (y + controlSummaryRoom(smallBusiness, paymentTerms) > kControlPageBottom)
        result.pages.append(ControlPage());
    if (result.pages.size() > kControlMaxPages)
        return refuse(error, tooMany);
    if (layout)
        *layout = result;
    return true;
}

void drawRowSeparator(QPainter *painter, const ControlTableGeometry &geometry, double y)
{
    QPen pen(QColor(QStringLiteral("#bbc7d3")));
    pen.setWidthF(0.25);
    pen.setStyle(Qt::SolidLine);
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::BevelJoin);
    painter->setPen(pen);
    painter->drawLine(QPointF(geometry.left, y), QPointF(geometry.left + geometry.width, y));
}

QString controlQuantityText(const InvoiceLine &line)
{
    return germanLocale().toString(line.quantity, 'f', 3) + QLatin1Char(' ') + line.unit;
}

QString controlDiscountText(const InvoiceLine &line)
{
    return QStringLiteral("Rabatt: ") + germanLocale().toString(line.discount_bp / 100.0, 'f', 2) +
           QStringLiteral(" %");
}

double drawControlTable(QPainter *painter, const ControlTableGeometry &geometry,
                        const QList<InvoiceLine> &lines, const ControlPage &chunks, double y)
{
    const double l = geometry.left;
    const double w = geometry.width;
    // A page without chunks carries only the summary, so a heading replaces the columns.
    if (chunks.isEmpty()) {
        drawTextCell(painter, l, y, w, 8, QStringLiteral("Zusammenfassung"), 10, true, Qt::AlignLeft);
        return y;
    }
    drawTextCell(painter, l, y, 0.53 * w, 7, QStringLiteral("Pos. / Leistung"), 9, true, Qt::AlignLeft);
    drawTextCell(painter, l + 0.55 * w, y, 0.14 * w, 7, QStringLiteral("Menge"), 8, true, Qt::AlignLeft);
    drawTextCell(painter, l + 0.71 * w, y, 0.14 * w, 7, QStringLiteral("Einzelpreis"), 8, true,
                 Qt::AlignLeft);
    drawTextCell(painter, l + 0.86 * w, y, 0.14 * w, 7, QStringLiteral("Betrag"), 8, true, Qt::AlignLeft);
    drawRowSeparator(painter, geometry, y + 9);
    y += kHeaderRow;

    for (const ControlRowChunk &chunk : chunks) {
        const InvoiceLine &line = lines.at(chunk.lineIndex);
        const double h = chunk.height;
        const QString label = (chunk.first ? QString::number(chunk.lineIndex + 1) + QStringLiteral(". ")
                                           : QStringLiteral("(Fortsetzung) ")) +
                              chunk.textLines.join(QLatin1Char('\n'));
        drawTextCell(painter, l, y, 0.54 * w - 2, h, label, geometry.fontPt, false, Qt::AlignLeft);
        // Quantity and unit price stand beside the first chunk and the amount beside the last, so
        // a position split over pages shows each of them once.
        if (chunk.first) {
            drawTextCell(painter, l + 0.55 * w, y, 0.15 * w, 8, controlQuantityText(line), 8, false,
                         Qt::AlignLeft);
            drawTextCell(painter, l + 0.71 * w, y, 0.14 * w, 8, formatCentsDe(line.unit_price_cents), 8,
                         false, Qt::AlignLeft);
        }
        if (chunk.last)
            drawTextCell(painter, l + 0.86 * w, y, 0.14 * w, 8,
                         formatCentsDe(lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp)),
                         8, false, Qt::AlignLeft);
        // Uses the bottom row of the chunk, which the layout added to its height for this purpose.
        if (chunk.discount)
            drawTextCell(painter, l + 3, y + h - geometry.rowLine, 0.52 * w, geometry.rowLine,
                         controlDiscountText(line), 8, false, Qt::AlignLeft);
        drawRowSeparator(painter, geometry, y + h);
        y += h + kControlRowGap;
    }
    return y;
}
