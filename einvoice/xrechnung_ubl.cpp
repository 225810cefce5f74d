/*
 * Writes an invoice, prepayment invoice, final invoice or cancelling credit note as an XRechnung
 * document in UBL syntax. writeXRechnungUbl first runs the rule check, which also computes the
 * totals, and only then opens the file and lets UblWriter stream the document into it. The amounts
 * are taken from those totals, apart from unit prices, and sums such as gross and payable are
 * formed from them in cents. UBL fixes the sequence of child elements, so the order of the calls
 * in UblWriter is part of the format and must be kept when something is added.
 */
#include "einvoice/xrechnung_ubl.h"

#include "core/file_write.h"
#include "core/value_helpers.h"
#include "core/vat_id.h"
#include "einvoice/export_check.h"
#include "einvoice/final_advances.h"

#include <QDate>
#include <QXmlStreamWriter>

namespace {

// These addresses are bound to the prefixes cbc and cac on the root element. The element names
// below carry the prefix as plain text, so the prefix in the name and the one declared there must
// agree.
const QString kCbc = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2");
const QString kCac =
    QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2");
const QString kCustomizationId =
    QStringLiteral("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0");
const QString kProfileId = QStringLiteral("urn:fdc:peppol.eu:2017:poacc:billing:01:1.0");

// Always returns false, so a caller can store the message and leave in one statement. A null error
// pointer is allowed.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool blank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Thin layer over a stream writer it does not own; m_xml must outlive it. Output goes straight
// through and cannot be taken back, so each open needs its close in the right place: a missing one
// would nest the following elements one level too deep.
class UblWriter
{
public:
    explicit UblWriter(QXmlStreamWriter &xml) : m_xml(xml) {}

    void text(const QString &name, const QString &value) { m_xml.writeTextElement(name, value); }
    void open(const QString &name) { m_xml.writeStartElement(name); }
    void close() { m_xml.writeEndElement(); }

    void writeUblAmount(const QString &name, qint64 cents)
    {
        // The attribute has to be written between the start tag and the first characters, because
        // the tag is completed as soon as content follows. The same order applies to the other
        // elements with attributes.
        open(name);
        m_xml.writeAttribute(QStringLiteral("currencyID"), QStringLiteral("EUR"));
        m_xml.writeCharacters(centsToXmlAmount(cents));
        close();
    }

    void writeUblEndpoint(const QString &address)
    {
        open(QStringLiteral("cbc:EndpointID"));
        m_xml.writeAttribute(QStringLiteral("schemeID"), QStringLiteral("EM"));
        m_xml.writeCharacters(address);
        close();
    }

    void writeUblPartyName(const QString &name)
    {
        open(QStringLiteral("cac:PartyName"));
        text(QStringLiteral("cbc:Name"), name);
        close();
    }

    void writeUblPostalAddress(const QString &street, const QString &zip, const QString &city,
                               const QString &country)
    {
        open(QStringLiteral("cac:PostalAddress"));
        text(QStringLiteral("cbc:StreetName"), street);
        // The city goes before the postal code, as UBL's address sequence demands, although the
        // parameters arrive in the opposite order.
        text(QStringLiteral("cbc:CityName"), city);
        text(QStringLiteral("cbc:PostalZone"), zip);
        open(QStringLiteral("cac:Country"));
        text(QStringLiteral("cbc:IdentificationCode"), country);
        close();
        close();
    }

    void writeUblLegalEntity(const QString &name, const QString &legalForm)
    {
        open(QStringLiteral("cac:PartyLegalEntity"));
        text(QStringLiteral("cbc:RegistrationName"), name);
        // Optional element: the seller uses it for the small business notice, the buyer passes an
        // empty string and gets none.
        if (!legalForm.isEmpty())
            text(QStringLiteral("cbc:CompanyLegalForm"), legalForm);
        close();
    }

    void taxScheme(const QString &id)
    {
        open(QStringLiteral("cac:TaxScheme"));
        text(QStringLiteral("cbc:ID"), id);
        close();
    }

