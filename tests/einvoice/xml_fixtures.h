/*
 * Builds UBL and CII test invoices from string templates, opens sample files, and helps with
 * writing files and measuring memory. ublInvoice() and ciiInvoice() work alike: the caller's
 * changes are laid over a map of defaults, each "{key}" in the template is replaced by its value,
 * and the text is returned as UTF-8. ublSubtotal() makes a fragment that fits the "subtotals"
 * value. Values go in as raw markup without escaping, and amounts are not recomputed, so a caller
 * who changes one sum has to change those that depend on it.
 */
#pragma once

// Small e-invoice files made in the test, and the public samples read from the shared folder.

#include "tests/support/reference_dir.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

namespace EInvoiceFixture {

// The official samples (read-only; never copied into the repository). Cases reading them start
// with TL_NEED_REFERENCE.
inline QString samplePath(const QString &name)
{
    // The name is appended as it stands, so it may contain a subfolder.
    return TlReference::path(QStringLiteral("samples/") + name);
}

inline QByteArray readSample(const QString &name)
{
    // A sample that cannot be opened ends the whole test program through qFatal(), rather than
    // handing an empty array to a reader that would then fail for the wrong reason. The caller
    // therefore has to make sure beforehand that the samples are there.
    QFile file(samplePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("sample missing: %s", qPrintable(samplePath(name)));
    return file.readAll();
}

// A UBL invoice with every value the reader and the quick check look at. Keys replace the
// default text of the marked parts; "{key}" placeholders in the template are filled from them.
inline QByteArray ublInvoice(const QMap<QString, QString> &changes = {})
{
    // Some values are whole elements, such as number or due, and an empty string removes the
    // element. Others are bare text inside a fixed element, such as sellervat, net or payable, and
    // an empty string leaves that element without content. note, extratax, prepaid and tail start
    // empty and mark places where elements can be added. The default sums agree: 2 pieces at 50.00
    // make 100.00 net, 19 % of that is 19.00, and gross and payable are 119.00.
    QMap<QString, QString> v = {
        {QStringLiteral("root"), QStringLiteral("Invoice")},
        {QStringLiteral("ns"), QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2")},
        {QStringLiteral("profile"),
         QStringLiteral(
             "<cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"
             "</cbc:CustomizationID>")},
        {QStringLiteral("number"), QStringLiteral("<cbc:ID>RE-2026-0042</cbc:ID>")},
        {QStringLiteral("issue"), QStringLiteral("<cbc:IssueDate>2026-03-05</cbc:IssueDate>")},
        {QStringLiteral("due"), QStringLiteral("<cbc:DueDate>2026-03-19</cbc:DueDate>")},
        {QStringLiteral("type"), QStringLiteral("<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>")},
        {QStringLiteral("note"), QString()},
        {QStringLiteral("currency"),
         QStringLiteral("<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>")},
        {QStringLiteral("buyerref"),
         QStringLiteral("<cbc:BuyerReference>04011000-12345-03</cbc:BuyerReference>")},
        {QStringLiteral("sellername"),
         QStringLiteral("<cac:PartyName><cbc:Name>Holzhandel Brandt</cbc:Name></cac:PartyName>")},
        {QStringLiteral("sellerstreet"), QStringLiteral("<cbc:StreetName>Lindenweg 3</cbc:StreetName>")},
        {QStringLiteral("sellerzip"), QStringLiteral("<cbc:PostalZone>99084</cbc:PostalZone>")},
        {QStringLiteral("sellervat"), QStringLiteral("DE123456789")},
        {QStringLiteral("sellerreg"),
         QStringLiteral("<cbc:RegistrationName>Holzhandel Brandt GmbH</cbc:RegistrationName>")},
        {QStringLiteral("buyername"),
         QStringLiteral("<cac:PartyName><cbc:Name>Tischlerei Kranz</cbc:Name></cac:PartyName>")},
        {QStringLiteral("buyerstreet"), QStringLiteral("<cbc:StreetName>Werkstattweg 12</cbc:StreetName>")},
        {QStringLiteral("buyerzip"), QStringLiteral("<cbc:PostalZone>99085</cbc:PostalZone>")},
        {QStringLiteral("payment"),
         QStringLiteral(
             "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode><cac:PayeeFinancialAccount>"
             "<cbc:ID>DE89370400440532013000</cbc:ID></cac:PayeeFinancialAccount></cac:PaymentMeans>")},
        {QStringLiteral("vat"), QStringLiteral("19.00")},
        {QStringLiteral("subtotals"),
         QStringLiteral(
             "<cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"EUR\">100.00</cbc:TaxableAmount>"
             "<cbc:TaxAmount currencyID=\"EUR\">19.00</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID>"
             "<cbc:Percent>19</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
             "</cac:TaxCategory></cac:TaxSubtotal>")},
        {QStringLiteral("extratax"), QString()},
        {QStringLiteral("net"), QStringLiteral("100.00")},
        {QStringLiteral("gross"), QStringLiteral("119.00")},
        {QStringLiteral("prepaid"), QString()},
        {QStringLiteral("payable"), QStringLiteral("119.00")},
        {QStringLiteral("lines"),
         QStringLiteral(
             "<cac:InvoiceLine><cbc:ID>1</cbc:ID><cbc:InvoicedQuantity "
             "unitCode=\"H87\">2</cbc:InvoicedQuantity>"
             "<cbc:LineExtensionAmount currencyID=\"EUR\">100.00</cbc:LineExtensionAmount><cac:Item>"
             "<cbc:Name>Eichenbohle</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID>"
             "<cbc:Percent>19</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
             "</cac:ClassifiedTaxCategory></cac:Item><cac:Price><cbc:PriceAmount currencyID=\"EUR\">50.00"
             "</cbc:PriceAmount></cac:Price></cac:InvoiceLine>")},
        {QStringLiteral("tail"), QString()},
    };
    // A key that has no placeholder in the template is stored but has no effect, so a mistyped key
    // yields the default invoice without notice.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        v[it.key()] = it.value();
    // {root} stands in the opening and the closing tag, and replace() fills both, so another root
    // name keeps the document well formed; ns has to be changed along with it. The
    // LineExtensionAmount among the totals has no key and stays at 100.00 even when lines is
    // replaced.
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ubl:{root} xmlns:ubl=\"{ns}\" "
        "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
        "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n"
        "{profile}{number}{issue}{due}{type}{note}{currency}{buyerref}\n"
        "<cac:AccountingSupplierParty><cac:Party><cbc:EndpointID "
        "schemeID=\"EM\">rechnung@brandt.de</cbc:EndpointID>"
        "{sellername}<cac:PostalAddress>{sellerstreet}<cbc:CityName>Erfurt</cbc:CityName>{sellerzip}"
        "<cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode></cac:Country></cac:PostalAddress>"
        "<cac:PartyTaxScheme><cbc:CompanyID>{sellervat}</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID>"
        "</cac:TaxScheme></cac:PartyTaxScheme><cac:PartyLegalEntity>{sellerreg}</cac:PartyLegalEntity>"
        "</cac:Party></cac:AccountingSupplierParty>\n"
        "<cac:AccountingCustomerParty><cac:Party><cbc:EndpointID "
        "schemeID=\"EM\">info@kranz.de</cbc:EndpointID>"
        "{buyername}<cac:PostalAddress>{buyerstreet}<cbc:CityName>Erfurt</cbc:CityName>{buyerzip}"
        "<cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode></cac:Country></cac:PostalAddress>"
        "<cac:PartyLegalEntity><cbc:RegistrationName>Tischlerei Kranz GmbH</cbc:RegistrationName>"
        "</cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>\n"
        "{payment}\n"
        "<cac:TaxTotal><cbc:TaxAmount "
        "currencyID=\"EUR\">{vat}</cbc:TaxAmount>{subtotals}</cac:TaxTotal>{extratax}\n"
        "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID=\"EUR\">100.00</cbc:LineExtensionAmount>"
        "<cbc:TaxExclusiveAmount currencyID=\"EUR\">{net}</cbc:TaxExclusiveAmount>"
        "<cbc:TaxInclusiveAmount currencyID=\"EUR\">{gross}</cbc:TaxInclusiveAmount>{prepaid}"
        "<cbc:PayableAmount currencyID=\"EUR\">{payable}</cbc:PayableAmount></cac:LegalMonetaryTotal>\n"
        "{lines}{tail}\n"
        "</ubl:{root}>\n");
    // QMap walks its keys in sorted order, which decides whether a placeholder inside a value is
    // filled too. "{net}" within lines would be, because net sorts after lines; "{gross}" there
    // would stay as plain text.
    for (auto it = v.cbegin(); it != v.cend(); ++it)
        xml.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return xml.toUtf8();
}

// One VAT subtotal of the UBL fixture.
inline QString ublSubtotal(const QString &category, const QString &percent, const QString &reason = QString())
{
    // Taxable amount 100.00 and tax 0 are fixed, so this suits categories that charge no tax; vat,
    // gross and payable must then be changed to match. The arg() call with several values fills
    // all places in one pass, so a "%1" inside a value is not taken for a place. Without a reason,
    // %3 becomes empty and the exemption element is missing altogether.
    return QStringLiteral(
               "<cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"EUR\">100.00</cbc:TaxableAmount>"
               "<cbc:TaxAmount currencyID=\"EUR\">0</cbc:TaxAmount><cac:TaxCategory><cbc:ID>%1</cbc:ID>"
               "<cbc:Percent>%2</cbc:Percent>%3<cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme>"
               "</cac:TaxCategory></cac:TaxSubtotal>")
        .arg(category, percent,
             reason.isEmpty()
                 ? QString()
                 : QStringLiteral("<cbc:TaxExemptionReason>%1</cbc:TaxExemptionReason>").arg(reason));
}

// A CII invoice with the values the reader takes.
inline QByteArray ciiInvoice(const QMap<QString, QString> &changes = {})
{
    // Three parts can be changed: profile is bare text inside ram:ID, while seller and taxes are
    // whole elements. An empty taxes value removes the tax breakdown, and several
    // ram:ApplicableTradeTax elements in a row give several rates.
    QMap<QString, QString> v = {
        {QStringLiteral("profile"),
         QStringLiteral("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0")},
        {QStringLiteral("seller"), QStringLiteral("<ram:Name>Holzhandel Brandt GmbH</ram:Name>")},
        {QStringLiteral("taxes"),
         QStringLiteral("<ram:ApplicableTradeTax><ram:CalculatedAmount>19.00</ram:CalculatedAmount>"
                        "<ram:TypeCode>VAT</ram:TypeCode><ram:BasisAmount>100.00</ram:BasisAmount>"
                        "<ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19.00"
                        "</ram:RateApplicablePercent></ram:ApplicableTradeTax>")},
    };
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        v[it.key()] = it.value();
    // Number, dates and totals are fixed. The totals fit the default taxes, 100.00 + 19.00 =
    // 119.00, and stay as they are when taxes is replaced. Dates use format 102, year, month and
    // day without separators: 20260305 is 5 March 2026.
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<rsm:CrossIndustryInvoice "
        "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
        "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" "
        "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">"
        "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>{profile}</"
        "ram:ID>"
        "</ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>"
        "<rsm:ExchangedDocument><ram:ID>RE-77</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime>"
        "<udt:DateTimeString "
        "format=\"102\">20260305</udt:DateTimeString></ram:IssueDateTime></rsm:ExchangedDocument>"
        "<rsm:SupplyChainTradeTransaction><ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty>{seller}"
        "</ram:SellerTradeParty></ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeSettlement>"
        "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>{taxes}<ram:SpecifiedTradePaymentTerms>"
        "<ram:DueDateDateTime><udt:DateTimeString "
        "format=\"102\">20260319</udt:DateTimeString></ram:DueDateDateTime>"
        "</ram:SpecifiedTradePaymentTerms><ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
        "<ram:TaxBasisTotalAmount>100.00</ram:TaxBasisTotalAmount>"
        "<ram:TaxTotalAmount currencyID=\"EUR\">19.00</ram:TaxTotalAmount>"
        "<ram:GrandTotalAmount>119.00</ram:GrandTotalAmount><ram:DuePayableAmount>119.00</"
        "ram:DuePayableAmount>"
        "</ram:SpecifiedTradeSettlementHeaderMonetarySummation></ram:ApplicableHeaderTradeSettlement>"
        "</rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>\n");
    // None of the default values contains a placeholder, so the order of the keys matters just for
    // values that a caller passes in.
    for (auto it = v.cbegin(); it != v.cend(); ++it)
        xml.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    return xml.toUtf8();
}

// A few hundred KB whose internal entities would expand to far more than a gigabyte of text,
// inside values that every reader collects.
inline QByteArray entityExpansionFile()
{
    // e0 holds 1000 characters, and each further level refers 100 times to the one below. So e1
    // stands for 100,000 characters, e2 for 10 million and e3 for 1000 million, while each of
    // these declarations takes little more than 400 bytes in the file.
    QByteArray dtd =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE Invoice [\n<!ENTITY e0 \"" + QByteArray(1000, 'x') + "\">\n";
    for (int level = 1; level <= 3; ++level) {
        QByteArray refs;
        // Level 1 writes "&e0;" 100 times, level 2 "&e1;", level 3 "&e2;".
        for (int i = 0; i < 100; ++i)
            refs += "&e" + QByteArray::number(level - 1) + ';';
        dtd += "<!ENTITY e" + QByteArray::number(level) + " \"" + refs + "\">\n";
    }
    dtd += "]>\n";
    QByteArray body = "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
                      "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">";
    // 20000 notes of 25 bytes each make up about 500 KB, nearly the whole file. A single one of
    // them already stands for 1000 million characters, so a reader that expands just the first is
    // caught as well.
    for (int i = 0; i < 20000; ++i)
        body += "<cbc:Note>&e3;</cbc:Note>";
    // The ID carries the entity too, so a reader that passes over the notes still meets it in the
    // invoice number.
    body += "<cbc:ID>&e3;</cbc:ID></Invoice>\n";
    return dtd + body;
}

// The process's peak resident memory so far (Linux), 0 where unknown.
inline qint64 peakResidentKb()
{
    // Files under /proc report a size of 0, so the text is taken whole with readAll(). Where the
    // file cannot be opened the result is 0, which a caller has to treat as unknown and not as low
    // memory use.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // mid(6) cuts off the six characters of "VmHWM:". From "VmHWM:   51200 kB" this leaves
        // "51200 kB" after trimming, and the part before the space gives 51200. Being a peak, the
        // value does not sink when memory is freed, so a test has to compare it before and after a
        // step, and an earlier, higher peak hides a smaller later one.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    // Reached when the status text has no such line.
    return 0;
}

// Creates missing parent folders first, because QFile does not, and replaces the content of an
// existing file. The result of mkpath() is not looked at: if the folder is still missing, open()
// fails and the function returns false. Fewer bytes written than given also count as failure, so
// the caller should check the result before using the file.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace EInvoiceFixture
