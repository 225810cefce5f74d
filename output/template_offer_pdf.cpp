/*
 * Draws an offer as a PDF whose look comes from a form template. readTemplateOffer fills an
 * OfferHeader from the database, and writeOfferWithTemplate passes it to drawOfferFromTemplate and
 * shows the outcome. The drawing derives the page's limits with offerTemplateLayout and then works
 * downwards through positions, sums and notes. These steps share one OfferDraw, whose y each of
 * them moves on, so their order decides where everything lands. Positions are in millimetres and
 * become device pixels only at the painter calls.
 */
#include "output/template_offer_pdf.h"

#include "core/db_util.h"
#include "core/file_write.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "output/invoice_pdf.h"
#include "output/offer_pdf.h"
#include "output/pdf_text.h"
#include "output/template_page.h"
#include "output/template_positions.h"
#include "output/template_store.h"

#include <QDir>
#include <QFileInfo>
#include <QLineF>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

const QString kTitle = QStringLiteral("Vorlagen-PDF");

QColor textColor()
{
    return QColor(QString::fromLatin1(kTemplateTextColor));
}

// One call of the renderer: the page being drawn and the running y.
struct OfferDraw
{
    TemplatePageContext page;
    TemplateTableContext table;
    OfferTemplateLayout layout;
    // The first page is drawn by drawOfferFromTemplate itself with the number 1; newPage counts on
    // from there.
    int pageNumber = 1;
    // Millimetres from the top of the sheet to where the next content goes.
    double y = 0;

    // A new page with its frame and the table header; y stands below the header.
    void newPage()
    {
        page.canvas.writer->newPage();
        ++pageNumber;
        drawTemplatePage(page, pageNumber);
        y = layout.continuationTop;
        drawPositionsHeader(table, y);
        // The same 10 mm for the table header are in rowsTop in drawOfferFromTemplate, which
        // decides whether a row fits on a fresh page. The two must change together, or rows are
        // planned for a different start than they get.
        y += 10;
    }

    // Draws one sum at rowY and leaves y alone, so drawSumElements has to move both itself. An
    // element's own bold setting can only add weight: the total is bold in any case.
    void drawSumElementRow(const TemplateElement &element, const QString &label, qint64 cents, bool bold,
                           double rowY) const
    {
        const TemplateCanvas &canvas = page.canvas;
        canvas.painter->setPen(elementColor(element.color));
        canvas.painter->setFont(
            pdfFont(element.fontFamily, element.fontPt, bold || element.bold, canvas.writer->resolution()));
        // The box ends at 200 mm where at least 45 mm remain. An element at x 150 with width 80
        // gets 50 mm: 28 for the label and 22 for the amount.
        const double width = std::max(std::min(element.widthMm, 200 - element.xMm), 45.0);
        canvas.painter->drawText(canvas.rectMm(element.xMm, rowY, 0.56 * width, 7),
                                 Qt::AlignLeft | Qt::AlignVCenter, label);
        canvas.painter->drawText(canvas.rectMm(element.xMm + 0.56 * width, rowY, 0.44 * width, 7),
                                 Qt::AlignRight | Qt::AlignVCenter, formatCentsDe(cents));
    }

    // Unlike drawSumElementRow, this draws at y and moves it on, 7 mm for a plain row and 9 for a
    // bold one, so successive calls stack up.
    void drawTotalsRow(double left, double width, const QString &label, qint64 cents, bool bold)
    {
        const TemplateCanvas &canvas = page.canvas;
        canvas.painter->setPen(textColor());
        canvas.painter->setFont(
            pdfFont(QStringLiteral("Arial"), bold ? 10 : 8.5, bold, canvas.writer->resolution()));
        canvas.painter->drawText(canvas.rectMm(left, y, 0.56 * width, 6), Qt::AlignLeft | Qt::AlignVCenter,
                                 label);
        canvas.painter->drawText(canvas.rectMm(left + 0.56 * width, y, 0.44 * width, 6),
                                 Qt::AlignRight | Qt::AlignVCenter, formatCentsDe(cents));
        y += bold ? 9 : 7;
    }

