/*
 * Draws one A4 sample page that puts an invoice's real data into a form template and stamps the
 * page as not valid. openPositionSample finds the marked invoice and hands renderPositionSample to
 * the shared render-and-open helper. The renderer settles the tax status first, then adds up the
 * lines, turns the results into one text per role and draws the template's items in their stored
 * order. The PDF is committed only after painting has ended, so a refusal on the way leaves the
 * output path alone.
 */
#include "forms/position_sample_pdf.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "forms/form_preview_actions.h"
#include "forms/form_preview_pdf.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/document_texts.h"
#include "masterdata/letter_salutation.h"
#include "output/pdf_text.h"

#include <QColor>
#include <QJsonArray>
#include <QLocale>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace {

// Serves twice in drawSampleElement: when an item has no colour string, and when its string is not
// a colour Qt can read.
const QString kDefaultColor = QStringLiteral("#263b52");

// Returns false so that callers can store the message and leave in one statement; a null error
// pointer just drops the message.
bool fail(const QString &message, QString *error)
{
    if (error)
        *error = message;
    return false;
}

// Builds the text for each data-driven role. An entry here replaces the item's own text even when
// it is empty, which is how tax_notice vanishes for a regular seller and sum_tax for a small
// business. Leaving the key out instead would bring the template's own text onto the page.
QMap<QString, QString> sampleRoleTexts(QSqlDatabase db, const FormInvoiceData &data, bool smallBusiness,
                                       const QString &notice, const QStringList &positions, qint64 netTotal,
                                       qint64 taxTotal)
{
    const SellerBankDetails bank = sellerBankDetails(db, data.sellerIban);
    QString bankText = bank.bankName;
    // Holder and BIC bring their labels only when filled, so no dangling label is printed; the
    // IBAN line is added in either case.
    if (!bank.accountHolder.isEmpty())
        bankText += QStringLiteral(" | Empfaenger: ") + bank.accountHolder;
    bankText += QStringLiteral("\nIBAN: ") + bank.iban;
    if (!bank.bic.isEmpty())
        bankText += QStringLiteral(" | BIC: ") + bank.bic;

    const QMap<QString, QString> placeholders = {
        {QStringLiteral("Kundenname"), data.customerName},
        {QStringLiteral("Belegnummer"), data.number},
        {QStringLiteral("Rechnungsnummer"), data.number},
        {QStringLiteral("Rechnungsdatum"), isoToGermanDate(data.invoiceDate)},
        {QStringLiteral("Faelligkeitsdatum"), isoToGermanDate(data.dueDate)},
    };
    QString intro = applyLetterSalutation(
        db, data.partnerId, data.customerName,
        applyPlaceholders(readDocumentText(QStringLiteral("Invoice/intro")), placeholders));
    // Removed last, so that bold markers from the stored text, the placeholder values and the
    // salutation all go; the painter draws plain text and would show the asterisks.
    intro.remove(QStringLiteral("**"));

    // A name of blanks counts as missing and gets a visible note, while a real name is used
    // untrimmed.
    const QString companyName = data.sellerName.trimmed().isEmpty()
                                    ? QStringLiteral("[Kein Firmenname gespeichert]")
                                    : data.sellerName;
    const QString companyAddress =
        data.sellerStreet + QLatin1Char('\n') + data.sellerZip + QLatin1Char(' ') + data.sellerCity;
    const QString net = QStringLiteral("Leistungsbetrag: ") + formatCentsDe(netTotal);
    const QString tax = QStringLiteral("Umsatzsteuer: ") + formatCentsDe(taxTotal);
    // For a small business this equals the net amount, because renderPositionSample refuses lines
    // with a tax rate before the texts are built.
    const QString gross = QStringLiteral("Rechnungsbetrag: ") + formatCentsDe(netTotal + taxTotal);
    return {
        {QStringLiteral("company_name"), companyName},
        {QStringLiteral("company_address"), companyAddress},
        {QStringLiteral("customer_name"), data.customerName},
        {QStringLiteral("sender"), companyName + QLatin1Char('\n') + companyAddress},
        {QStringLiteral("recipient"), data.customerName + QLatin1Char('\n') + data.customerStreet +
                                          QLatin1Char('\n') + data.customerZip + QLatin1Char(' ') +
                                          data.customerCity},
        {QStringLiteral("invoice_number"), data.number},
        {QStringLiteral("invoice_date"), isoToGermanDate(data.invoiceDate)},
        {QStringLiteral("due_date"), isoToGermanDate(data.dueDate)},
        {QStringLiteral("heading"), QStringLiteral("FORMULARPROBE")},
        {QStringLiteral("meta"), QStringLiteral("Beleg: ") + data.number + QStringLiteral("\nDatum: ") +
                                     isoToGermanDate(data.invoiceDate) + QStringLiteral("\nFaellig: ") +
                                     isoToGermanDate(data.dueDate)},
        {QStringLiteral("intro"), intro},
        // The outro is shown as stored, so its placeholders stay visible.
        {QStringLiteral("outro"), readDocumentText(QStringLiteral("Invoice/outro"))},
        {QStringLiteral("bank"), bankText},
        {QStringLiteral("footer"), bankText},
        {QStringLiteral("tax_notice"), smallBusiness ? notice : QString()},
        {QStringLiteral("sum_net"), net},
        {QStringLiteral("sum_tax"), smallBusiness ? QString() : tax},
        {QStringLiteral("sum_gross"), gross},
        {QStringLiteral("positions"), positions.join(QLatin1Char('\n'))},
        {QStringLiteral("totals"), smallBusiness
                                       ? QStringLiteral("Rechnungsbetrag: ") + formatCentsDe(netTotal)
                                       : net + QLatin1Char('\n') + tax + QLatin1Char('\n') + gross},
        {QStringLiteral("page_number"), QStringLiteral("Seite 1 von 1")},
    };
}

