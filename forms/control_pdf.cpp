/*
 * Draws an A4 control PDF that combines a template's own elements with all positions of one
 * invoice, their totals and a footer marking it as a sample. renderFormControlPdf first settles
 * the tax status, sums the lines, prepares the texts and has the table laid out; any of these
 * steps can refuse before the output is opened. It then paints page by page: the template sample
 * and intro on page 1, the table rows on the pages the layout gave them, the summary on the last
 * page and the footer on each. ControlContent carries the prepared values to the drawing
 * functions. Coordinates are millimetres once the painter has been scaled.
 */
#include "forms/control_pdf.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "forms/check_text.h"
#include "forms/control_table.h"
#include "forms/form_preview_actions.h"
#include "forms/form_preview_pdf.h"
#include "forms/template_format.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/document_texts.h"
#include "masterdata/letter_salutation.h"
#include "output/template_store.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QJsonArray>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>

#include <algorithm>

namespace {

const char *kTitle = "Formularprobe";
const char *kSampleColor = "#263b52";

// Returns false so that a caller can set the message and leave in one statement; a null message is
// allowed.
bool refuse(QString *message, const QString &text)
{
    if (message)
        *message = text;
    return false;
}

// What the summary, the footers and the sample of page 1 show.
struct ControlContent
{
    bool smallBusiness = false;
    QString notice;
    qint64 net = 0;
    qint64 vat = 0;
    QString bankText;
    QString outro;
    QHash<QString, QString> roleTexts;
};

// Gives at most one line feed of its own, before the IBAN: holder and BIC are joined to the text
// before them with a bar. Details that are blank are left out with their label, so no empty
// "IBAN:" is shown.
QString bankText(QSqlDatabase db, const QString &sellerIban)
{
    const SellerBankDetails bank = sellerBankDetails(db, sellerIban);
    QString text = bank.bankName;
    if (!bank.accountHolder.trimmed().isEmpty())
        text += QStringLiteral(" | Empfänger: ") + bank.accountHolder;
    if (!bank.iban.trimmed().isEmpty())
        text += QStringLiteral("\nIBAN: ") + bank.iban;
    if (!bank.bic.trimmed().isEmpty())
        text += QStringLiteral(" | BIC: ") + bank.bic;
    return text;
}

// The keys are the role names used by template elements. A role listed here takes its text from
// the invoice even when that text is empty; drawTemplateSample falls back to the element's own
// text only for roles that are absent.
QHash<QString, QString> roleTexts(const FormInvoiceData &data, const QString &intro)
{
    const QString companyName = data.sellerName.trimmed().isEmpty() ? QStringLiteral("[Firmenname fehlt]")
                                                                    : data.sellerName.trimmed();
    const QString sellerZipCity = data.sellerZip + QLatin1Char(' ') + data.sellerCity;
    const QString invoiceDate = isoToGermanDate(data.invoiceDate);
    const QString dueDate = isoToGermanDate(data.dueDate);
    return {
        {QStringLiteral("company_name"), companyName},
        {QStringLiteral("company_address"), data.sellerStreet + QLatin1Char('\n') + sellerZipCity},
        {QStringLiteral("sender"),
         companyName + QLatin1Char('\n') + data.sellerStreet + QLatin1Char('\n') + sellerZipCity},
        {QStringLiteral("recipient"), data.customerName + QLatin1Char('\n') + data.customerStreet +
                                          QLatin1Char('\n') + data.customerZip + QLatin1Char(' ') +
                                          data.customerCity},
        {QStringLiteral("customer_name"), data.customerName},
        {QStringLiteral("heading"), QStringLiteral("FORMULARVORSCHAU")},
        {QStringLiteral("invoice_number"), data.number},
        {QStringLiteral("invoice_date"), invoiceDate},
        {QStringLiteral("due_date"), dueDate},
        {QStringLiteral("meta"), QStringLiteral("Beleg: ") + data.number + QStringLiteral("\nDatum: ") +
                                     invoiceDate + QStringLiteral("\nFällig: ") + dueDate},
        {QStringLiteral("intro"), intro},
    };
}

// Roles whose content the table, the summary block or the footer show instead.
bool leftOutOfSample(const QString &role)
{
    static const QStringList roles = {
        QStringLiteral("positions"), QStringLiteral("sum_net"),     QStringLiteral("sum_tax"),
        QStringLiteral("sum_gross"), QStringLiteral("totals"),      QStringLiteral("tax_notice"),
        QStringLiteral("outro"),     QStringLiteral("page_number"), QStringLiteral("footer"),
        QStringLiteral("bank"),      QStringLiteral("logo")};
    // The prefix test covers every column element, whatever the rest of its role name.
    return role.startsWith(QLatin1String("col_")) || roles.contains(role);
}

// The default of toString serves a missing or non-string colour, the validity test a string that
// QColor cannot read; both end at kSampleColor.
QColor sampleColor(const QJsonObject &item)
{
    const QColor color(item.value(QStringLiteral("color")).toString(QString::fromLatin1(kSampleColor)));
    return color.isValid() ? color : QColor(QString::fromLatin1(kSampleColor));
}

// The template's own elements on page 1, filled with this invoice; tableTop is the table's top.
void drawTemplateSample(QPainter *painter, const QJsonObject &form, const QHash<QString, QString> &texts,
                        double tableTop)
{
    const QJsonArray items = form.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        const QString role = item.value(QStringLiteral("role")).toString();
        if (leftOutOfSample(role))
            continue;
        // x stops at 209 and y at 296 so that at least 1 mm of the 210 by 297 page remains and the
        // upper bounds used below never fall under the lower bound of 1. An element at x 150 with
        // the default width of 80 is cut to 60.
        const double x = clampTo(itemNumber(item, QStringLiteral("x_mm"), 0), 0, 209);
        const double y = clampTo(itemNumber(item, QStringLiteral("y_mm"), 0), 0, 296);
        const double width = clampTo(itemNumber(item, QStringLiteral("width_mm"), 80), 1, 210 - x);
        // Elements starting less than 2 mm above the table, or below its top, are skipped, as they
        // would run into the rows. The top is the one from the layout, which may lie lower than
        // the template says.
        if (y >= tableTop - 2)
            continue;
        const QColor color = sampleColor(item);
        // Lines and frames need no text, so they are handled before the test for empty text, which
        // would drop them.
        if (role.startsWith(QLatin1String("rule_")) || role == QLatin1String("frame")) {
            QPen pen(color);
            pen.setWidthF(clampTo(itemNumber(item, QStringLiteral("line_thickness_mm"), 0.5), 0.1, 5));
            pen.setStyle(role == QLatin1String("rule_dashed") ? Qt::DashLine : Qt::SolidLine);
            painter->setPen(pen);
            painter->setBrush(Qt::NoBrush);
            // A frame keeps its own height down to the page edge and is not cut at the table top,
            // unlike the text boxes below.
            if (role == QLatin1String("frame"))
                painter->drawRect(QRectF(
                    x, y, width, clampTo(itemNumber(item, QStringLiteral("height_mm"), 20), 1, 297 - y)));
            else
                painter->drawLine(QPointF(x, y), QPointF(x + width, y));
            continue;
        }
        const QString text =
            texts.contains(role) ? texts.value(role) : item.value(QStringLiteral("text")).toString();
        if (text.trimmed().isEmpty())
            continue;
        // The point size is limited to 6 to 36 and then becomes whole millimetres: 10 pt is 3.53
        // mm and gives pixel size 4.
        QFont font =
            checkFont(item.value(QStringLiteral("font_family")).toString(QStringLiteral("Arial")),
                      checkFontPixelSize(clampTo(itemNumber(item, QStringLiteral("font_pt"), 10), 6, 36)),
                      item.value(QStringLiteral("bold")).toBool(false));
        font.setItalic(item.value(QStringLiteral("italic")).toBool(false));
        font.setUnderline(item.value(QStringLiteral("underline")).toBool(false));
        // The box ends 1 mm above the table: with y at 100 and the table at 122 it is 21 mm high.
        // The element's own height_mm is not used for text.
        const QRectF box(x, y, width, std::max(tableTop - y - 1, 1.0));
        // The clip belongs to this element alone; without save and restore it would also cut off
        // everything painted after it, the table included.
        painter->save();
        painter->setClipRect(box);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
        painter->restore();
    }
}

