/*
 * Checks assembled export data and computes the totals for the XML, answering with texts for the
 * user; an empty list lets the export go on. checkEInvoiceExport collects its findings instead of
 * stopping at the first: header fields, then lines and their VAT, then advances measured against
 * the line totals. Amounts are whole cents and rates are basis points, so 1900 is 19 %.
 * checkXRechnungExport adds a further rule to that result. checkEInvoiceBuyerAnswers applies the
 * same e-mail and reference rules to the dialog's input, and checkSellerTaxIds judges the stored
 * tax ids on their own.
 */
#include "einvoice/export_check.h"

#include "core/value_helpers.h"
#include "masterdata/country_codes.h"
#include "masterdata/entry_checks.h"

#include <QRegularExpression>

#include <cmath>

namespace {

// Lies below 2^53, so whole cents up to this limit are exact as double too, and adding two such
// amounts stays far inside qint64.
constexpr qint64 kCentsLimit = 9000000000000000LL;
// Times 1000 this is 9e15, still below 2^53, so quantityDecimalsOk can round to whole thousandths
// without losing any.
constexpr double kQuantityLimit = 9e12;
// BR-CO-17 and BR-S-09 accept a rate's VAT that lies less than 1.00 from its net sum x rate.
constexpr qint64 kVatToleranceCents = 100;

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

bool validIsoDate(const QString &text)
{
    return !isoDateOrEmpty(text).isEmpty();
}

// The part after the @ needs at least one dot with text on both sides, so a bare host name or a
// double dot fails. Blanks are not tolerated anywhere, so callers must trim typed input first.
bool validEmail(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s.]+(?:\\.[^@\\s.]+)+$"));
    return pattern.match(text).hasMatch();
}

// This text and the two below are shared by the dialog check and the export check, so the user
// reads the same wording in both.
QString missingBuyerReference()
{
    return QStringLiteral("Käuferreferenz (BT-10) fehlt. Bei Behörden die mitgeteilte Leitweg-ID eintragen.");
}

QString invalidSellerEmail()
{
    return QStringLiteral("Elektronische Adresse des Ausstellers (BT-34) als E-Mail eintragen.");
}

QString invalidBuyerEmail()
{
    return QStringLiteral("Elektronische Adresse des Käufers (BT-49) als E-Mail eintragen.");
}

// Keeps out values the cent arithmetic cannot take. The product is tested as double because in
// qint64 it could overflow: the limit as price with quantity 2 fails here. A price of zero and a
// discount of 100 % (10000) are accepted.
bool basicLineOk(const EInvoiceLine &line)
{
    return !blank(line.description) && std::isfinite(line.quantity) && line.quantity > 0 &&
           line.unit_price_cents >= 0 &&
           double(line.unit_price_cents) * line.quantity <= double(kCentsLimit) && line.discount_bp >= 0 &&
           line.discount_bp <= 10000;
}

bool quantityDecimalsOk(double q)
{
    if (q > kQuantityLimit)
        return false;
    // The tolerance absorbs the binary error of decimal fractions: 1.255 gives about 1255 and
    // passes, 0.3335 gives 333.5 and fails. The test r > 0 catches tiny values such as
    // 0.0000000005, which lie within the tolerance of zero.
    const double r = std::round(q * 1000.0);
    return r > 0 && std::fabs(q * 1000.0 - r) <= 0.000001;
}

// Adds one finding at most. The unknown text must hold a %1 for the code, which can be a stored
// country name that the assembly passed on unchanged.
void checkCountry(QStringList &findings, const QString &code, const QString &missing, const QString &unknown)
{
    if (blank(code))
        findings << missing;
    else if (!isKnownCountryCode(code))
        findings << unknown.arg(code);
}

