/*
 * Reads a UBL invoice or credit note into a flat record of strings and renders that record as an
 * HTML page. The reading loop pulls tokens from XmlPathReader and files each text under the first
 * path rule that matches: document values go into the record, line values into a scratch line that
 * is appended when its element closes. Credit notes are renamed to the invoice's element names on
 * the way, so one set of rules serves both. The record keeps raw text and escaping happens while
 * the page is built, so new output must pass through previewTableRow or toHtmlEscaped.
 */
#include "einvoice/xml_preview.h"

#include "core/value_helpers.h"
#include "einvoice/xml_input.h"
#include "einvoice/xml_paths.h"

#include <QStringList>

#include <optional>

namespace {

// Where each shown value sits, in the order the rules are tried.
const QList<XmlPathField<XmlPreviewData>> &documentFields()
{
    // Built once on the first call and shared afterwards. Header values use whole paths, so
    // "Invoice/Note" does not pick up a note inside a line. Party values need both parts of a
    // rule: the same "/PostalAddress/CityName" ending goes to the seller or the buyer depending on
    // which party element the path passes through.
    static const QList<XmlPathField<XmlPreviewData>> fields = {
        {xmlPathAt(UblPath::invoiceNumber), &XmlPreviewData::invoiceNumber},
        {xmlPathAt(UblPath::typeCode), &XmlPreviewData::typeCode},
        {xmlPathAt(UblPath::issueDate), &XmlPreviewData::issueDate},
        {xmlPathAt(UblPath::dueDate), &XmlPreviewData::dueDate},
        {xmlPathAt(UblPath::currency), &XmlPreviewData::currency},
        {xmlPathAt(QStringLiteral("Invoice/Note")), &XmlPreviewData::note},
        {xmlPathAt(UblPath::buyerReference), &XmlPreviewData::buyerReference},
        {xmlPathAt(QStringLiteral("Invoice/BillingReference/InvoiceDocumentReference/ID")),
         &XmlPreviewData::referencedInvoiceNumber},
        {xmlPathEnding(UblPath::partyName, UblPath::sellerPart), &XmlPreviewData::sellerName},
        {xmlPathEnding(QStringLiteral("/PostalAddress/StreetName"), UblPath::sellerPart),
         &XmlPreviewData::sellerStreet},
        {xmlPathEnding(UblPath::postalZone, UblPath::sellerPart), &XmlPreviewData::sellerPostalCode},
        {xmlPathEnding(UblPath::cityName, UblPath::sellerPart), &XmlPreviewData::sellerCity},
        {xmlPathEnding(UblPath::countryCode, UblPath::sellerPart), &XmlPreviewData::sellerCountry},
        {xmlPathEnding(UblPath::partyName, UblPath::buyerPart), &XmlPreviewData::buyerName},
        {xmlPathEnding(QStringLiteral("/PostalAddress/StreetName"), UblPath::buyerPart),
         &XmlPreviewData::buyerStreet},
        {xmlPathEnding(UblPath::postalZone, UblPath::buyerPart), &XmlPreviewData::buyerPostalCode},
        {xmlPathEnding(UblPath::cityName, UblPath::buyerPart), &XmlPreviewData::buyerCity},
        {xmlPathEnding(UblPath::countryCode, UblPath::buyerPart), &XmlPreviewData::buyerCountry},
        {xmlPathEnding(UblPath::payeeAccountId), &XmlPreviewData::iban},
        {xmlPathEnding(QStringLiteral("/PayeeFinancialAccount/Name")), &XmlPreviewData::accountHolder},
        {xmlPathEnding(QStringLiteral("/FinancialInstitutionBranch/ID")), &XmlPreviewData::bic},
        {xmlPathAt(QStringLiteral("Invoice/PaymentTerms/Note")), &XmlPreviewData::paymentTerms},
        {xmlPathAt(UblPath::taxTotal), &XmlPreviewData::vatTotal},
        {xmlPathAt(UblPath::netTotal), &XmlPreviewData::netTotal},
        {xmlPathAt(UblPath::grossTotal), &XmlPreviewData::grossTotal},
        {xmlPathAt(UblPath::prepaidAmount), &XmlPreviewData::prepaidAmount},
        {xmlPathAt(UblPath::payableAmount), &XmlPreviewData::payableAmount},
    };
    return fields;
}

// Rules for the values inside one invoice line, tried only when no document rule has taken the
// text. The endings carry their parent elements, so "/InvoiceLine/ID" matches the line number but
// not the ID below SellersItemIdentification.
const QList<XmlPathField<XmlPreviewLine>> &lineFields()
{
    static const QList<XmlPathField<XmlPreviewLine>> fields = {
        {xmlPathEnding(UblPath::lineId), &XmlPreviewLine::lineId},
        {xmlPathEnding(UblPath::lineQuantity), &XmlPreviewLine::quantity},
        {xmlPathEnding(UblPath::lineNet), &XmlPreviewLine::lineNet},
        {xmlPathEnding(UblPath::lineItemName), &XmlPreviewLine::itemName},
        {xmlPathEnding(QStringLiteral("/InvoiceLine/Item/SellersItemIdentification/ID")),
         &XmlPreviewLine::sellerItemId},
        {xmlPathEnding(QStringLiteral("/InvoiceLine/Item/ClassifiedTaxCategory/Percent")),
         &XmlPreviewLine::vatPercent},
        {xmlPathEnding(QStringLiteral("/InvoiceLine/Price/PriceAmount")), &XmlPreviewLine::unitPrice},
    };
    return fields;
}

// Line amounts in German form with the currency; what does not parse is shown as written.
QString lineAmountText(const QString &value, const QString &currency)
{
    const std::optional<qint64> cents = xmlAmountCents(value);
    // Text that is no plain decimal, such as "1,50", is kept visible instead of turning into a
    // zero. Both returns are already escaped, so callers must not escape the result again.
    if (!cents)
        return value.toHtmlEscaped();
    // A file without a currency code still gets a unit here; the totals further down have no such
    // fallback.
    const QString unit = currency.isEmpty() ? QStringLiteral("EUR") : currency;
    return (formatCentsDeNumber(*cents) + QLatin1Char(' ') + unit).toHtmlEscaped();
}

} // namespace

