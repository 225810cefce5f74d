/*
 * Draws a stored invoice through a form template into a PDF marked as a sample and opens it on the
 * desktop. openFormPreview checks the page's selection, renderAndOpenFormCheck reads template and
 * invoice, and renderFormPreview runs renderFormPreviewPass twice, because the page total in the
 * footer is known only after a full drawing. Within a pass the drawing helpers share one
 * PreviewPassState: its y runs down the page in millimetres, and a page helper that fails leaves
 * its message in error. PDF setup, clamping, temporary names and the size check are declared in
 * the header for other form checks too.
 */
#include "forms/form_preview_pdf.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "forms/form_preview_actions.h"
#include "forms/template_format.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/document_texts.h"
#include "masterdata/letter_salutation.h"
#include "output/pdf_text.h"
#include "output/template_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <cmath>

namespace {

// A page total beyond this is refused; counting stops at the first page above it.
constexpr int kMaxPreviewPages = 1000;

// Lives for one pass. Writer, painter and invoice are borrowed from renderFormPreviewPass, which
// keeps them alive until the drawing has ended.
struct PreviewPassState
{
    QPdfWriter *writer = nullptr;
    QPainter *painter = nullptr;
    int pagesDrawn = 0;
    // The counting pass is given 1, so its footers may read "Seite 3 von 1"; the second pass gets
    // the real total.
    int totalPages = 1;
    // Where the next row or the totals block begins, in millimetres from the top edge of the
    // current page.
    double y = 0;
    FormPreviewLayout layout;
    QString senderName;
    QString bankLine;
    // Also carries the BIC when there is one; empty when neither IBAN nor BIC is known.
    QString ibanLine;
    QLocale german{QLocale::German, QLocale::Germany};
    const FormInvoiceData *data = nullptr;
    QSqlDatabase db;
    // Set by the page helpers before they return false; renderFormPreviewPass passes it on through
    // abandonPass.
    QString error;
};

// The size is set in pixels because the painter is scaled to one unit per millimetre. A point size
// would be converted with the device resolution and then enlarged again by the scale.
void setPreviewFont(PreviewPassState &state, double pt, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(formFontPixels(pt));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    state.painter->setFont(font);
}

// Box values are millimetres. Text higher than the box is cut at its lower edge, which is why the
// intro, the row texts and the closing note are measured with wrappedHeight first.
void drawPreviewText(PreviewPassState &state, double x, double y, double width, double height,
                     const QString &text, double pt, bool bold, Qt::Alignment horizontal = Qt::AlignLeft)
{
    setPreviewFont(state, pt, bold);
    state.painter->setPen(QColor(QStringLiteral("#202a37")));
    const QRectF box(x, y, width, height);
    // Font and pen are set before the save, so the restore takes back only the clip. Left in
    // place, the clip would cut the rules drawn afterwards.
    state.painter->save();
    state.painter->setClipRect(box);
    // Broken beforehand: a word wider than the box wraps instead of being cut, an amount stays whole.
    state.painter->drawText(
        box, int(horizontal | Qt::AlignTop | Qt::TextWordWrap),
        pdfWrappedText(text, state.painter->font(), state.painter->device(), width, true));
    state.painter->restore();
}

// Height the text takes word-wrapped in a box of that width.
double wrappedHeight(PreviewPassState &state, const QString &text, double width, double height, double pt)
{
    // Font rule and pre-wrapping must stay the same as in drawPreviewText, otherwise the measured
    // and the drawn number of lines could differ. The measurement is for the regular weight.
    setPreviewFont(state, pt, false);
    return state.painter
        ->boundingRect(QRectF(0, 0, width, height), int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap),
                       pdfWrappedText(text, state.painter->font(), state.painter->device(), width, true))
        .height();
}

void drawPreviewRule(PreviewPassState &state, double y)
{
    state.painter->setPen(QPen(QColor(QStringLiteral("#bfc6cd"))));
    state.painter->drawLine(QPointF(16, y), QPointF(194, y));
}