// Texts that go into the XML, with the names the user knows them by.
QList<std::pair<QString, QString>> headerTexts(const EInvoiceExportData &d)
{
    // The scan for forbidden characters sees just this list, so a new free-text header field has
    // to be added here as well.
    return {{QStringLiteral("Rechnungsnummer"), d.number},
            {QStringLiteral("Name des Ausstellers"), d.seller_name},
            {QStringLiteral("Straße des Ausstellers"), d.seller_street},
            {QStringLiteral("PLZ des Ausstellers"), d.seller_zip},
            {QStringLiteral("Ort des Ausstellers"), d.seller_city},
            {QStringLiteral("E-Mail des Ausstellers"), d.seller_email},
            {QStringLiteral("Steuernummer"), d.seller_tax_id},
            {QStringLiteral("USt-IdNr."), d.seller_vat_id},
            {QStringLiteral("Telefon des Ausstellers"), d.seller_phone},
            {QStringLiteral("Verkäuferkennung"), d.seller_identifier},
            {QStringLiteral("Name des Kunden"), d.buyer_name},
            {QStringLiteral("Straße des Kunden"), d.buyer_street},
            {QStringLiteral("PLZ des Kunden"), d.buyer_zip},
            {QStringLiteral("Ort des Kunden"), d.buyer_city},
            {QStringLiteral("E-Mail des Kunden"), d.buyer_email},
            {QStringLiteral("Käuferreferenz"), d.buyer_reference},
            {QStringLiteral("IBAN"), d.iban},
            {QStringLiteral("Kontoinhaber"), d.account_holder},
            {QStringLiteral("BIC"), d.bic},
            {QStringLiteral("Zahlungsbedingungen"), d.payment_terms},
            {QStringLiteral("Bemerkung"), d.notes},
            {QStringLiteral("Hinweis zur Kleinunternehmerregelung"), d.small_business_notice},
            {QStringLiteral("Nummer der Originalrechnung"), d.cancelled_number}};
}

QStringList lineTextFindings(const EInvoiceLine &line, const QString &prefix)
{
    QStringList findings;
    for (const auto &[label, text] : {std::pair{QStringLiteral("Beschreibung"), line.description},
                                      std::pair{QStringLiteral("Artikelnummer"), line.sku},
                                      std::pair{QStringLiteral("Einheit"), line.unit}}) {
        if (hasForbiddenCharacter(text))
            findings << prefix + QStringLiteral("Das Feld „%1“ enthält ein unzulässiges Steuerzeichen.")
                                     .arg(label);
    }
    return findings;
}

} // namespace

// Expects raw input and trims the addresses itself. Each text is paired with its field, so the
// caller can tell which input it belongs to.
QList<EInvoiceBuyerFinding> checkEInvoiceBuyerAnswers(const QString &sellerEmail, const QString &buyerEmail,
                                                      const QString &buyerReference)
{
    QList<EInvoiceBuyerFinding> findings;
    if (!validEmail(sellerEmail.trimmed()))
        findings.append({EInvoiceBuyerField::SellerEmail, invalidSellerEmail()});
    if (!validEmail(buyerEmail.trimmed()))
        findings.append({EInvoiceBuyerField::BuyerEmail, invalidBuyerEmail()});
    if (blank(buyerReference))
        findings.append({EInvoiceBuyerField::BuyerReference, missingBuyerReference()});
    return findings;
}