// Fills data while it reads, so after a false return the record may hold part of the document and
// should not be shown. The error text is optional. Fields are appended to, never reset, which is
// why data has to arrive fresh.
bool readUblForPreview(const QByteArray &bytes, XmlPreviewData &data, QString *error)
{
    // Lives outside the loop because the values of one line arrive over many tokens.
    XmlPreviewLine line;
    XmlPathReader reader(bytes);
    for (;;) {
        const XmlPathReader::Token token = reader.next();
        // Both tokens end the loop; hasError() after it tells a complete document from a broken
        // one.
        if (token == XmlPathReader::End || token == XmlPathReader::Error)
            break;
        if (token == XmlPathReader::Dtd) {
            if (error)
                *error = dtdNotEvaluatedMessage();
            return false;
        }
        if (token == XmlPathReader::StartElement) {
            // A credit note is read on the invoice's paths.
            const QStringView name = reader.name();
            // Only the root decides whether this is a credit note. Once the flag is set,
            // "CreditNote/CreditNoteLine/CreditedQuantity" is seen by the rules as
            // "Invoice/InvoiceLine/InvoicedQuantity". The rename has to happen at the start tag,
            // before the texts and children below it are matched.
            if (reader.depth() == 1 && name == QLatin1String("CreditNote")) {
                data.creditNote = true;
                reader.renameElement(QStringLiteral("Invoice"));
            } else if (data.creditNote && name == QLatin1String("CreditNoteLine")) {
                reader.renameElement(QStringLiteral("InvoiceLine"));
            } else if (data.creditNote && name == QLatin1String("CreditedQuantity")) {
                reader.renameElement(QStringLiteral("InvoicedQuantity"));
            }
            // The name is asked for again because a rename may have changed it, and the earlier
            // view points into the path that was edited. Starting from an empty line keeps values
            // of the previous line out when this one lacks an element.
            if (reader.name() == QLatin1String("InvoiceLine"))
                line = XmlPreviewLine();
        } else if (token == XmlPathReader::EndElement) {
            // The path still names the closing element at this token, and a renamed CreditNoteLine
            // closes as InvoiceLine, so both kinds of document end up here. Lines keep the order
            // of the file.
            if (reader.name() == QLatin1String("InvoiceLine"))
                data.lines.append(line);
        } else if (token == XmlPathReader::Text) {
            // The order matters only in that a text is stored once, in the record or in the line.
            // Text that matches neither table is dropped without an error, so unknown elements do
            // not stop the preview.
            if (!appendAtPath(documentFields(), reader.path(), reader.text(), data))
                appendAtPath(lineFields(), reader.path(), reader.text(), line);
        }
    }
    if (reader.hasError()) {
        if (error)
            *error = QStringLiteral("XML-Fehler in Zeile %1, Spalte %2: %3")
                         .arg(reader.lineNumber())
                         .arg(reader.columnNumber())
                         .arg(reader.errorString());
        return false;
    }
    return true;
}

