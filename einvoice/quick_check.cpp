#include "einvoice/quick_check.h"

#include "einvoice/xml_input.h"

#include <QDate>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cmath>

namespace {

const QString kUblInvoiceNamespace = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2");

struct Party
{
    QString name;             // PartyName/Name (optional in XRechnung)
    QString registrationName; // PartyLegalEntity/RegistrationName (mandatory)
    QString endpoint;
    QString postcode;
    QString city;
    QString country;
};

struct Collected
{
    QString rootNamespace;
    QString profile, number, issueDate, dueDate, currency, buyerReference;
    Party seller, buyer;
    QString sellerVatId, sellerTaxNumber;
    QString iban;
    QString vatTotal, netTotal, grossTotal, prepaid, payable;
    bool vatTotalSeen = false;
    bool subtotalSeen = false;
    int lineCount = 0;
    QList<double> lineNets;
};

struct CurrentLine
{
    int position = 0;
    QString id, net, quantity;
    bool itemName = false;
    bool taxCategory = false;
};

bool toNumber(const QString &text, double *value)
{
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok;
}

// The party fields; true when the path belongs to one of them.
bool collectParty(const QString &path, const QString &text, Party &party)
{
    if (path.endsWith(QLatin1String("/PartyName/Name")))
        party.name += text;
    else if (path.endsWith(QLatin1String("/PartyLegalEntity/RegistrationName")))
        party.registrationName += text;
    else if (path.endsWith(QLatin1String("/EndpointID")))
        party.endpoint += text;
    else if (path.endsWith(QLatin1String("/PostalAddress/PostalZone")))
        party.postcode += text;
    else if (path.endsWith(QLatin1String("/PostalAddress/CityName")))
        party.city += text;
    else if (path.endsWith(QLatin1String("/PostalAddress/Country/IdentificationCode")))
        party.country += text;
    else
        return false;
    return true;
}

void collectText(const QString &path, const QString &text, Collected &c, CurrentLine &line)
{
    static const QString seller = QStringLiteral("/AccountingSupplierParty/");
    static const QString buyer = QStringLiteral("/AccountingCustomerParty/");
    if (path == QLatin1String("Invoice/CustomizationID"))
        c.profile += text;
    else if (path == QLatin1String("Invoice/ID"))
        c.number += text;
    else if (path == QLatin1String("Invoice/IssueDate"))
        c.issueDate += text;
    else if (path == QLatin1String("Invoice/DueDate"))
        c.dueDate += text;
    else if (path == QLatin1String("Invoice/DocumentCurrencyCode"))
        c.currency += text;
    else if (path == QLatin1String("Invoice/BuyerReference"))
        c.buyerReference += text;
    else if (path.contains(seller) && collectParty(path, text, c.seller))
        return;
    else if (path.contains(buyer) && collectParty(path, text, c.buyer))
        return;
    else if (path.contains(seller) && path.endsWith(QLatin1String("/PartyTaxScheme/CompanyID"))) {
        if (text.startsWith(QLatin1String("DE")) ||
            text.compare(QLatin1String("ivd"), Qt::CaseInsensitive) == 0)
            c.sellerVatId = text;
        else
            c.sellerTaxNumber = text;
    } else if (path.endsWith(QLatin1String("/PayeeFinancialAccount/ID")))
        c.iban += text;
    else if (path == QLatin1String("Invoice/TaxTotal/TaxAmount")) {
        c.vatTotal += text;
        c.vatTotalSeen = true;
    } else if (path == QLatin1String("Invoice/LegalMonetaryTotal/TaxExclusiveAmount"))
        c.netTotal += text;
    else if (path == QLatin1String("Invoice/LegalMonetaryTotal/TaxInclusiveAmount"))
        c.grossTotal += text;
    else if (path == QLatin1String("Invoice/LegalMonetaryTotal/PrepaidAmount"))
        c.prepaid += text;
    else if (path == QLatin1String("Invoice/LegalMonetaryTotal/PayableAmount"))
        c.payable += text;
    else if (path.contains(QLatin1String("/InvoiceLine/"))) {
        if (path.endsWith(QLatin1String("/InvoiceLine/ID")))
            line.id += text;
        else if (path.endsWith(QLatin1String("/InvoiceLine/LineExtensionAmount")))
            line.net += text;
        else if (path.endsWith(QLatin1String("/InvoiceLine/InvoicedQuantity")))
            line.quantity += text;
        else if (path.endsWith(QLatin1String("/InvoiceLine/Item/Name")))
            line.itemName = true;
        else if (path.endsWith(QLatin1String("/InvoiceLine/Item/ClassifiedTaxCategory/ID")))
            line.taxCategory = true;
    }
}

void checkLine(const CurrentLine &line, Collected &c, QuickCheckResult &r)
{
    const QString prefix = QStringLiteral("Rechnungsposition %1: ").arg(line.position);
    if (line.id.isEmpty())
        r.errors << prefix + QStringLiteral("Positionsnummer fehlt.");
    if (!line.itemName)
        r.errors << prefix + QStringLiteral("Artikelbeschreibung fehlt.");
    if (!line.taxCategory)
        r.hints << prefix + QStringLiteral("Umsatzsteuerkategorie nicht angegeben.");
    double net = 0;
    if (toNumber(line.net, &net))
        c.lineNets.append(net);
    else
        r.errors << prefix + QStringLiteral("Nettobetrag fehlt oder ist keine Zahl.");
    if (line.quantity.isEmpty())
        r.errors << prefix + QStringLiteral("Menge fehlt.");
}

bool partyNameMissing(const Party &party)
{
    return party.name.isEmpty() && party.registrationName.isEmpty();
}

// XRechnung asks for postcode, city and country; the street is optional.
bool partyAddressIncomplete(const Party &party)
{
    return party.postcode.isEmpty() || party.city.isEmpty() || party.country.isEmpty();
}

void documentChecks(const Collected &c, QuickCheckResult &r)
{
    if (c.rootNamespace != kUblInvoiceNamespace)
        r.errors << QStringLiteral(
            "Dies ist keine unterstützte UBL-Invoice-2-XRechnung. Andere Formate müssen "
            "gesondert geprüft werden.");
    if (!c.profile.contains(QLatin1String("xrechnung"), Qt::CaseInsensitive))
        r.hints << QStringLiteral("CustomizationID verweist nicht erkennbar auf XRechnung.");
    if (c.number.isEmpty())
        r.errors << QStringLiteral("Rechnungsnummer fehlt.");
    if (!QDate::fromString(c.issueDate, Qt::ISODate).isValid())
        r.errors << QStringLiteral("Rechnungsdatum fehlt oder ist ungültig.");
    if (!c.dueDate.isEmpty() && !QDate::fromString(c.dueDate, Qt::ISODate).isValid())
        r.errors << QStringLiteral("Fälligkeitsdatum ist ungültig.");
    if (c.currency != QLatin1String("EUR"))
        r.hints << QStringLiteral("Rechnungswährung ist nicht EUR. Bitte gesondert prüfen.");
    if (c.buyerReference.trimmed().isEmpty())
        r.errors << QStringLiteral("Käuferreferenz (BT-10) fehlt.");
    else if (c.buyerReference == QLatin1String("BT-10"))
        r.hints << QStringLiteral("Käuferreferenz enthält den Testwert 'BT-10'. Echte Referenz prüfen.");
    if (partyNameMissing(c.seller))
        r.errors << QStringLiteral("Name des Rechnungsausstellers fehlt.");
    if (partyNameMissing(c.buyer))
        r.errors << QStringLiteral("Name des Rechnungsempfängers fehlt.");
    if (partyAddressIncomplete(c.seller))
        r.errors << QStringLiteral("Ausstelleranschrift ist unvollständig.");
    if (partyAddressIncomplete(c.buyer))
        r.errors << QStringLiteral("Empfängeranschrift ist unvollständig.");
    if (c.seller.endpoint.isEmpty())
        r.errors << QStringLiteral("Elektronische Adresse des Ausstellers fehlt.");
    if (c.buyer.endpoint.isEmpty())
        r.errors << QStringLiteral("Elektronische Adresse des Empfängers fehlt.");
    if (c.sellerVatId.isEmpty() && c.sellerTaxNumber.isEmpty())
        r.errors << QStringLiteral("Steuernummer oder USt-IdNr. des Ausstellers fehlt.");
    static const QRegularExpression germanVatId(QStringLiteral("^DE[0-9]{9}$"));
    if (!c.sellerVatId.isEmpty() && !germanVatId.match(c.sellerVatId).hasMatch())
        r.errors << QStringLiteral("Die deutsche USt-IdNr. hat nicht das Format DE gefolgt von neun Ziffern "
                                   "(aktuell: '%1').")
                        .arg(c.sellerVatId);
    if (!c.iban.isEmpty() && !isValidIban(c.iban))
        r.errors << QStringLiteral("IBAN-Prüfziffer oder IBAN-Aufbau ist ungültig.");
    if (c.iban.isEmpty())
        r.hints << QStringLiteral("Keine IBAN eingetragen. Zahlungsweg prüfen.");
    if (c.iban.startsWith(QLatin1String("DE")) && c.iban.size() != 22)
        r.errors << QStringLiteral("Deutsche IBAN muss 22 Zeichen haben.");
    if (c.lineCount == 0)
        r.errors << QStringLiteral("Keine Rechnungspositionen gefunden.");
    if (!c.vatTotalSeen || !c.subtotalSeen)
        r.errors << QStringLiteral("Umsatzsteuerübersicht (TaxTotal/TaxSubtotal) unvollständig.");

    double net = 0, vat = 0, gross = 0, payable = 0;
    const bool netOk = toNumber(c.netTotal, &net);
    const bool vatOk = toNumber(c.vatTotal, &vat);
    const bool grossOk = toNumber(c.grossTotal, &gross);
    const bool payableOk = toNumber(c.payable, &payable);
    if (!netOk || !vatOk || !grossOk || !payableOk)
        r.errors << QStringLiteral(
            "Mindestens ein Rechnungsbetrag (Netto, Steuer, Brutto, Zahlbetrag) fehlt oder "
            "ist ungültig.");
    if (netOk) {
        double lineSum = 0;
        for (double lineNet : c.lineNets)
            lineSum += lineNet;
        if (std::fabs(lineSum - net) > 0.02)
            r.hints << QStringLiteral(
                           "Summe der Positionsnettobeträge (%1) weicht vom ausgewiesenen Netto (%2) ab. "
                           "Belegzuschläge prüfen.")
                           .arg(QString::number(lineSum, 'f', 2), QString::number(net, 'f', 2));
    }
    if (netOk && vatOk && grossOk && std::fabs(net + vat - gross) > 0.02)
        r.errors << QStringLiteral("Netto plus Umsatzsteuer stimmt nicht mit Brutto überein.");
    double prepaid = 0;
    const bool prepaidOk = c.prepaid.isEmpty() || toNumber(c.prepaid, &prepaid);
    if (!prepaidOk || prepaid < 0)
        r.errors << QStringLiteral("Der bereits gezahlte Betrag ist ungültig.");
    if (payableOk && grossOk && prepaidOk && std::fabs(gross - prepaid - payable) > 0.02)
        r.hints << QStringLiteral(
            "Brutto abzüglich bereits gezahltem Betrag stimmt nicht mit dem Zahlbetrag überein. "
            "Rundung und Abschläge prüfen.");
    if (r.errors.isEmpty())
        r.results << QStringLiteral(
            "Die lokale Vorprüfung hat keine Fehler gefunden. Dies ist keine KoSIT-Freigabe.");
}

} // namespace