    // Draws the sums with the position, font and colour of their own template elements. Only the
    // net element's y counts; the tax and total rows follow below it in fixed steps.
    void drawSumElements(const QList<TemplateElement> &elements, const OfferTemplateSums &sums)
    {
        const TemplateElement net = elementOrDefault(elements, QStringLiteral("sum_net"));
        const TemplateElement tax = elementOrDefault(elements, QStringLiteral("sum_tax"));
        const TemplateElement gross = elementOrDefault(elements, QStringLiteral("sum_gross"));
        // The net element's y is a minimum: a long table pushes the sums down. Without a sum_net
        // element the default y of 18 applies, so they follow the rows directly.
        double sumY = std::max(net.yMm, y + 6);
        // The block must fit as a whole. With sumY 228, one tax rate and no discount it needs 228
        // + 7 + 25 = 260; three rates need 274, which is past a contentBottom of 268 and starts a
        // new page.
        const double needed = sums.vatByRate.size() * 7 + 25 + (sums.discount > 0 ? 7 : 0) + sumY;
        if (needed > layout.contentBottom) {
            newPage();
            sumY = y + 5;
        }
        sumY = std::max(sumY, y + 5);
        if (sums.discount > 0) {
            drawSumElementRow(net, QStringLiteral("Nachlass"), -sums.discount, false, sumY);
            sumY += 7;
        }
        drawSumElementRow(net, QStringLiteral("Netto"), sums.net, false, sumY);
        sumY += 8;
        for (auto it = sums.vatByRate.cbegin(); it != sums.vatByRate.cend(); ++it) {
            drawSumElementRow(tax, offerTemplateVatLabel(it.key()), it.value(), false, sumY);
            sumY += 7;
        }
        drawSumElementRow(gross, QStringLiteral("Gesamtbetrag"), sums.gross, true, sumY);
        // The rows moved only sumY, so y is set below the total here; otherwise the notes would be
        // drawn over the sums.
        y = sumY + 12;
    }

    void drawTotalsBlock(const QList<TemplateElement> &elements, const OfferTemplateSums &sums)
    {
        // The 27 mm cover the gap of 5, the net row of 7, the rule's 2 and the total's 9, with 4
        // to spare. A discount row adds 7 and makes it 34; each tax rate adds another 7.
        const double needed = sums.vatByRate.size() * 7 + (sums.discount > 0 ? 34 : 27) + y;
        if (needed > layout.contentBottom)
            newPage();
        y += 5;
        const TemplateElement totals = elementOrDefault(elements, QStringLiteral("totals"));
        // Only the x of the totals element is used, since the block follows the rows wherever they
        // end. The upper limit leaves 65 mm up to the table's right edge: with a table from 18 to
        // 192, x may be 18 to 127, and the default 112 gives a width of 80.
        const double left =
            std::clamp(totals.xMm, layout.tableLeft, std::max(layout.tableRight - 65, layout.tableLeft));
        const double width = std::max(layout.tableRight - left, 55.0);
        if (sums.discount > 0)
            drawTotalsRow(left, width, QStringLiteral("Nachlass gesamt"), -sums.discount, false);
        drawTotalsRow(left, width, QStringLiteral("Netto"), sums.net, false);
        for (auto it = sums.vatByRate.cbegin(); it != sums.vatByRate.cend(); ++it)
            drawTotalsRow(left, width, offerTemplateVatLabel(it.key()), it.value(), false);
        const TemplateCanvas &canvas = page.canvas;
        QPen rule(QColor(QStringLiteral("#cbd5df")));
        rule.setWidthF(1);
        canvas.painter->setPen(rule);
        canvas.painter->drawLine(
            QLineF(left * canvas.sx, y * canvas.sy, layout.tableRight * canvas.sx, y * canvas.sy));
        y += 2;
        drawTotalsRow(left, width, QStringLiteral("Gesamt brutto"), sums.gross, true);
    }