// Returns the y of the first row, 14 below the upper rule: a header at 34 puts the first row at
// 48. The row limit in renderFormPreviewPass relies on this distance.
double drawPreviewTableHeader(PreviewPassState &state, double y)
{
    drawPreviewRule(state, y);
    drawPreviewText(state, 16, y + 2, 10, 7, QStringLiteral("Pos"), 9, true);
    drawPreviewText(state, 29, y + 2, 92, 7, QStringLiteral("Leistung / Artikel"),
                    state.layout.descriptionFont, true);
    drawPreviewText(state, 121, y + 2, 24, 7, QStringLiteral("Menge"), 8.5, true, Qt::AlignRight);
    drawPreviewText(state, 148, y + 2, 22, 7, QStringLiteral("Einzelpreis"), 8.5, true, Qt::AlignRight);
    drawPreviewText(state, 172, y + 2, 22, 7, QStringLiteral("Gesamt"), 8.5, true, Qt::AlignRight);
    drawPreviewRule(state, y + 10);
    return y + 14;
}

// Prints pagesDrawn as the current page number, so the counter must already include this page. The
// footer is drawn when a page starts, before its rows.
void drawPreviewFooter(PreviewPassState &state)
{
    const double top = state.layout.footerTop;
    drawPreviewRule(state, top - 3);
    drawPreviewText(state, 16, top, 164, 7, QStringLiteral("Bankverbindung: ") + state.bankLine,
                    state.layout.footerFont, false);
    drawPreviewText(state, 16, top + 7, 164, 7, state.ibanLine, state.layout.footerFont, false);
    drawPreviewText(state, 169, top, 25, 8,
                    QStringLiteral("Seite %1 von %2")
                        .arg(state.pagesDrawn)
                        .arg(state.totalPages > 0 ? state.totalPages : state.pagesDrawn),
                    8.5, false, Qt::AlignRight);
}

QString previewIntro(const PreviewPassState &state)
{
    const FormInvoiceData &data = *state.data;
    // The invoice number is offered under two names, so a text may use either placeholder; a draft
    // puts its draft code there. The dates are converted to the German form before they are filled
    // in.
    const QMap<QString, QString> values = {
        {QStringLiteral("Kundenname"), data.customerName},
        {QStringLiteral("Belegnummer"), data.number},
        {QStringLiteral("Rechnungsnummer"), data.number},
        {QStringLiteral("Rechnungsdatum"), isoToGermanDate(data.invoiceDate)},
        {QStringLiteral("Faelligkeitsdatum"), isoToGermanDate(data.dueDate)},
    };
    const QString filled =
        applyPlaceholders(readDocumentText(QStringLiteral("Invoice/intro")), values).trimmed();
    return applyLetterSalutation(state.db, data.partnerId, data.customerName, filled);
}

