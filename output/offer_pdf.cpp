/*
 * Turns a stored offer into a PDF in three steps that the caller runs: find the target path, read
 * the offer, draw it. readOfferPdfContent fills an OfferPdfContent from the database, and
 * writeOfferPdf adds the company data and the letter texts, has buildOfferHtml make the HTML and
 * hands it to paintOfferPdfPages. Money stays in whole cents and rates in basis points (1900 is 19
 * %) until they are formatted for the page. The steps that can fail show their own message box on
 * the parent and return false or an empty path, so the caller only has to stop.
 */
#include "output/offer_pdf.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "core/vat_id.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/document_texts.h"
#include "masterdata/letter_salutation.h"
#include "output/invoice_page_layout.h"
#include "output/invoice_pdf.h"
#include "output/offer_page_layout.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Leaves the body element open; buildOfferHtml appends the content and the closing tags. The class
// names defined here are the ones the row and paragraph builders write, so rename them in both
// places.
const char *const kHtmlHead =
    "<!doctype html><html><head><meta charset='utf-8'/><style>body{font-family:Calibri,Arial,sans-serif;"
    "color:#000000;font-size:11pt;}h1{font-size:12pt;margin:0 0 22px;color:#000000;}p{margin:0 0 18px;"
    "line-height:1.32;}table{border-collapse:collapse;width:100%;}thead "
    "th{text-align:left;background:#edf1f5;"
    "padding:8px 4px;font-size:11pt;}tbody td{padding:8px 4px;vertical-align:top;border-bottom:1px solid "
    "#dce2e8;font-size:11pt;}.num{text-align:right;white-space:nowrap;} .center{text-align:center;}.small{"
    "font-size:11pt;color:#000000;}.rebate-line,.rebate-amount{font-size:11pt;color:#000000;}.summary td{"
    "padding:5px 3px;border-bottom:0;font-size:11pt;}.total td{font-weight:bold;font-size:11pt;border-top:"
    "2px solid #263b52;}.warn{color:#000000;font-weight:bold;}.after{margin-top:23px;}</style></head><body>"
    "<h1>Angebot</h1>";

// The six widths add up to 100 %, and each row built in buildOfferHtml must supply six cells in
// this order. The table and tbody stay open until the rows have been added.
const char *const kTableHead =
    "<table><thead><tr><th width='7%'>Pos.</th><th width='41%'>Beschreibung</th><th width='12%'>Menge</th>"
    "<th width='10%'>Einheit</th><th width='15%'>VK netto</th><th width='15%'>Gesamt netto</th></tr></thead>"
    "<tbody>";

QString money(qint64 cents)
{
    return formatCentsDe(cents).toHtmlEscaped();
}

// Divides basis points by 100, so 1950 gives "19,50" in a German locale. The percent sign is left
// to the caller.
QString percent(const QLocale &locale, int bp)
{
    return locale.toString(bp / 100.0, 'f', 2);
}

// The empty 55 % column pushes label and value to the right, under the amounts. Both are inserted
// as they come, so callers must pass text that is already fit for HTML.
QString summaryRow(const QString &label, const QString &value, const QString &rowClass = QString())
{
    return (rowClass.isEmpty() ? QStringLiteral("<tr>") : QStringLiteral("<tr class='%1'>").arg(rowClass)) +
           QStringLiteral("<td width='55%'></td><td width='28%' align='right'>") + label +
           QStringLiteral("</td><td width='17%' align='right'>") + value + QStringLiteral("</td></tr>");
}

// The closing tag is fixed, so open has to be some form of a p tag. Empty text yields nothing at
// all, which avoids a blank gap in the letter.
QString paragraph(const QString &text, const QString &open)
{
    return text.isEmpty() ? QString() : open + htmlWithBreaks(text) + QStringLiteral("</p>");
}

QString settingText(const QString &key)
{
    return TlProfileSettings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"))
        .value(key)
        .toString()
        .trimmed();
}

} // namespace

// Example: 2 pieces at 1000 cents with 1000 bp discount and 1900 bp tax give list 2000, net 1800,
// discount 200 and vat 342.
OfferLineAmounts offerLineAmounts(const OfferLine &line)
{
    OfferLineAmounts amounts;
    amounts.list = lineNetCents(line.unit_price_cents, line.quantity, 0);
    amounts.net = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
    // Taken as a difference instead of being computed from the rate, so list minus discount equals
    // net to the cent, whatever the rounding did.
    amounts.discount = amounts.list - amounts.net;
    amounts.vat = basisPointShare(amounts.net, line.tax_bp);
    return amounts;
}

// Both conditions must hold: a line from another source may cost nothing on purpose, and a
// catalogue line with a price counts as confirmed.
bool isUnconfirmedOfferLine(const OfferLine &line)
{
    return line.source == QLatin1String("datanorm_ungeprueft") && line.unit_price_cents == 0;
}