// Draws one template item in page millimetres. Rules and the frame are finished in the first
// branch, logo and column roles are skipped, and what remains is treated as text. The painter's
// clip and transform are restored at the end, but pen and font stay changed, so each item has to
// set its own.
void drawSampleElement(QPainter &painter, const QJsonObject &item, const QMap<QString, QString> &texts)
{
    const QString role = item.value(QStringLiteral("role")).toString();
    const double x = clampedTemplateNumber(item, QStringLiteral("x_mm"), 0, 0, 209);
    const double y = clampedTemplateNumber(item, QStringLiteral("y_mm"), 0, 0, 296);
    // The upper bound keeps the item on the page: at x 150 the width is at most 60. As x stops at
    // 209, the bound never falls below the minimum of 1.
    const double width = clampedTemplateNumber(item, QStringLiteral("width_mm"), 70, 1, 210 - x);
    QColor color(item.value(QStringLiteral("color")).toString(kDefaultColor));
    if (!color.isValid())
        color = QColor(kDefaultColor);
    painter.setPen(color);

    if (role.startsWith(QLatin1String("rule_")) || role == QLatin1String("frame")) {
        const double thickness =
            clampedTemplateNumber(item, QStringLiteral("line_thickness_mm"), 0.5, 0.1, 5);
        painter.setPen(
            QPen(color, thickness, role == QLatin1String("rule_dashed") ? Qt::DashLine : Qt::SolidLine));
        if (role == QLatin1String("frame")) {
            const double height = clampedTemplateNumber(item, QStringLiteral("height_mm"), 20, 1, 297 - y);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(x, y, width, height));
        } else {
            // A rule is horizontal and uses only its width; height_mm matters for the frame alone.
            painter.drawLine(QPointF(x, y), QPointF(x + width, y));
        }
        return;
    }
    if (role == QLatin1String("logo") || role.startsWith(QLatin1String("col_")))
        return;

    // Roles outside the map, such as free text, show the text stored in the item; blank text of
    // either origin draws nothing.
    const auto known = texts.constFind(role);
    const QString text = known != texts.cend() ? *known : item.value(QStringLiteral("text")).toString();
    if (text.trimmed().isEmpty())
        return;
    QFont font(item.value(QStringLiteral("font_family")).toString(QStringLiteral("Arial")));
    font.setPixelSize(formFontPixels(clampedTemplateNumber(item, QStringLiteral("font_pt"), 10, 5, 36)));
    font.setBold(item.value(QStringLiteral("bold")).toBool(false));
    font.setItalic(item.value(QStringLiteral("italic")).toBool(false));
    font.setUnderline(item.value(QStringLiteral("underline")).toBool(false));
    painter.setFont(font);
    // Text may run down to the page's lower edge; a height stored in the item is not used here.
    const QRectF box(x, y, width, 297 - y);
    // A sum keeps its amount on the label's line: a line wider than its box is drawn smaller, as the
    // invoice's amounts are, down to 4 pt. The painter counts millimetres and fonts come in whole
    // ones, so the drawing is scaled instead of the font.
    static const QStringList sums = {QStringLiteral("sum_net"), QStringLiteral("sum_tax"),
                                     QStringLiteral("sum_gross"), QStringLiteral("totals")};
    qreal scale = 1;
    if (sums.contains(role)) {
        const qreal widest = pdfTextWidth(text, font, painter.device(), true);
        // One font pixel is one millimetre here, so a 4 pixel font is about 11.3 pt. If its widest
        // line measures 80 in a box of 60, the scale becomes 60 / 80.08, about 0.75. The lower
        // limit of 4 / 11.3, about 0.35, only takes over for far longer lines.
        const qreal points = font.pixelSize() * 72 / 25.4;
        // A hair of room, so that wrapping at exactly the widest line keeps it whole.
        if (widest > width)
            scale = std::max(width / (widest * 1.001), kWholeTextMinimumPoints / points);
    }
    painter.save();
    // The clip is set before moving and scaling, because the box is given in page coordinates. The
    // text rectangle below is divided by the scale instead, so that after shrinking it covers the
    // same box.
    painter.setClipRect(box);
    painter.translate(box.topLeft());
    painter.scale(scale, scale);
    // Broken beforehand: a long word wraps instead of being cut, an amount keeps its "€". Drawn
    // smaller, the lines are not broken again: the painter would measure them at the smaller size,
    // in whole millimetres.
    painter.drawText(QRectF(0, 0, width / scale, box.height() / scale),
                     int(Qt::AlignLeft | Qt::AlignTop | (scale < 1 ? 0 : Qt::TextWordWrap)),
                     pdfWrappedText(text, font, painter.device(), width / scale, true));
    painter.restore();
}

} // namespace