QuickCheckResult quickCheckXRechnungFile(const QByteArray &bytes)
{
    QuickCheckResult r;
    if (bytes.isEmpty()) {
        r.errors << QStringLiteral("Datei ist leer.");
        return r;
    }

    // First look: a credit note goes to the validator; a DTD stops everything before it is used.
    {
        QXmlStreamReader first(bytes);
        while (!first.atEnd()) {
            const QXmlStreamReader::TokenType token = first.readNext();
            if (token == QXmlStreamReader::DTD) {
                r.errors << dtdNotEvaluatedMessage();
                return r;
            }
            if (token == QXmlStreamReader::StartElement) {
                if (first.name() == QLatin1String("CreditNote")) {
                    r.hints << QStringLiteral(
                        "Für Storno-XML bitte den KoSIT-Validator verwenden. Die lokale "
                        "Schnellprüfung ist für Standardrechnungen ausgelegt.");
                    return r;
                }
                break;
            }
        }
    }

    Collected c;
    CurrentLine line;
    QStringList stack;
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) {
            r.errors.prepend(dtdNotEvaluatedMessage());
            return r;
        }
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            stack.append(name);
            if (stack.size() == 1)
                c.rootNamespace = reader.namespaceUri().toString();
            if (name == QLatin1String("InvoiceLine")) {
                ++c.lineCount;
                line = CurrentLine();
                line.position = c.lineCount;
            } else if (name == QLatin1String("TaxSubtotal")) {
                c.subtotalSeen = true;
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (reader.isWhitespace())
                continue;
            const QString text = reader.text().trimmed().toString();
            if (text.isEmpty())
                continue;
            collectText(stack.join(QLatin1Char('/')), text, c, line);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!stack.isEmpty()) {
                if (stack.last() == QLatin1String("InvoiceLine"))
                    checkLine(line, c, r);
                stack.removeLast();
            }
        }
    }
    if (reader.hasError()) {
        r.errors.prepend(QStringLiteral("XML-Syntaxfehler in Zeile %1, Spalte %2: %3")
                             .arg(reader.lineNumber())
                             .arg(reader.columnNumber())
                             .arg(reader.errorString()));
        return r;
    }
    documentChecks(c, r);
    return r;
}

