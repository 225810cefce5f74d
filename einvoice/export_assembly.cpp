/*
 * Gathers what the XML export of one issued invoice needs from the database, the company profile
 * and the user's answers. assembleEInvoiceExport keeps nothing between calls: it starts from the
 * top each time and returns at the first step that refuses or lacks an answer, so the caller
 * repeats the call with the same invoice and a fuller set of answers. The order of the steps
 * therefore decides which question or refusal appears first. The small helpers in front mark the
 * outcome on a copy of the result, and the export data are handed over only at the very end.
 */
#include "einvoice/export_assembly.h"

#include "core/value_helpers.h"
#include "einvoice/export_check.h"
#include "einvoice/final_advances.h"
#include "masterdata/bank_accounts.h"
#include "masterdata/country_codes.h"
#include "masterdata/partner_store.h"
#include "output/invoice_page_layout.h"
#include "sales/invoice_records.h"
#include "sales/invoice_states.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// The result comes in by value, so what was set before the exit, such as document_kind,
// file_base_name or cancelled_by, travels with the refusal.
EInvoiceAssembly refusal(EInvoiceAssembly result, bool warning, const QString &title, const QString &text)
{
    result.step = EInvoiceAssemblyStep::Refused;
    result.warning = warning;
    result.title = title;
    result.text = text;
    return result;
}

// Leaves title, text and prefills alone; whoever asks must set them before the call, as the
// questions for a cancelled invoice and for the buyer data do.
EInvoiceAssembly asking(EInvoiceAssembly result, EInvoiceAssemblyStep step)
{
    result.step = step;
    return result;
}

// The buyer's country kept at issue. An invoice issued before it was kept takes DE only where that
// is certain from today's data; anything else would be a guess, so the export stops naming it.
bool storedBuyerCountry(QSqlDatabase db, qint64 invoiceId, const QString &zip, QString *country,
                        QString *error)
{
    QSqlQuery query(db);
    // The LEFT JOIN keeps the invoice row when no partner matches. p.id is then NULL, which is how
    // the code below tells a missing partner from a partner without a country.
    if (!query.prepare(QStringLiteral("SELECT i.customer_country,p.id,p.country FROM tl_invoices i LEFT "
                                      "JOIN business_partners p ON p.id=i.partner_id WHERE i.id=?"))) {
        *error = query.lastError().text();
        return false;
    }
    query.addBindValue(invoiceId);
    if (!query.exec() || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    // Only NULL counts as never kept. A stored text settles the country here, even one the table
    // does not know, so today's partner data cannot override it.
    if (!query.value(0).isNull()) {
        // Read through the country table: an older invoice may hold "UK" or a name. What the table
        // does not know stays as stored, and the check names it.
        const QString stored = query.value(0).toString();
        const QString code = countryCodeFromText(stored);
        *country = code.isEmpty() ? stored : code;
        return true;
    }
    const QString before =
        QStringLiteral("Zu dieser Rechnung ist kein Land des Kunden gespeichert (ausgestellt "
                       "vor der Länderangabe). ");
    const QString stop =
        QStringLiteral(" Der XML-Export wurde gestoppt, damit keine falsche Anschrift entsteht.");
    // A linked partner decides alone: if its country is empty or not Germany, the export stops,
    // even when the invoice's postcode is a German one.
    if (!query.value(1).isNull()) {
        const QString partnerCountry = query.value(2).toString().trimmed();
        if (countryCodeFromText(partnerCountry) == QLatin1String("DE")) {
            *country = QStringLiteral("DE");
            return true;
        }
        *error = before +
                 (partnerCountry.isEmpty()
                      ? QStringLiteral("Beim Geschäftspartner ist kein Land eingetragen.")
                      : QStringLiteral("Der Geschäftspartner führt das Land „%1“.").arg(partnerCountry)) +
                 stop;
        return false;
    }
    // Reached only without a partner row; the postcode on the invoice is then the last evidence
    // left.
    if (isGermanPostcode(zip)) {
        *country = QStringLiteral("DE");
        return true;
    }
    *error = before + QStringLiteral("Die Postleitzahl „%1“ ist keine deutsche.").arg(zip.trimmed()) + stop;
    return false;
}

} // namespace

QStringList companyPhoneKeys()
{
    return {QStringLiteral("phone"), QStringLiteral("telephone"), QStringLiteral("telefon"),
            QStringLiteral("phone_number")};
}

