#include "einvoice/xml_preview.h"

#include "core/value_helpers.h"
#include "einvoice/xml_input.h"

#include <QLocale>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

struct PartyFields
{
    QString *name, *street, *postalCode, *city, *country;
};

bool appendParty(const QString &path, const QString &text, const PartyFields &party)
{
    if (path.endsWith(QLatin1String("/PartyName/Name")))
        *party.name += text;
    else if (path.endsWith(QLatin1String("/PostalAddress/StreetName")))
        *party.street += text;
    else if (path.endsWith(QLatin1String("/PostalAddress/PostalZone")))
        *party.postalCode += text;
    else if (path.endsWith(QLatin1String("/PostalAddress/CityName")))
        *party.city += text;
    else if (path.endsWith(QLatin1String("/PostalAddress/Country/IdentificationCode")))
        *party.country += text;
    else
        return false;
    return true;
}

bool appendLine(const QString &path, const QString &text, XmlPreviewLine &line)
{
    if (path.endsWith(QLatin1String("/InvoiceLine/ID")))
        line.lineId += text;
    else if (path.endsWith(QLatin1String("/InvoiceLine/InvoicedQuantity")))
        line.quantity += text;
    else if (path.endsWith(QLatin1String("/InvoiceLine/LineExtensionAmount")))
        line.lineNet += text;
    else if (path.endsWith(QLatin1String("/InvoiceLine/Item/Name")))
        line.itemName += text;
    else if (path.endsWith(QLatin1String("/InvoiceLine/Item/SellersItemIdentification/ID")))
        line.sellerItemId += text;
    else if (path.endsWith(QLatin1String("/InvoiceLine/Item/ClassifiedTaxCategory/Percent")))
        line.vatPercent += text;
    else if (path.endsWith(QLatin1String("/InvoiceLine/Price/PriceAmount")))
        line.unitPrice += text;
    else
        return false;
    return true;
}

void appendText(const QString &path, const QString &text, XmlPreviewData &d, XmlPreviewLine &line)
{
    const std::pair<const char *, QString *> exact[] = {
        {"Invoice/ID", &d.invoiceNumber},
        {"Invoice/InvoiceTypeCode", &d.typeCode},
        {"Invoice/IssueDate", &d.issueDate},
        {"Invoice/DueDate", &d.dueDate},
        {"Invoice/DocumentCurrencyCode", &d.currency},
        {"Invoice/Note", &d.note},
        {"Invoice/BuyerReference", &d.buyerReference},
        {"Invoice/BillingReference/InvoiceDocumentReference/ID", &d.referencedInvoiceNumber},
    };
    for (const auto &[wanted, field] : exact) {
        if (path == QLatin1String(wanted)) {
            *field += text;
            return;
        }
    }
    if (path.contains(QLatin1String("/AccountingSupplierParty/")) &&
        appendParty(path, text,
                    {&d.sellerName, &d.sellerStreet, &d.sellerPostalCode, &d.sellerCity, &d.sellerCountry}))
        return;
    if (path.contains(QLatin1String("/AccountingCustomerParty/")) &&
        appendParty(path, text,
                    {&d.buyerName, &d.buyerStreet, &d.buyerPostalCode, &d.buyerCity, &d.buyerCountry}))
        return;
    if (path.endsWith(QLatin1String("/PayeeFinancialAccount/ID"))) {
        d.iban += text;
        return;
    }
    if (path.endsWith(QLatin1String("/PayeeFinancialAccount/Name"))) {
        d.accountHolder += text;
        return;
    }
    if (path.endsWith(QLatin1String("/FinancialInstitutionBranch/ID"))) {
        d.bic += text;
        return;
    }
    const std::pair<const char *, QString *> totals[] = {
        {"Invoice/PaymentTerms/Note", &d.paymentTerms},
        {"Invoice/TaxTotal/TaxAmount", &d.vatTotal},
        {"Invoice/LegalMonetaryTotal/TaxExclusiveAmount", &d.netTotal},
        {"Invoice/LegalMonetaryTotal/TaxInclusiveAmount", &d.grossTotal},
        {"Invoice/LegalMonetaryTotal/PrepaidAmount", &d.prepaidAmount},
        {"Invoice/LegalMonetaryTotal/PayableAmount", &d.payableAmount},
    };
    for (const auto &[wanted, field] : totals) {
        if (path == QLatin1String(wanted)) {
            *field += text;
            return;
        }
    }
    if (path.contains(QLatin1String("/InvoiceLine/")))
        appendLine(path, text, line);
}

// Line amounts in German form with the currency; what does not parse is shown as written.
QString lineAmountText(const QString &value, const QString &currency)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return value.toHtmlEscaped();
    const QString unit = currency.isEmpty() ? QStringLiteral("EUR") : currency;
    return (germanLocale().toString(number, 'f', 2) + QLatin1Char(' ') + unit).toHtmlEscaped();
}

} // namespace

bool readUblForPreview(const QByteArray &bytes, XmlPreviewData &data, QString *error)
{
    QStringList stack;
    XmlPreviewLine line;
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            if (error)
                *error = dtdNotEvaluatedMessage();
            return false;
        }
        if (token == QXmlStreamReader::StartElement) {
            QString name = reader.name().toString();
            if (stack.isEmpty() && name == QLatin1String("CreditNote")) {
                data.creditNote = true;
                name = QStringLiteral("Invoice");
            } else if (data.creditNote && name == QLatin1String("CreditNoteLine")) {
                name = QStringLiteral("InvoiceLine");
            } else if (data.creditNote && name == QLatin1String("CreditedQuantity")) {
                name = QStringLiteral("InvoicedQuantity");
            }
            stack.append(name);
            if (name == QLatin1String("InvoiceLine"))
                line = XmlPreviewLine();
        } else if (token == QXmlStreamReader::EndElement) {
            if (!stack.isEmpty()) {
                if (stack.last() == QLatin1String("InvoiceLine"))
                    data.lines.append(line);
                stack.removeLast();
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (reader.isWhitespace())
                continue;
            const QString text = reader.text().trimmed().toString();
            if (text.isEmpty())
                continue;
            appendText(stack.join(QLatin1Char('/')), text, data, line);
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

QString previewTableRow(const QString &label, const QString &value)
{
    return QStringLiteral("<tr><td><b>") + label.toHtmlEscaped() + QStringLiteral("</b></td><td>") +
           value.toHtmlEscaped() + QStringLiteral("</td></tr>");
}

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
    if (!readUblForPreview(bytes, d, &error))
        return QStringLiteral("<h2>XML konnte nicht gelesen werden</h2><p>") + error.toHtmlEscaped() +
               QStringLiteral("</p>");

    QString title;
    if (d.creditNote)
        title = QStringLiteral("XRechnung-Storno ");
    else if (d.typeCode == QLatin1String("386"))
        title = QStringLiteral("XRechnung-Vorauszahlung ");
    else if (!d.prepaidAmount.isEmpty())
        title = QStringLiteral("XRechnung-Schlussrechnung ");
    else
        title = QStringLiteral("XRechnung ");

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

    const QString currencySuffix = QLatin1Char(' ') + d.currency;
    html += QStringLiteral("</table><h2>Rechnungsbeträge</h2><table>");
    html += previewTableRow(QStringLiteral("Netto"), d.netTotal + currencySuffix);
    html += previewTableRow(QStringLiteral("Umsatzsteuer"), d.vatTotal + currencySuffix);
    html += previewTableRow(QStringLiteral("Brutto"), d.grossTotal + currencySuffix);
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