// Draws sender, recipient, invoice details and intro, then the table header below them. Only on
// success is y set; an intro that is too long ends the whole pass with a message instead of
// running on to a second page.
bool drawFirstPageHead(PreviewPassState &state)
{
    const FormInvoiceData &data = *state.data;
    const FormPreviewLayout &layout = state.layout;
    drawPreviewText(state, 16, layout.senderTop, 175, 12, state.senderName, layout.senderFont, true);
    drawPreviewText(state, 16, layout.senderTop + 12, 175, 11,
                    data.sellerStreet + QStringLiteral("   |   ") + data.sellerZip + QLatin1Char(' ') +
                        data.sellerCity,
                    10, false);
    drawPreviewText(state, 16, layout.recipientTop, 94, 34,
                    QStringLiteral("Rechnungsempfänger\n") + data.customerName + QLatin1Char('\n') +
                        data.customerStreet + QLatin1Char('\n') + data.customerZip + QLatin1Char(' ') +
                        data.customerCity,
                    10, false);
    drawPreviewText(state, layout.labelLeft, layout.recipientTop, 182 - layout.labelLeft, 10,
                    QStringLiteral("FORMULARVORSCHAU"), layout.labelFont, true, Qt::AlignRight);
    drawPreviewText(state, layout.metaLeft, layout.recipientTop + 11, 182 - layout.metaLeft, 34,
                    QStringLiteral("Beleg: ") + data.number + QStringLiteral("\nDatum: ") +
                        isoToGermanDate(data.invoiceDate) + QStringLiteral("\nFällig: ") +
                        isoToGermanDate(data.dueDate) + QStringLiteral("\nLeistung: ") +
                        isoToGermanDate(data.serviceDate),
                    10, false, Qt::AlignRight);

    const double ruleY = layout.ruleY();
    drawPreviewRule(state, ruleY);

    QString intro = previewIntro(state);
    // Only a "**" at the very start switches to bold, but all of the marks are removed, so one
    // further inside leaves no trace in the print.
    const bool bold = intro.startsWith(QLatin1String("**"));
    intro.remove(QStringLiteral("**"));
    // Tested before the notes are added, so an invoice with notes but no intro still gets this
    // heading above its "Hinweis".
    if (intro.isEmpty())
        intro = QStringLiteral("Leistungsübersicht");
    if (!data.notes.trimmed().isEmpty())
        intro += QStringLiteral("\n\nHinweis: ") + data.notes.trimmed();
    // Counts intro and notes together, after the marks are removed; exactly 1800 characters still
    // pass.
    if (intro.size() > 1800) {
        state.error = QStringLiteral("Rechnungsvortext zu lang für die Formularvorschau.");
        return false;
    }
    // At least 13 high, so a one-line intro keeps its distance from the table. The 4 added to the
    // measured height are spare room.
    const double introHeight = std::max(13.0, wrappedHeight(state, intro, 175, 220, 10) + 4);
    // The table header ends 23 below ruleY plus introHeight, so this leaves at least 6 under it.
    // With ruleY 92 and contentBottom 258 the intro may be 137 high.
    if (ruleY + 5 + introHeight + 24 > layout.contentBottom) {
        state.error =
            QStringLiteral("Vortext zu lang für die erste Seite. Bitte kürzen oder die Original-PDF "
                           "verwenden.");
        return false;
    }
    // A bold intro with a line break becomes a bold 11 pt first line over regular text. Added
    // notes bring such a break with them, so a one-line bold intro then turns into the heading
    // above them.
    const qsizetype lineBreak = intro.indexOf(QLatin1Char('\n'));
    if (bold && lineBreak >= 0) {
        drawPreviewText(state, 16, ruleY + 5, 175, 9, intro.left(lineBreak), 11, true);
        drawPreviewText(state, 16, ruleY + 15, 175, introHeight - 8, intro.mid(lineBreak + 1), 10, false);
    } else {
        drawPreviewText(state, 16, ruleY + 5, 177, introHeight, intro, 10, bold);
    }
    // Example: ruleY 92 and introHeight 13 put the header at 114 and the first row at 128.
    state.y = drawPreviewTableHeader(state, ruleY + introHeight + 9);
    return true;
}

// Starts a page and draws its fixed parts at once, so callers only add content from y downwards.
// Returns false with state.error set when the page limit is reached or the first page's head does
// not fit.
bool drawFormInvoicePage(PreviewPassState &state, bool firstPage, bool withTableHeader)
{
    // Compared before the counter is raised: page 1000 is still drawn, page 1001 is refused.
    if (state.pagesDrawn >= kMaxPreviewPages) {
        state.error = QStringLiteral("Ungueltige Seitenzahl der Vorschau.");
        return false;
    }
    // Starting the painter has already opened the first page; a newPage there would leave an empty
    // sheet in front.
    if (state.pagesDrawn > 0)
        state.writer->newPage();
    // Must come before drawPreviewFooter, which prints this number.
    ++state.pagesDrawn;
    if (firstPage) {
        if (!drawFirstPageHead(state))
            return false;
    } else {
        drawPreviewText(state, 16, 15, 178, 10, QStringLiteral("FORTSETZUNG - ") + state.data->number, 11,
                        true);
        // Further rows need the column titles again and start at 48; a page opened only for the
        // totals goes without them and starts at 34.
        if (withTableHeader)
            state.y = drawPreviewTableHeader(state, 34);
        else
            state.y = 34;
    }
    // Sits 14 above the footer, while contentBottom lies at least 18 above it, so rows that keep
    // to contentBottom do not run into this mark.
    drawPreviewText(state, 16, state.layout.footerTop - 14, 172, 8,
                    QStringLiteral("MUSTERANSICHT - KEINE GÜLTIGE RECHNUNG"), 8, true);
    drawPreviewFooter(state);
    return true;
}

