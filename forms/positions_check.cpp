/*
 * Prints an invoice's positions as a test list over as many pages as they need, using only the
 * place, width and font size of the template's positions element. checkTableArea turns that
 * element into table measures, checkRowFor wraps and measures each line, and paginateCheckRows
 * cuts the rows into sections per page before anything is painted. renderAllPositionsCheck then
 * draws those sections, with the totals on the last page. Pagination and drawing each count y for
 * themselves, so their start positions and heights have to agree.
 */
#include "forms/positions_check.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "forms/check_text.h"
#include "forms/form_preview_actions.h"
#include "forms/form_preview_pdf.h"
#include "forms/template_format.h"
#include "output/template_store.h"

#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace {

// Rows and totals end here, in millimetres, which leaves 12 mm free above the footer band at 276.
constexpr double kPageBottom = 264;
// Equals the 40 where drawing starts on later pages plus the 12 mm taken by the header; changing
// one without the others shifts rows against the pagination.
constexpr double kContinuationTop = 52; // rows of later pages; their header stands at 40
// Read through fromLatin1 below, so an umlaut typed here in a UTF-8 source would come out garbled.
const char *kTitle = "Positionspruefung";

bool refuse(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

// Limits the template's values to a range the table can work with and derives the rest from them.
// For x 20, width 170 and 9.5 pt the description column is 96.9 mm wide, lines are 4.8 mm high and
// 51 characters fit on one.
CheckTableArea checkTableArea(const QJsonObject &form)
{
    const QJsonObject item = findElementByRole(form, QStringLiteral("positions"));
    CheckTableArea area;
    area.left = clampTo(itemNumber(item, QStringLiteral("x_mm"), 20), 10, 75);
    area.top = clampTo(itemNumber(item, QStringLiteral("y_mm"), 65), 24, 180);
    // The right edge stays at 200 or less. Since left is at most 75, the upper bound is at least
    // 125 and never drops below the minimum of 110.
    area.width = clampTo(itemNumber(item, QStringLiteral("width_mm"), 170), 110, 200 - area.left);
    area.fontPt = clampTo(itemNumber(item, QStringLiteral("font_pt"), 9.5), 8, 14);
    area.lineHeight = std::max(area.fontPt * 0.48, 4.8);
    area.descriptionWidth = area.width * 0.57;
    // An estimate from the font size, not a measurement: 0.19 mm per point and character, after 4
    // mm are taken off the column.
    area.charsPerLine = std::max(14, int((area.descriptionWidth - 4) / (area.fontPt * 0.19)));
    return area;
}

// Trimming comes first, so blank lines around the text take no height; Windows line ends are then
// reduced to the plain break.
QStringList wrapCheckDescription(const QString &description, int charsPerLine)
{
    QString text = description.trimmed();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return wrapByCharacters(text, charsPerLine);
}

// Measures a row as if it stayed whole; the pagination works from lines and discountText and
// computes section heights itself.
CheckRow checkRowFor(const InvoiceLine &line, const CheckTableArea &area)
{
    CheckRow row;
    row.lines = wrapCheckDescription(line.description, area.charsPerLine);
    row.quantityText = germanLocale().toString(line.quantity, 'f', 2) + QLatin1Char(' ') + line.unit;
    row.unitPriceText = formatCentsDe(line.unit_price_cents);
    row.amountText = formatCentsDe(lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp));
    if (line.discount_bp >= 1)
        row.discountText =
            QStringLiteral("Rabatt: %1 %").arg(germanLocale().toString(line.discount_bp / 100.0, 'f', 2));
    const int textLines = int(row.lines.size()) + (row.discountText.isEmpty() ? 0 : 1);
    // One line of 4.8 mm plus 3 mm padding would be 7.8, so the minimum of 9 applies; two lines
    // give 12.6.
    row.height = std::max(textLines * area.lineHeight + 3, 9.0);
    return row;
}