    void document(const EInvoiceExportData &data, const EInvoiceTotals &totals);

private:
    void seller(const EInvoiceExportData &data);
    void buyer(const EInvoiceExportData &data);
    void payment(const EInvoiceExportData &data);
    void taxTotal(const EInvoiceExportData &data, const EInvoiceTotals &totals);
    void lines(const EInvoiceExportData &data, const EInvoiceTotals &totals);

    QXmlStreamWriter &m_xml;
};

// Builds one note from up to three parts, each on its own line: the user's text, the prepayment
// sentence with the planned date, and the pointer to the attached list of advances. The line break
// is added only when text already precedes it, so the note never starts with an empty line. An
// empty result means that no note element is written.
QString noteText(const EInvoiceExportData &data)
{
    QString note = data.notes.trimmed();
    if (data.prepayment) {
        if (!note.isEmpty())
            note += QLatin1Char('\n');
        // An ISO date such as 2031-04-09 is turned into 09.04.2031, because this text is meant for
        // people and not for a parser.
        note +=
            QStringLiteral("Vorauszahlung. Geplantes Leistungsdatum: %1.")
                .arg(
                    QDate::fromString(data.service_date, Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy")));
    }
    if (!data.advances.isEmpty()) {
        if (!note.isEmpty())
            note += QLatin1Char('\n');
        note += QStringLiteral("Schlussrechnung. Die Anlage listet vereinnahmte Abschläge mit Netto-, "
                               "Steuer- und Bruttobeträgen auf.");
    }
    return note;
}

void UblWriter::document(const EInvoiceExportData &data, const EInvoiceTotals &totals)
{
    open(data.credit_note ? QStringLiteral("CreditNote") : QStringLiteral("Invoice"));
    // Called directly after the start tag, the namespace declarations belong to the root element
    // and so hold for the whole document. The default namespace must fit the root name, which is
    // why both depend on credit_note.
    m_xml.writeDefaultNamespace(
        data.credit_note ? QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CreditNote-2")
                         : QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2"));
    m_xml.writeNamespace(kCbc, QStringLiteral("cbc"));
    m_xml.writeNamespace(kCac, QStringLiteral("cac"));
    text(QStringLiteral("cbc:CustomizationID"), kCustomizationId);
    text(QStringLiteral("cbc:ProfileID"), kProfileId);
    text(QStringLiteral("cbc:ID"), data.number);
    text(QStringLiteral("cbc:IssueDate"), data.issue_date);
    // A credit note has its own type code element and gets no due date. Otherwise the code tells a
    // prepayment invoice (386) from an ordinary or final one (380); the preview reads 386 back to
    // choose its title.
    if (data.credit_note) {
        text(QStringLiteral("cbc:CreditNoteTypeCode"), QStringLiteral("381"));
    } else {
        text(QStringLiteral("cbc:DueDate"), data.due_date);
        text(QStringLiteral("cbc:InvoiceTypeCode"),
             data.prepayment ? QStringLiteral("386") : QStringLiteral("380"));
    }
    const QString note = noteText(data);
    if (!note.isEmpty())
        text(QStringLiteral("cbc:Note"), note);
    text(QStringLiteral("cbc:DocumentCurrencyCode"), QStringLiteral("EUR"));
    text(QStringLiteral("cbc:BuyerReference"), data.buyer_reference);
    // For a prepayment the service date is only planned and is given in the note instead.
    // Otherwise the single date serves as both start and end, which makes a period of one day.
    if (!data.prepayment && !isoDateOrEmpty(data.service_date).isEmpty()) {
        open(QStringLiteral("cac:InvoicePeriod"));
        text(QStringLiteral("cbc:StartDate"), data.service_date);
        text(QStringLiteral("cbc:EndDate"), data.service_date);
        close();
    }
    // Links the credit note to the invoice it cancels, by number and date.
    if (data.credit_note) {
        open(QStringLiteral("cac:BillingReference"));
        open(QStringLiteral("cac:InvoiceDocumentReference"));
        text(QStringLiteral("cbc:ID"), data.cancelled_number);
        text(QStringLiteral("cbc:IssueDate"), data.cancelled_date);
        close();
        close();
    }
    // One reference for each advance invoice; three advances give three BillingReference elements,
    // each with its own number and date.
    for (const EInvoiceAdvance &advance : data.advances) {
        open(QStringLiteral("cac:BillingReference"));
        open(QStringLiteral("cac:InvoiceDocumentReference"));
        text(QStringLiteral("cbc:ID"), advance.invoice_number);
        text(QStringLiteral("cbc:IssueDate"), advance.invoice_date);
        close();
        close();
    }
    // The list of advances travels inside the XML as a CSV attachment. noteText announces it under
    // the same condition, so the two have to be changed together.
    if (!data.advances.isEmpty()) {
        open(QStringLiteral("cac:AdditionalDocumentReference"));
        text(QStringLiteral("cbc:ID"), QStringLiteral("ABSCHLAEGE"));
        text(QStringLiteral("cbc:DocumentDescription"),
             QStringLiteral("Aufstellung vereinnahmter Abschläge"));
        open(QStringLiteral("cac:Attachment"));
        open(QStringLiteral("cbc:EmbeddedDocumentBinaryObject"));
        m_xml.writeAttribute(QStringLiteral("mimeCode"), QStringLiteral("text/csv"));
        m_xml.writeAttribute(QStringLiteral("filename"), QStringLiteral("Abschlaege.csv"));
        // Base64 consists of ASCII characters only, so the conversion from Latin-1 loses nothing
        // and the CSV's separators and line breaks cannot disturb the XML.
        m_xml.writeCharacters(QString::fromLatin1(buildAdvancesCsv(data).toBase64()));
        close();
        close();
        close();
    }
    seller(data);
    buyer(data);
    payment(data);
    taxTotal(data, totals);

    open(QStringLiteral("cac:LegalMonetaryTotal"));
    // No allowances or charges are written at document level, so the sum of the lines and the
    // total before tax are the same figure. Example: 1000.00 net, 190.00 tax and 500.00 in
    // advances give 1190.00 including tax and 690.00 payable.
    writeUblAmount(QStringLiteral("cbc:LineExtensionAmount"), totals.net_cents);
    writeUblAmount(QStringLiteral("cbc:TaxExclusiveAmount"), totals.net_cents);
    writeUblAmount(QStringLiteral("cbc:TaxInclusiveAmount"), totals.net_cents + totals.vat_cents);
    // The element appears only with advances, but the subtraction below is unconditional. The
    // figures agree as long as advances_cents is zero when the list is empty.
    if (!data.advances.isEmpty())
        writeUblAmount(QStringLiteral("cbc:PrepaidAmount"), totals.advances_cents);
    writeUblAmount(QStringLiteral("cbc:PayableAmount"),
                   totals.net_cents + totals.vat_cents - totals.advances_cents);
    close();

    // The lines come last in the UBL sequence, after the totals.
    lines(data, totals);
    close();
}

void UblWriter::seller(const EInvoiceExportData &data)
{
    open(QStringLiteral("cac:AccountingSupplierParty"));
    open(QStringLiteral("cac:Party"));
    writeUblEndpoint(data.seller_email);
    if (!blank(data.seller_identifier)) {
        open(QStringLiteral("cac:PartyIdentification"));
        text(QStringLiteral("cbc:ID"), data.seller_identifier.trimmed());
        close();
    }
    writeUblPartyName(data.seller_name);
    writeUblPostalAddress(data.seller_street, data.seller_zip, data.seller_city, data.seller_country);
    // The VAT number and the tax number can both be present. Each gets its own PartyTaxScheme, and
    // the scheme ID, VAT or FC, tells a reader which of the two it has found.
    if (!blank(data.seller_vat_id)) {
        open(QStringLiteral("cac:PartyTaxScheme"));
        text(QStringLiteral("cbc:CompanyID"), normalizedVatId(data.seller_vat_id));
        taxScheme(QStringLiteral("VAT"));
        close();
    }
    if (!blank(data.seller_tax_id)) {
        open(QStringLiteral("cac:PartyTaxScheme"));
        text(QStringLiteral("cbc:CompanyID"), data.seller_tax_id);
        taxScheme(QStringLiteral("FC"));
        close();
    }
    // For a small business the notice is placed in the legal form element; other sellers leave
    // that element out.
    writeUblLegalEntity(data.seller_name, data.small_business ? data.small_business_notice : QString());
    open(QStringLiteral("cac:Contact"));
    text(QStringLiteral("cbc:Name"), data.seller_name);
    if (!blank(data.seller_phone))
        text(QStringLiteral("cbc:Telephone"), data.seller_phone);
    text(QStringLiteral("cbc:ElectronicMail"), data.seller_email);
    close();
    close();
    close();
}

// Written with fewer parts than the seller: no identifier, tax registration or contact block.
void UblWriter::buyer(const EInvoiceExportData &data)
{
    open(QStringLiteral("cac:AccountingCustomerParty"));
    open(QStringLiteral("cac:Party"));
    writeUblEndpoint(data.buyer_email);
    writeUblPartyName(data.buyer_name);
    writeUblPostalAddress(data.buyer_street, data.buyer_zip, data.buyer_city, data.buyer_country);
    writeUblLegalEntity(data.buyer_name, QString());
    close();
    close();
}

void UblWriter::payment(const EInvoiceExportData &data)
{
    // A cancellation asks for no money, so it gets a fixed code and a fixed note and returns
    // before the bank account is written. The payment terms in data are not used in this case.
    if (data.credit_note) {
        open(QStringLiteral("cac:PaymentMeans"));
        text(QStringLiteral("cbc:PaymentMeansCode"), QStringLiteral("97"));
        close();
        open(QStringLiteral("cac:PaymentTerms"));
        text(QStringLiteral("cbc:Note"),
             QStringLiteral(
                 "Vollständiges Storno der unbezahlten Originalrechnung. Keine Zahlung erforderlich."));
        close();
        return;
    }
    open(QStringLiteral("cac:PaymentMeans"));
    text(QStringLiteral("cbc:PaymentMeansCode"), QStringLiteral("30"));
    // The invoice number doubles as the payment reference, so an incoming transfer can be matched
    // to the invoice.
    text(QStringLiteral("cbc:PaymentID"), data.number);
    open(QStringLiteral("cac:PayeeFinancialAccount"));
    // remove() edits the string in place, and data is const, so the spaces of a grouped IBAN are
    // taken out of a copy.
    QString iban = data.iban;
    text(QStringLiteral("cbc:ID"), iban.remove(QLatin1Char(' ')));
    if (!blank(data.account_holder))
        text(QStringLiteral("cbc:Name"), data.account_holder);
    if (!blank(data.bic)) {
        open(QStringLiteral("cac:FinancialInstitutionBranch"));
        text(QStringLiteral("cbc:ID"), data.bic);
        close();
    }
    close();
    close();
    if (!blank(data.payment_terms)) {
        open(QStringLiteral("cac:PaymentTerms"));
        text(QStringLiteral("cbc:Note"), data.payment_terms);
        close();
    }
}

// Writes the tax sum once and below it one subtotal per tax rate. With two rates in the invoice
// there are two TaxSubtotal blocks, whose tax amounts have to add up to vat_cents. The category is
// determined once for the whole document and repeated in each block.
void UblWriter::taxTotal(const EInvoiceExportData &data, const EInvoiceTotals &totals)
{
    const QString category = eInvoiceTaxCategory(data);
    open(QStringLiteral("cac:TaxTotal"));
    writeUblAmount(QStringLiteral("cbc:TaxAmount"), totals.vat_cents);
    for (auto it = totals.net_by_rate.cbegin(); it != totals.net_by_rate.cend(); ++it) {
        open(QStringLiteral("cac:TaxSubtotal"));
        writeUblAmount(QStringLiteral("cbc:TaxableAmount"), it.value());
        // The two maps are joined by their rate key; a rate without an entry in vat_by_rate is
        // written with a tax of zero.
        writeUblAmount(QStringLiteral("cbc:TaxAmount"), totals.vat_by_rate.value(it.key(), 0));
        open(QStringLiteral("cac:TaxCategory"));
        text(QStringLiteral("cbc:ID"), category);
        text(QStringLiteral("cbc:Percent"), rateBpToXmlPercent(it.key()));
        // The exemption reason is given for small businesses only, with the same notice that
        // seller() writes.
        if (data.small_business)
            text(QStringLiteral("cbc:TaxExemptionReason"), data.small_business_notice);
        taxScheme(QStringLiteral("VAT"));
        close();
        close();
    }
    close();
}

// Pairs data.lines with the amounts from the check by index, so the two must come from the same
// data in the same order. Reordering or filtering one of them alone would put amounts on the wrong
// line.
void UblWriter::lines(const EInvoiceExportData &data, const EInvoiceTotals &totals)
{
    const QString category = eInvoiceTaxCategory(data);
    for (int i = 0; i < data.lines.size(); ++i) {
        const EInvoiceLine &line = data.lines.at(i);
        // value() returns a default amount for an index that does not exist, where at() would
        // demand a valid one.
        const EInvoiceLineAmount amount = totals.line_amounts.value(i);
        open(data.credit_note ? QStringLiteral("cac:CreditNoteLine") : QStringLiteral("cac:InvoiceLine"));
        // Numbered by position from 1, so the first line gets the ID "1".
        text(QStringLiteral("cbc:ID"), QString::number(i + 1));
        open(data.credit_note ? QStringLiteral("cbc:CreditedQuantity")
                              : QStringLiteral("cbc:InvoicedQuantity"));
        m_xml.writeAttribute(QStringLiteral("unitCode"), uneceUnitCode(line.unit));
        // Three fixed decimals with a point, independent of the locale: 2.5 becomes "2.500".
        m_xml.writeCharacters(QString::number(line.quantity, 'f', 3));
        close();
        writeUblAmount(QStringLiteral("cbc:LineExtensionAmount"), amount.net_cents);
        // The discount is stated as a separate amount beside the unit price. The indicator "false"
        // marks it as a deduction; "true" would make it a surcharge. Lines without a discount
        // leave the block out.
        if (amount.discount_cents > 0) {
            open(QStringLiteral("cac:AllowanceCharge"));
            text(QStringLiteral("cbc:ChargeIndicator"), QStringLiteral("false"));
            text(QStringLiteral("cbc:AllowanceChargeReason"), QStringLiteral("Positionsrabatt"));
            writeUblAmount(QStringLiteral("cbc:Amount"), amount.discount_cents);
            close();
        }
        open(QStringLiteral("cac:Item"));
        text(QStringLiteral("cbc:Name"), line.description);
        if (!blank(line.sku)) {
            open(QStringLiteral("cac:SellersItemIdentification"));
            text(QStringLiteral("cbc:ID"), line.sku);
            close();
        }
        open(QStringLiteral("cac:ClassifiedTaxCategory"));
        text(QStringLiteral("cbc:ID"), category);
        // Each line repeats its rate in the same form as the subtotals, so a reader can assign it
        // to its TaxSubtotal.
        text(QStringLiteral("cbc:Percent"), rateBpToXmlPercent(line.tax_bp));
        taxScheme(QStringLiteral("VAT"));
        close();
        close();
        open(QStringLiteral("cac:Price"));
        writeUblAmount(QStringLiteral("cbc:PriceAmount"), line.unit_price_cents);
        close();
        close();
    }
}

} // namespace

// Runs check, open, write and commit in that order. Findings end the call before the target is
// opened, so data that breaks a rule does not touch a file. Only a successful commit leads to
// true; the other exits go through fail() with a text of their own.
bool writeXRechnungUbl(const EInvoiceExportData &data, const QString &path, QString *error)
{
    EInvoiceTotals totals;
    const QStringList findings = checkXRechnungExport(data, &totals);
    // Findings are joined one per line, so the user sees them together and not just the first.
    if (!findings.isEmpty())
        return fail(error, findings.join(QLatin1Char('\n')));

    TlStreamedFile file(path);
    QString reason;
    if (!file.open(&reason))
        return fail(error, QStringLiteral("Datei kann nicht geschrieben werden: ") + reason);
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument(QStringLiteral("1.0"));
    UblWriter(xml).document(data, totals);
    xml.writeEndDocument();
    // A write that failed on the disk is a failed save, not an XML fault.
    if (xml.hasError() && !file.hasFailed()) {
        // The unfinished output is given up before the error is returned. If the disk was the
        // cause, this branch is skipped and commit() supplies the reason instead.
        file.cancel();
        return fail(error, QStringLiteral("Fehler bei der XML-Erstellung."));
    }
    if (!file.commit(&reason))
        return fail(error, QStringLiteral("XML konnte nicht gespeichert werden: ") + reason);
    return true;
}