// Returns false in every case, so a caller can store the message and leave in one return
// statement. A null error is allowed.
bool failPass(const QString &message, QString *error)
{
    if (error)
        *error = message;
    return false;
}

// Ends the painter after a failed drawing step; nothing has reached the file yet.
bool abandonPass(QPainter &painter, const QString &message, QString *error)
{
    painter.end();
    return failPass(message, error);
}

// Draws the amounts, the payment terms and the closing note as one block that is kept together. It
// tries normal spacing first, then tighter spacing, and only then a new page.
bool drawTotals(PreviewPassState &state, qint64 netTotal, qint64 taxTotal, bool smallBusiness,
                const QString &notice)
{
    const FormInvoiceData &data = *state.data;
    const QString note = smallBusiness ? notice
                                       : QStringLiteral("Nur Formular- und Rechenvorschau; steuerrechtliche "
                                                        "Prüfung anhand der Originalrechnung erforderlich.");
    const double noteFont = smallBusiness ? 9 : 8.5;
    // Measured with the font size used for drawing below; short notes are given 12.
    const double noteHeight = std::max(12.0, wrappedHeight(state, note, 178, 150, noteFont) + 2);
    const bool terms = !data.paymentTerms.trimmed().isEmpty();
    const double bottom = state.layout.contentBottom;

    bool compact = false;
    // Both sums must match the steps used further down. With tax line, payment terms and a 12 high
    // note the normal block needs 10+10+12+13+18 = 63 and the compact one 8+8+9+10+12 = 47.
    const double normalNeed =
        (smallBusiness ? 0 : 10) + 10 + 12 + (terms ? 13 : 0) + std::max(noteHeight, 18.0);
    const double compactNeed = (smallBusiness ? 0 : 8) + 8 + 9 + (terms ? 10 : 0) + noteHeight;
    // With those numbers and contentBottom 258, the block is normal up to y 195, compact up to 211
    // and moves to a new page beyond that. On the new page it returns to normal spacing.
    if (state.y + normalNeed > bottom) {
        if (state.y + compactNeed <= bottom)
            compact = true;
        else if (!drawFormInvoicePage(state, false, false))
            return false;
    }
    const double lineStep = compact ? 8 : 10;
    const double grossStep = compact ? 9 : 12;
    const double termsHeight = compact ? 9 : 12;
    const double termsStep = compact ? 10 : 13;

    drawPreviewText(state, 112, state.y, 82, 8, QStringLiteral("Leistungsbetrag: ") + formatCentsDe(netTotal),
                    10, true, Qt::AlignRight);
    state.y += lineStep;
    if (!smallBusiness) {
        drawPreviewText(state, 105, state.y, 89, 8,
                        QStringLiteral("Steuer rechnerisch: ") + formatCentsDe(taxTotal), 9, false,
                        Qt::AlignRight);
        state.y += lineStep;
    }
    // For a small business this equals the net amount, since renderFormPreviewPass has refused
    // invoices whose lines carry tax.
    drawPreviewText(state, 105, state.y, 89, 9,
                    QStringLiteral("Rechnungsbetrag: ") + formatCentsDe(netTotal + taxTotal), 10, true,
                    Qt::AlignRight);
    state.y += grossStep;
    if (terms) {
        drawPreviewText(state, 16, state.y, 178, termsHeight,
                        QStringLiteral("Zahlungsbedingungen: ") + data.paymentTerms, 9, false);
        state.y += termsStep;
    }
    drawPreviewText(state, 16, state.y, 178, noteHeight, note, noteFont, false);
    return true;
}

} // namespace