EInvoiceAssembly assembleEInvoiceExport(const QString &connectionName, qint64 invoiceId, bool zugferd,
                                        const EInvoiceExportAnswers &answers)
{
    const QString xr = QStringLiteral("XRechnung");
    EInvoiceAssembly result;
    // The false means the connection is not opened here, so the caller must already have it open
    // under this name.
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);

    InvoiceHeader header;
    QList<InvoiceLine> lines;
    QString error;
    if (!loadInvoice(db, invoiceId, header, lines, &error))
        return refusal(result, true, xr, error);
    // Filled before the first refusal by status or kind, so those results carry them too.
    result.document_kind = header.document_kind;
    // Slashes would be read as folder separators in a file name: RE/7/12 becomes RE-7-12.
    result.file_base_name = header.number;
    result.file_base_name.replace(QLatin1Char('/'), QLatin1Char('-'))
        .replace(QLatin1Char('\\'), QLatin1Char('-'));

    if (header.status != InvoiceState::Issued)
        return refusal(result, false, xr,
                       QStringLiteral("Nur endgültig ausgestellte Rechnungen können exportiert werden."));
    const bool cancellation = header.document_kind == InvoiceKind::Cancellation;
    const bool advance = header.document_kind == InvoiceKind::Advance;
    const bool finalInvoice = header.document_kind == InvoiceKind::Final;
    // A list of accepted kinds, so a new document kind is refused until it is added here and
    // handled below.
    if (!cancellation && !advance && !finalInvoice && header.document_kind != InvoiceKind::Invoice)
        return refusal(result, false, xr,
                       QStringLiteral("Diese Belegart wird vom XML-Testexport nicht unterstützt."));
    // From here on a ZUGFeRD export is a plain invoice; the branches for cancellations, advances
    // and final invoices below serve XRechnung alone.
    if (zugferd && header.document_kind != InvoiceKind::Invoice)
        return refusal(result, false, QStringLiteral("ZUGFeRD-Testexport"),
                       QStringLiteral("Der ZUGFeRD-Ausgang unterstützt in diesem Stand ausgestellte "
                                      "Standardrechnungen."));

    // A cancelled invoice is still issued; exporting it is allowed, but not without a word.
    QSqlQuery cancelledBy(db);
    // cancels_id points from the cancellation to its original. A cancellation that is not issued
    // yet raises no question, and with several the one with the lowest id is named.
    if (!cancelledBy.prepare(QStringLiteral("SELECT invoice_number FROM tl_invoices WHERE cancels_id=? AND "
                                            "status='Ausgestellt' ORDER BY id LIMIT 1")))
        return refusal(result, true, xr, cancelledBy.lastError().text());
    cancelledBy.addBindValue(header.id);
    if (!cancelledBy.exec())
        return refusal(result, true, xr, cancelledBy.lastError().text());
    if (cancelledBy.next()) {
        result.cancelled_by = cancelledBy.value(0).toString();
        // cancelled_by is already set at this point, so it also reaches the caller after a Yes, in
        // the Ready result.
        if (!answers.export_cancelled.has_value()) {
            result.title = QStringLiteral("Stornierte Rechnung");
            result.text = QStringLiteral("Die Rechnung %1 wurde mit der Stornorechnung %2 storniert.\n"
                                         "Trotzdem als Rechnung exportieren?")
                              .arg(header.number, result.cancelled_by);
            return asking(result, EInvoiceAssemblyStep::AskCancelledExport);
        }
        if (!*answers.export_cancelled) {
            result.step = EInvoiceAssemblyStep::Stopped;
            return result;
        }
    }

    // An advance gets past this block only with a Yes, which is why data.prepayment can later be
    // set from the document kind alone.
    if (advance) {
        if (!answers.prepayment.has_value())
            return asking(result, EInvoiceAssemblyStep::AskPrepayment);
        if (!*answers.prepayment) {
            result.step = EInvoiceAssemblyStep::Stopped;
            return result;
        }
    }

    // The id under which the stored contact data are read. For a cancellation it is switched to
    // the original: cancellation 12 of invoice 8 reads the row of invoice 8.
    qint64 buyerDataInvoiceId = header.id;
    QString cancelledDate;
    if (cancellation) {
        // As for the cancellation itself: a payment that a reversal has cancelled leaves the original unpaid.
        QSqlQuery original(db);
        // The inner NOT EXISTS picks payments without a reversal, the outer one demands that there
        // are none. One payment that was reversed lets the original through; a second one without
        // a reversal blocks it.
        bool found = original.prepare(QStringLiteral(
            "SELECT o.id,o.invoice_number,o.invoice_date FROM tl_invoices c JOIN tl_invoices o "
            "ON c.cancels_id=o.id WHERE c.id=? AND o.status='Ausgestellt' AND NOT EXISTS(SELECT 1 FROM "
            "tl_invoice_payments p WHERE p.invoice_id=o.id AND NOT EXISTS(SELECT 1 FROM tl_payment_reversals "
            "r WHERE r.original_payment_id=p.id))"));
        if (found) {
            original.addBindValue(header.id);
            found = original.exec() && original.next();
        }
        // A failed query and an original that does not qualify end in the same refusal.
        if (!found)
            return refusal(result, true, QStringLiteral("Storno-XML"),
                           QStringLiteral("Eine unbezahlte Originalrechnung mit eindeutiger Verknüpfung ist "
                                          "erforderlich."));
        buyerDataInvoiceId = original.value(0).toLongLong();
        result.cancelled_number = original.value(1).toString();
        cancelledDate = original.value(2).toString();
        // Every line is tested before any sign is turned. A positive price would become negative
        // below; zero is accepted, and -2500 becomes 2500.
        for (const InvoiceLine &line : lines) {
            if (line.unit_price_cents > 0)
                return refusal(
                    result, true, QStringLiteral("Storno-XML"),
                    QStringLiteral("Der gespeicherte Stornobeleg enthält eine positive Position. Bitte "
                                   "Beleg prüfen."));
        }
        // The credit note carries the amounts positive.
        for (InvoiceLine &line : lines)
            line.unit_price_cents = -line.unit_price_cents;
    }

    bool smallBusiness = false;
    QString notice;
    // Read under the document's own id, for a cancellation too, not under that of its original.
    if (!loadInvoiceTaxSnapshot(db, header.id, &smallBusiness, &notice, &error))
        return refusal(result, true, xr, error);

    // Comes before the buyer dialog, so nobody types in contact data for an invoice that its
    // stored tax ids stop anyway.
    const QString idFinding = checkSellerTaxIds(header.seller_vat_id, header.seller_tax_id);
    if (!idFinding.isEmpty())
        return refusal(result, true, QStringLiteral("XRechnung: USt-IdNr. prüfen"), idFinding);

    // Must follow the sign change above, because the lines are taken over here.
    EInvoiceExportData data = buildEInvoiceExportData(header, lines);
    data.credit_note = cancellation;
    data.prepayment = advance;
    if (cancellation) {
        data.cancelled_number = result.cancelled_number;
        data.cancelled_date = cancelledDate;
    }
    data.small_business = smallBusiness;
    data.small_business_notice = notice;
    // The seller's country comes from the current company profile, unlike the buyer's, which is
    // looked up on the invoice first.
    data.seller_country = companyCountryCode(companyProfileValue(connectionName, QStringLiteral("country")));
    if (!storedBuyerCountry(db, header.id, header.customer_zip, &data.buyer_country, &error))
        return refusal(result, true, xr, error);

    if (finalInvoice && !collectFinalInvoiceAdvances(connectionName, header, data, &error))
        return refusal(result, true, QStringLiteral("Schlussrechnung-XML"), error);

    QSqlQuery exists(db);
    // The table may be missing from a database. Preparing the SELECT on it would then fail and
    // refuse the export; this way a missing table counts as a missing row and leads to the buyer
    // question.
    if (!exists.exec(
            QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name='tl_invoice_xrechnung'")))
        return refusal(result, true, xr, exists.lastError().text());
    bool haveRow = false;
    if (exists.next()) {
        QSqlQuery stored(db);
        if (!stored.prepare(
                QStringLiteral("SELECT seller_email,buyer_email,buyer_reference,seller_phone,"
                               "account_name,bank_bic FROM tl_invoice_xrechnung WHERE invoice_id=?")))
            return refusal(result, true, xr, stored.lastError().text());
        stored.addBindValue(buyerDataInvoiceId);
        if (!stored.exec())
            return refusal(result, true, xr, stored.lastError().text());
        if (stored.next()) {
            haveRow = true;
            // The stored values win over any answers. The IBAN is not part of this row and stays
            // as buildEInvoiceExportData left it.
            data.seller_email = stored.value(0).toString();
            data.buyer_email = stored.value(1).toString();
            data.buyer_reference = stored.value(2).toString();
            data.seller_phone = stored.value(3).toString();
            data.account_holder = stored.value(4).toString();
            data.bic = stored.value(5).toString();
        }
    }
    if (!haveRow) {
        if (!answers.buyer.has_value()) {
            result.prefill_seller_email = companyEmail(connectionName);
            result.prefill_buyer_email = invoicePartnerEmail(db, header.id);
            return asking(result, EInvoiceAssemblyStep::AskBuyerData);
        }
        // Trimmed because checkEInvoiceExport matches the addresses as they are, and a trailing
        // space would fail there although the dialog's check accepts it.
        data.seller_email = answers.buyer->seller_email.trimmed();
        data.buyer_email = answers.buyer->buyer_email.trimmed();
        data.buyer_reference = answers.buyer->buyer_reference.trimmed();
        // The same keys as the letterhead, so the XML and the PDF show the same number.
        data.seller_phone = readFirstProfileValue(connectionName, companyPhoneKeys());
        // Holder and BIC are looked up from the IBAN on the invoice and taken over together with
        // it, so the three belong to one account.
        const SellerBankDetails bank = sellerBankDetails(db, header.seller_iban);
        data.iban = bank.iban;
        data.account_holder = bank.accountHolder;
        data.bic = bank.bic;
    }

    // A tax number alone does not spare the question; only a VAT id does.
    if (data.seller_vat_id.trimmed().isEmpty()) {
        // No answer yet means ask, an empty answer means refuse. If both were treated alike, a
        // cancelled input would bring the same question up again.
        if (!answers.seller_identifier.has_value())
            return asking(result, EInvoiceAssemblyStep::AskSellerIdentifier);
        data.seller_identifier = answers.seller_identifier->trimmed();
        if (data.seller_identifier.isEmpty())
            return refusal(result, true, zugferd ? QStringLiteral("ZUGFeRD") : xr,
                           QStringLiteral("Für diesen Export fehlt eine Verkäuferkennung (BR-CO-26)."));
    }

    // The only place where data enters the result, so it is filled for Ready alone.
    result.data = data;
    result.step = EInvoiceAssemblyStep::Ready;
    return result;
}