// Totals, payment terms, tax note and closing text below the table on the last page.
void drawSummary(QPainter *painter, const ControlTableGeometry &g, const FormInvoiceData &data,
                 const ControlContent &content, double y)
{
    const double l = g.left;
    const double w = g.width;
    drawTextCell(painter, l + 0.4 * w, y + 4, 0.6 * w, 8,
                 QStringLiteral("Leistungsbetrag: ") + formatCentsDe(content.net), 10, true, Qt::AlignRight);
    if (!content.smallBusiness)
        drawTextCell(painter, l + 0.4 * w, y + 13, 0.6 * w, 8,
                     QStringLiteral("Umsatzsteuer (Test): ") + formatCentsDe(content.vat), 9, false,
                     Qt::AlignRight);
    // The total moves up into the place of the VAT row when there is none. For a small business,
    // lines with a tax rate were refused earlier, so the sum with content.vat is the net amount.
    const double a = content.smallBusiness ? y + 13 : y + 22;
    drawTextCell(painter, l + 0.4 * w, a, 0.6 * w, 9,
                 QStringLiteral("Rechnungsbetrag: ") + formatCentsDe(content.net + content.vat), 10, true,
                 Qt::AlignRight);
    // b is the top of the tax note: 11 mm below the total, or 21 mm when the payment terms stand
    // between them.
    double b = a + 11;
    if (!data.paymentTerms.trimmed().isEmpty()) {
        drawTextCell(painter, l, a + 11, w, 9, QStringLiteral("Zahlungsbedingungen: ") + data.paymentTerms, 8,
                     false, Qt::AlignLeft);
        b += 10;
    }
    double e = 0;
    if (content.smallBusiness) {
        drawTextCell(painter, l, b, w, 14, content.notice, 8.3, false, Qt::AlignLeft);
        e = b + 16;
    } else {
        drawTextCell(painter, l, b, w, 11,
                     QStringLiteral("Steuerberechnung nur als Muster. Bitte Originalrechnung prüfen."), 8,
                     false, Qt::AlignLeft);
        e = b + 12;
    }
    // The closing text is optional: it is drawn only if more than 12 mm are left above the page
    // bottom, and its box is at most 20 mm high. No page is added for it.
    if (!content.outro.trimmed().isEmpty() && e + 12 < kControlPageBottom)
        drawTextCell(painter, l, e, w, std::min(20.0, kControlPageBottom - e), content.outro, 8, false,
                     Qt::AlignLeft);
}

