/*
 * Checks an XRechnung in UBL form for selected mandatory data, formats and sums, and renders the
 * findings as HTML. quickCheckXRechnungFile reads the XML as a stream: collectText sorts each text
 * by its path into a Collected or the CurrentLine, and checkLine runs as each invoice line closes.
 * documentChecks runs after the last token, when all totals and lines are known. Findings go into
 * errors, hints and results of one QuickCheckResult, and only errors withhold the positive result.
 * renderQuickCheckHtml runs the whole check and escapes the findings for display.
 */
#include "einvoice/quick_check.h"

#include "einvoice/export_data.h"
#include "einvoice/xml_input.h"
#include "einvoice/xml_paths.h"

#include <QDate>
#include <QRegularExpression>

#include <cstdlib>
#include <optional>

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

// Values gathered over the whole document. Amounts stay as text until documentChecks, where an
// unreadable one can be reported; lineNets holds cents and only the lines whose net amount could
// be read.
struct Collected
{
    QString rootNamespace;
    QString profile, number, issueDate, dueDate, currency, buyerReference;
    Party seller, buyer;
    QString sellerVatId, sellerTaxNumber;
    QString iban;
    QString vatTotal, netTotal, grossTotal, prepaid, payable;
    bool subtotalSeen = false;
    int lineCount = 0;
    QList<qint64> lineNets;
};

// The values of the invoice line being read, replaced by a fresh object at every InvoiceLine
// start. position counts from 1 in document order and names the line in messages, so a line
// without an ID can still be identified.
struct CurrentLine
{
    int position = 0;
    QString id, net, quantity, itemName, taxCategory;
};

// Differences up to two cents are rounding, not a finding.
constexpr qint64 kToleranceCents = 2;

// Pairs each path rule with the member its text goes to, so supporting another document value
// means one new row here and one new member in Collected. The list is built once, on the first
// call.
const QList<XmlPathField<Collected>> &documentFields()
{
    static const QList<XmlPathField<Collected>> fields = {
        {xmlPathAt(UblPath::customizationId), &Collected::profile},
        {xmlPathAt(UblPath::invoiceNumber), &Collected::number},
        {xmlPathAt(UblPath::issueDate), &Collected::issueDate},
        {xmlPathAt(UblPath::dueDate), &Collected::dueDate},
        {xmlPathAt(UblPath::currency), &Collected::currency},
        {xmlPathAt(UblPath::buyerReference), &Collected::buyerReference},
        {xmlPathEnding(UblPath::payeeAccountId), &Collected::iban},
        {xmlPathAt(UblPath::taxTotal), &Collected::vatTotal},
        {xmlPathAt(UblPath::netTotal), &Collected::netTotal},
        {xmlPathAt(UblPath::grossTotal), &Collected::grossTotal},
        {xmlPathAt(UblPath::prepaidAmount), &Collected::prepaid},
        {xmlPathAt(UblPath::payableAmount), &Collected::payable},
    };
    return fields;
}

// A party's values, wherever its part of the document holds them.
QList<XmlPathField<Party>> partyFields(const QString &part)
{
    return {
        {xmlPathEnding(UblPath::partyName, part), &Party::name},
        {xmlPathEnding(QStringLiteral("/PartyLegalEntity/RegistrationName"), part), &Party::registrationName},
        {xmlPathEnding(QStringLiteral("/EndpointID"), part), &Party::endpoint},
        {xmlPathEnding(UblPath::postalZone, part), &Party::postcode},
        {xmlPathEnding(UblPath::cityName, part), &Party::city},
        {xmlPathEnding(UblPath::countryCode, part), &Party::country},
    };
}

// These rules fill only the line being read. Every value named here is looked at in checkLine, not
// in documentChecks.
const QList<XmlPathField<CurrentLine>> &lineFields()
{
    static const QList<XmlPathField<CurrentLine>> fields = {
        {xmlPathEnding(UblPath::lineId), &CurrentLine::id},
        {xmlPathEnding(UblPath::lineNet), &CurrentLine::net},
        {xmlPathEnding(UblPath::lineQuantity), &CurrentLine::quantity},
        {xmlPathEnding(UblPath::lineItemName), &CurrentLine::itemName},
        {xmlPathEnding(QStringLiteral("/InvoiceLine/Item/ClassifiedTaxCategory/ID")),
         &CurrentLine::taxCategory},
    };
    return fields;
}