QStringList checkEInvoiceExport(const EInvoiceExportData &data, EInvoiceTotals *totals)
{
    QStringList findings;
    if (data.small_business && blank(data.small_business_notice))
        findings << QStringLiteral("Der Hinweis zur Kleinunternehmerregelung fehlt.");
    if (blank(data.number))
        findings << QStringLiteral("Rechnungskennung fehlt.");
    if (!validIsoDate(data.issue_date))
        findings << QStringLiteral("Rechnungsdatum ist ungültig.");
    // A credit note asks for no transfer, so neither a due date here nor an IBAN further down is
    // demanded of it.
    if (!data.credit_note && !validIsoDate(data.due_date))
        findings << QStringLiteral("Fälligkeitsdatum ist ungültig.");
    // Comparing the texts is enough because ISO dates sort in calendar order. Strictly later is
    // required: a service on the invoice day is a finding.
    if (data.prepayment &&
        (data.credit_note || !validIsoDate(data.service_date) || !(data.service_date > data.issue_date)))
        findings << QStringLiteral(
            "Für die XML-Vorauszahlung muss das geplante Leistungsdatum nach dem Rechnungsdatum liegen.");
    if (data.credit_note && (blank(data.cancelled_number) || !validIsoDate(data.cancelled_date)))
        findings << QStringLiteral("Für den XML-Stornobeleg fehlen Nummer oder Datum der Originalrechnung.");
    if (blank(data.buyer_reference))
        findings << missingBuyerReference();
    if (blank(data.seller_name) || blank(data.seller_street) || blank(data.seller_zip) ||
        blank(data.seller_city))
        findings << QStringLiteral("Anschrift des Ausstellers vervollständigen (Name, Straße, PLZ, Ort).");
    if (blank(data.buyer_name) || blank(data.buyer_street) || blank(data.buyer_zip) || blank(data.buyer_city))
        findings << QStringLiteral(
            "Anschrift des Kunden im Entwurf vervollständigen (Name, Straße, PLZ, Ort).");
    checkCountry(findings, data.seller_country,
                 QStringLiteral("Land des Ausstellers fehlt. Bitte in den Firmendaten das Land eintragen."),
                 QStringLiteral("Land des Ausstellers „%1“ ist kein bekannter Ländercode (ISO 3166)."));
    checkCountry(findings, data.buyer_country,
                 QStringLiteral("Land des Kunden fehlt. Bitte beim Geschäftspartner das Land (ISO-Code) "
                                "eintragen."),
                 QStringLiteral("Land des Kunden „%1“ ist kein bekannter Ländercode (ISO 3166)."));
    if (!validEmail(data.seller_email))
        findings << invalidSellerEmail();
    if (!validEmail(data.buyer_email))
        findings << invalidBuyerEmail();
    // One of the two is enough; their format is not looked at here but in checkSellerTaxIds.
    if (blank(data.seller_tax_id) && blank(data.seller_vat_id))
        findings << QStringLiteral("Steuernummer oder USt-IdNr. des Ausstellers fehlt.");
    if (!data.credit_note && blank(data.iban))
        findings << QStringLiteral("IBAN zur Überweisung fehlt.");
    if (data.lines.isEmpty())
        findings << QStringLiteral("Keine Rechnungspositionen vorhanden.");
    // Older records may hold characters that XML cannot carry; name the field instead of failing
    // later in the writer.
    for (const auto &[label, text] : headerTexts(data)) {
        if (hasForbiddenCharacter(text))
            findings << QStringLiteral("Das Feld „%1“ enthält ein unzulässiges Steuerzeichen.").arg(label);
    }

    EInvoiceTotals computed;
    QMap<qint32, qint64> lineVatByRate; // the PDF's way: VAT per line, summed
    qint64 netSum = 0;
    // Turns false as soon as a line is left out of the sums. The VAT comparison and the comparison
    // with the advances are then skipped, since incomplete totals would raise false findings.
    bool linesOk = true;
    for (int i = 0; i < data.lines.size(); ++i) {
        const EInvoiceLine &line = data.lines.at(i);
        const QString prefix = QStringLiteral("Position %1: ").arg(i + 1);
        // Stands before the amount checks, so a line that fails them still reports its forbidden
        // characters.
        findings << lineTextFindings(line, prefix);
        // A line that fails here is not examined further, as its quantity may be infinite or not a
        // number.
        if (!basicLineOk(line)) {
            findings << prefix + QStringLiteral("Beschreibung, Menge, Preis oder Nachlass prüfen.");
            linesOk = false;
            continue;
        }
        // Collects the findings on rate, unit and quantity, so one pass shows all three before the
        // line is left out of the sums.
        bool lineOk = true;
        // With the small business rule only 0 passes, otherwise only 700 or 1900. A line at 0 % on
        // an ordinary invoice is therefore a finding, as is 19 % on a small business one.
        if (data.small_business ? line.tax_bp != 0 : (line.tax_bp != 700 && line.tax_bp != 1900)) {
            findings << prefix +
                            (data.small_business
                                 ? QStringLiteral("Beim Kleinunternehmerbeleg sind 0 % erforderlich.")
                                 : QStringLiteral(
                                       "Der XML-Testexport unterstützt hier 7 % oder 19 % Umsatzsteuer."));
            lineOk = false;
        }
        // An empty code means there is no unit code for the XML to state.
        if (uneceUnitCode(line.unit).isEmpty()) {
            findings << prefix +
                            QStringLiteral("Mengeneinheit „%1“ wird im XML-Testexport nicht unterstützt.")
                                .arg(line.unit);
            lineOk = false;
        }
        if (!quantityDecimalsOk(line.quantity)) {
            findings << prefix + QStringLiteral(
                                     "Eine positive Menge mit höchstens drei Nachkommastellen verwenden.");
            lineOk = false;
        }
        if (!lineOk) {
            linesOk = false;
            continue;
        }
        // The same exact arithmetic as the invoice PDF, so both give the same cents.
        const qint64 net = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        // Written as a subtraction so that nothing can overflow: netSum never exceeds the limit,
        // and with 100 cents left a net of 101 stops. The break also leaves the remaining lines
        // unchecked.
        if (net > kCentsLimit - netSum) {
            findings << QStringLiteral("Nettosumme überschreitet den unterstützten Betragsbereich.");
            linesOk = false;
            break;
        }
        // The discount is the difference of two rounded amounts, so discount and net add up to the
        // undiscounted amount to the cent. 3 x 1000 cents at 10 % gives 3000 and 2700, stored as
        // 300 and 2700.
        const qint64 undiscounted = lineNetCents(line.unit_price_cents, line.quantity, 0);
        computed.line_amounts.append({undiscounted - net, net});
        netSum += net;
        computed.net_by_rate[line.tax_bp] += net;
        // Each line's share is taken on its own and then added, 2700 at 1900 giving 513. Taking
        // the share of the summed net instead can differ by some cents, which the comparison below
        // measures.
        lineVatByRate[line.tax_bp] += basisPointShare(net, line.tax_bp);
    }
    computed.net_cents = netSum;

    if (linesOk) {
        // The XML states the VAT the PDF prints, the sum of the line VATs, so the two never differ.
        // The official rules allow that sum to lie less than 1.00 from the rate's net sum x rate.
        for (auto it = computed.net_by_rate.cbegin(); it != computed.net_by_rate.cend(); ++it) {
            const qint64 pdfVat = lineVatByRate.value(it.key());
            computed.vat_by_rate[it.key()] = pdfVat;
            computed.vat_cents += pdfVat;
            const qint64 rateVat = basisPointShare(it.value(), it.key());
            const qint64 difference = pdfVat > rateVat ? pdfVat - rateVat : rateVat - pdfVat;
            // With a rate VAT of 951, a printed 1050 differs by 99 and passes, while 1051 differs
            // by 100 and blocks. The integer division in the text loses nothing, since only the
            // rates 0, 700 and 1900 get this far.
            if (difference >= kVatToleranceCents)
                findings << QStringLiteral("Umsatzsteuer bei %1 % weicht ab (PDF %2 €, XML %3 €). "
                                           "XML-Ausgabe gesperrt.")
                                .arg(QString::number(it.key() / 100), centsToXmlAmount(pdfVat),
                                     centsToXmlAmount(rateVat));
        }
    }

    // Advances belong to a final invoice, so data that are also marked as credit note or
    // prepayment are refused along with a missing service date.
    if (!data.advances.isEmpty() && (data.credit_note || data.prepayment || !validIsoDate(data.service_date)))
        findings << QStringLiteral("Für die Schlussrechnung ist ein gültiges Leistungsdatum erforderlich.");

    QMap<qint32, std::pair<qint64, qint64>> advanceSums;
    qint64 advancesTotal = 0;
    for (const EInvoiceAdvance &advance : data.advances) {
        // An advance with incomplete data is reported, but its amounts still count below.
        if (blank(advance.invoice_number) || !validIsoDate(advance.invoice_date) ||
            advance.rate_amounts.isEmpty())
            findings << QStringLiteral("Ein verknüpfter Abschlag enthält unvollständige Daten.");
        for (auto it = advance.rate_amounts.cbegin(); it != advance.rate_amounts.cend(); ++it) {
            const qint64 net = it.value().first;
            const qint64 vat = it.value().second;
            // advancesTotal holds net and VAT together, so both must fit into what is left. The
            // net is tested first, which keeps the second subtraction from going below zero. With
            // 1000 cents left, 800 and 190 pass, 800 and 201 do not.
            if (net < 0 || vat < 0 || net > kCentsLimit - advancesTotal ||
                vat > kCentsLimit - net - advancesTotal) {
                findings << QStringLiteral("Die Abschlagssumme liegt außerhalb des unterstützten Bereichs.");
                // Skips this rate only; the advance's other rates are still added.
                continue;
            }
            advanceSums[it.key()].first += net;
            advanceSums[it.key()].second += vat;
            advancesTotal += net + vat;
        }
    }
    // Also catches linked advances whose amounts are all zero.
    if (!data.advances.isEmpty() && advancesTotal <= 0)
        findings << QStringLiteral("Die Summe der bezahlten Abschläge muss größer als null sein.");

    if (linesOk) {
        for (auto it = advanceSums.cbegin(); it != advanceSums.cend(); ++it) {
            // Compared rate by rate, net and VAT each for itself, so an advance at 7 % cannot be
            // covered by work at 19 %. A rate without lines yields 0 from value(), and 5000 cents
            // advanced at it are a finding. Equal amounts pass.
            if (it.value().first > computed.net_by_rate.value(it.key()) ||
                it.value().second > computed.vat_by_rate.value(it.key()))
                findings << QStringLiteral("Abschläge überschreiten den Betrag der Gesamtleistung bei %1 %.")
                                .arg(QString::number(it.key() / 100.0, 'f', 2));
        }
    }

    // Zero is refused as well, for instance when every line of the document has a price of zero.
    if ((data.credit_note || data.prepayment) && computed.net_cents + computed.vat_cents <= 0)
        findings << QStringLiteral(
            "Der Betrag des Storno- oder Vorauszahlungsbelegs muss größer als null sein.");

    // A caller that gets findings keeps its totals untouched; null is allowed when only the
    // findings matter.
    if (findings.isEmpty() && totals) {
        computed.advances_cents = advancesTotal;
        *totals = computed;
    }
    return findings;
}