// Uses fixed page positions, independent of the template's geometry, so it sits in the same place
// on every page. The page number passed in counts from 1.
void drawFooter(QPainter *painter, const QString &bank, int page, int pageCount)
{
    setCheckFont(painter, 3, true);
    painter->setPen(QColor(QStringLiteral("#24374d")));
    painter->drawText(QRectF(15, 266, 180, 7), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      QStringLiteral("MUSTERANSICHT - KEINE GÜLTIGE RECHNUNG"));
    QPen rule(QColor(QStringLiteral("#b5c2cd")));
    rule.setWidthF(0.25);
    painter->setPen(rule);
    painter->drawLine(QPointF(15, 273), QPointF(195, 273));
    drawTextCell(painter, 15, 278, 150, 11, bank, 7.6, false, Qt::AlignLeft);
    drawCheckText(painter, 165, 278, 30, 8, QStringLiteral("Seite %1 von %2").arg(page).arg(pageCount), 3,
                  false, Qt::AlignRight);
}

} // namespace

bool renderFormControlPdf(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &form,
                          const QString &path, QString *message)
{
    ControlContent content;
    const FormTaxTexts texts{QStringLiteral("Gespeicherter Steuerstatus nicht prüfbar: "),
                             QStringLiteral("Steuerstatus zum Belegdatum nicht prüfbar: "),
                             QStringLiteral("Nur Entwürfe und ausgestellte Rechnungen sind prüfbar.")};
    // Comes first because the small business flag decides which lines are accepted, how much room
    // the summary takes and which note it shows. On failure the message is already set by the
    // call.
    if (!formTaxStatus(db, data, texts, &content.smallBusiness, &content.notice, message))
        return false;
    if (content.smallBusiness && content.notice.trimmed().isEmpty())
        return refuse(message, QStringLiteral("Kleinunternehmerhinweis fehlt."));

    // VAT is rounded line by line, as on the invoice itself.
    for (const InvoiceLine &line : data.lines) {
        // A small business shows no VAT row, so a taxed line would vanish from the sums; the whole
        // PDF is refused instead.
        if (content.smallBusiness && line.tax_bp != 0)
            return refuse(
                message,
                QStringLiteral("Kleinunternehmerposition mit Steuerbetrag gefunden. Keine PDF erstellt."));
        const qint64 net = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        content.net += net;
        content.vat += basisPointShare(net, line.tax_bp);
    }
    content.bankText = bankText(db, data.sellerIban);

    const QMap<QString, QString> placeholders = {
        {QStringLiteral("Kundenname"), data.customerName},
        {QStringLiteral("Belegnummer"), data.number},
        {QStringLiteral("Rechnungsnummer"), data.number},
        {QStringLiteral("Rechnungsdatum"), isoToGermanDate(data.invoiceDate)},
        {QStringLiteral("Faelligkeitsdatum"), isoToGermanDate(data.dueDate)},
    };
    const QString storedIntro = readDocumentText(QStringLiteral("Invoice/intro"));
    // Read before the "**" marks are removed, since nothing shows the bold wish afterwards. The
    // layout applies it to the first paragraph only.
    const bool introBold = storedIntro.trimmed().startsWith(QLatin1String("**"));
    QString intro = applyLetterSalutation(db, data.partnerId, data.customerName,
                                          applyPlaceholders(storedIntro, placeholders));
    intro.remove(QStringLiteral("**"));
    content.outro = applyPlaceholders(readDocumentText(QStringLiteral("Invoice/outro")), placeholders);
    content.outro.remove(QStringLiteral("**"));
    // The same intro goes to the role texts and to the layout. The layout sets it above the table
    // only when the template has no intro element, so it is not planned twice.
    content.roleTexts = roleTexts(data, intro);

    ControlTableLayout layout;
    // The last argument reserves room for the payment terms under the same condition by which
    // drawSummary prints them.
    if (!layoutControlTable(form, data.lines, intro, introBold, content.smallBusiness, &layout, message,
                            measureIntroText, !data.paymentTerms.trimmed().isEmpty()))
        return false;
    const ControlTableGeometry &g = layout.geometry;

    const QString incomplete = QStringLiteral("Die PDF-Musteransicht ist unvollständig.");
    // Painted into memory and written whole, so a failed write keeps the previous file.
    TlPdfFile file(path);
    if (!file.open())
        return refuse(message, QStringLiteral("Die Vorschau-PDF konnte nicht geöffnet werden."));
    bool ended = false;
    {
        // Writer and painter live in this inner block so that both are finished before the bytes
        // are measured and committed below.
        QPdfWriter writer(file.device());
        setUpCheckWriter(writer, QStringLiteral("MUSTERANSICHT - KEINE GÜLTIGE RECHNUNG - ") + data.number,
                         QStringLiteral("Lumetta - kombinierte Formularkontrolle V40"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            return refuse(message, QStringLiteral("Die Vorschau-PDF konnte nicht geöffnet werden."));
        }
        scaleToMillimetres(&painter, writer);
        const int pageCount = int(layout.pages.size());
        for (int page = 0; page < pageCount; ++page) {
            // The writer already stands on its first page after begin, so a break before page 0
            // would put a blank sheet in front.
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRectF(0, 0, 210, 297), Qt::white);
            // The start heights, g.top on page 1 and kControlContinuationTop on the others, are
            // those the layout counted with; other values here would push the rows past the room
            // planned for them.
            double y = kControlContinuationTop;
            if (page == 0) {
                drawTemplateSample(&painter, form, content.roleTexts, g.top);
                for (const ControlIntroLine &line : layout.introLines)
                    drawTextCell(&painter, g.left, line.y, g.width, line.height, line.text, 9, line.bold,
                                 Qt::AlignLeft);
                y = g.top;
            } else {
                drawTextCell(&painter, g.left, 14, g.width, 10,
                             QStringLiteral("FORTSETZUNG - ") + data.number, 11, true, Qt::AlignLeft);
            }
            y = drawControlTable(&painter, g, data.lines, layout.pages.at(page), y);
            // The summary starts at the height drawControlTable returned. If it had no room under
            // the rows, the layout has added an empty page, which is then the last one.
            if (page == pageCount - 1)
                drawSummary(&painter, g, data, content, y);
            drawFooter(&painter, content.bankText, page + 1, pageCount);
        }
        ended = painter.end();
    }
    // The commit comes last in the condition: a painter that did not end properly or a result
    // under 200 bytes is refused before anything is stored at the path.
    if (!ended || file.bytes().size() < 200 || !file.commit())
        return refuse(message, incomplete);
    return true;
}

// Ends without rendering when no marked invoice with a template is available; otherwise
// renderFormControlPdf is handed over as the renderer.
void checkTemplateAndPositions(const FormPreviewContext &page)
{
    qint64 invoiceId = 0;
    if (!markedInvoiceWithTemplate(page, QString::fromLatin1(kTitle), &invoiceId))
        return;
    renderAndOpenFormCheck(page, invoiceId, QStringLiteral("LUM_V40_VORLAGENPROBE_"), renderFormControlPdf,
                           QString::fromLatin1(kTitle), QStringLiteral("PDF gespeichert"));
}
