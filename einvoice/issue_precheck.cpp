/*
 * Turns the values of the issue dialog into export data, runs the export checks on them and words
 * the hint on the duty to issue an e-invoice. precheckExportData builds the data from header and
 * lines and then lays the dialog fields, profile values, bank details and countries over it. Its
 * result goes into precheckFindings, which returns the messages in display order.
 * eInvoiceObligationHint stands apart from both: it needs a service date and two flags, and reads
 * the stored 2026 turnover only for a service date in 2027.
 */
#include "einvoice/issue_precheck.h"

#include "core/settings.h"
#include "core/value_helpers.h"
#include "core/vat_id.h"
#include "einvoice/export_assembly.h"
#include "einvoice/export_check.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/country_codes.h"
#include "masterdata/turnover_entry.h"
#include "output/invoice_page_layout.h"

#include <QSqlDatabase>

namespace {

constexpr qint64 kTurnoverLimitCents = 80000000; // 800.000,00 € in 2026, inclusive

const QString kSmallBusinessNotice =
    QStringLiteral("Steuerfreier Umsatz gemäß § 19 UStG (Kleinunternehmerregelung). Es wird keine "
                   "Umsatzsteuer ausgewiesen.");

} // namespace

// Builds from header and lines first and assigns afterwards, so for the fields set here the
// dialog's values replace whatever the build put there. Text is trimmed, which turns a field of
// blanks into an empty one; an invalid QDate becomes an empty string.
EInvoiceExportData precheckExportData(const XRechnungPrecheckInput &input)
{
    EInvoiceExportData data = buildEInvoiceExportData(input.header, input.lines);
    data.issue_date = input.issue_date.toString(Qt::ISODate);
    data.service_date = input.service_date.toString(Qt::ISODate);
    data.seller_name = input.seller_name.trimmed();
    data.seller_street = input.seller_street.trimmed();
    data.seller_zip = input.seller_zip.trimmed();
    data.seller_city = input.seller_city.trimmed();
    data.seller_tax_id = input.seller_tax_id.trimmed();
    data.seller_vat_id = normalizedVatId(input.seller_vat_id);
    data.seller_email = input.seller_email.trimmed();
    data.buyer_email = input.buyer_email.trimmed();
    data.buyer_reference = input.buyer_reference.trimmed();
    data.iban = input.iban.trimmed();
    // The same keys as the letterhead, so the XML and the PDF show the same number.
    data.seller_phone = readFirstProfileValue(input.connection_name, companyPhoneKeys());
    // The bank lookup takes the trimmed IBAN, so data.iban has to be assigned before this call.
    // Passing false makes QSqlDatabase::database return the named connection without trying to
    // open it.
    const SellerBankDetails bank =
        sellerBankDetails(QSqlDatabase::database(input.connection_name, false), data.iban);
    data.account_holder = bank.accountHolder;
    data.bic = bank.bic;
    data.seller_country =
        companyCountryCode(companyProfileValue(input.connection_name, QStringLiteral("country")));
    // The country issuing will keep; a failed read leaves it empty, and the check says so.
    invoiceBuyerCountry(QSqlDatabase::database(input.connection_name, false), input.header.partner_id,
                        input.header.customer_zip, &data.buyer_country);
    // Only kind_index 1 marks a prepayment; 0 and 2 both give false.
    data.prepayment = input.kind_index == 1;
    data.small_business = input.small_business;
    if (input.small_business)
        data.small_business_notice = kSmallBusinessNotice;
    return data;
}

// Keeps the order of checkXRechnungExport and puts the finding on the seller's tax numbers in
// front. That finding is used only when a VAT ID is present; with an empty one it is dropped,
// whatever checkSellerTaxIds returned. totals is passed straight on and may be null.
QStringList precheckFindings(const EInvoiceExportData &data, EInvoiceTotals *totals)
{
    QStringList findings = checkXRechnungExport(data, totals);
    const QString idFinding = checkSellerTaxIds(data.seller_vat_id, data.seller_tax_id);
    if (!data.seller_vat_id.isEmpty() && !idFinding.isEmpty())
        findings.prepend(idFinding);
    return findings;
}

// The cases are tried in a fixed order and the first match decides: small business, then customer
// not confirmed as a domestic business, then service date. A small business therefore gets its own
// text even with an invalid date.
QString eInvoiceObligationHint(const QDate &serviceDate, bool smallBusiness, bool domesticBusiness)
{
    const QString paperStillPossible = QStringLiteral(
        "Papier oder mit Zustimmung des Empfängers eine normale PDF ist weiterhin möglich. Eine "
        "E-Rechnung kann freiwillig ausgegeben werden.");
    if (smallBusiness)
        return QStringLiteral(
            "Für Umsätze nach § 19 UStG besteht keine Pflicht zur Ausstellung einer E-Rechnung.");
    if (!domesticBusiness)
        return QStringLiteral("Für einen Hinweis zur Übergangsfrist bitte bestätigen, dass der Kunde ein "
                              "inländisches Unternehmen ist.");
    if (!serviceDate.isValid() || serviceDate.year() < 2025)
        return QStringLiteral("Für dieses Leistungsdatum wird keine Übergangsfrist angezeigt.");
    const int year = serviceDate.year();
    // Earlier years have already returned, so this covers 2025 and 2026.
    if (year <= 2026)
        return QStringLiteral("Für diesen Umsatz gilt die allgemeine Übergangsfrist bis Ende 2026. ") +
               paperStillPossible;
    if (year == 2027) {
        // The 2027 transition depends on the turnover of the year before.
        TlProfileSettings settings;
        const QString key = turnoverSettingsKey(2026);
        bool number = false;
        // A missing setting leaves number false, and so does text that is not a whole number; both
        // end in the request to enter the amount. A stored 0 is a valid turnover.
        const qint64 turnover = settings.contains(key) ? settings.value(key).toLongLong(&number) : -1;
        if (!number || turnover < 0)
            return QStringLiteral(
                "Für 2027 hängt die Übergangsfrist vom Gesamtumsatz 2026 ab. Bitte den Betrag "
                "in den Firmeneinstellungen hinterlegen.");
        // 80000000 cents still pass, 80000001 do not. A turnover above the limit leaves the 2027
        // block and gets the same final text as service dates from 2028 on.
        if (turnover <= kTurnoverLimitCents)
            return QStringLiteral(
                       "Die Umsatzgrenze ist eingehalten. Die Übergangsfrist gilt bis Ende 2027. ") +
                   paperStillPossible;
    }
    return QStringLiteral("Für diesen inländischen Geschäftsumsatz ist grundsätzlich eine E-Rechnung "
                          "vorgesehen. Gesetzliche Ausnahmen und Vorgaben öffentlicher Auftraggeber bitte "
                          "gesondert prüfen.");
}
