/*
 * Streams one invoice as Cross Industry Invoice XML into a file that is committed only once the
 * document is complete. writeZugferdCii runs the rule check first; that check also fills the
 * totals, so the amounts written later come from the calculation that was checked. CiiWriter then
 * walks the data from root to summation, with document() calling lines(), agreement() and
 * settlement() in the order the CII schema fixes. All of them share one QXmlStreamWriter, whose
 * stack of open elements is the only state between them, so each method must close exactly what it
 * opened.
 */
#include "einvoice/zugferd_cii.h"

#include "core/file_write.h"
#include "core/vat_id.h"
#include "einvoice/export_check.h"

#include <QDate>
#include <QXmlStreamWriter>

namespace {

// The element names below spell out the prefixes rsm, ram and udt as plain text; document() binds
// them to these URIs on the root element.
const QString kRsm = QStringLiteral("urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100");
const QString kRam =
    QStringLiteral("urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100");
const QString kUdt = QStringLiteral("urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100");
// The EN 16931 core model itself; the incoming reader expects exactly this in ZUGFeRD XML.
const QString kGuideline = QStringLiteral("urn:cen.eu:en16931:2017");

// Returns false in every case, so a caller can report and leave in one statement; a null error
// drops the text.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Whitespace alone counts as blank, so a field holding only spaces is left out like an empty one.
bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Borrows the stream writer, which must outlive it. The order of the calls is the order in the
// file, and CII elements are a fixed sequence, so moving a line can make the XML invalid.
class CiiWriter
{
public:
    explicit CiiWriter(QXmlStreamWriter &xml) : m_xml(xml) {}

    void document(const EInvoiceExportData &data, const EInvoiceTotals &totals);

private:
    void open(const QString &name) { m_xml.writeStartElement(name); }
    // Ends the innermost open element and takes no name, so a missing or extra call shifts the
    // nesting of everything after it.
    void close() { m_xml.writeEndElement(); }
    void text(const QString &name, const QString &value) { m_xml.writeTextElement(name, value); }

