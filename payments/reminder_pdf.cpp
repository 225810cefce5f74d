/*
 * Turns one issued invoice with an open amount into a reminder PDF on disk. writeReminderPdf reads
 * the invoice, refuses what may not be reminded, adds the sums, fills a ReminderData with display
 * texts and picks an unused file name. Then the path splits: with a standard template the template
 * renderer draws the data, otherwise drawOwnLayout paints the HTML from reminderBody, cut into
 * pages by reminderPageOffsets. Every outcome travels in a ReminderResult: a refusal carries title
 * and text, a success only the path. The checks run before the folder is made, so a refused
 * invoice leaves nothing on disk.
 */
#include "payments/reminder_pdf.h"

#include "core/db_util.h"
#include "core/file_write.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "core/vat_id.h"
#include "masterdata/company_schema.h"
#include "masterdata/document_texts.h"
#include "output/address_block.h"
#include "output/pdf_text.h"
#include "output/template_elements.h"
#include "output/template_page.h"
#include "output/template_reminder_pdf.h"
#include "output/template_store.h"
#include "payments/open_items.h"
#include "payments/payment_schema.h"
#include "payments/reminder_data.h"
#include "sales/invoice_records.h"
#include "sales/invoice_states.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Heads the refusals about the invoice, the folder and the own layout; failures of a template
// carry kTemplateTitle instead, so that the message points to the template.
const QString kTitle = QStringLiteral("Zahlungserinnerung");
const QString kTemplateTitle = QStringLiteral("Mahnvorlage");

// The path is left unset, which sets a refusal apart from a success. The information flag is for
// an outcome that is no error, here the fully paid invoice.
ReminderResult refusal(const QString &title, const QString &text, bool information = false)
{
    ReminderResult result;
    result.title = title;
    result.text = text;
    result.information = information;
    return result;
}