QString buildOfferHtml(const QList<OfferPdfRow> &rows, const OfferPdfTexts &texts, const QLocale &locale,
                       OfferPdfTotals *totals)
{
    *totals = OfferPdfTotals();
    // The rows are built before the page head because the draft warning stands above the table but
    // is only known once the lines have been checked.
    QString body;
    for (const OfferPdfRow &row : rows) {
        const OfferLine &line = row.line;
        const OfferLineAmounts amounts = offerLineAmounts(line);
        totals->net += amounts.net;
        totals->discount += amounts.discount;
        totals->vat += amounts.vat;
        // operator[] starts a new rate at 0, so a rate of 0 % gets an entry too and later its own
        // summary row.
        totals->vatByRate[line.tax_bp] += amounts.vat;
        totals->unconfirmedPrice = totals->unconfirmedPrice || isUnconfirmedOfferLine(line);

        // Escaping has to come before the line breaks are inserted; the other way round the br
        // tags would be printed as text.
        QString description =
            line.description.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        // The amount column shows the price before discount, with the rebate beneath it, for
        // example 20,00 and -2,00. The discounted net appears only in the sums.
        QString amount = money(amounts.list);
        if (!line.sku.isEmpty())
            description += QStringLiteral("<div class='small'>Art.-Nr.: ") + line.sku.toHtmlEscaped() +
                           QStringLiteral("</div>");
        if (line.discount_bp >= 1) {
            description += QStringLiteral("<div class='rebate-line'>Rabatt: ") +
                           percent(locale, line.discount_bp) + QStringLiteral(" %</div>");
            amount += QStringLiteral("<div class='rebate-amount'>-") + money(amounts.discount) +
                      QStringLiteral("</div>");
        }
        // The pieces are joined with + and not filled in with arg(), so a description containing
        // "%1" is printed as typed. The quantity has three decimals: 2.5 becomes "2,500" in a
        // German locale.
        body += QStringLiteral("<tr><td class='center'>") + QString::number(row.position) +
                QStringLiteral("</td><td>") + description + QStringLiteral("</td><td class='num'>") +
                locale.toString(line.quantity, 'f', 3) + QStringLiteral("</td><td>") +
                line.unit.toHtmlEscaped() + QStringLiteral("</td><td class='num'>") +
                money(line.unit_price_cents) + QStringLiteral("</td><td class='num'>") + amount +
                QStringLiteral("</td></tr>");
    }

    QString html = QString::fromUtf8(kHtmlHead);
    html += paragraph(texts.intro, QStringLiteral("<p>"));
    if (totals->unconfirmedPrice)
        html += QStringLiteral(
            "<p class='warn'>ENTWURF: Mindestens ein Verkaufspreis ist noch nicht bestätigt.</p>");
    html += QString::fromUtf8(kTableHead) + body + QStringLiteral("</tbody></table>");
    html += QStringLiteral("<table class='summary'>");
    if (totals->discount > 0)
        html += summaryRow(QStringLiteral("Nachlass gesamt"), QStringLiteral("-") + money(totals->discount));
    html += summaryRow(QStringLiteral("Gesamt netto"), money(totals->net));
    // QMap iterates by key, so the rates appear in ascending order. The rows are sums of the line
    // VATs, hence they add up exactly to the vat that gross() uses.
    for (auto it = totals->vatByRate.cbegin(); it != totals->vatByRate.cend(); ++it)
        html += summaryRow(QStringLiteral("USt ") + percent(locale, it.key()) + QStringLiteral(" %"),
                           money(it.value()));
    html += summaryRow(QStringLiteral("Gesamt brutto"), money(totals->gross()), QStringLiteral("total")) +
            QStringLiteral("</table>");
    html += paragraph(texts.outro, QStringLiteral("<p class='after'>"));
    html += paragraph(texts.notes, QStringLiteral("<p class='after'>"));
    html += QStringLiteral("</body></html>");
    return html;
}

// Only a line consisting of nothing but the heading is dropped; a sentence that merely contains
// those words stays.
QString stripAcceptanceHeading(const QString &text)
{
    QStringList kept;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString bare = line.trimmed();
        bare.remove(QLatin1Char('*'));
        bare.remove(QLatin1Char('#'));
        // The second trim is needed because removing the marks can leave spaces: "## Hinweise ..."
        // turns into " Hinweise ...".
        if (bare.trimmed().compare(QStringLiteral("Hinweise zur Umsetzung und Angebotsannahme"),
                                   Qt::CaseInsensitive) != 0)
            kept << line;
    }
    while (!kept.isEmpty() && kept.first().trimmed().isEmpty())
        kept.removeFirst();
    // A text that held only the heading ends up empty here, and paragraph() then leaves it out.
    return kept.join(QLatin1Char('\n')).trimmed();
}