// Tries document, seller and buyer fields in turn and stops at the first that takes the path; the
// seller's tax number and the line fields follow. Text at any other path is dropped without a
// finding.
void collectText(QStringView path, const QString &text, Collected &c, CurrentLine &line)
{
    static const QList<XmlPathField<Party>> seller = partyFields(UblPath::sellerPart);
    static const QList<XmlPathField<Party>> buyer = partyFields(UblPath::buyerPart);
    static const XmlPathRule sellerTaxId =
        xmlPathEnding(QStringLiteral("/PartyTaxScheme/CompanyID"), UblPath::sellerPart);
    if (appendAtPath(documentFields(), path, text, c) || appendAtPath(seller, path, text, c.seller) ||
        appendAtPath(buyer, path, text, c.buyer))
        return;
    if (sellerTaxId.matches(path)) {
        // The seller's VAT ID and tax number arrive at the same path, so the content decides. A
        // text starting with DE goes to sellerVatId, one like 12/345/67890 to sellerTaxNumber.
        // "ivd" in any case is also filed as a VAT ID and then fails the format check in
        // documentChecks, which quotes it to the user.
        if (text.startsWith(QLatin1String("DE")) ||
            text.compare(QLatin1String("ivd"), Qt::CaseInsensitive) == 0)
            c.sellerVatId = text;
        else
            c.sellerTaxNumber = text;
        return;
    }
    appendAtPath(lineFields(), path, text, line);
}

// Runs at the closing tag, when every value of the line has been read. Besides its findings it
// adds the net amount to c.lineNets for the later sum check. An unreadable amount is an error and
// is not added, so the sum is short by that line and the hint on differing sums may follow.
void checkLine(const CurrentLine &line, Collected &c, QuickCheckResult &r)
{
    const QString prefix = QStringLiteral("Rechnungsposition %1: ").arg(line.position);
    if (line.id.isEmpty())
        r.errors << prefix + QStringLiteral("Positionsnummer fehlt.");
    if (line.itemName.isEmpty())
        r.errors << prefix + QStringLiteral("Artikelbeschreibung fehlt.");
    if (line.taxCategory.isEmpty())
        r.hints << prefix + QStringLiteral("Umsatzsteuerkategorie nicht angegeben.");
    if (const std::optional<qint64> net = xmlAmountCents(line.net))
        c.lineNets.append(*net);
    else
        r.errors << prefix + QStringLiteral("Nettobetrag fehlt oder ist keine Zahl.");
    if (line.quantity.isEmpty())
        r.errors << prefix + QStringLiteral("Menge fehlt.");
}

// Either of the two names is enough; the error needs both to be empty.
bool partyNameMissing(const Party &party)
{
    return party.name.isEmpty() && party.registrationName.isEmpty();
}

// XRechnung asks for postcode, city and country; the street is optional.
bool partyAddressIncomplete(const Party &party)
{
    return party.postcode.isEmpty() || party.city.isEmpty() || party.country.isEmpty();
}