// Example: "2024-03-05" becomes "05.03.2024"; an empty text or an impossible day such as
// "2024-02-30" gives the substitute text instead of a blank in the letter.
QString dateText(const QString &iso)
{
    const QDate date = QDate::fromString(iso, Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("nicht angegeben");
}

// The sender as readSeller found it. The lines hold no empty entries, so an empty list means that
// no sender is known, and the first line is the name or, without a name, the next part that
// exists.
struct Seller
{
    QStringList lines;
    QString taxNumber;
    QString vatId;
    QString iban;
};

// The snapshot on the invoice; the company profile only when the snapshot names nobody.
Seller readSeller(QSqlDatabase db, qint64 invoiceId)
{
    Seller seller;
    // Dropping empty lines keeps gaps out of the letterhead and lets lines.isEmpty() serve as the
    // test for a snapshot that names nobody.
    auto addLine = [&seller](const QString &line) {
        if (!line.isEmpty())
            seller.lines.append(line);
    };
    QSqlQuery snapshot(db);
    if (prepareQuery(
            snapshot,
            QStringLiteral("SELECT seller_name, seller_street, seller_zip, seller_city, "
                           "seller_tax_id, seller_vat_id, seller_iban FROM tl_invoices WHERE id = ?"))) {
        snapshot.addBindValue(invoiceId);
        if (execPrepared(snapshot) && snapshot.next()) {
            addLine(snapshot.value(0).toString());
            addLine(snapshot.value(1).toString());
            // Without trimmed() an empty postcode and city would leave a single blank, which
            // counts as a line and would keep the company profile from ever being used.
            addLine(
                (snapshot.value(2).toString() + QLatin1Char(' ') + snapshot.value(3).toString()).trimmed());
            seller.taxNumber = snapshot.value(4).toString();
            seller.vatId = normalizedVatId(snapshot.value(5).toString());
            seller.iban = snapshot.value(6).toString();
        }
    }
    // One line is enough for the snapshot to win as a whole: an empty tax number or IBAN in it is
    // not filled from today's profile, so the two sources are not mixed.
    if (!seller.lines.isEmpty())
        return seller;
    // A failed load is not reported. Missing keys read as empty texts, addLine drops them, and
    // writeReminderPdf then puts a request to add the sender in the signature.
    QMap<QString, QString> profile;
    QString ignored;
    loadCompanyProfileValues(db, &profile, &ignored);
    addLine(profile.value(QStringLiteral("company_name")));
    addLine(profile.value(QStringLiteral("street")));
    addLine((profile.value(QStringLiteral("postal_code")) + QLatin1Char(' ') +
             profile.value(QStringLiteral("city")))
                .trimmed());
    seller.taxNumber = profile.value(QStringLiteral("tax_number"));
    seller.vatId = normalizedVatId(profile.value(QStringLiteral("vat_id")));
    // The default account comes first, then the lowest id. Without an account row the IBAN keeps
    // what the snapshot query gave.
    QSqlQuery bank(db);
    if (prepareQuery(bank,
                     QStringLiteral("SELECT iban FROM tl_company_bank_accounts ORDER BY is_default DESC, id "
                                    "LIMIT 1")) &&
        execPrepared(bank) && bank.next())
        seller.iban = bank.value(0).toString();
    return seller;
}

// Builds the letter as HTML for QTextDocument. The values from data and the sender are escaped
// here; intro and outro are inserted as they come, so they have to be HTML already. An empty intro
// or outro selects the built-in wording.
QString reminderBody(const ReminderData &data, const QString &intro, const QString &outro,
                     const QString &sender, const QDate &today)
{
    QString html =
        QStringLiteral(
            "<html><head><meta charset=\"utf-8\"><style>"
            "body{font-family:Calibri,Arial,sans-serif;color:#202a36;font-size:12pt;}"
            "p{margin-top:10px;margin-bottom:12px;}"
            "h1{font-family:Calibri,Arial,sans-serif;font-size:20pt;font-weight:bold;color:#263c54;margin-"
            "top:0px;"
            "margin-bottom:14px;}"
            ".sub{color:#666;font-size:10pt;}.signoff{font-size:11pt;}"
            "table{border-collapse:collapse;width:100%;margin:25px 0px 25px 0px;}"
            "td{border-bottom:1px solid #d3d9e0;padding:11px 8px;font-size:12pt;}"
            "</style></head><body>"
            "<h1>Zahlungserinnerung</h1>"
            "<p>Zur Rechnung <b>%1</b> vom %2</p>"
            "<p>Guten Tag,</p>"
            "<p>TL_INTRO_0930</p>"
            "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\">"
            "<tr><td width=\"75%\">Rechnungsbetrag</td><td width=\"25%\" align=\"right\"><b>%3</b></td></tr>"
            "<tr><td width=\"75%\">Bereits bezahlt (inkl. Gegenbuchungen)</td><td width=\"25%\" "
            "align=\"right\"><b>%4</b>"
            "</td></tr>"
            "<tr><td width=\"75%\">Noch offener Betrag</td><td width=\"25%\" "
            "align=\"right\"><b>%5</b></td></tr>"
            "</table>"
            "<p>TL_OUTRO_0930</p>"
            "<p class=\"signoff\">Mit freundlichen Grüßen<br>%6</p>"
            "<p class=\"sub\">Erstellt am %7 als unverbindlicher Entwurf. Kein Versand erfolgt.</p>"
            "</body></html>")
            .arg(data.invoiceNumber.toHtmlEscaped(), data.invoiceDate.toHtmlEscaped(),
                 data.grossText.toHtmlEscaped(), data.paidText.toHtmlEscaped(), data.openText.toHtmlEscaped(),
                 sender.toHtmlEscaped(), today.toString(QStringLiteral("dd.MM.yyyy")));
    const QString introText =
        intro.isEmpty()
            ? QStringLiteral("zu unserer Rechnung vom %1 ist noch ein Betrag offen. Das vereinbarte "
                             "Zahlungsziel war der %2.")
                  .arg(data.invoiceDate.toHtmlEscaped(), data.dueDate.toHtmlEscaped())
            : intro;
    const QString outroText =
        outro.isEmpty()
            ? QStringLiteral("Bitte pruefen Sie den Zahlungseingang. Sollte Ihre Zahlung bereits erfolgt "
                             "sein, betrachten Sie diese Erinnerung bitte als gegenstandslos.")
            : outro;
    // Filled in after arg(), so a text such as "%3" in the intro or outro stays as typed and is
    // not replaced by the gross amount.
    html.replace(QStringLiteral("TL_INTRO_0930"), introText, Qt::CaseSensitive);
    html.replace(QStringLiteral("TL_OUTRO_0930"), outroText, Qt::CaseSensitive);
    return html;
}

// Placeholders are filled before htmlWithBreaks runs, so their values pass through it together
// with the stored text. An empty result makes reminderBody fall back to its own wording.
QString documentText(const QString &key, const QMap<QString, QString> &placeholders)
{
    return htmlWithBreaks(applyPlaceholders(readDocumentText(key), placeholders));
}

// Positions are given in millimetres on an A4 page and scaled to device units by box, sx and sy.
// The letterhead is painted once on the first page; the body runs on over as many pages as it
// needs.
ReminderResult drawOwnLayout(const QString &path, const ReminderData &data, const Seller &seller,
                             const QString &body, const QDate &today)
{
    // Painted into memory and written whole, so a failed write (a full disk) never leaves a
    // cut-off reminder that looks finished.
    TlPdfFile file(path);
    if (!file.open())
        return refusal(kTitle, QStringLiteral("Die PDF-Ausgabe konnte nicht gestartet werden."));
    QPdfWriter writer(file.device());
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(150);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setTitle(reminderPdfTitle(data));
    // Read only after page size, resolution and margins are set, since width() and height() depend
    // on them. At 150 dpi the page is about 1240 units wide, so sx is about 5.9 and the 165 mm
    // text column about 974 units.
    const qreal sx = writer.width() / 210.0;
    const qreal sy = writer.height() / 297.0;
    auto box = [sx, sy](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(x * sx, y * sy, w * sx, h * sy);
    };

    // Carlito, the Linux stand-in of Calibri, joins "tt" and "ff" into ligature glyphs that the
    // text layer loses ("Bi e pruefen"); a letter spacing of a sixty-fourth of a pixel keeps the
    // letters apart and cannot be seen.
    QFont bodyFont(QStringLiteral("Calibri"));
    bodyFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    QTextDocument document;
    // Makes the layout measure fonts at the writer's resolution. With screen metrics the line
    // breaks and heights would not fit the page units that the offsets below are computed in.
    document.documentLayout()->setPaintDevice(&writer);
    document.setDefaultFont(bodyFont);
    // The default document margin would shift the body away from the 25 mm edge that the
    // letterhead texts share.
    document.setDocumentMargin(0);
    document.setHtml(body);
    document.setTextWidth(165 * sx);

    QPainter painter;
    if (!painter.begin(&writer))
        return refusal(kTitle, QStringLiteral("Die PDF-Ausgabe konnte nicht gestartet werden."));

    // Sets font and pen on each call, so the calls do not depend on their order. It leaves both
    // changed, which is why the line and the address block below set their own pen.
    auto text = [&painter](const QRectF &rect, int pointSize, bool bold, const QString &colour, int flags,
                           const QString &content) {
        QFont font(QStringLiteral("Calibri"));
        font.setPointSize(pointSize);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
        if (bold)
            font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(QColor(colour));
        painter.drawText(rect, flags, content);
    };
    text(box(25, 13, 165, 9), 9, true, QStringLiteral("#ad3030"), Qt::AlignLeft | Qt::TextWordWrap,
         QStringLiteral("ENTWURF / VORSCHAU – NICHT VERSENDEN"));
    text(box(25, 22, 165, 21), 12, false, QStringLiteral("#263b52"),
         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, seller.lines.join(QLatin1Char('\n')));
    painter.setPen(QPen(QColor(QStringLiteral("#263b52")), 1, Qt::SolidLine));
    painter.drawLine(QPointF(25 * sx, 43 * sy), QPointF(190 * sx, 43 * sy));
    drawFoldMarks(&painter, &writer);
    QFont addressFont(QStringLiteral("Calibri"));
    addressFont.setPointSize(12);
    addressFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0 / 64);
    painter.setPen(QColor(QStringLiteral("#202a36")));
    // The height is the distance from 63 mm to the lower edge of the address field, so the box
    // ends at that edge even if the constant changes.
    drawAddressBlock(&painter,
                     {{data.customerName.trimmed(), addressFont},
                      {data.customerStreet.trimmed(), addressFont},
                      {data.customerZipCity.trimmed(), addressFont}},
                     box(25, 63, 78, kAddressFieldBottomMm - 63));
    // An empty value gives no line at all instead of a bare label. The labels differ from those in
    // sellerTaxLines, and the IBAN is not drawn in this layout.
    QStringList taxLines;
    if (!seller.taxNumber.trimmed().isEmpty())
        taxLines.append(QStringLiteral("St.-Nr.: ") + seller.taxNumber.trimmed());
    if (!seller.vatId.trimmed().isEmpty())
        taxLines.append(QStringLiteral("USt-IdNr.: ") + seller.vatId.trimmed());
    text(box(125, 63, 65, 16), 10, false, QStringLiteral("#202a36"),
         Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, taxLines.join(QLatin1Char('\n')));
    text(box(125, 83, 65, 8), 10, false, QStringLiteral("#202a36"), Qt::AlignRight | Qt::AlignTop,
         QStringLiteral("Datum: ") + today.toString(QStringLiteral("dd.MM.yyyy")));

    // The body ends at 265 mm on each page, above the page number at 272 mm. It starts at 112 mm
    // on the first page, which leaves 153 mm, and at 30 mm on later ones, which leaves 235 mm. The
    // same two starts stand in the loop below and have to change together with these.
    const qreal firstWindow = (265 - 112) * sy;
    const qreal nextWindow = (265 - 30) * sy;
    // Recomputed after each split, because a split changes the lines that follow. The first offset
    // is the start of the text and no page break, hence mid(1); the round limit ends the loop even
    // if a split were reported again and again.
    QList<qreal> offsets = reminderPageOffsets(document, firstWindow, nextWindow);
    // A paragraph cut by a page break becomes two, so that no page repeats the line above its first.
    for (int round = 0; round < 1000 && splitParagraphAtSliceStart(document, offsets.mid(1)); ++round)
        offsets = reminderPageOffsets(document, firstWindow, nextWindow);
    for (int page = 0; page < offsets.size(); ++page) {
        // QPdfWriter already begins with an open page, so only later ones are requested.
        if (page > 0)
            writer.newPage();
        const qreal top = (page == 0 ? 112 : 30) * sy;
        const qreal offset = offsets.at(page);
        // A slice ends where the next one starts, so a line that was moved to the next page does
        // not also show at the foot of this one.
        const qreal end = page + 1 < offsets.size() ? offsets.at(page + 1) : document.size().height();
        painter.save();
        // Moves the document so that its position offset lands on top. Example: on page two top is
        // about 177 units; with an offset of 900 the shift is -723, and the line at 900 appears at
        // 177.
        painter.translate(25 * sx, top - offset);
        drawDocumentSlice(&painter, document, QRectF(0, offset, 165 * sx, end - offset));
        painter.restore();
        // Drawn after restore(), in page coordinates again; under the shift of the body it would
        // land elsewhere.
        text(box(25, 272, 165, 6), 9, false, QStringLiteral("#6b7280"), Qt::AlignRight | Qt::AlignTop,
             pageOfPagesText(page + 1, int(offsets.size())));
    }
    // The end comes first, because the writer completes the PDF only then; a commit before it
    // would store an unfinished document. If ending fails, the commit is not tried.
    if (!painter.end() || !file.commit())
        return refusal(kTitle, QStringLiteral("Die PDF wurde nicht erfolgreich geschrieben."));

    const QFileInfo written(path);
    if (!written.exists() || written.size() == 0)
        return refusal(kTitle, QStringLiteral("Die PDF wurde nicht erfolgreich geschrieben."));
    ReminderResult result;
    result.path = path;
    return result;
}

} // namespace