// Splits rows into sections of whole text lines. With top 65 and 4.8 mm lines, y starts at 77 and
// 38 lines fit; a row of 50 lines leaves 12 for the next page, where they start at 52. On refusal
// the pages argument stays untouched.
bool paginateCheckRows(const QList<CheckRow> &rows, const CheckTableArea &area, double summarySpace,
                       QList<CheckPage> *pages, QString *error)
{
    const double lineHeight = area.lineHeight;
    const QString tooMany = QStringLiteral("Die Prüfliste hätte zu viele Seiten.");
    QList<CheckPage> result;
    CheckPage page;
    double y = area.top + 12;
    // A new page is opened only when the current one holds sections; on an empty page the
    // situation cannot get better and is refused.
    auto nextPage = [&]() {
        // Only closed pages are counted here. The page being opened is not among them, so the
        // limit is checked once more at the end.
        result.append(page);
        page.clear();
        y = kContinuationTop;
        return result.size() <= kCheckMaxPages;
    };

    for (int index = 0; index < rows.size(); ++index) {
        const CheckRow &row = rows.at(index);
        const int lineTotal = int(row.lines.size());
        int placed = 0;
        bool discountPending = !row.discountText.isEmpty();
        while (placed < lineTotal || discountPending) {
            // Asks for room for the smallest section, one line with padding or 9 mm. An empty
            // first page from checkTableArea has at least 72 mm left, as top is at most 180.
            if (std::max(lineHeight + 3, 9.0) > kPageBottom - y) {
                if (page.isEmpty())
                    return refuse(error, QStringLiteral("Druckbereich fuer Positionen zu klein."));
                if (!nextPage())
                    return refuse(error, tooMany);
                continue;
            }
            // The 3 mm padding is taken off before dividing, because each section carries it once,
            // however many lines it holds.
            const int fitting = std::max(0, int(std::floor((kPageBottom - y - 3) / lineHeight)));
            if (fitting < 1) {
                if (page.isEmpty())
                    return refuse(error, QStringLiteral("Position passt nicht in den Druckbereich."));
                if (!nextPage())
                    return refuse(error, tooMany);
                continue;
            }
            const int take = std::min(lineTotal - placed, fitting);
            // The discount joins the text only if the row ends here with a line to spare. With 38
            // lines and room for 38 it waits, and the next round places it as a section without
            // text lines.
            const bool withDiscount =
                discountPending && (placed == lineTotal || (lineTotal - placed == take && take < fitting));
            // Such a section would place nothing and the loop would never end, so it is turned
            // away.
            if (take + (withDiscount ? 1 : 0) == 0) {
                if (page.isEmpty())
                    return refuse(error, QStringLiteral("Leerer Druckabschnitt erkannt."));
                if (!nextPage())
                    return refuse(error, tooMany);
                continue;
            }
            const double height = std::max((take + (withDiscount ? 1 : 0)) * lineHeight + 3, 9.0);
            y += height;
            // The tolerance absorbs rounding in the sums. y has already moved on at this point,
            // which does no harm because nextPage sets it back before the section is tried again.
            if (y > kPageBottom + 0.001) {
                if (page.isEmpty())
                    return refuse(error, QStringLiteral("Positionsabschnitt ueberschreitet die Seite."));
                if (!nextPage())
                    return refuse(error, tooMany);
                continue;
            }
            page.append(CheckSection{index, placed, take, withDiscount, height});
            placed += take;
            if (withDiscount)
                discountPending = false;
        }
    }
    if (!page.isEmpty())
        result.append(page);
    // An invoice without lines still needs one page to carry the totals.
    if (result.isEmpty())
        result.append(CheckPage());
    // Totals that do not fit below the last row get an empty page, which the drawing recognises
    // and heads as a summary.
    if (y + summarySpace > kPageBottom)
        result.append(CheckPage());
    if (result.size() > kCheckMaxPages)
        return refuse(error, tooMany);
    if (pages)
        *pages = result;
    return true;
}