// Escapes both label and value, so callers pass raw text. A value that is already escaped would
// show its entities: "A &amp; B" would appear literally instead of "A & B".
QString previewTableRow(const QString &label, const QString &value)
{
    return QStringLiteral("<tr><td><b>") + label.toHtmlEscaped() + QStringLiteral("</b></td><td>") +
           value.toHtmlEscaped() + QStringLiteral("</td></tr>");
}

// Joins the parts as raw text, for example "Muster, Weg 1, 12345 Ort (DE)". Escaping is left to
// previewTableRow, through which both party rows go.
QString previewPartyText(const QString &name, const QString &street, const QString &postalCode,
                         const QString &city, const QString &country)
{
    return name + QStringLiteral(", ") + street + QStringLiteral(", ") + postalCode + QLatin1Char(' ') +
           city + QStringLiteral(" (") + country + QLatin1Char(')');
}

QString renderXmlPreviewHtml(const QByteArray &bytes)
{
    XmlPreviewData d;
    QString error;
    // The partly filled record is discarded here. The error text is escaped because the parser's
    // message can quote content of the file.
    if (!readUblForPreview(bytes, d, &error))
        return QStringLiteral("<h2>XML konnte nicht gelesen werden</h2><p>") + error.toHtmlEscaped() +
               QStringLiteral("</p>");

    QString title;
    // The first match wins. The credit note flag comes first and does not depend on a type code:
    // CreditNoteTypeCode is not renamed while reading, so typeCode stays empty for such documents.
    // A prepaid amount counts by its presence, so even "0.00" selects the final invoice title.
    if (d.creditNote)
        title = QStringLiteral("XRechnung-Storno ");
    else if (d.typeCode == QLatin1String("386"))
        title = QStringLiteral("XRechnung-Vorauszahlung ");
    else if (!d.prepaidAmount.isEmpty())
        title = QStringLiteral("XRechnung-Schlussrechnung ");
    else
        title = QStringLiteral("XRechnung ");

    // The style sheet is written into the page itself, so the HTML refers to no other file.
    QString html = QStringLiteral(
        "<html><head><meta charset='utf-8'/><style>"
        "body{font-family:Arial;color:#111;}h1{font-size:18pt;margin:0 0 10px;}h2{font-size:12pt;margin:16px "
        "0 6px;}"
        "table{border-collapse:collapse;width:100%;}th,td{text-align:left;border-bottom:1px solid "
        "#bbb;padding:5px 7px;vertical-align:top;}"
        "th{background:#eee;} .right{text-align:right;}.note{color:#444;font-size:9pt;margin:6px 0 14px;}"
        "</style></head><body><h1>");
    html += title + d.invoiceNumber.toHtmlEscaped() + QStringLiteral("</h1>");
    html += QStringLiteral(
        "<p class='note'>Lesbare XML-Vorschau. Keine fachliche XRechnung-/KoSIT-Validierung.</p>");

    html += QStringLiteral("<table>");
    html += previewTableRow(QStringLiteral("Rechnungsnummer"), d.invoiceNumber);
    html += previewTableRow(QStringLiteral("Rechnungsdatum"), isoToGermanDate(d.issueDate));
    // A credit note shows the number of the invoice it refers to in place of a due date.
    if (d.creditNote)
        html += previewTableRow(QStringLiteral("Originalrechnung"), d.referencedInvoiceNumber);
    else
        html += previewTableRow(QStringLiteral("Fällig am"), isoToGermanDate(d.dueDate));
    html += previewTableRow(QStringLiteral("Käuferreferenz"), d.buyerReference);
    html += previewTableRow(QStringLiteral("Währung"), d.currency);
    if (!d.note.isEmpty())
        html += previewTableRow(QStringLiteral("Beleghinweis"), d.note);
    html += QStringLiteral("</table>");

    html += QStringLiteral("<h2>Rechnungspartner</h2><table>");
    html += previewTableRow(
        QStringLiteral("Aussteller"),
        previewPartyText(d.sellerName, d.sellerStreet, d.sellerPostalCode, d.sellerCity, d.sellerCountry));
    html += previewTableRow(
        QStringLiteral("Empfänger"),
        previewPartyText(d.buyerName, d.buyerStreet, d.buyerPostalCode, d.buyerCity, d.buyerCountry));

    html += QStringLiteral(
        "</table><h2>Positionen</h2><table><tr><th>Pos.</th><th>Beschreibung</th><th>Menge</th>"
        "<th>Einzel netto</th><th>Zeilennetto</th><th>USt.</th></tr>");
    // These cells are built without previewTableRow, so each value has to be escaped on the spot;
    // the two amounts come back escaped from lineAmountText.
    for (const XmlPreviewLine &line : d.lines) {
        html += QStringLiteral("<tr><td>") + line.lineId.toHtmlEscaped() + QStringLiteral("</td><td>") +
                line.itemName.toHtmlEscaped();
        if (!line.sellerItemId.isEmpty())
            html += QStringLiteral("<br/><small>Art.-Nr.: ") + line.sellerItemId.toHtmlEscaped() +
                    QStringLiteral("</small>");
        html += QStringLiteral("</td><td>") + line.quantity.toHtmlEscaped();
        html += QStringLiteral("</td><td class='right'>") + lineAmountText(line.unitPrice, d.currency);
        html += QStringLiteral("</td><td class='right'>") + lineAmountText(line.lineNet, d.currency);
        html +=
            QStringLiteral("</td><td>") + line.vatPercent.toHtmlEscaped() + QStringLiteral(" %</td></tr>");
    }

    // Unlike the line amounts, the totals are shown as written in the file with the document
    // currency behind them: "1190.00" and "EUR" give "1190.00 EUR".
    const QString currencySuffix = QLatin1Char(' ') + d.currency;
    html += QStringLiteral("</table><h2>Rechnungsbeträge</h2><table>");
    html += previewTableRow(QStringLiteral("Netto"), d.netTotal + currencySuffix);
    html += previewTableRow(QStringLiteral("Umsatzsteuer"), d.vatTotal + currencySuffix);
    html += previewTableRow(QStringLiteral("Brutto"), d.grossTotal + currencySuffix);
    // Left out when the file has no such element, since a row would otherwise show a currency
    // without an amount.
    if (!d.prepaidAmount.isEmpty())
        html += previewTableRow(QStringLiteral("Bereits gezahlt"), d.prepaidAmount + currencySuffix);
    html += previewTableRow(d.creditNote ? QStringLiteral("Gegenbetrag") : QStringLiteral("Zahlbetrag"),
                            d.payableAmount + currencySuffix);

    html += QStringLiteral("</table><h2>Zahlung</h2><table>");
    html += previewTableRow(QStringLiteral("Kontoinhaber"), d.accountHolder);
    html += previewTableRow(QStringLiteral("IBAN"), d.iban);
    html += previewTableRow(QStringLiteral("BIC"), d.bic);
    html += previewTableRow(QStringLiteral("Zahlungsbedingungen"), d.paymentTerms);
    html += QStringLiteral("</table></body></html>");
    return html;
}
