#include "einvoice/incoming_reader.h"

#include "core/file_checks.h"
#include "core/value_helpers.h"
#include "einvoice/xml_input.h"

#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace {

const QString kUblNamespace = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2");
const QString kCiiNamespace = QStringLiteral("urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100");
const QString kEn16931Id = QStringLiteral("urn:cen.eu:en16931:2017");
const QString kXRechnungPrefix = QStringLiteral("urn:xeinkauf.de:kosit:xrechnung_");
constexpr int kMaxDepth = 64;
constexpr qint64 kMaxNetCents = 99999999999LL;

// The wanted values of one syntax.
struct Paths
{
    QString profile, typeCode, number, issueDate, dueDate, currency, supplier, supplierFallback, net, vat,
        gross, payable, rate, category, exemption;
};

const Paths &ublPaths()
{
    static const Paths paths{
        QStringLiteral("Invoice/CustomizationID"),
        QStringLiteral("Invoice/InvoiceTypeCode"),
        QStringLiteral("Invoice/ID"),
        QStringLiteral("Invoice/IssueDate"),
        QStringLiteral("Invoice/DueDate"),
        QStringLiteral("Invoice/DocumentCurrencyCode"),
        QStringLiteral("Invoice/AccountingSupplierParty/Party/PartyLegalEntity/RegistrationName"),
        QStringLiteral("Invoice/AccountingSupplierParty/Party/PartyName/Name"),
        QStringLiteral("Invoice/LegalMonetaryTotal/TaxExclusiveAmount"),
        QStringLiteral("Invoice/TaxTotal/TaxAmount"),
        QStringLiteral("Invoice/LegalMonetaryTotal/TaxInclusiveAmount"),
        QStringLiteral("Invoice/LegalMonetaryTotal/PayableAmount"),
        QStringLiteral("Invoice/TaxTotal/TaxSubtotal/TaxCategory/Percent"),
        QStringLiteral("Invoice/TaxTotal/TaxSubtotal/TaxCategory/ID"),
        QStringLiteral("Invoice/TaxTotal/TaxSubtotal/TaxCategory/TaxExemptionReason"),
    };
    return paths;
}

const Paths &ciiPaths()
{
    static const QString settlement =
        QStringLiteral("CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeSettlement/");
    static const QString summation =
        settlement + QStringLiteral("SpecifiedTradeSettlementHeaderMonetarySummation/");
    static const Paths paths{
        QStringLiteral(
            "CrossIndustryInvoice/ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID"),
        QStringLiteral("CrossIndustryInvoice/ExchangedDocument/TypeCode"),
        QStringLiteral("CrossIndustryInvoice/ExchangedDocument/ID"),
        QStringLiteral("CrossIndustryInvoice/ExchangedDocument/IssueDateTime/DateTimeString"),
        settlement + QStringLiteral("SpecifiedTradePaymentTerms/DueDateDateTime/DateTimeString"),
        settlement + QStringLiteral("InvoiceCurrencyCode"),
        QStringLiteral("CrossIndustryInvoice/SupplyChainTradeTransaction/ApplicableHeaderTradeAgreement/"
                       "SellerTradeParty/Name"),
        QString(), // CII has no fallback for the seller's name
        summation + QStringLiteral("TaxBasisTotalAmount"),
        summation + QStringLiteral("TaxTotalAmount"),
        summation + QStringLiteral("GrandTotalAmount"),
        summation + QStringLiteral("DuePayableAmount"),
        settlement + QStringLiteral("ApplicableTradeTax/RateApplicablePercent"),
        settlement + QStringLiteral("ApplicableTradeTax/CategoryCode"),
        settlement + QStringLiteral("ApplicableTradeTax/ExemptionReason"),
    };
    return paths;
}

const QSet<QString> &wantedPaths()
{
    static const QSet<QString> wanted = [] {
        QSet<QString> set;
        for (const Paths *p : {&ublPaths(), &ciiPaths()}) {
            for (const QString &path : {p->profile, p->typeCode, p->number, p->issueDate, p->dueDate,
                                        p->currency, p->supplier, p->supplierFallback, p->net, p->vat,
                                        p->gross, p->payable, p->rate, p->category, p->exemption}) {
                if (!path.isEmpty())
                    set.insert(path);
            }
        }
        return set;
    }();
    return wanted;
}

bool fail(QString &err, const QString &message)
{
    err = message;
    return false;
}

} // namespace

QString singleValue(const QHash<QString, QStringList> &valuesByPath, const QString &path)
{
    const auto it = valuesByPath.constFind(path);
    if (it == valuesByPath.constEnd() || it->size() != 1)
        return QString();
    return it->first();
}

qint64 parseXmlAmountCents(const QString &text, bool &ok)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,9})(?:\\.(\\d{1,2})0*)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    ok = match.hasMatch();
    if (!ok)
        return 0;
    const qint64 whole = match.captured(1).toLongLong();
    QString fraction = match.captured(2);
    while (fraction.size() < 2)
        fraction.append(QLatin1Char('0'));
    return whole * 100 + fraction.toLongLong();
}