// Example: number "A/7" with suffix ".pdf" gives "A-7.pdf" in the folder. The suffix is appended
// as it is, so it must bring its own dot.
QString offerPdfPath(const QString &folder, const QString &offerNumber, const QString &suffix)
{
    const QString base = invoicePdfBaseName(offerNumber.trimmed());
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return QString();
    const QString path = QDir(folder).filePath(base + suffix);
    // Only a plain name in the folder itself: a stored number never steers the file elsewhere.
    if (QFileInfo(path).absolutePath() != QDir(folder).absolutePath())
        return QString();
    return path;
}

QString offerPdfTargetPath(QWidget *parent, const QString &offerNumber, const QString &suffix)
{
    const QString folder = QDir(documentsPath(QStringLiteral("Angebote"))).absolutePath();
    // mkpath also succeeds when the folder already exists, so this runs for every offer.
    if (!QDir().mkpath(folder)) {
        TlPrompt::critical(parent, QStringLiteral("PDF-Speicherort"),
                           QStringLiteral("Der Angebotsordner konnte nicht angelegt werden:\n") + folder);
        return QString();
    }
    const QString path = offerPdfPath(folder, offerNumber, suffix);
    if (path.isEmpty())
        TlPrompt::critical(
            parent, QStringLiteral("PDF-Speicherort"),
            QStringLiteral("Aus der Angebotsnummer ergibt sich kein Dateiname im Angebotsordner:\n") +
                offerNumber);
    return path;
}

// Pass a fresh content object: rows are appended and the unconfirmed flag is only ever switched
// on, so a reused one would mix two offers. After false it may be partly filled and must not be
// drawn.
bool readOfferPdfContent(QWidget *parent, const QString &connectionName, qint64 id, OfferPdfContent *content)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    QString error;

    QSqlQuery head(db);
    // The values below are read by index, so the column order here and the numbers there must
    // change together.
    bool headRead = prepareQuery(head,
                                 QStringLiteral("SELECT offer_number,offer_date,valid_until,status,notes,"
                                                "customer_name,customer_street,customer_zip,customer_city "
                                                "FROM tl_offers WHERE id=?"),
                                 &error);
    if (headRead) {
        head.addBindValue(id);
        headRead = execPrepared(head, &error);
    }
    // A failed prepare, a failed execution and an id without a row all end here.
    if (!headRead || !head.next()) {
        TlPrompt::warning(parent, QStringLiteral("PDF-Ausgabe"),
                          QStringLiteral("Angebot konnte nicht geladen werden: ") + error);
        return false;
    }
    OfferLetterhead &letterhead = content->letterhead;
    letterhead.offerNumber = head.value(0).toString();
    letterhead.offerDate = head.value(1).toString();
    letterhead.validUntil = head.value(2).toString();
    letterhead.status = head.value(3).toString();
    content->notes = head.value(4).toString();
    letterhead.customerName = head.value(5).toString();
    letterhead.customerStreet = head.value(6).toString();
    letterhead.customerPostalCode = head.value(7).toString();
    letterhead.customerCity = head.value(8).toString();
    head.finish();

    // The partner is optional: on failure or a NULL value partnerId stays 0 and the offer is still
    // printed, which is why no error text is collected.
    QSqlQuery partner(db);
    if (prepareQuery(partner, QStringLiteral("SELECT partner_id FROM tl_offers WHERE id=?"), nullptr)) {
        partner.addBindValue(id);
        if (execPrepared(partner, nullptr) && partner.next())
            content->partnerId = partner.value(0).toLongLong();
    }

    QSqlQuery linesQuery(db);
    bool linesRead = prepareQuery(
        linesQuery,
        QStringLiteral("SELECT position,sku,description,unit,quantity,unit_price_cents,discount_bp,"
                       "tax_bp,source FROM tl_offer_lines WHERE offer_id=? ORDER BY position"),
        &error);
    if (linesRead) {
        linesQuery.addBindValue(id);
        linesRead = execPrepared(linesQuery, &error);
    }
    // Separates a failed query from an offer that simply has no lines; the latter gets its own
    // message below.
    if (!linesRead) {
        TlPrompt::warning(parent, QStringLiteral("PDF-Ausgabe"),
                          QStringLiteral("Positionen konnten nicht geladen werden: ") + error);
        return false;
    }
    QList<OfferPdfRow> &rows = content->rows;
    while (linesQuery.next()) {
        OfferPdfRow row;
        row.position = linesQuery.value(0).toInt();
        row.line.sku = linesQuery.value(1).toString();
        row.line.description = linesQuery.value(2).toString();
        row.line.unit = linesQuery.value(3).toString();
        row.line.quantity = linesQuery.value(4).toDouble();
        row.line.unit_price_cents = linesQuery.value(5).toLongLong();
        row.line.discount_bp = linesQuery.value(6).toInt();
        row.line.tax_bp = linesQuery.value(7).toInt();
        row.line.source = linesQuery.value(8).toString();
        rows.append(row);
    }
    if (rows.isEmpty()) {
        TlPrompt::warning(parent, QStringLiteral("PDF-Ausgabe"),
                          QStringLiteral("Das Angebot hat keine Positionen."));
        return false;
    }
    // Set here so the window can ask before drawing; buildOfferHtml works out its own flag for the
    // printed warning. as_const keeps the loop from detaching the list.
    for (const OfferPdfRow &row : std::as_const(rows))
        content->unconfirmed = content->unconfirmed || isUnconfirmedOfferLine(row.line);
    return true;
}