double clampedTemplateNumber(const QJsonObject &element, const QString &key, double fallback, double low,
                             double high)
{
    // A key missing from the element or a number stored as text is not a double and gives the
    // fallback. For the sender's y_mm (15, 9 to 24), 30 becomes 24, 4 becomes 9 and "20" in quotes
    // becomes 15.
    const QJsonValue value = element.value(key);
    const double number = value.isDouble() ? value.toDouble() : fallback;
    return std::max(std::min(number, high), low);
}

bool startFormCheckPdf(QPdfWriter &writer, QPainter &painter, const QString &title, const QString &creator)
{
    // Size, margins and resolution come before begin, so that the first page already has them.
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(150);
    writer.setTitle(title);
    writer.setCreator(creator);
    if (!painter.begin(&writer))
        return false;
    // 150 / 25.4 is about 5.9 device dots per millimetre. All positions and font sizes in the
    // drawing helpers depend on this scale.
    painter.scale(writer.resolution() / 25.4, writer.resolution() / 25.4);
    return true;
}

int formFontPixels(double pt)
{
    // One point is 25.4 / 72 mm. Rounding to whole millimetres makes nearby sizes equal: 8.5 to
    // 9.5 pt all give 3, 10 to 12 pt give 4, and 4 pt would give 1 but is raised to 2.
    return std::max(2, int(std::lround(pt * 25.4 / 72.0)));
}

double FormPreviewLayout::ruleY() const
{
    // Follows the recipient block downwards but never rises above 90: a recipientTop of 51 gives
    // 92, while 43 would give 84 and so gives 90.
    return std::max(recipientTop + 41, 90.0);
}

FormPreviewLayout formPreviewLayout(const QJsonObject &formTemplate)
{
    const QJsonObject sender = findElementByRole(formTemplate, QStringLiteral("sender"));
    const QJsonObject recipient = findElementByRole(formTemplate, QStringLiteral("recipient"));
    const QJsonObject description = findElementByRole(formTemplate, QStringLiteral("col_description"));
    const QJsonObject footer = findElementByRole(formTemplate, QStringLiteral("footer"));
    const QJsonObject heading = findElementByRole(formTemplate, QStringLiteral("heading"));
    const QJsonObject meta = findElementByRole(formTemplate, QStringLiteral("meta"));
    FormPreviewLayout layout;
    layout.senderTop = clampedTemplateNumber(sender, QStringLiteral("y_mm"), 15, 9, 24);
    layout.senderFont = clampedTemplateNumber(sender, QStringLiteral("font_pt"), 16, 11, 21);
    layout.recipientTop = clampedTemplateNumber(recipient, QStringLiteral("y_mm"), 51, 43, 59);
    layout.descriptionFont = clampedTemplateNumber(description, QStringLiteral("font_pt"), 10, 9, 12);
    layout.footerTop = clampedTemplateNumber(footer, QStringLiteral("y_mm"), 276, 273, 279);
    layout.footerFont = clampedTemplateNumber(footer, QStringLiteral("font_pt"), 9.5, 8, 11);
    // The heading and the invoice details are right-aligned to a fixed edge at 182, so x_mm does
    // not shift them sideways but changes the width in which they wrap: 113 leaves 69, 102 leaves
    // 80.
    layout.labelLeft = clampedTemplateNumber(heading, QStringLiteral("x_mm"), 113, 102, 123);
    layout.labelFont = clampedTemplateNumber(heading, QStringLiteral("font_pt"), 12, 10, 15);
    layout.metaLeft = clampedTemplateNumber(meta, QStringLiteral("x_mm"), 104, 95, 114);
    // Derived from the clamped footer, so it lies between 255 and 258: a footer at 273 gives 255,
    // one at 276 or lower on the page gives 258.
    layout.contentBottom = std::min(layout.footerTop - 18, 258.0);
    return layout;
}