namespace {

struct CheckTotals
{
    qint64 net = 0;
    qint64 vat = 0;
};

void drawTableHeader(QPainter *painter, const CheckTableArea &area, double y)
{
    QPen rule(QColor(QStringLiteral("#b7c4d5")));
    rule.setWidthF(0.3);
    painter->setPen(rule);
    painter->drawLine(QPointF(area.left, y + 8), QPointF(area.left + area.width, y + 8));
    drawTextCell(painter, area.left, y, area.descriptionWidth, 7, QStringLiteral("Pos. / Bezeichnung"), 8.5,
                 true, Qt::AlignLeft);
    drawTextCell(painter, area.quantityX(), y, area.width * 0.15, 7, QStringLiteral("Menge"), 8, true,
                 Qt::AlignLeft);
    drawTextCell(painter, area.unitPriceX(), y, area.width * 0.14, 7, QStringLiteral("Einzelpreis"), 8, true,
                 Qt::AlignLeft);
    drawTextCell(painter, area.amountX(), y, area.width * 0.14, 7, QStringLiteral("Betrag"), 8, true,
                 Qt::AlignLeft);
}

// Draws one section at y and returns the y below it.
double drawSection(QPainter *painter, const CheckTableArea &area, const CheckRow &row,
                   const CheckSection &section, double y)
{
    const double h = section.height;
    const int tablePixels = checkFontPixelSize(area.fontPt);
    // Quantity and unit price stand beside the first part of a row only; later parts carry a
    // continuation mark in place of the number.
    const bool startsRow = section.firstLine == 0;
    if (section.lineCount > 0) {
        const QString prefix = startsRow ? QString::number(section.rowIndex + 1) + QStringLiteral(". ")
                                         : QStringLiteral("(Fortsetzung) ");
        const QString text =
            prefix + row.lines.mid(section.firstLine, section.lineCount).join(QLatin1Char('\n'));
        drawCheckText(painter, area.left, y, area.descriptionWidth - 2, h, text, tablePixels, false,
                      Qt::AlignLeft);
    } else {
        // Reached when only the discount was left over, so the reader still learns which position
        // it belongs to.
        drawCheckText(painter, area.left, y, area.descriptionWidth - 2, h,
                      QStringLiteral("(Fortsetzung Position %1)").arg(section.rowIndex + 1), 3, false,
                      Qt::AlignLeft);
    }
    if (startsRow) {
        drawCheckText(painter, area.quantityX(), y, area.width * 0.15, h, row.quantityText, 3, false,
                      Qt::AlignLeft);
        drawCheckText(painter, area.unitPriceX(), y, area.width * 0.14, h, row.unitPriceText, 3, false,
                      Qt::AlignLeft);
    }
    // The amount waits for the section that completes the row, including its discount. In the case
    // of 38 lines filling the page, it moves to the next page together with the discount line.
    const bool endsRow = section.firstLine + section.lineCount == row.lines.size() &&
                         (row.discountText.isEmpty() || section.withDiscount);
    if (endsRow)
        drawCheckText(painter, area.amountX(), y, area.width * 0.14, h, row.amountText, 3, false,
                      Qt::AlignLeft);
    // Uses the section's last line height, which the pagination reserved by counting the discount
    // as one more line.
    if (section.withDiscount)
        drawCheckText(painter, area.left + 4, y + h - area.lineHeight, area.width * 0.53, area.lineHeight,
                      row.discountText, 3, false, Qt::AlignLeft);
    y += h;
    QPen rule(QColor(QStringLiteral("#e3e9ef")));
    rule.setWidthF(0.2);
    painter->setPen(rule);
    // Drawn 1 mm above the section's end, inside its padding, so the next section's text does not
    // start on the rule.
    painter->drawLine(QPointF(area.left, y - 1), QPointF(area.left + area.width, y - 1));
    return y;
}

// The lowest box ends 32 mm below y with the tax line, 23 mm without it and 36 mm with a notice;
// summarySpace must stay above these.
void drawTotals(QPainter *painter, const CheckTableArea &area, const CheckTotals &totals, bool smallBusiness,
                const QString &notice, double y)
{
    drawTextCell(painter, area.left, y + 5, area.width, 8,
                 QStringLiteral("Leistungsbetrag: ") + formatCentsDe(totals.net), 10, true, Qt::AlignLeft);
    double t = y + 14;
    if (!smallBusiness) {
        drawTextCell(painter, area.left, t, area.width, 8,
                     QStringLiteral("Umsatzsteuer (rechnerisch): ") + formatCentsDe(totals.vat), 9, false,
                     Qt::AlignLeft);
        t += 9;
    }
    drawTextCell(painter, area.left, t, area.width, 9,
                 QStringLiteral("Rechnungsbetrag (Test): ") + formatCentsDe(totals.net + totals.vat), 10,
                 true, Qt::AlignLeft);
    if (smallBusiness)
        drawTextCell(painter, area.left, t + 10, area.width, 12, notice, 8.8, false, Qt::AlignLeft);
}

void drawPageFooter(QPainter *painter, const CheckTableArea &area, int page, int pageCount)
{
    painter->fillRect(QRectF(10, 276, 190, 10), QColor(QStringLiteral("#fff1f0")));
    setCheckFont(painter, 3, true);
    painter->setPen(QColor(QStringLiteral("#24374d")));
    painter->drawText(QRectF(14, 278, 182, 6), Qt::AlignCenter,
                      QStringLiteral("TESTAUSGABE - KEINE GUELTIGE RECHNUNG"));
    drawTextCell(painter, area.left, 288, area.width, 6,
                 QStringLiteral("Seite %1 von %2").arg(page).arg(pageCount), 8, false, Qt::AlignRight);
}

} // namespace