    void drawNotes(const QString &notes)
    {
        if (notes.trimmed().isEmpty())
            return;
        const TemplateCanvas &canvas = page.canvas;
        const QString text = QStringLiteral("Hinweise: ") + notes;
        const QFont font = pdfFont(QStringLiteral("Arial"), 8, false, canvas.writer->resolution());
        // Metrics and line breaking both use the writer as device, so the widths measured match
        // the widths drawn.
        const QFontMetrics metrics(font, canvas.writer);
        const int widthPx = canvas.rectMm(layout.tableLeft, 0, layout.tableWidth, 1).width();
        const QStringList lines = pdfTextLines(text, font, canvas.writer, widthPx);
        const double lineMm = metrics.lineSpacing() / canvas.sy;
        // With sum elements at least 16 mm must be free. The second test below then works with the
        // y of the new page, if there was one.
        if (layout.sumElementMode && y + 16 > layout.contentBottom)
            newPage();
        // Short notes stay together; long ones break line by line instead of running over the
        // footer and off the sheet.
        const double whole = lines.size() * lineMm + 3;
        // At a line height of 4 mm, two lines ask for 11 mm and ten lines for 15, not 43: a long
        // text starts here as soon as three lines fit.
        if (y + std::min(whole, 3 * lineMm + 3) > layout.contentBottom)
            newPage();
        canvas.painter->setPen(textColor());
        canvas.painter->setFont(font);
        for (const QString &line : lines) {
            if (y + lineMm > layout.contentBottom) {
                newPage();
                // newPage draws the page frame and table header with the same painter, so the
                // notes' pen and font have to be set again.
                canvas.painter->setPen(textColor());
                canvas.painter->setFont(font);
            }
            // An empty line draws nothing but still moves y, which keeps the blank lines in the
            // notes. drawText takes the baseline, hence the ascent added to the line's top.
            if (!line.isEmpty())
                canvas.painter->drawText(
                    QPointF(layout.tableLeft * canvas.sx, y * canvas.sy + metrics.ascent()), line);
            y += lineMm;
        }
        y += 3 + (layout.sumElementMode ? 5 : 0);
    }
};

bool hasRole(const QList<TemplateElement> &elements, const QString &role)
{
    return std::any_of(elements.cbegin(), elements.cend(),
                       [&role](const TemplateElement &element) { return element.role == role; });
}

} // namespace

int offerTemplatePreselection(const QStringList &templates)
{
    // Only file names are compared, not folders. A name missing from the list gives -1, which
    // becomes 0, the first entry.
    return std::max(0, int(templates.indexOf(QFileInfo(offerTemplatePath()).fileName())));
}

// Never fails, so callers need no test for a missing element. When several elements share a role,
// the first in file order wins.
TemplateElement elementOrDefault(const QList<TemplateElement> &elements, const QString &role)
{
    for (const TemplateElement &element : elements)
        if (element.role == role)
            return element;
    TemplateElement element;
    element.role = role;
    element.fontFamily = QStringLiteral("Arial");
    element.fontPt = 10;
    element.bold = false;
    // A loaded element always has a colour, a default one has none; elementColor receives the
    // empty text.
    element.color.clear();
    if (role == QLatin1String("positions")) {
        element.xMm = 18;
        element.yMm = 115;
        element.widthMm = 174;
    } else if (role == QLatin1String("totals")) {
        element.xMm = 112;
        element.yMm = 228;
        element.widthMm = 80;
    } else if (role == QLatin1String("footer")) {
        element.xMm = 18;
        element.yMm = 275;
        element.widthMm = 174;
    } else {
        element.xMm = 18;
        element.yMm = 18;
        element.widthMm = 80;
    }
    return element;
}