QList<qreal> reminderPageOffsets(QTextDocument &document, qreal firstWindow, qreal nextWindow)
{
    const qreal height = document.size().height(); // lays the whole document out first
    // Every laid-out line as (top, bottom) in document coordinates, tables' cells included.
    QList<QPair<qreal, qreal>> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        if (!layout)
            continue;
        const QPointF origin = layout->position();
        for (int i = 0; i < layout->lineCount(); ++i) {
            // A line's rectangle is relative to its layout, so the layout's position is added
            // before lines of different blocks are compared.
            const QRectF rect = layout->lineAt(i).rect().translated(origin);
            lines.append({rect.top(), rect.bottom()});
        }
    }
    QList<qreal> offsets{0};
    qreal offset = 0;
    qreal window = firstWindow;
    // Strictly less: a text that ends exactly at the window's edge gets no empty page after it.
    while (offset + window < height) {
        const qreal limit = offset + window;
        // The page ends before the first line that does not fit wholly; a line taller than the
        // window is cut as it stands.
        qreal next = limit;
        // The smallest top wins, so of several lines crossing the limit the highest one sets the
        // break. Requiring the top to lie below offset leaves out a line that starts the page
        // itself; otherwise next could equal offset and the loop would never end.
        for (const auto &line : lines) {
            if (line.second > limit && line.first > offset && line.first < next)
                next = line.first;
        }
        offset = next;
        offsets.append(offset);
        window = nextWindow;
    }
    return offsets;
}