// Must run after the whole document has been read, since an empty member is taken to mean that the
// value is missing. No check ends the function, so one pass reports every finding. The positive
// result comes last because it depends on errors, including those already added by checkLine.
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
    // An empty string does not parse either, so one test covers a missing and a malformed date.
    // The due date is optional and therefore tested only when present.
    if (!QDate::fromString(c.issueDate, Qt::ISODate).isValid())
        r.errors << QStringLiteral("Rechnungsdatum fehlt oder ist ungültig.");
    if (!c.dueDate.isEmpty() && !QDate::fromString(c.dueDate, Qt::ISODate).isValid())
        r.errors << QStringLiteral("Fälligkeitsdatum ist ungültig.");
    if (c.currency != QLatin1String("EUR"))
        r.hints << QStringLiteral("Rechnungswährung ist nicht EUR. Bitte gesondert prüfen.");
    // A reference made of blanks counts as missing. The literal text "BT-10" passes as present but
    // draws a hint.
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
    // isValidIban returns false for an empty string, so the emptiness test keeps a missing IBAN
    // from being an error; it only draws the hint below.
    if (!c.iban.isEmpty() && !isValidIban(c.iban))
        r.errors << QStringLiteral("IBAN-Prüfziffer oder IBAN-Aufbau ist ungültig.");
    if (c.iban.isEmpty())
        r.hints << QStringLiteral("Keine IBAN eingetragen. Zahlungsweg prüfen.");
    // The general shape in isValidIban allows 15 to 34 characters, so the German length needs a
    // test of its own.
    if (c.iban.startsWith(QLatin1String("DE")) && c.iban.size() != 22)
        r.errors << QStringLiteral("Deutsche IBAN muss 22 Zeichen haben.");
    if (c.lineCount == 0)
        r.errors << QStringLiteral("Keine Rechnungspositionen gefunden.");
    // Two separate facts are needed: a tax total with text, and at least one TaxSubtotal element.
    if (c.vatTotal.isEmpty() || !c.subtotalSeen)
        r.errors << QStringLiteral("Umsatzsteuerübersicht (TaxTotal/TaxSubtotal) unvollständig.");

    const std::optional<qint64> net = xmlAmountCents(c.netTotal);
    const std::optional<qint64> vat = xmlAmountCents(c.vatTotal);
    const std::optional<qint64> gross = xmlAmountCents(c.grossTotal);
    const std::optional<qint64> payable = xmlAmountCents(c.payable);
    // One message covers all four amounts. Each comparison below asks again for the operands it
    // needs, because reading an empty optional is undefined.
    if (!net || !vat || !gross || !payable)
        r.errors << QStringLiteral(
            "Mindestens ein Rechnungsbetrag (Netto, Steuer, Brutto, Zahlbetrag) fehlt oder "
            "ist ungültig.");
    if (net) {
        // Adds whole cents, so no rounding builds up. Lines of 10.00 and 20.00 give 3000: a stated
        // net of 30.02 differs by 2 and passes, 30.03 differs by 3 and draws the hint.
        qint64 lineSum = 0;
        for (qint64 lineNet : c.lineNets)
            lineSum += lineNet;
        if (std::abs(lineSum - *net) > kToleranceCents)
            r.hints << QStringLiteral(
                           "Summe der Positionsnettobeträge (%1) weicht vom ausgewiesenen Netto (%2) ab. "
                           "Belegzuschläge prüfen.")
                           .arg(centsToXmlAmount(lineSum), centsToXmlAmount(*net));
    }
    // 100.00 plus 19.00 against a gross of 119.03 gives 11900 - 11903, a difference of 3 cents and
    // so an error. The comparisons with the line sum and the payable amount only give hints.
    if (net && vat && gross && std::abs(*net + *vat - *gross) > kToleranceCents)
        r.errors << QStringLiteral("Netto plus Umsatzsteuer stimmt nicht mit Brutto überein.");
    // A missing prepaid amount means zero, while one that is present but unreadable leaves the
    // optional empty and is an error. With 119.00 gross and 19.00 prepaid, the payable amount has
    // to be 100.00 within the tolerance.
    const std::optional<qint64> prepaid =
        c.prepaid.isEmpty() ? std::optional<qint64>(0) : xmlAmountCents(c.prepaid);
    if (!prepaid || *prepaid < 0)
        r.errors << QStringLiteral("Der bereits gezahlte Betrag ist ungültig.");
    if (payable && gross && prepaid && std::abs(*gross - *prepaid - *payable) > kToleranceCents)
        r.hints << QStringLiteral(
            "Brutto abzüglich bereits gezahltem Betrag stimmt nicht mit dem Zahlbetrag überein. "
            "Rundung und Abschläge prüfen.");
    // Hints do not hold this back: a file with hints alone still gets the positive result.
    if (r.errors.isEmpty())
        r.results << QStringLiteral(
            "Die lokale Vorprüfung hat keine Fehler gefunden. Dies ist keine KoSIT-Freigabe.");
}

} // namespace