    // Turns an ISO date into the compact form announced by format 102: "2024-03-05" becomes
    // "20240305". A date that doesn't parse leaves the inner element empty, so an optional date
    // has to be tested before the call.
    void writeCiiDateTime(const QString &name, const QString &isoDate)
    {
        const QDate date = QDate::fromString(isoDate, QStringLiteral("yyyy-MM-dd"));
        open(name);
        m_xml.writeStartElement(QStringLiteral("udt:DateTimeString"));
        m_xml.writeAttribute(QStringLiteral("format"), QStringLiteral("102"));
        m_xml.writeCharacters(date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")) : QString());
        close();
        close();
    }

    // The postcode is written before the street, unlike the parameter order. All four parameters
    // are strings, so the compiler won't notice swapped arguments.
    void writeCiiPostalAddress(const QString &street, const QString &zip, const QString &city,
                               const QString &country)
    {
        open(QStringLiteral("ram:PostalTradeAddress"));
        text(QStringLiteral("ram:PostcodeCode"), zip);
        text(QStringLiteral("ram:LineOne"), street);
        text(QStringLiteral("ram:CityName"), city);
        text(QStringLiteral("ram:CountryID"), country);
        close();
    }

    void writeCiiUriCommunication(const QString &email)
    {
        open(QStringLiteral("ram:URIUniversalCommunication"));
        m_xml.writeStartElement(QStringLiteral("ram:URIID"));
        m_xml.writeAttribute(QStringLiteral("schemeID"), QStringLiteral("EM"));
        m_xml.writeCharacters(email);
        close();
        close();
    }

    // A blank value leaves out the whole block, so agreement() can pass both seller numbers
    // without testing them.
    void writeCiiTaxRegistration(const QString &value, const QString &scheme)
    {
        if (blank(value))
            return;
        open(QStringLiteral("ram:SpecifiedTaxRegistration"));
        m_xml.writeStartElement(QStringLiteral("ram:ID"));
        m_xml.writeAttribute(QStringLiteral("schemeID"), scheme);
        m_xml.writeCharacters(value);
        close();
        close();
    }

    void lines(const EInvoiceExportData &data, const EInvoiceTotals &totals);
    void agreement(const EInvoiceExportData &data);
    void settlement(const EInvoiceExportData &data, const EInvoiceTotals &totals);

    QXmlStreamWriter &m_xml;
};

void CiiWriter::document(const EInvoiceExportData &data, const EInvoiceTotals &totals)
{
    open(QStringLiteral("rsm:CrossIndustryInvoice"));
    // The declarations must directly follow the root's start tag: there they attach to the root
    // and cover every descendant. After a child was opened they would land further down, leaving
    // the outer prefixes unbound.
    m_xml.writeNamespace(kRsm, QStringLiteral("rsm"));
    m_xml.writeNamespace(kRam, QStringLiteral("ram"));
    m_xml.writeNamespace(kUdt, QStringLiteral("udt"));

    open(QStringLiteral("rsm:ExchangedDocumentContext"));
    open(QStringLiteral("ram:GuidelineSpecifiedDocumentContextParameter"));
    text(QStringLiteral("ram:ID"), kGuideline);
    close();
    close();

    open(QStringLiteral("rsm:ExchangedDocument"));
    text(QStringLiteral("ram:ID"), data.number);
    // The type code can be constant because writeZugferdCii turns away credit notes, prepayments
    // and invoices with advances before this runs.
    text(QStringLiteral("ram:TypeCode"), QStringLiteral("380"));
    writeCiiDateTime(QStringLiteral("ram:IssueDateTime"), data.issue_date);
    // Each text that isn't blank gets a note element of its own. The small business notice can
    // appear a second time as the exemption reason in settlement().
    for (const QString &note : {data.notes, data.small_business_notice}) {
        if (blank(note))
            continue;
        open(QStringLiteral("ram:IncludedNote"));
        text(QStringLiteral("ram:Content"), note);
        close();
    }
    close();

    open(QStringLiteral("rsm:SupplyChainTradeTransaction"));
    lines(data, totals);
    agreement(data);
    open(QStringLiteral("ram:ApplicableHeaderTradeDelivery"));
    // Only the event depends on a valid service date. The surrounding delivery element is written
    // even when empty, since the schema requires it between agreement and settlement.
    if (QDate::fromString(data.service_date, QStringLiteral("yyyy-MM-dd")).isValid()) {
        open(QStringLiteral("ram:ActualDeliverySupplyChainEvent"));
        writeCiiDateTime(QStringLiteral("ram:OccurrenceDateTime"), data.service_date);
        close();
    }
    close();
    settlement(data, totals);
    close();

    close();
}

// Pairs each line with its calculated amounts by index, so totals.line_amounts must keep the order
// of data.lines. value(i) yields a default entry where no amount exists.
void CiiWriter::lines(const EInvoiceExportData &data, const EInvoiceTotals &totals)
{
    for (int i = 0; i < data.lines.size(); ++i) {
        const EInvoiceLine &line = data.lines.at(i);
        const EInvoiceLineAmount amount = totals.line_amounts.value(i);
        open(QStringLiteral("ram:IncludedSupplyChainTradeLineItem"));

        open(QStringLiteral("ram:AssociatedDocumentLineDocument"));
        // Line numbers start at 1, so index 0 is written as "1".
        text(QStringLiteral("ram:LineID"), QString::number(i + 1));
        close();

        open(QStringLiteral("ram:SpecifiedTradeProduct"));
        if (!line.sku.isEmpty())
            text(QStringLiteral("ram:SellerAssignedID"), line.sku);
        text(QStringLiteral("ram:Name"), line.description);
        close();

        open(QStringLiteral("ram:SpecifiedLineTradeAgreement"));
        open(QStringLiteral("ram:NetPriceProductTradePrice"));
        // The price goes out as stored, with any discount as a separate allowance below. EN 16931
        // expects the line total to be price times quantity less allowance: 2 pieces at 10.00 with
        // 1.50 off give 18.50.
        text(QStringLiteral("ram:ChargeAmount"), centsToXmlAmount(line.unit_price_cents));
        close();
        close();

        open(QStringLiteral("ram:SpecifiedLineTradeDelivery"));
        m_xml.writeStartElement(QStringLiteral("ram:BilledQuantity"));
        m_xml.writeAttribute(QStringLiteral("unitCode"), uneceUnitCode(line.unit));
        // QString::number writes a decimal point whatever the user's locale, as XML needs. Three
        // decimals are fixed: 1.5 becomes "1.500" and 0.3333 becomes "0.333".
        m_xml.writeCharacters(QString::number(line.quantity, 'f', 3));
        close();
        close();

        open(QStringLiteral("ram:SpecifiedLineTradeSettlement"));
        open(QStringLiteral("ram:ApplicableTradeTax"));
        text(QStringLiteral("ram:TypeCode"), QStringLiteral("VAT"));
        // The category is derived from the invoice as a whole, while the rate belongs to the line.
        text(QStringLiteral("ram:CategoryCode"), eInvoiceTaxCategory(data));
        text(QStringLiteral("ram:RateApplicablePercent"), rateBpToXmlPercent(line.tax_bp));
        close();
        // The false indicator marks a deduction rather than a surcharge, so the amount itself
        // stays positive. Lines without a discount get no block.
        if (amount.discount_cents > 0) {
            open(QStringLiteral("ram:SpecifiedTradeAllowanceCharge"));
            open(QStringLiteral("ram:ChargeIndicator"));
            text(QStringLiteral("udt:Indicator"), QStringLiteral("false"));
            close();
            text(QStringLiteral("ram:ActualAmount"), centsToXmlAmount(amount.discount_cents));
            text(QStringLiteral("ram:Reason"), QStringLiteral("Positionsrabatt"));
            close();
        }
        open(QStringLiteral("ram:SpecifiedTradeSettlementLineMonetarySummation"));
        text(QStringLiteral("ram:LineTotalAmount"), centsToXmlAmount(amount.net_cents));
        close();
        close();

        close();
    }
}

// Writes both parties. The seller alone carries an identifier and tax registrations.
void CiiWriter::agreement(const EInvoiceExportData &data)
{
    open(QStringLiteral("ram:ApplicableHeaderTradeAgreement"));
    text(QStringLiteral("ram:BuyerReference"), data.buyer_reference);

    open(QStringLiteral("ram:SellerTradeParty"));
    if (!blank(data.seller_identifier))
        text(QStringLiteral("ram:ID"), data.seller_identifier.trimmed());
    text(QStringLiteral("ram:Name"), data.seller_name);
    writeCiiPostalAddress(data.seller_street, data.seller_zip, data.seller_city, data.seller_country);
    writeCiiUriCommunication(data.seller_email);
    // The scheme tells the two numbers apart: VA for the VAT ID, FC for the tax number. The VAT ID
    // is normalized first, and if nothing is left of it the block is dropped.
    writeCiiTaxRegistration(normalizedVatId(data.seller_vat_id), QStringLiteral("VA"));
    writeCiiTaxRegistration(data.seller_tax_id, QStringLiteral("FC"));
    close();

    open(QStringLiteral("ram:BuyerTradeParty"));
    text(QStringLiteral("ram:Name"), data.buyer_name);
    writeCiiPostalAddress(data.buyer_street, data.buyer_zip, data.buyer_city, data.buyer_country);
    writeCiiUriCommunication(data.buyer_email);
    close();

    close();
}

// Writes payment, tax breakdown, terms and sums for the whole invoice, using the totals from the
// rule check and not adding up the lines again.
void CiiWriter::settlement(const EInvoiceExportData &data, const EInvoiceTotals &totals)
{
    open(QStringLiteral("ram:ApplicableHeaderTradeSettlement"));
    text(QStringLiteral("ram:PaymentReference"), data.number);
    text(QStringLiteral("ram:InvoiceCurrencyCode"), QStringLiteral("EUR"));

    open(QStringLiteral("ram:SpecifiedTradeSettlementPaymentMeans"));
    text(QStringLiteral("ram:TypeCode"), QStringLiteral("30"));
    open(QStringLiteral("ram:PayeePartyCreditorFinancialAccount"));
    // Works on a copy because data is const. Spaces used for grouping are removed, so "DE12 3456"
    // becomes "DE123456".
    text(QStringLiteral("ram:IBANID"), QString(data.iban).remove(QLatin1Char(' ')));
    if (!blank(data.account_holder))
        text(QStringLiteral("ram:AccountName"), data.account_holder);
    close();
    close();

    // Writes one tax block per rate found in net_by_rate. With 100.00 net at 19 percent and 50.00
    // at 7 percent there are two blocks, with 19.00 and 3.50 tax. A rate without a VAT entry still
    // gets its block, with zero tax.
    for (auto it = totals.net_by_rate.cbegin(); it != totals.net_by_rate.cend(); ++it) {
        open(QStringLiteral("ram:ApplicableTradeTax"));
        text(QStringLiteral("ram:CalculatedAmount"), centsToXmlAmount(totals.vat_by_rate.value(it.key(), 0)));
        text(QStringLiteral("ram:TypeCode"), QStringLiteral("VAT"));
        // The reason has to stand between type code and basis amount, where the schema places it.
        if (data.small_business)
            text(QStringLiteral("ram:ExemptionReason"), data.small_business_notice);
        text(QStringLiteral("ram:BasisAmount"), centsToXmlAmount(it.value()));
        text(QStringLiteral("ram:CategoryCode"), eInvoiceTaxCategory(data));
        text(QStringLiteral("ram:RateApplicablePercent"), rateBpToXmlPercent(it.key()));
        close();
    }

    open(QStringLiteral("ram:SpecifiedTradePaymentTerms"));
    if (!blank(data.payment_terms))
        text(QStringLiteral("ram:Description"), data.payment_terms);
    writeCiiDateTime(QStringLiteral("ram:DueDateDateTime"), data.due_date);
    close();

    const qint64 gross = totals.net_cents + totals.vat_cents;
    open(QStringLiteral("ram:SpecifiedTradeSettlementHeaderMonetarySummation"));
    text(QStringLiteral("ram:LineTotalAmount"), centsToXmlAmount(totals.net_cents));
    // Equals the line total because no allowance or charge is written at document level.
    text(QStringLiteral("ram:TaxBasisTotalAmount"), centsToXmlAmount(totals.net_cents));
    // Written by hand because text() can't add the currency attribute.
    m_xml.writeStartElement(QStringLiteral("ram:TaxTotalAmount"));
    m_xml.writeAttribute(QStringLiteral("currencyID"), QStringLiteral("EUR"));
    m_xml.writeCharacters(centsToXmlAmount(totals.vat_cents));
    close();
    text(QStringLiteral("ram:GrandTotalAmount"), centsToXmlAmount(gross));
    // Nothing is deducted as already paid, since invoices with advances are refused. Net 10000 and
    // VAT 1900 cents give 119.00 both here and as the grand total.
    text(QStringLiteral("ram:DuePayableAmount"), centsToXmlAmount(gross));
    close();

    close();
}

} // namespace

bool writeZugferdCii(const EInvoiceExportData &data, const QString &path, QString *error)
{
    EInvoiceTotals totals;
    const QStringList findings = checkEInvoiceExport(data, &totals);
    if (!findings.isEmpty())
        return fail(error, findings.join(QLatin1Char('\n')));
    // Comes after the rule check, so an invoice with findings reports those before its kind
    // matters.
    if (data.credit_note || data.prepayment || !data.advances.isEmpty())
        return fail(error, QStringLiteral("Der ZUGFeRD-Testexport unterstützt Standardrechnungen."));

    TlStreamedFile file(path);
    QString reason;
    if (!file.open(&reason))
        return fail(error, reason);
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    CiiWriter(xml).document(data, totals);
    xml.writeEndDocument();
    // The stream writer remembers a failed write, so one test at the end covers the whole
    // document. It must come before commit(), or a truncated file could replace the target.
    if (xml.hasError()) {
        file.cancel();
        return fail(error, QStringLiteral("CII-XML konnte nicht geschrieben werden."));
    }
    if (!file.commit(&reason))
        return fail(error, reason);
    return true;
}