bool renderAllPositionsCheck(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &form,
                             const QString &path, QString *error)
{
    bool smallBusiness = false;
    QString notice;
    const FormTaxTexts texts{QStringLiteral("Steuer-Snapshot nicht pruefbar: "),
                             QStringLiteral("Steuerstatus unklar: "),
                             QStringLiteral("Nur Entwuerfe und ausgestellte Rechnungen pruefbar.")};
    if (!formTaxStatus(db, data, texts, &smallBusiness, &notice, error))
        return false;

    const CheckTableArea area = checkTableArea(form);
    QList<CheckRow> rows;
    CheckTotals totals;
    for (const InvoiceLine &line : data.lines) {
        // Refuses the whole list, since the totals would leave out the tax line while the gross
        // amount still contained the tax.
        if (smallBusiness && line.tax_bp != 0)
            return refuse(error,
                          QStringLiteral("Kleinunternehmerposition mit Umsatzsteuer. Keine PDF erstellt."));
        const qint64 net = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        totals.net += net;
        totals.vat += basisPointShare(net, line.tax_bp);
        rows.append(checkRowFor(line, area));
    }

    // Depends on what drawTotals will print: 36 with a tax line, 27 for a small business without a
    // notice, 40 with one. Each leaves 4 mm below the last box.
    const double summarySpace = !smallBusiness ? 36 : (notice.trimmed().isEmpty() ? 27 : 40);
    QList<CheckPage> pages;
    // Runs before the file is opened, so a list that is too long ends without any output.
    if (!paginateCheckRows(rows, area, summarySpace, &pages, error))
        return false;

    const QString failed = QStringLiteral("Die Test-PDF wurde nicht vollstaendig geschrieben.");
    // Painted into memory and written whole, so a failed write keeps the previous file.
    TlPdfFile file(path);
    if (!file.open())
        return refuse(error, QStringLiteral("Test-PDF konnte nicht erstellt werden."));
    // Declared outside the block because the result is needed after painter and writer are gone;
    // the block destroys both before the bytes are checked and committed.
    bool ended = false;
    {
        QPdfWriter writer(file.device());
        setUpCheckWriter(writer, QStringLiteral("POSITIONS-TESTLISTE - KEINE RECHNUNG - ") + data.number,
                         QStringLiteral("Lumetta - Positionsprobe V38"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            return refuse(error, QStringLiteral("Test-PDF konnte nicht erstellt werden."));
        }
        // From here on coordinates are millimetres, as the table measures and the pagination
        // assume.
        scaleToMillimetres(&painter, writer);
        const int pageCount = int(pages.size());
        for (int j = 0; j < pageCount; ++j) {
            if (j > 0)
                writer.newPage();
            painter.fillRect(QRectF(0, 0, 210, 297), Qt::white);
            drawTextCell(&painter, area.left, 14, area.width, 9,
                         QStringLiteral("RECHNUNGSPOSITIONEN - UNVERBINDLICHE PRUEFLISTE"), 12, true,
                         Qt::AlignLeft);
            drawTextCell(&painter, area.left, 24, area.width, 8,
                         data.number + QStringLiteral(" | ") + data.customerName, 9, false, Qt::AlignLeft);
            // The header adds 12 to this, giving the same first row position as in
            // paginateCheckRows: area.top + 12 on page one, 52 later.
            double y = j == 0 ? area.top : 40;
            const CheckPage &page = pages.at(j);
            if (!page.isEmpty()) {
                drawTableHeader(&painter, area, y);
                y += 12;
            } else {
                drawTextCell(&painter, area.left, y, area.width, 9, QStringLiteral("Zusammenfassung"), 11,
                             true, Qt::AlignLeft);
            }
            for (const CheckSection &section : page)
                y = drawSection(&painter, area, rows.at(section.rowIndex), section, y);
            // y is now below the last section, or at the summary heading on a page without
            // sections.
            if (j == pageCount - 1)
                drawTotals(&painter, area, totals, smallBusiness, notice, y);
            drawPageFooter(&painter, area, j + 1, pageCount);
        }
        ended = painter.end();
    }
    // The order matters: the commit is tried only after painting ended well and at least 200 bytes
    // exist.
    if (!ended || file.bytes().size() < 200 || !file.commit())
        return refuse(error, failed);
    return true;
}

void openAllPositionsCheck(const FormPreviewContext &page)
{
    qint64 invoiceId = 0;
    // Leaves without a message of its own when no invoice and template could be obtained.
    if (!markedInvoiceWithTemplate(page, QString::fromLatin1(kTitle), &invoiceId))
        return;
    renderAndOpenFormCheck(page, invoiceId, QStringLiteral("LUM_V38_ALLE_POSITIONEN_"),
                           renderAllPositionsCheck, QString::fromLatin1(kTitle),
                           QStringLiteral("Pruefliste gespeichert"));
}