// Kept apart because checkEInvoiceExport does not ask for a telephone number.
QStringList checkXRechnungExtras(const EInvoiceExportData &data)
{
    QStringList findings;
    if (blank(data.seller_phone))
        findings << QStringLiteral("Telefonnummer des Ausstellers (BT-42) fehlt.");
    return findings;
}

QStringList checkXRechnungExport(const EInvoiceExportData &data, EInvoiceTotals *totals)
{
    // Totals go into a local first. Passed straight on, the caller's totals would already be
    // filled when only the telephone number is missing.
    EInvoiceTotals computed;
    QStringList findings = checkEInvoiceExport(data, &computed);
    findings << checkXRechnungExtras(data);
    if (findings.isEmpty() && totals)
        *totals = computed;
    return findings;
}

// An empty answer means no objection. A VAT id that is present decides alone: if it is malformed,
// a tax number beside it does not help. The tax number matters only when the VAT id is empty.
QString checkSellerTaxIds(const QString &vatId, const QString &taxNumber)
{
    switch (vatIdForm(vatId)) {
    case VatIdForm::Empty:
        if (taxNumber.trimmed().isEmpty())
            return QStringLiteral("Im gespeicherten Rechnungsdatensatz fehlen sowohl USt-IdNr. als auch "
                                  "Steuernummer. Bitte die Rechnungsdaten prüfen.");
        return QString();
    case VatIdForm::Valid:
        return QString();
    case VatIdForm::BadGerman:
        return QStringLiteral(
                   "Die gespeicherte deutsche USt-IdNr. '%1' hat kein gültiges Format. Erwartet: DE "
                   "gefolgt von neun Ziffern. ")
                   .arg(vatId.trimmed()) +
               QStringLiteral(
                   "Der XML-Export wurde gestoppt. Eine Änderung der Firmeneinstellungen verändert "
                   "ausgestellte Rechnungen nicht rückwirkend.");
    // Both forms leave the switch and share the text below it, which names no expected format
    // because the id is not recognised as a German one.
    case VatIdForm::BadFormat:
    case VatIdForm::UnknownPrefix:
        break;
    }
    return QStringLiteral("Die gespeicherte Umsatzsteuer-Identifikationsnummer '%1' hat kein plausibles "
                          "Länderpräfix bzw. Format. ")
               .arg(vatId.trimmed()) +
           QStringLiteral("Bitte den Ausstellerdatensatz prüfen. Der XML-Export wurde gestoppt.");
}