bool writeOfferPdf(QWidget *parent, const QString &connectionName, const OfferPdfContent &content,
                   const QString &path, const QLocale &locale)
{
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    // Works on a copy, so the company fields added below do not reach the caller's content.
    OfferLetterhead letterhead = content.letterhead;
    letterhead.companyName = readProfileValue(connectionName, QStringLiteral("company_name"));
    letterhead.companyStreet = readProfileValue(connectionName, QStringLiteral("street"));
    letterhead.companyPostalCode = readProfileValue(connectionName, QStringLiteral("postal_code"));
    letterhead.companyCity = readProfileValue(connectionName, QStringLiteral("city"));
    letterhead.companyPhone =
        readFirstProfileValue(connectionName, {QStringLiteral("phone"), QStringLiteral("telephone"),
                                               QStringLiteral("telefon"), QStringLiteral("phone_number")});
    letterhead.companyEmail = readFirstProfileValue(
        connectionName, {QStringLiteral("email"), QStringLiteral("e_mail"), QStringLiteral("email_address")});
    letterhead.taxNumber = readProfileValue(connectionName, QStringLiteral("tax_number"));
    if (letterhead.taxNumber.isEmpty())
        letterhead.taxNumber = settingText(QStringLiteral("invoice/taxId"));
    letterhead.vatId = normalizedVatId(readProfileValue(connectionName, QStringLiteral("vat_id")));
    // Tested after normalizing, so a stored value that normalizes to nothing also falls back to
    // the settings.
    if (letterhead.vatId.isEmpty())
        letterhead.vatId = normalizedVatId(settingText(QStringLiteral("invoice/vatId")));

    const QString salutation = partnerLetterSalutation(db, content.partnerId, letterhead.customerName);
    QMap<QString, QString> placeholders;
    placeholders.insert(QStringLiteral("Kundenname"), letterhead.customerName);
    placeholders.insert(QStringLiteral("Briefanrede"), salutation);
    placeholders.insert(QStringLiteral("Belegnummer"), letterhead.offerNumber);
    // In offers this placeholder carries the offer date, despite its name.
    placeholders.insert(QStringLiteral("Rechnungsdatum"), isoToGermanDate(letterhead.offerDate));
    OfferPdfTexts texts;
    // The salutation is put into the raw template first, then the placeholders are filled, and the
    // heading is stripped last from the finished text. The outro skips the first step, and the
    // notes are only stripped, so placeholders typed there are not filled.
    texts.intro = stripAcceptanceHeading(applyPlaceholders(
        replaceGenericSalutation(readDocumentText(QStringLiteral("Offer/intro")), salutation), placeholders));
    texts.outro = stripAcceptanceHeading(
        applyPlaceholders(readDocumentText(QStringLiteral("Offer/outro")), placeholders));
    texts.notes = stripAcceptanceHeading(content.notes);

    OfferPdfTotals totals;
    OfferPdfPages pages;
    pages.path = path;
    pages.title = QStringLiteral("Angebot ") + letterhead.offerNumber;
    pages.html = buildOfferHtml(content.rows, texts, locale, &totals);
    pages.letterhead = letterhead;
    pages.bank = sellerBankDetails(db, QString());

    bool saved = false;
    // Two separate outcomes: false means painting never started, while saved reports whether the
    // finished file replaced the target.
    if (!paintOfferPdfPages(pages, &saved)) {
        TlPrompt::critical(parent, QStringLiteral("PDF-Ausgabe"),
                           QStringLiteral("PDF-Drucker konnte nicht gestartet werden."));
        return false;
    }
    // Success needs both the painter's report and the file being found at the path.
    if (!saved || !pdfFilePresent(path)) {
        TlPrompt::critical(parent, QStringLiteral("PDF"),
                           QStringLiteral("Die PDF-Datei konnte nicht gespeichert werden."));
        return false;
    }
    return true;
}