// The early returns for an empty file, a DTD, a credit note and a syntax error add nothing to
// results. A caller therefore cannot take empty errors alone as a pass: a credit note yields just
// one hint.
QuickCheckResult quickCheckXRechnungFile(const QByteArray &bytes)
{
    QuickCheckResult r;
    if (bytes.isEmpty()) {
        r.errors << QStringLiteral("Datei ist leer.");
        return r;
    }

    // First look: a credit note goes to the validator; a DTD stops everything before it is used.
    {
        // Uses a reader of its own and takes a single token, so the main pass below starts again
        // from the first byte.
        XmlPathReader first(bytes);
        const XmlPathReader::Token token = first.next();
        if (token == XmlPathReader::Dtd) {
            r.errors << dtdNotEvaluatedMessage();
            return r;
        }
        if (token == XmlPathReader::StartElement && first.name() == QLatin1String("CreditNote")) {
            r.hints << QStringLiteral("Für Storno-XML bitte den KoSIT-Validator verwenden. Die lokale "
                                      "Schnellprüfung ist für Standardrechnungen ausgelegt.");
            return r;
        }
    }

    Collected c;
    CurrentLine line;
    XmlPathReader reader(bytes);
    for (;;) {
        const XmlPathReader::Token token = reader.next();
        // End and Error both leave the loop; hasError below tells them apart.
        if (token == XmlPathReader::End || token == XmlPathReader::Error)
            break;
        if (token == XmlPathReader::Dtd) {
            // The message goes in front of findings from lines already read, and documentChecks is
            // skipped because the values are incomplete at this point.
            r.errors.prepend(dtdNotEvaluatedMessage());
            return r;
        }
        if (token == XmlPathReader::StartElement) {
            // Depth 1 is the root element. Its namespace is compared later with the one UBL
            // namespace this check supports.
            if (reader.depth() == 1)
                c.rootNamespace = reader.namespaceUri().toString();
            if (reader.name() == QLatin1String("InvoiceLine")) {
                ++c.lineCount;
                // Starting from an empty object keeps values of the previous line from hiding a
                // gap in this one.
                line = CurrentLine();
                line.position = c.lineCount;
            } else if (reader.name() == QLatin1String("TaxSubtotal")) {
                c.subtotalSeen = true;
            }
        } else if (token == XmlPathReader::Text) {
            collectText(reader.path(), reader.text(), c, line);
        } else if (token == XmlPathReader::EndElement && reader.name() == QLatin1String("InvoiceLine")) {
            checkLine(line, c, r);
        }
    }
    // After a syntax error the document checks are left out: values behind the break were never
    // read and would all be reported as missing.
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

// Applies the ISO 13616 check with modulo 97. The parameter is a copy, so removing blanks and
// raising the case do not change the caller's text.
bool isValidIban(QString iban)
{
    iban.remove(QLatin1Char(' '));
    iban = iban.toUpper();
    // Country code, two check digits and 11 to 30 further characters, so 15 to 34 in all. The
    // arithmetic below relies on this test, because it treats every character that is not a digit
    // as a letter from A to Z.
    static const QRegularExpression shape(QStringLiteral("^[A-Z]{2}[0-9]{2}[A-Z0-9]{11,30}$"));
    if (!shape.match(iban).hasMatch())
        return false;
    // Moves country code and check digits to the end, as the method requires.
    const QString rearranged = iban.mid(4) + iban.left(4);
    int remainder = 0;
    // The rearranged number is far too long for an integer, so the remainder is carried from
    // character to character. A digit shifts it by 10; a letter stands for two digits, A = 10 to Z
    // = 35, and shifts it by 100. Starting from 0, D gives 13 and a following E gives 1314 % 97 =
    // 53. The remainder stays below 97, so int cannot overflow.
    for (const QChar ch : rearranged) {
        if (ch.isDigit())
            remainder = (remainder * 10 + (ch.unicode() - '0')) % 97;
        else
            remainder = (remainder * 100 + (ch.unicode() - 'A' + 10)) % 97;
    }
    return remainder == 1;
}

// Appends to html and leaves its content in place. Title and entries are escaped because a finding
// may quote text from the checked file, such as the VAT ID. An empty list still gets its heading
// with (0). arg applies only to the literal holding %1, so a percent sign in the title does no
// harm.
void appendHtmlListSection(QString &html, const QString &title, const QStringList &entries)
{
    html +=
        QStringLiteral("<h3>") + title.toHtmlEscaped() + QStringLiteral(" (%1)</h3><ul>").arg(entries.size());
    for (const QString &entry : entries)
        html += QStringLiteral("<li>") + entry.toHtmlEscaped() + QStringLiteral("</li>");
    html += QStringLiteral("</ul>");
}

// Always shows the three sections in the same order, even when the check stopped early and some of
// them are empty.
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
