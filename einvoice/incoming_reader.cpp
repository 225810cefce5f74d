/*
 * Reads an incoming XML invoice in one pass and accepts it only if the entry form can reproduce
 * its amounts. The pass collects the texts of a fixed set of element paths; the root element
 * decides whether the UBL or the CII paths are used afterwards. Repeated elements are kept as
 * lists, so an ambiguous value is treated like a missing one. The checks then run from profile and
 * document type through the tax group to the totals. The caller's record is replaced after the
 * last of them has passed.
 */
#include "einvoice/incoming_reader.h"

#include "core/file_checks.h"
#include "core/value_helpers.h"
#include "einvoice/xml_input.h"
#include "einvoice/xml_paths.h"

#include <QRegularExpression>
#include <QSet>

namespace {

const QString kUblNamespace = QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:Invoice-2");
const QString kCiiNamespace = QStringLiteral("urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100");
const QString kEn16931Id = QStringLiteral("urn:cen.eu:en16931:2017");
// Searched for inside the profile text, ignoring case, so other text may stand before and after
// it.
const QString kXRechnungPrefix = QStringLiteral("urn:xeinkauf.de:kosit:xrechnung_");
constexpr int kMaxDepth = 64;
// This is 999,999,999.99 in cents, the same ceiling that nine integer digits give in
// parseXmlAmountCents.
constexpr qint64 kMaxNetCents = 99999999999LL;

// The wanted values of one syntax.
struct Paths
{
    // Both syntaxes fill these fields by position and all are strings, so a new or moved field
    // must be changed in ublPaths, ciiPaths and the list in wantedPaths together.
    QString profile, typeCode, number, issueDate, dueDate, currency, supplier, supplierFallback, net, vat,
        gross, payable, rate, category, exemption;
};

const Paths &ublPaths()
{
    static const Paths paths{
        UblPath::customizationId,
        UblPath::typeCode,
        UblPath::invoiceNumber,
        UblPath::issueDate,
        UblPath::dueDate,
        UblPath::currency,
        QStringLiteral("Invoice/AccountingSupplierParty/Party/PartyLegalEntity/RegistrationName"),
        QStringLiteral("Invoice/AccountingSupplierParty/Party/PartyName/Name"),
        UblPath::netTotal,
        UblPath::taxTotal,
        UblPath::grossTotal,
        UblPath::payableAmount,
        QStringLiteral("Invoice/TaxTotal/TaxSubtotal/TaxCategory/Percent"),
        QStringLiteral("Invoice/TaxTotal/TaxSubtotal/TaxCategory/ID"),
        QStringLiteral("Invoice/TaxTotal/TaxSubtotal/TaxCategory/TaxExemptionReason"),
    };
    return paths;
}

const Paths &ciiPaths()
{
    // The order of these statics matters: summation is built from settlement, and paths from both.
    // They are created once, on the first call.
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

// Holds the paths of both syntaxes, so the read loop needs no branch. They cannot be confused
// because UBL paths start with Invoice and CII paths with CrossIndustryInvoice.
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

// Missing and repeated paths both give an empty text, so callers refuse an ambiguous value by the
// same test as an absent one. Two tax groups, for example, put two texts under the rate path and
// the result is empty.
QString singleValue(const QHash<QString, QStringList> &valuesByPath, const QString &path)
{
    const auto it = valuesByPath.constFind(path);
    if (it == valuesByPath.constEnd() || it->size() != 1)
        return QString();
    return it->first();
}

qint64 parseXmlAmountCents(const QString &text, bool &ok)
{
    // Stricter than an XML decimal: the form takes exact cents, no sign and no more than nine
    // integer digits.
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,9}(?:\\.\\d{1,2}0*)?$"));
    // "12.5" gives 1250 and "12.3400" gives 1234, while "12.345", "-1.00" and a number of ten
    // integer digits are refused before conversion.
    const std::optional<qint64> cents =
        pattern.match(text).hasMatch() ? xmlAmountCents(text) : std::optional<qint64>();
    // Zero is also a valid amount, so callers must look at ok and not at the returned value.
    ok = cents.has_value();
    return cents.value_or(0);
}

bool readIncomingEInvoice(const QString &path, IncomingEInvoiceData &rec, QString &err, bool fromZugferdPdf)
{
    if (!checkRegularFile(path, &err))
        return false;
    // Filled in place of rec, so a return at any of the checks below leaves the caller's record as
    // it was.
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
    bool isCii = false;
    // The bytes parsed here are the ones kept in the record, so the stored XML is exactly what the
    // values were taken from.
    XmlPathReader reader(read.xmlBytes);
    for (;;) {
        const XmlPathReader::Token token = reader.next();
        // Both a normal end and a parse error leave the loop here; hasError() tells them apart
        // below.
        if (token == XmlPathReader::End || token == XmlPathReader::Error)
            break;
        // A document type definition can declare entities that change the text of elements. It
        // stands before the root, so the file is refused before any value is collected.
        if (token == XmlPathReader::Dtd)
            return fail(err,
                        QStringLiteral("Eine XML-Datei mit Dokumenttypdefinition wird nicht übernommen."));
        if (token != XmlPathReader::StartElement)
            continue;
        // Depth 1 is the root element. Local name and namespace must both match, so an Invoice
        // element from another schema is turned away and isCii is settled before any value is
        // used.
        if (reader.depth() == 1) {
            const QStringView name = reader.name();
            const QStringView ns = reader.namespaceUri();
            if (name == QLatin1String("Invoice") && ns == kUblNamespace)
                isCii = false;
            else if (name == QLatin1String("CrossIndustryInvoice") && ns == kCiiNamespace)
                isCii = true;
            else
                return fail(err, QStringLiteral("Datei ist keine unterstützte UBL- oder CII-Rechnung."));
        }
        if (reader.depth() > kMaxDepth)
            return fail(err, QStringLiteral("Die XML-Struktur ist zu tief verschachtelt."));
        const QString elementPath = reader.path().toString();
        if (wantedPaths().contains(elementPath)) {
            // A child element inside a wanted value is a reader error.
            const QString text = reader.readLeafText();
            if (reader.hasError())
                break;
            // Appending instead of overwriting keeps repeats visible to singleValue. An empty
            // element counts as an occurrence too.
            valuesByPath[elementPath].append(text);
        }
    }
    // Catches errors from the loop and from reading a leaf text. Values gathered before the error
    // must not be used, as the rest of the file is unknown.
    if (reader.hasError())
        return fail(err, QStringLiteral("XML konnte nicht gelesen werden: ") + reader.errorString());

    const Paths &paths = isCii ? ciiPaths() : ublPaths();
    const QString profile = singleValue(valuesByPath, paths.profile);
    // A ZUGFeRD file must be CII and its profile must equal the EN 16931 identifier exactly; an
    // identifier with an extension fails. Otherwise both syntaxes are accepted, provided the
    // XRechnung identifier appears. A repeated profile is empty and fails in both branches.
    if (fromZugferdPdf) {
        if (!isCii || profile != kEn16931Id)
            return fail(err, QStringLiteral("Unterstützt wird ZUGFeRD im Profil EN 16931."));
    } else if (!profile.contains(kXRechnungPrefix, Qt::CaseInsensitive)) {
        return fail(err, QStringLiteral("In der Datei ist kein XRechnung-Profil angegeben."));
    }

    // A missing or repeated type or currency gives an empty text, which is unequal to the expected
    // one and is refused as well.
    if (singleValue(valuesByPath, paths.typeCode) != QLatin1String("380") ||
        singleValue(valuesByPath, paths.currency) != QLatin1String("EUR"))
        return fail(err, QStringLiteral("Die Übernahme unterstützt Standardrechnungen (380) in Euro."));

    read.invoiceNumber = singleValue(valuesByPath, paths.number);
    read.supplierName = singleValue(valuesByPath, paths.supplier);
    // The fallback is also used when the first name occurs more than once, because that too reads
    // as empty.
    if (read.supplierName.isEmpty() && !paths.supplierFallback.isEmpty())
        read.supplierName = singleValue(valuesByPath, paths.supplierFallback);
    const QString dateFormat = isCii ? QStringLiteral("yyyyMMdd") : QStringLiteral("yyyy-MM-dd");
    // Text that does not fit the format gives an invalid date. The issue date is required below,
    // whereas the due date may stay invalid and does not stop the import.
    read.issueDate = QDate::fromString(singleValue(valuesByPath, paths.issueDate), dateFormat);
    read.dueDate = QDate::fromString(singleValue(valuesByPath, paths.dueDate), dateFormat);
    if (read.invoiceNumber.isEmpty() || read.supplierName.isEmpty() || !read.issueDate.isValid())
        return fail(err, QStringLiteral("Lieferant, Rechnungsnummer oder Rechnungsdatum fehlt."));

    // Matches "§19" and "§ 19 UStG" but not "§ 190", where no word boundary follows the 19.
    static const QRegularExpression smallBusiness(QStringLiteral("§\\s*19\\b"));
    const QString category = singleValue(valuesByPath, paths.category);
    bool rateOk = false;
    // A percentage in hundredths is the same number as its basis points, so "19.00" becomes 1900
    // and 10000 stands for 100 %.
    const qint64 rate = parseXmlAmountCents(singleValue(valuesByPath, paths.rate), rateOk);
    const QString exemption = singleValue(valuesByPath, paths.exemption);
    // S needs a rate above zero; Z and E need exactly zero, and E also the small-business notice
    // in its exemption reason. A second tax group makes category or rate empty, so it fails here.
    const bool groupOk =
        rateOk && rate <= 10000 &&
        ((category == QLatin1String("S") && rate > 0) || (category == QLatin1String("Z") && rate == 0) ||
         (category == QLatin1String("E") && rate == 0 && smallBusiness.match(exemption).hasMatch()));
    if (!groupOk)
        return fail(
            err, QStringLiteral(
                     "Die Übernahme unterstützt eine einzelne Steuergruppe (S, Z oder E mit §-19-Hinweis)."));
    // The test above limits the rate to 0 through 10000, so the narrower type loses nothing.
    read.vatRateBp = qint32(rate);

    bool ok = false;
    read.netCents = parseXmlAmountCents(singleValue(valuesByPath, paths.net), ok);
    if (!ok || read.netCents > kMaxNetCents)
        return fail(err,
                    QStringLiteral("Der Nettobetrag fehlt oder ist außerhalb des unterstützten Bereichs."));
    // A second tax total at the same path leaves no single value, so the file is refused instead
    // of one total being picked.
    read.vatCents = parseXmlAmountCents(singleValue(valuesByPath, paths.vat), ok);
    if (!ok)
        return fail(err, QStringLiteral("Der Umsatzsteuerbetrag fehlt oder ist mehrdeutig."));
    read.grossCents = parseXmlAmountCents(singleValue(valuesByPath, paths.gross), ok);
    // The sum alone is not enough: VAT must also equal the rate applied to the whole net. Net
    // 10000 at 1900 needs VAT 1900 and gross 11900. A file whose VAT was rounded line by line can
    // be a cent off and is then refused.
    if (!ok || read.netCents + read.vatCents != read.grossCents ||
        basisPointShare(read.netCents, read.vatRateBp) != read.vatCents)
        return fail(
            err, QStringLiteral("Netto, Steuer und Brutto passen nicht zur Berechnung der Eingangsmaske."));
    // A prepaid amount or a rounding adjustment makes the payable amount differ from gross; the
    // record has no field for such a difference.
    const qint64 payable = parseXmlAmountCents(singleValue(valuesByPath, paths.payable), ok);
    if (!ok || payable != read.grossCents)
        return fail(err,
                    QStringLiteral("Der Zahlbetrag weicht vom Bruttobetrag ab. Die Eingangsmaske kann den "
                                   "Beleg nicht automatisch übernehmen."));

    rec = std::move(read);
    return true;
}