// Turns freely placed elements into limits that always leave room for a table. contentBottom is at
// least 193 and continuationTop at most 85, so even with the 10 mm table header a continued page
// has 98 mm or more for rows.
OfferTemplateLayout offerTemplateLayout(const QList<TemplateElement> &elements)
{
    OfferTemplateLayout layout;
    const double footerY = elementOrDefault(elements, QStringLiteral("footer")).yMm;
    layout.footerTop = std::clamp(footerY, 258.0, 285.0);
    // The footer is drawn at its own y: one placed above 258 mm still stops the content above it.
    layout.contentBottom = std::min(layout.footerTop, std::max(footerY, 200.0)) - 7;
    layout.columnMode = hasRole(elements, QStringLiteral("col_description"));
    layout.sumElementMode = hasRole(elements, QStringLiteral("sum_gross"));

    const TemplateElement positions = elementOrDefault(elements, QStringLiteral("positions"));
    // With a description column the table takes its place from the columns: top from the
    // description, left edge from the position, right edge from the amount. Otherwise all three
    // come from the positions element.
    const TemplateElement top =
        layout.columnMode ? elementOrDefault(elements, QStringLiteral("col_description")) : positions;
    const TemplateElement left =
        layout.columnMode ? elementOrDefault(elements, QStringLiteral("col_position")) : positions;
    const TemplateElement right =
        layout.columnMode ? elementOrDefault(elements, QStringLiteral("col_amount")) : positions;

    // The table starts no higher than 139 mm, so the default y of 115 becomes 139. The other limit
    // keeps 35 mm on the first page for the table header and first rows.
    layout.firstTableTop = std::min(std::max(top.yMm, 139.0), layout.contentBottom - 35);
    const double senderY = elementOrDefault(elements, QStringLiteral("sender")).yMm;
    layout.continuationTop = std::min(std::max(senderY + 24, 49.0), 85.0);
    layout.tableLeft = std::clamp(left.xMm, 10.0, 55.0);
    // The table is at least 120 mm wide: with the left edge at 18, a right edge of 98 becomes 138.
    // As the left edge stops at 55, that width always fits below the limit of 200.
    layout.tableRight = std::min(std::max(right.xMm + right.widthMm, layout.tableLeft + 120), 200.0);
    layout.tableWidth = layout.tableRight - layout.tableLeft;
    return layout;
}

OfferTemplateSums offerTemplateSums(const QList<OfferPrintLine> &lines)
{
    OfferTemplateSums sums;
    for (const OfferPrintLine &line : lines) {
        sums.net += line.net_cents;
        // The discount is the price without discount minus the net. 3 pieces at 1000 cents with 10
        // % off give 3000 - 2700 = 300; at 1900 basis points the VAT is 513 and the gross 3213.
        sums.discount += lineNetCents(line.unit_price_cents, line.quantity, 0) - line.net_cents;
        // VAT is worked out for each line and then added up by rate, so any rounding happens per
        // line. The sum of the printed rates therefore equals the VAT within the gross.
        sums.vatByRate[line.tax_bp] += basisPointShare(line.net_cents, line.tax_bp);
    }
    for (qint64 vat : std::as_const(sums.vatByRate))
        sums.vat += vat;
    sums.gross = sums.net + sums.vat;
    return sums;
}

QString offerTemplateVatLabel(int rateBp)
{
    // 1900 gives "USt 19.00 %", with a point whatever the locale. The last percent sign has no
    // digit after it, so arg leaves it in place.
    return QStringLiteral("USt %1 %").arg(QString::number(rateBp / 100.0, 'f', 2));
}