bool readIncomingEInvoice(const QString &path, IncomingEInvoiceData &rec, QString &err, bool fromZugferdPdf)
{
    if (!checkRegularFile(path, &err))
        return false;
    IncomingEInvoiceData read;
    switch (readXmlFileLimited(path, &read.xmlBytes)) {
    case XmlFileRead::Ok:
        break;
    case XmlFileRead::CannotOpen:
    case XmlFileRead::TooLarge:
        return fail(err, QStringLiteral("Die XML-Datei ist nicht lesbar oder größer als 8 MB."));
    case XmlFileRead::Incomplete:
        return fail(err, QStringLiteral("Die XML-Datei konnte nicht vollständig gelesen werden."));
    }

    QHash<QString, QStringList> valuesByPath;
    QStringList stack;
    bool isCii = false;
    QXmlStreamReader reader(read.xmlBytes);
    reader.setNamespaceProcessing(true);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return fail(err,
                        QStringLiteral("Eine XML-Datei mit Dokumenttypdefinition wird nicht übernommen."));
        if (token == QXmlStreamReader::StartElement) {
            const QString name = reader.name().toString();
            if (stack.isEmpty()) {
                const QStringView ns = reader.namespaceUri();
                if (name == QLatin1String("Invoice") && ns == kUblNamespace)
                    isCii = false;
                else if (name == QLatin1String("CrossIndustryInvoice") && ns == kCiiNamespace)
                    isCii = true;
                else
                    return fail(err, QStringLiteral("Datei ist keine unterstützte UBL- oder CII-Rechnung."));
            }
            stack.append(name);
            if (stack.size() > kMaxDepth)
                return fail(err, QStringLiteral("Die XML-Struktur ist zu tief verschachtelt."));
            const QString elementPath = stack.join(QLatin1Char('/'));
            if (wantedPaths().contains(elementPath)) {
                // A child element inside a wanted value is a reader error.
                const QString text = reader.readElementText().trimmed();
                if (reader.hasError())
                    break;
                valuesByPath[elementPath].append(text);
                stack.removeLast();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!stack.isEmpty())
                stack.removeLast();
        }
    }
    if (reader.hasError())
        return fail(err, QStringLiteral("XML konnte nicht gelesen werden: ") + reader.errorString());

    const Paths &paths = isCii ? ciiPaths() : ublPaths();
    const QString profile = singleValue(valuesByPath, paths.profile);
    if (fromZugferdPdf) {
        if (!isCii || profile != kEn16931Id)
            return fail(err, QStringLiteral("Unterstützt wird ZUGFeRD im Profil EN 16931."));
    } else if (!profile.contains(kXRechnungPrefix, Qt::CaseInsensitive)) {
        return fail(err, QStringLiteral("In der Datei ist kein XRechnung-Profil angegeben."));
    }

    if (singleValue(valuesByPath, paths.typeCode) != QLatin1String("380") ||
        singleValue(valuesByPath, paths.currency) != QLatin1String("EUR"))
        return fail(err, QStringLiteral("Die Übernahme unterstützt Standardrechnungen (380) in Euro."));

    read.invoiceNumber = singleValue(valuesByPath, paths.number);
    read.supplierName = singleValue(valuesByPath, paths.supplier);
    if (read.supplierName.isEmpty() && !paths.supplierFallback.isEmpty())
        read.supplierName = singleValue(valuesByPath, paths.supplierFallback);
    const QString dateFormat = isCii ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyy-MM-dd");
    read.issueDate = QDate::fromString(singleValue(valuesByPath, paths.issueDate), dateFormat);
    read.dueDate = QDate::fromString(singleValue(valuesByPath, paths.dueDate), dateFormat);
    if (read.invoiceNumber.isEmpty() || read.supplierName.isEmpty() || !read.issueDate.isValid())
        return fail(err, QStringLiteral("Lieferant, Rechnungsnummer oder Rechnungsdatum fehlt."));

    static const QRegularExpression smallBusiness(QStringLiteral("§\\s*19\\b"));
    const QString category = singleValue(valuesByPath, paths.category);
    bool rateOk = false;
    const qint64 rate = parseXmlAmountCents(singleValue(valuesByPath, paths.rate), rateOk);
    const QString exemption = singleValue(valuesByPath, paths.exemption);
    const bool groupOk =
        rateOk && rate <= 10000 &&
        ((category == QLatin1String("S") && rate > 0) || (category == QLatin1String("Z") && rate == 0) ||
         (category == QLatin1String("E") && rate == 0 && smallBusiness.match(exemption).hasMatch()));
    if (!groupOk)
        return fail(
            err, QStringLiteral(
                     "Die Übernahme unterstützt eine einzelne Steuergruppe (S, Z oder E mit §-19-Hinweis)."));
    read.vatRateBp = qint32(rate);

    bool ok = false;
    read.netCents = parseXmlAmountCents(singleValue(valuesByPath, paths.net), ok);
    if (!ok || read.netCents > kMaxNetCents)
        return fail(err,
                    QStringLiteral("Der Nettobetrag fehlt oder ist außerhalb des unterstützten Bereichs."));
    read.vatCents = parseXmlAmountCents(singleValue(valuesByPath, paths.vat), ok);
    if (!ok)
        return fail(err, QStringLiteral("Der Umsatzsteuerbetrag fehlt oder ist mehrdeutig."));
    read.grossCents = parseXmlAmountCents(singleValue(valuesByPath, paths.gross), ok);
    if (!ok || read.netCents + read.vatCents != read.grossCents ||
        basisPointShare(read.netCents, read.vatRateBp) != read.vatCents)
        return fail(
            err, QStringLiteral("Netto, Steuer und Brutto passen nicht zur Berechnung der Eingangsmaske."));
    const qint64 payable = parseXmlAmountCents(singleValue(valuesByPath, paths.payable), ok);
    if (!ok || payable != read.grossCents)
        return fail(err,
                    QStringLiteral("Der Zahlbetrag weicht vom Bruttobetrag ab. Die Eingangsmaske kann den "
                                   "Beleg nicht automatisch übernehmen."));

    rec = std::move(read);
    return true;
}