bool isValidIban(QString iban)
{
    iban.remove(QLatin1Char(' '));
    iban = iban.toUpper();
    static const QRegularExpression shape(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$"));
    if (!shape.match(iban).hasMatch())
        return false;
    const QString rearranged = iban.mid(4) + iban.left(4);
    int remainder = 0;
    for (const QChar ch : rearranged) {
        if (ch.isDigit())
            remainder = (remainder * 10 + (ch.unicode() - '0')) % 97;
        else
            remainder = (remainder * 100 + (ch.unicode() - 'A' + 10)) % 97;
    }
    return remainder == 1;
}

void appendHtmlListSection(QString &html, const QString &title, const QStringList &entries)
{
    html +=
        QStringLiteral("<h3>") + title.toHtmlEscaped() + QStringLiteral(" (%1)</h3><ul>").arg(entries.size());
    for (const QString &entry : entries)
        html += QStringLiteral("<li>") + entry.toHtmlEscaped() + QStringLiteral("</li>");
    html += QStringLiteral("</ul>");
}

QString renderQuickCheckHtml(const QByteArray &bytes)
{
    const QuickCheckResult r = quickCheckXRechnungFile(bytes);
    QString html =
        QStringLiteral("<html><body style='font-family:Arial;color:#111;font-size:11pt'>"
                       "<h2>XRechnung: lokale Vorprüfung</h2><p><b>Keine offizielle KoSIT-Validierung.</b> "
                       "Diese Prüfung deckt nur ausgewählte UBL-Pflichtdaten, Formate und "
                       "Betragsrechnungen ab.</p>");
    appendHtmlListSection(html, QStringLiteral("Fehler"), r.errors);
    appendHtmlListSection(html, QStringLiteral("Hinweise / zu prüfen"), r.hints);
    appendHtmlListSection(html, QStringLiteral("Ergebnis"), r.results);
    html += QStringLiteral(
        "<p>Für den rechtskonformen Versand zusätzlich mit der aktuellen KoSIT-Prüfkonfiguration "
        "prüfen.</p></body></html>");
    return html;
}