// Returns false with a text in error for the failures it detects itself; a failed commit or a file
// absent afterwards leaves error as it was. notice may be null and does not affect the result.
bool drawOfferFromTemplate(const QString &path, const QList<TemplateElement> &elements,
                           const OfferHeader &header, QString &error, QString *notice)
{
    if (header.lines.isEmpty()) {
        error = QStringLiteral("Das Angebot hat keine Positionen.");
        return false;
    }
    // Painted into memory and written whole, so a failed draw never leaves a broken PDF where a good
    // one stood.
    TlPdfFile file(path);
    if (!file.open()) {
        error = QStringLiteral("Die PDF-Datei kann nicht geschrieben werden.");
        return false;
    }
    {
        // The block ends painter and writer before file.commit(), so the PDF is complete when it
        // is written. Leaving early on a failed begin skips the commit.
        QPdfWriter writer(file.device());
        setUpTemplateWriter(writer, QStringLiteral("Angebot ") + header.offer_number);
        writer.setCreator(QStringLiteral("Tolvanis 0.8.6"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            error = QStringLiteral("Die PDF-Datei kann nicht geschrieben werden.");
            return false;
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);

        OfferDraw draw;
        const TemplateCanvas canvas = templateCanvas(&painter, &writer);
        draw.layout = offerTemplateLayout(elements);
        draw.page.canvas = canvas;
        draw.page.elements = elements;
        // Only a pointer is kept, so the header must outlive the drawing; the caller's reference
        // sees to that.
        draw.page.header = &header;
        draw.page.sender = elementOrDefault(elements, QStringLiteral("sender"));
        draw.page.logo = elementOrDefault(elements, QStringLiteral("logo"));
        draw.page.footer = elementOrDefault(elements, QStringLiteral("footer"));
        // Prepared once and kept in draw.page, which is used for every page. A logo that fails to
        // load does not stop the PDF; it only leads to a notice.
        draw.page.logoImage = printableTemplateLogo(draw.page.logo);
        draw.page.logoPrepared = true;
        if (draw.page.logoImage.failed && notice)
            *notice = QStringLiteral("Das Logo der Vorlage konnte nicht geladen werden und fehlt in der PDF "
                                     "(Datei zu groß oder beschädigt):\n") +
                      templateLogoPath(draw.page.logo.image);
        draw.page.tableLeftMm = draw.layout.tableLeft;
        draw.page.tableWidthMm = draw.layout.tableWidth;
        draw.page.continuationTopMm = draw.layout.continuationTop;
        draw.page.footerTopMm = draw.layout.footerTop;
        draw.table.canvas = canvas;
        draw.table.columnMode = draw.layout.columnMode;
        draw.table.tableLeftMm = draw.layout.tableLeft;
        draw.table.tableRightMm = draw.layout.tableRight;
        draw.table.tableWidthMm = draw.layout.tableWidth;
        draw.table.colPosition = elementOrDefault(elements, QStringLiteral("col_position"));
        draw.table.colDescription = elementOrDefault(elements, QStringLiteral("col_description"));
        draw.table.colQuantity = elementOrDefault(elements, QStringLiteral("col_quantity"));
        draw.table.colUnit = elementOrDefault(elements, QStringLiteral("col_unit"));
        draw.table.colPrice = elementOrDefault(elements, QStringLiteral("col_price"));
        draw.table.colAmount = elementOrDefault(elements, QStringLiteral("col_amount"));
        const OfferTemplateSums sums = offerTemplateSums(header.lines);

        // A PDF writer already has its first page when painting begins, so the frame is drawn
        // without calling newPage.
        drawTemplatePage(draw.page, 1);
        draw.y = draw.layout.firstTableTop;
        drawPositionsHeader(draw.table, draw.y);
        draw.y += 10;
        int number = 0;
        const double rowsTop = draw.layout.continuationTop + 10; // below a continued page's table header
        for (const OfferPrintLine &line : header.lines) {
            ++number;
            const double height = offerRowHeight(draw.table, line);
            // A row goes whole to the next page when it fits there; one taller than a page's room is
            // split at its lines, never cut by the footer.
            if (height <= draw.layout.contentBottom - rowsTop) {
                // With contentBottom 268 and rowsTop 59, a page has room for 209 mm. A row of 30
                // mm at y 250 would end at 280, so it moves whole to the next page and starts at
                // 59.
                if (draw.y + height > draw.layout.contentBottom)
                    draw.newPage();
                drawPositionRow(draw.table, line, number, draw.y, height);
                draw.y += height;
                continue;
            }
            const QStringList lines = positionDescriptionLines(draw.table, line);
            const QList<RowChunk> chunks =
                splitRowAtLines(int(lines.size()), draw.y,
                                positionRowSplit(draw.table, line, draw.layout.contentBottom, rowsTop));
            for (qsizetype i = 0; i < chunks.size(); ++i) {
                const RowChunk &chunk = chunks.at(i);
                // splitRowAtLines only plans the breaks; the page itself is made here, and newPage
                // sets draw.y to rowsTop. Every chunk of a row passes the same number, with flags
                // for the row's first and last chunk.
                if (chunk.breakBefore)
                    draw.newPage();
                drawPositionRowChunk(draw.table, line, number, draw.y, chunk.height,
                                     lines.mid(chunk.firstLine, chunk.lineCount).join(QLatin1Char('\n')),
                                     chunk.first, i == chunks.size() - 1);
                draw.y += chunk.height;
            }
        }
        if (draw.layout.sumElementMode)
            draw.drawSumElements(elements, sums);
        else
            draw.drawTotalsBlock(elements, sums);
        draw.drawNotes(header.notes);
        // Ending the painter finishes the PDF, so all drawing has to come before it.
        painter.end();
    }
    if (!file.commit())
        return false;
    return pdfFilePresent(path);
}

// Expects a header without lines, since the lines read are appended to it. unconfirmed is written
// only after both queries have run; it becomes true when at least one line has the source
// "datanorm_ungeprueft" together with a price of 0.
bool readTemplateOffer(QWidget *parent, const QString &connectionName, qint64 id, OfferHeader *header,
                       bool *unconfirmed)
{
    QString error;
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QSqlQuery head(db);
    bool headRead = prepareQuery(head,
                                 QStringLiteral("SELECT offer_number,offer_date,valid_until,status,notes,"
                                                "customer_name,customer_street,customer_zip,customer_city "
                                                "FROM tl_offers WHERE id=?"),
                                 &error);
    if (headRead) {
        head.addBindValue(id);
        headRead = execPrepared(head, &error);
    }
    // A failed query and a missing offer share this message, but only the failed query has an
    // error text to add.
    if (!headRead || !head.next()) {
        TlPrompt::warning(parent, kTitle,
                          QStringLiteral("Angebot konnte nicht gelesen werden: ") +
                              (headRead ? QString() : error));
        return false;
    }
    header->offer_number = head.value(0).toString();
    header->offer_date = head.value(1).toString();
    header->valid_until = head.value(2).toString();
    header->status = head.value(3).toString();
    header->notes = head.value(4).toString();
    header->customer_name = head.value(5).toString();
    header->customer_street = head.value(6).toString();
    header->customer_zip = head.value(7).toString();
    header->customer_city = head.value(8).toString();
    header->document_title = QStringLiteral("Angebot");
    head.finish();

    QSqlQuery linesQuery(db);
    bool linesRead = prepareQuery(linesQuery,
                                  QStringLiteral("SELECT sku,description,unit,quantity,unit_price_cents,"
                                                 "discount_bp,tax_bp,source FROM tl_offer_lines WHERE "
                                                 "offer_id=? ORDER BY position"),
                                  &error);
    if (linesRead) {
        linesQuery.addBindValue(id);
        linesRead = execPrepared(linesQuery, &error);
    }
    if (!linesRead) {
        TlPrompt::warning(parent, kTitle,
                          QStringLiteral("Positionen konnten nicht gelesen werden: ") + error);
        return false;
    }
    *unconfirmed = false;
    while (linesQuery.next()) {
        OfferPrintLine line;
        line.sku = linesQuery.value(0).toString();
        line.description = linesQuery.value(1).toString();
        line.unit = linesQuery.value(2).toString();
        line.quantity = linesQuery.value(3).toDouble();
        line.unit_price_cents = linesQuery.value(4).toLongLong();
        line.discount_bp = linesQuery.value(5).toInt();
        line.tax_bp = linesQuery.value(6).toInt();
        // Calculated once all the fields it needs are read. offerTemplateSums relies on this value
        // for the net, the discount and the VAT.
        line.net_cents = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        *unconfirmed =
            *unconfirmed || (linesQuery.value(7).toString() == QLatin1String("datanorm_ungeprueft") &&
                             line.unit_price_cents == 0);
        header->lines.append(line);
    }
    linesQuery.finish();
    // drawOfferFromTemplate refuses an offer without lines as well; here the user is told before
    // any file is touched.
    if (header->lines.isEmpty()) {
        TlPrompt::warning(parent, kTitle, QStringLiteral("Das Angebot hat keine Positionen."));
        return false;
    }
    return true;
}

bool writeOfferWithTemplate(QWidget *parent, const QString &templatePath,
                            const QList<TemplateElement> &elements, const OfferHeader &header,
                            const QString &path)
{
    // Remembered before drawing, so a failed draw still names the template last chosen.
    TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
        .setValue(QStringLiteral("Offers/lastFormTemplate"), templatePath);

    QString error;
    QString notice;
    // An empty error is possible, for instance after a failed commit, so a general text takes its
    // place.
    if (!drawOfferFromTemplate(path, elements, header, error, &notice)) {
        TlPrompt::warning(parent, kTitle,
                          error.isEmpty() ? QStringLiteral("PDF konnte nicht erstellt werden.") : error);
        return false;
    }
    // The PDF exists at this point, so a missing logo is only reported and the result stays true.
    if (!notice.isEmpty())
        TlPrompt::warning(parent, QStringLiteral("Logo fehlt"), notice);
    return true;
}