bool renderPositionSample(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &formTemplate,
                          const QString &outputPath, QString *error)
{
    bool smallBusiness = false;
    QString notice;
    const FormTaxTexts taxTexts{
        QStringLiteral("Steuer-Snapshot nicht pruefbar: "), QStringLiteral("Steuerstatus unklar: "),
        QStringLiteral("Dieser Belegstatus ist fuer die Positionsprobe nicht zugelassen.")};
    // Comes before any output is opened and fills smallBusiness and notice, which the line check
    // and the texts below depend on.
    if (!formTaxStatus(db, data, taxTexts, &smallBusiness, &notice, error))
        return false;

    const QLocale german(QLocale::German, QLocale::Germany);
    QStringList positions;
    qint64 netTotal = 0;
    qint64 taxTotal = 0;
    int number = 0;
    // All lines enter the totals and the tax check, although only the first five are listed. With
    // seven lines the summary ends by naming two more.
    for (const InvoiceLine &line : data.lines) {
        ++number;
        if (smallBusiness && line.tax_bp != 0)
            return fail(QStringLiteral("Kleinunternehmerposition mit Umsatzsteuer. Keine PDF erstellt."),
                        error);
        const qint64 net = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        netTotal += net;
        taxTotal += basisPointShare(net, line.tax_bp);
        // The number is filled in by a call of its own; the four strings then go in together. Qt
        // replaces them in a single pass, so a description containing something like %3 is printed
        // as it stands and does not swallow the quantity.
        if (number <= 5)
            positions << QStringLiteral("%1. %2  |  %3 x %4  |  %5")
                             .arg(number)
                             .arg(line.description.left(60), german.toString(line.quantity, 'f', 2),
                                  formatCentsDe(line.unit_price_cents), formatCentsDe(net));
    }
    if (data.lines.size() > 5)
        positions << QStringLiteral("... weitere %1 Positionen nicht dargestellt").arg(data.lines.size() - 5);

    const QMap<QString, QString> texts =
        sampleRoleTexts(db, data, smallBusiness, notice, positions, netTotal, taxTotal);

    // Painted into memory and written whole, so a failure keeps the previous file.
    TlPdfFile pdf(outputPath);
    // Opened before the writer is built on its device. The result is tested below, where a failed
    // opening also keeps startFormCheckPdf from running.
    const bool opened = pdf.open();
    QPdfWriter writer(pdf.device());
    // Declared after the writer so that it is destroyed first on the early return; a painter must
    // not outlive its paint device.
    QPainter painter;
    if (!opened ||
        !startFormCheckPdf(writer, painter, QStringLiteral("UNVERBINDLICHE FORMULARPROBE - ") + data.number,
                           QStringLiteral("Lumetta - Formularpositionen V36")))
        return fail(QStringLiteral("PDF-Positionsprobe konnte nicht gestartet werden."), error);
    painter.fillRect(QRectF(0, 0, 210, 297), Qt::white);

    // A template without items gives an empty array and a page with only the stamp. An entry that
    // is not an object becomes an empty one and draws nothing.
    const QJsonArray items = formTemplate.value(QStringLiteral("items")).toArray();
    for (const QJsonValue &item : items)
        drawSampleElement(painter, item.toObject(), texts);

    // Painted after the items, so no template element can cover the notice that this is not a
    // valid invoice.
    painter.fillRect(QRectF(12, 284, 186, 9), QColor(QStringLiteral("#fff0ef")));
    painter.setPen(QColor(QStringLiteral("#9a1c24")));
    QFont stamp(QStringLiteral("Arial"));
    stamp.setWeight(QFont::Bold);
    stamp.setPixelSize(4);
    painter.setFont(stamp);
    painter.drawText(QRectF(14, 285, 182, 7), int(Qt::AlignCenter),
                     QStringLiteral("POSITIONS-PROBE MIT ECHTEN DATEN - KEINE GUELTIGE RECHNUNG"));

    // Ending the painter completes the PDF, so the size can only be judged afterwards. The commit
    // stands last in the condition and is not reached when painting failed or under 200 bytes came
    // out.
    const bool ended = painter.end();
    if (!ended || pdf.bytes().size() < 200 || !pdf.commit())
        return fail(QStringLiteral("PDF-Positionsprobe unvollstaendig."), error);
    return true;
}

void openPositionSample(const FormPreviewContext &page)
{
    const QString title = QStringLiteral("Positionsprobe");
    qint64 invoiceId = 0;
    if (!markedInvoiceId(page, &invoiceId)) {
        TlPrompt::information(page.dialog, title, QStringLiteral("Bitte zuerst eine Rechnung markieren."));
        return;
    }
    // An empty template choice goes to the template reader, which explains what is missing.
    renderAndOpenFormCheck(page, invoiceId, QStringLiteral("LUM_V36_POSITIONSPROBE_"), renderPositionSample,
                           title, QStringLiteral("Positionsprobe gespeichert"));
}