QString formCheckTempPath(const QString &prefix)
{
    // A fresh name per call keeps a new check from overwriting an earlier PDF that may still be
    // open in a viewer.
    return QDir(QDir::tempPath())
        .filePath(prefix + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".pdf"));
}

bool markedInvoiceWithTemplate(const FormPreviewContext &page, const QString &title, qint64 *invoiceId)
{
    // Checked before the template, so when both are missing only the message about the invoice
    // appears.
    if (!markedInvoiceId(page, invoiceId)) {
        TlPrompt::information(page.dialog, title, QStringLiteral("Bitte zuerst eine Rechnung markieren."));
        return false;
    }
    if (chosenTemplateName(page).isEmpty()) {
        TlPrompt::warning(page.dialog, title, QStringLiteral("Bitte eine Formularvorlage auswählen."));
        return false;
    }
    return true;
}

bool keepFinishedPdf(const QString &path, QString *error, const QString &message)
{
    const QFileInfo file(path);
    // A file of exactly 200 bytes is already rejected and removed.
    if (file.isFile() && file.size() > 200)
        return true;
    QFile::remove(path);
    return failPass(message, error);
}

// Checks the tax status, then draws head, rows and totals in one run and writes the file last. It
// reads tax status, bank details and intro text anew on each call. The count in pagesDrawn is set
// only after all drawing steps have succeeded.
bool renderFormPreviewPass(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &formTemplate,
                           const QString &outputPath, QString *error, int totalPages, int *pagesDrawn)
{
    bool smallBusiness = false;
    QString notice;
    const FormTaxTexts taxTexts{
        QStringLiteral("Gespeicherter Steuerstatus nicht prüfbar: "),
        QStringLiteral("Steuerstatus zum Rechnungsdatum unklar: "),
        QStringLiteral("Dieser Belegstatus wird von der Formularvorschau nicht unterstützt.")};
    if (!formTaxStatus(db, data, taxTexts, &smallBusiness, &notice, error))
        return false;
    if (smallBusiness) {
        if (notice.trimmed().isEmpty())
            return failPass(QStringLiteral("Kleinunternehmerhinweis fehlt. Keine Vorschau erstellt."), error);
        // The totals leave out the tax line for a small business, so a line with tax would raise
        // the invoice amount without being shown. Such an invoice is refused before anything is
        // drawn.
        for (const InvoiceLine &line : data.lines)
            if (line.tax_bp != 0)
                return failPass(
                    QStringLiteral(
                        "Kleinunternehmerbeleg hat Positionen mit Steuer. Keine Vorschau erstellt."),
                    error);
    }

    // Painted into memory and written whole at the end, so a failure keeps the previous file.
    TlPdfFile pdf(outputPath);
    // The result is tested only after writer and painter exist, because both must live to the end
    // of the function. Declared in this order, the painter is destroyed before the writer and the
    // writer before the PDF buffer, also on an early return.
    const bool opened = pdf.open();
    QPdfWriter writer(pdf.device());
    QPainter painter;
    if (!opened || !startFormCheckPdf(writer, painter,
                                      QStringLiteral("FORMULARVORSCHAU - KEINE RECHNUNG - ") + data.number,
                                      QStringLiteral("Lumetta - Formularvorschau V26")))
        return failPass(QStringLiteral("PDF-Ausgabe konnte nicht gestartet werden."), error);

    PreviewPassState state;
    state.writer = &writer;
    state.painter = &painter;
    state.totalPages = totalPages;
    state.layout = formPreviewLayout(formTemplate);
    state.data = &data;
    state.db = db;
    state.senderName =
        data.sellerName.isEmpty() ? QStringLiteral("Aussteller laut Firmeneinstellungen") : data.sellerName;
    const SellerBankDetails bank = sellerBankDetails(db, data.sellerIban);
    // The separators are added only between two known parts, so a missing bank name or IBAN leaves
    // no stray bar at the start of the line.
    state.bankLine = bank.bankName;
    if (!bank.accountHolder.isEmpty()) {
        if (!bank.bankName.isEmpty())
            state.bankLine += QStringLiteral("   |   ");
        state.bankLine += QStringLiteral("Empfänger: ") + bank.accountHolder;
    }
    if (!bank.iban.isEmpty())
        state.ibanLine = QStringLiteral("IBAN: ") + bank.iban;
    if (!bank.bic.isEmpty()) {
        if (!state.ibanLine.isEmpty())
            state.ibanLine += QStringLiteral("   |   ");
        state.ibanLine += QStringLiteral("BIC: ") + bank.bic;
    }

    if (!drawFormInvoicePage(state, true, true))
        return abandonPass(painter, state.error, error);

    const double bottom = state.layout.contentBottom;
    qint64 netTotal = 0;
    qint64 taxTotal = 0;
    int number = 0;
    for (const InvoiceLine &line : data.lines) {
        ++number;
        // Tax is worked out per line from the discounted net amount and then added up, so the
        // totals are sums of line values and not a rate applied to the overall net.
        const qint64 net = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        const qint64 tax = basisPointShare(net, line.tax_bp);
        QString text = line.description;
        if (!line.sku.isEmpty())
            text += QStringLiteral("\nArt.-Nr.: ") + line.sku;
        // Measured at 88 but drawn 90 wide below, so the drawn text does not need more lines than
        // were measured.
        const double textHeight = wrappedHeight(state, text, 88, 500, state.layout.descriptionFont);
        // A discount adds 7 for its extra line: a text 12 high takes 15 without and 22 with a
        // discount.
        const double rowHeight = std::max(13.0, textHeight + 3 + (line.discount_bp > 0 ? 7 : 0));
        // A continuation page starts its rows at 48 and each row needs 5 more below it. With
        // contentBottom 258 a row may be 201 high and ends at 48+201+5 = 254, so a row that passes
        // here fits on a fresh page.
        if (rowHeight > bottom - 57)
            return abandonPass(painter,
                               QStringLiteral("Position %1 ist zu lang für eine Vorschauseite.").arg(number),
                               error);
        netTotal += net;
        taxTotal += tax;
        // Uses the same 5 that y advances after the row. With contentBottom 258 a 13 high row
        // still fits at 240 and breaks at 241.
        if (state.y + rowHeight + 5 > bottom && !drawFormInvoicePage(state, false, true))
            return abandonPass(painter, state.error, error);

        // Read after the possible page break, which resets state.y.
        const double y = state.y;
        drawPreviewText(state, 16, y, 10, 9, QString::number(number), 9.5, false);
        drawPreviewText(state, 29, y, 90, rowHeight, text, state.layout.descriptionFont, false);
        drawPreviewText(state, 120, y, 25, 9,
                        state.german.toString(line.quantity, 'f', 3) + QLatin1Char(' ') + line.unit, 8.5,
                        false, Qt::AlignRight);
        drawPreviewText(state, 147, y, 24, 9, formatCentsDe(line.unit_price_cents), 8.5, false,
                        Qt::AlignRight);
        drawPreviewText(state, 171, y, 23, 9, formatCentsDe(net), 8.5, false, Qt::AlignRight);
        // Basis points divided by 100 give percent: 250 prints as "2,50 %".
        if (line.discount_bp > 0)
            drawPreviewText(state, 120, y + 9, 74, 8,
                            QStringLiteral("Rabatt: ") +
                                state.german.toString(line.discount_bp / 100.0, 'f', 2) +
                                QStringLiteral(" %"),
                            8.2, false, Qt::AlignRight);
        state.y = y + rowHeight + 2;
        drawPreviewRule(state, state.y);
        state.y += 3;
    }

    if (!drawTotals(state, netTotal, taxTotal, smallBusiness, notice))
        return abandonPass(painter, state.error, error);

    if (pagesDrawn)
        *pagesDrawn = state.pagesDrawn;
    // The painter must end before the bytes are looked at, because the PDF's closing part is
    // written only then.
    if (!painter.end())
        return failPass(QStringLiteral("PDF-Zeichnung konnte nicht abgeschlossen werden."), error);
    const QString incomplete = QStringLiteral("PDF-Vorschau konnte nicht vollständig geschrieben werden.");
    // A result that is too small is not committed, so a file already at outputPath is left as it
    // was.
    if (pdf.bytes().size() <= 200 || !pdf.commit())
        return failPass(incomplete, error);
    return keepFinishedPdf(outputPath, error, incomplete);
}