// The first reminder of a day has no counter, the next ones count from 2. Example: number "RE-17"
// on 5 March 2024 gives "Zahlungserinnerung_Entwurf_RE-17_20240305.pdf", then the same name with
// "_2". The number goes in unchanged, so it has to come from reminderSafeNumber. No file is
// created here.
QString freeReminderPath(const QString &folder, const QString &safeNumber, const QDate &today)
{
    const QDir dir(folder);
    const QString base = QStringLiteral("Zahlungserinnerung_Entwurf_") + safeNumber + QLatin1Char('_') +
                         today.toString(QStringLiteral("yyyyMMdd"));
    QString path = dir.filePath(base + QStringLiteral(".pdf"));
    for (qint64 n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".pdf"));
    return path;
}

// The invoice need not be overdue: an open amount is enough, and the due date is only printed. A
// failed read of the invoice or its sums ends in a refusal, while a failed read of the seller only
// leaves sender details empty.
ReminderResult writeReminderPdf(QSqlDatabase db, qint64 invoiceId, const QDate &today)
{
    QSqlQuery invoice(db);
    QString error;
    // The invoice with what keeps it from a reminder: a cancellation invoice, one that has been
    // cancelled, an advance that a final invoice has settled.
    if (!prepareQuery(
            invoice,
            QStringLiteral("SELECT i.invoice_number, i.customer_name, i.customer_street, i.customer_zip, "
                           "i.customer_city, i.invoice_date, ") +
                invoiceOpenFactsColumns() +
                QStringLiteral(
                    ", (SELECT COALESCE(NULLIF(TRIM(c.invoice_number), ''), c.draft_code) FROM tl_invoices c "
                    "WHERE c.cancels_id = i.id ORDER BY c.id LIMIT 1), "
                    "(SELECT COALESCE(NULLIF(TRIM(f.invoice_number), ''), f.draft_code) FROM "
                    "tl_invoice_used_advances u "
                    "JOIN tl_invoices f ON f.id = u.final_id WHERE u.advance_id = i.id ORDER BY f.id LIMIT 1), "
                    "COALESCE(NULLIF(TRIM(i.invoice_number), ''), i.draft_code) "
                    "FROM tl_invoices i WHERE i.id = ?"),
            &error))
        return refusal(kTitle, QStringLiteral("Rechnungsdaten konnten nicht gelesen werden: ") + error);
    invoice.addBindValue(invoiceId);
    if (!execPrepared(invoice, &error))
        return refusal(kTitle, QStringLiteral("Rechnungsdaten konnten nicht gelesen werden: ") + error);
    if (!invoice.next())
        return refusal(kTitle, QStringLiteral("Rechnungsdaten konnten nicht gelesen werden: Die Rechnung ist "
                                              "nicht mehr vorhanden."));
    // Columns 0 to 5 are the invoice's own texts, 6 to 10 the five fact columns, 11 the cancelling
    // invoice, 12 the final invoice and 13 the number for messages. A column added in between
    // shifts all later indexes. The map has one entry because addInvoiceSums works on maps.
    QMap<qint64, InvoiceOpenFacts> facts{{invoiceId, invoiceOpenFactsAt(invoice, 6)}};
    // Numbers for the refusals; a draft has only its code.
    const auto numberOf = [](const QVariant &value) {
        const QString number = value.toString().trimmed();
        return number.isEmpty() ? QStringLiteral("ohne Nummer") : number;
    };
    const QString number = numberOf(invoice.value(13));
    // These three cases come before the test for issued, so the message gives the specific reason
    // and, where there is one, the number of the other invoice, whatever the status says.
    if (facts.first().documentKind == InvoiceKind::Cancellation)
        return refusal(kTitle, QStringLiteral("Die Rechnung %1 ist eine Stornorechnung.").arg(number));
    if (facts.first().cancelled)
        return refusal(kTitle, QStringLiteral("Die Rechnung %1 ist mit der Stornorechnung %2 storniert.")
                                   .arg(number, numberOf(invoice.value(11))));
    if (facts.first().usedAdvance)
        return refusal(kTitle,
                       QStringLiteral("Die Abschlagsrechnung %1 ist mit der Schlussrechnung %2 verrechnet.")
                           .arg(number, numberOf(invoice.value(12))));
    // Gross and paid are still 0 at this point, so only the issued flag of this state may be used.
    if (!invoiceOpenState(facts.first(), today).issued)
        return refusal(kTitle, QStringLiteral("Nur ausgestellte Rechnungen koennen erinnert werden."));

    // An unreadable paid sum must not become a reminder of the full gross.
    if (!addInvoiceSums(db, facts, &error))
        return refusal(kTitle, error);
    // Evaluated a second time, now with the real sums.
    const InvoiceOpenState state = invoiceOpenState(facts.first(), today);
    const qint64 grossCents = facts.first().grossCents;
    const qint64 paidCents = facts.first().paidCents;
    const qint64 openCents = state.openCents;
    // The other reasons for not being open were refused above, so what remains is an open amount
    // of 0 or less. Example: gross 11900 and paid 11900 leave 0; an overpaid invoice ends here
    // too.
    if (!state.open) {
        ReminderResult result = refusal(
            kTitle,
            QStringLiteral("Diese Rechnung ist bereits vollstaendig bezahlt. Keine Erinnerung erzeugt."),
            true);
        result.fullyPaid = true;
        return result;
    }

    ReminderData data;
    const QString rawNumber = invoice.value(0).toString();
    data.invoiceNumber = rawNumber.trimmed();
    data.customerName = invoice.value(1).toString();
    data.customerStreet = invoice.value(2).toString();
    data.customerZipCity =
        (invoice.value(3).toString() + QLatin1Char(' ') + invoice.value(4).toString()).trimmed();
    data.invoiceDate = dateText(invoice.value(5).toString());
    data.dueDate = dateText(facts.first().dueDate);
    data.grossText = formatCentsDe(grossCents);
    data.paidText = formatCentsDe(paidCents);
    data.openText = formatCentsDe(openCents);

    // mkpath also succeeds when the folder already exists, so only a real failure is refused.
    const QString folder = documentsPath(QStringLiteral("Mahnungen"));
    if (!QDir().mkpath(folder))
        return refusal(kTitle, QStringLiteral("Der Ordner Mahnungen konnte nicht angelegt werden."));
    const QString path = freeReminderPath(folder, reminderSafeNumber(rawNumber, invoiceId), today);

    const Seller seller = readSeller(db, invoiceId);
    data.sellerBlock = seller.lines.join(QLatin1Char('\n'));
    QStringList taxLines;
    if (!seller.taxNumber.isEmpty())
        taxLines.append(QStringLiteral("Steuernummer: ") + seller.taxNumber);
    if (!seller.vatId.isEmpty())
        taxLines.append(QStringLiteral("USt-IdNr.: ") + seller.vatId);
    if (!seller.iban.isEmpty())
        taxLines.append(QStringLiteral("IBAN: ") + seller.iban);
    data.sellerTaxLines = taxLines.join(QLatin1Char('\n'));

    // Two keys carry the invoice number, so a stored text may use either name.
    const QMap<QString, QString> placeholders{{QStringLiteral("Kundenname"), data.customerName},
                                              {QStringLiteral("Belegnummer"), data.invoiceNumber},
                                              {QStringLiteral("Rechnungsnummer"), data.invoiceNumber},
                                              {QStringLiteral("Rechnungsdatum"), data.invoiceDate},
                                              {QStringLiteral("Faelligkeitsdatum"), data.dueDate},
                                              {QStringLiteral("OffenerBetrag"), data.openText}};
    // first() needs a non-empty list, hence the test before it.
    const QString sender =
        seller.lines.isEmpty() ? QStringLiteral("Absender bitte ergänzen") : seller.lines.first();
    // Only drawOwnLayout receives this body; the template renderer is given the elements and data
    // alone.
    const QString body =
        reminderBody(data, documentText(QStringLiteral("Reminder/intro"), placeholders),
                     documentText(QStringLiteral("Reminder/outro"), placeholders), sender, today);

    const QString templatePath = standardTemplatePath(QStringLiteral("Mahnung"));
    if (templatePath.isEmpty())
        return drawOwnLayout(path, data, seller, body, today);

    // Once a standard template is set, a failure to load or draw it is refused and does not fall
    // back to the own layout, so the user learns that the template was not used.
    QList<TemplateElement> elements;
    if (!loadTemplateElements(templatePath, elements, error))
        return refusal(kTemplateTitle, error);
    if (!drawReminderFromTemplate(path, elements, data, &error))
        return refusal(kTemplateTitle, error);
    ReminderResult result;
    result.path = path;
    return result;
}