bool renderFormPreview(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &formTemplate,
                       const QString &outputPath, QString *error)
{
    // Removed together with the counting PDF when the function returns, whatever the outcome.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return failPass(QStringLiteral("Temporäres Verzeichnis fuer Seitenzahlpruefung nicht verfuegbar."),
                        error);
    int counted = 0;
    // Draws everything just to count the pages. A problem in the invoice or the template therefore
    // shows up here, before outputPath is touched.
    if (!renderFormPreviewPass(db, data, formTemplate, scratch.filePath(QStringLiteral("Seitenzaehlung.pdf")),
                               error, 1, &counted))
        return false;
    if (counted < 1 || counted > kMaxPreviewPages)
        return failPass(QStringLiteral("Ungueltige Seitenzahl der Vorschau."), error);
    int drawn = 0;
    if (!renderFormPreviewPass(db, data, formTemplate, outputPath, error, counted, &drawn))
        return false;
    // Both passes read texts and bank details for themselves, so a change in between can alter the
    // page breaks. The printed totals would then be wrong, and the file is removed.
    if (drawn != counted) {
        QFile::remove(outputPath);
        return failPass(QStringLiteral("Abweichende Seitenzahl beim zweiten Druckdurchlauf."), error);
    }
    return true;
}

// Stops at the first step that fails, with one message box. The caller must have made sure that a
// template is chosen, as the name is used here without a check.
void renderAndOpenFormCheck(const FormPreviewContext &page, qint64 invoiceId, const QString &prefix,
                            FormCheckRenderer render, const QString &failureTitle, const QString &savedTitle)
{
    QString error;
    const QJsonObject formTemplate = readFormTemplate(storedFilePath(chosenTemplateName(page)), &error);
    if (formTemplate.isEmpty()) {
        TlPrompt::warning(page.dialog, QStringLiteral("Vorlage"), error);
        return;
    }
    FormInvoiceData data;
    if (!loadInvoiceForForm(page.db, invoiceId, data, &error)) {
        TlPrompt::warning(page.dialog, QStringLiteral("Rechnung"), error);
        return;
    }
    const QString target = formCheckTempPath(prefix);
    if (!render(page.db, data, formTemplate, target, &error)) {
        TlPrompt::warning(page.dialog, failureTitle, error);
        return;
    }
    // The PDF stays in the temporary folder, because the viewer reads it after this function has
    // returned. If it cannot be opened, the message shows its path.
    if (!TlDesktop::openUrl(QUrl::fromLocalFile(target)))
        TlPrompt::information(page.dialog, savedTitle, target);
}

void openFormPreview(const FormPreviewContext &page)
{
    // Makes the same two checks as markedInvoiceWithTemplate but with its own wording, which sends
    // the user to create a template.
    qint64 invoiceId = 0;
    if (!markedInvoiceId(page, &invoiceId)) {
        TlPrompt::information(page.dialog, QStringLiteral("Vorschau"),
                              QStringLiteral("Bitte eine Rechnung markieren."));
        return;
    }
    if (chosenTemplateName(page).isEmpty()) {
        TlPrompt::warning(page.dialog, QStringLiteral("Vorschau"),
                          QStringLiteral("Bitte zuerst unter Formulare eine Rechnungsvorlage anlegen."));
        return;
    }
    renderAndOpenFormCheck(page, invoiceId, QStringLiteral("LUM_V24_LAYOUTVORSCHAU_"), renderFormPreview,
                           QStringLiteral("PDF-Vorschau"), QStringLiteral("Vorschau gespeichert"));
}
