/*
 * Turns a draft into an issued invoice in stages. checkIssueDraft loads and tests the stored
 * draft, checkIssueInput tests the entered seller, advances and Skonto against it, and
 * buildIssueRequest combines the results into a request. runInvoiceIssue writes that request in
 * one transaction, with the status change as the last write. The early checks explain problems to
 * the user; the advances, the buyer's country and the draft status are tested again inside the
 * transaction, because the database may have changed since. Refusals travel as kind, title and
 * text, and the kind picks the prompt.
 */
#include "sales/invoice_issue.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "core/value_helpers.h"
#include "masterdata/country_codes.h"
#include "masterdata/entry_checks.h"
#include "masterdata/tax_status.h"
#include "payments/payment_schema.h"
#include "sales/bound_sql.h"
#include "sales/invoice_schema.h"
#include "sales/invoice_states.h"
#include "sales/invoice_totals.h"

#include <QDateTime>
#include <QSqlError>
#include <QVariant>

namespace {

// commitInvoiceIssue compares a refusal's title with this constant to choose how to show it, so
// failures inside the transaction must use it and no other refusal may.
const QString kFailureTitle = QStringLiteral("Ausstellung fehlgeschlagen");

// The constant false result lets a check fill the refusal and leave in one return statement. A
// null refusal drops the text but keeps the result.
bool refuse(IssueRefusal *refusal, IssueRefusal::Kind kind, const QString &title, const QString &text)
{
    if (refusal)
        *refusal = {kind, title, text};
    return false;
}

// ISO dates compare as text in calendar order, which the payment_date comparisons in the SQL below
// rely on.
QString iso(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

// Adds the cents each line has already worked out, so this sum follows the same per-line amounts
// as rateTotals and can be compared with payments to the cent.
qint64 grossOf(const QList<InvoiceLine> &lines)
{
    qint64 gross = 0;
    for (const InvoiceLine &line : lines)
        gross += line.netCents() + line.vatCents();
    return gross;
}

// Basis points are hundredths of a percent: 1900 becomes 19.0 and is written with two decimals, as
// 19,00.
QString percentText(qint64 basisPoints)
{
    return germanLocale().toString(double(basisPoints) / 100.0, 'f', 2);
}

} // namespace

// The order is a contract: buildIssueRequest picks the text by input.kindIndex, so these positions
// must agree with kKindInvoice and kKindFinal.
QStringList issueDocumentKinds()
{
    return {InvoiceKind::Invoice, InvoiceKind::Advance, InvoiceKind::Final};
}

// The checks run in order and the first problem ends them, so the user sees one message at a time.
// The date comes in as a parameter and becomes the issue date, which keeps the later steps on the
// same day even if midnight passes meanwhile.
bool checkIssueDraft(QSqlDatabase db, qint64 invoiceId, const QDate &today, IssueDraft *draft,
                     IssueRefusal *refusal)
{
    IssueDraft result;
    QString error;
    if (!loadInvoice(db, invoiceId, result.header, result.lines, &error))
        return refuse(refusal, IssueRefusal::Warning, QStringLiteral("Rechnung"), error);
    const InvoiceHeader &header = result.header;
    if (header.status != InvoiceState::Draft)
        return refuse(refusal, IssueRefusal::Information, QStringLiteral("Rechnung"),
                      QStringLiteral("Nur Entwuerfe koennen ausgestellt werden."));
    // Trimmed before the test, so a field holding nothing but spaces counts as missing.
    if (result.lines.isEmpty() || header.customer_name.trimmed().isEmpty() ||
        header.customer_street.trimmed().isEmpty() || header.customer_zip.trimmed().isEmpty() ||
        header.customer_city.trimmed().isEmpty())
        return refuse(
            refusal, IssueRefusal::Warning, QStringLiteral("Pflichtangaben"),
            QStringLiteral("Kundenanschrift oder Rechnungspositionen sind unvollstaendig. Bitte das "
                           "Angebot bzw. den Entwurf pruefen."));
    for (const InvoiceLine &line : result.lines) {
        // The negated comparison would also refuse a NaN quantity, which "quantity <= 0" would let
        // through. A price of zero is allowed, and the tax rate must lie between 0 and 10000 basis
        // points, that is 0 to 100 %.
        if (line.description.trimmed().isEmpty() || !(line.quantity > 0) || line.unit_price_cents < 0 ||
            line.tax_bp < 0 || line.tax_bp > 10000)
            return refuse(
                refusal, IssueRefusal::Warning, QStringLiteral("Pflichtangaben"),
                QStringLiteral("Mindestens eine Rechnungsposition ist unvollstaendig oder ungueltig."));
    }
    // Older drafts and partners may hold characters that every e-invoice of the invoice would refuse.
    QString badText =
        firstForbiddenCharacterMessage({{QStringLiteral("Name des Kunden"), header.customer_name},
                                        {QStringLiteral("Straße des Kunden"), header.customer_street},
                                        {QStringLiteral("PLZ des Kunden"), header.customer_zip},
                                        {QStringLiteral("Ort des Kunden"), header.customer_city},
                                        {QStringLiteral("Bemerkung"), header.notes},
                                        {QStringLiteral("Zahlungsbedingungen"), header.payment_terms}});
    // The lines are searched only when the header texts pass, so a header problem is reported
    // first.
    if (badText.isEmpty())
        badText = forbiddenCharacterInLines(result.lines);
    if (!badText.isEmpty())
        return refuse(refusal, IssueRefusal::Warning, QStringLiteral("Unzulässiges Zeichen"), badText);
    // The country is frozen with the invoice; one that no e-invoice can name is refused now.
    QString buyerCountry;
    // The lookup has two ways to fail: false means it could not be carried out and error says why,
    // while true with an empty country means no usable country came out and countryProblem holds
    // the reason.
    QString countryProblem;
    if (!invoiceBuyerCountry(db, header.partner_id, header.customer_zip, &buyerCountry, &error,
                             &countryProblem))
        return refuse(refusal, IssueRefusal::Warning, QStringLiteral("Land des Kunden"), error);
    if (buyerCountry.isEmpty())
        return refuse(refusal, IssueRefusal::Warning, QStringLiteral("Land des Kunden"), countryProblem);
    // The entry is mapped to a code for the test, but the message quotes it as typed so the user
    // can find it in the company data.
    const QString companyCountry = companyProfileValue(db.connectionName(), QStringLiteral("country"));
    if (!isKnownCountryCode(companyCountryCode(companyCountry)))
        return refuse(
            refusal, IssueRefusal::Warning, QStringLiteral("Firmendaten"),
            QStringLiteral("Im Feld „Land“ der Firmendaten steht „%1“. Das ist kein bekanntes Land. "
                           "Bitte in den Firmendaten ein Land wie Deutschland oder DE eintragen.")
                .arg(companyCountry.trimmed()));
    result.issueDate = today;
    // The tax kind is kept as text as well as a flag, because checkServiceDateTaxStatus compares
    // the text with the kind at the service date.
    if (!companyTaxKindAt(db, today, &result.taxKind, &error))
        return refuse(refusal, IssueRefusal::Warning, QStringLiteral("Steuerstatus"), error);
    result.smallBusiness = result.taxKind == QLatin1String("small");
    // For a small business the later steps take the net sum as the invoice amount, both in the
    // confirmation and in the tax snapshot. That holds only while no line carries a tax rate, so a
    // single taxed line stops the issue.
    if (result.smallBusiness) {
        for (const InvoiceLine &line : result.lines) {
            if (line.tax_bp != 0)
                return refuse(
                    refusal, IssueRefusal::Warning, QStringLiteral("Kleinunternehmer-Rechnung"),
                    QStringLiteral("Der Steuerstatus ist Kleinunternehmer nach § 19 UStG. Bitte im "
                                   "Rechnungsentwurf bei JEDER Position die Auswahl '0 %' vornehmen und den "
                                   "Entwurf speichern. Ein gesonderter Steuerausweis ist unzulaessig."));
        }
    }
    // Issuing moves the invoice date to today but keeps the due date: an older draft would be
    // overdue the moment it is issued.
    const QDate due = QDate::fromString(header.due_date, Qt::ISODate);
    // Due today still passes: with today 11 March, a due date of 10 March is refused and 11 March
    // is accepted. An empty or unreadable due date is not refused here; it only rules out Skonto
    // later.
    if (due.isValid() && due < today)
        return refuse(refusal, IssueRefusal::Warning, QStringLiteral("Fälligkeit"),
                      QStringLiteral("Das Fälligkeitsdatum %1 liegt vor dem Ausstellungsdatum %2. Bitte im "
                                     "Entwurf ein Fälligkeitsdatum ab dem %2 eintragen und den Entwurf "
                                     "speichern.")
                          .arg(due.toString(QStringLiteral("dd.MM.yyyy")),
                               today.toString(QStringLiteral("dd.MM.yyyy"))));
    // Copied out after the last check, so a refusal leaves the caller's draft as it was. A null
    // draft makes this a pure check.
    if (draft)
        *draft = result;
    return true;
}

// Builds the seller in layers, each overriding the one before: the values remembered from the last
// issue, then the company profile, then the bank account. The result is a suggestion for the
// dialog, so a failed bank query is not reported.
IssueSeller prefilledIssueSeller(QSqlDatabase db)
{
    IssueSeller seller;
    {
        TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
        // These keys are the ones rememberIssueSeller writes, so a renamed key must change in both
        // places or the remembered value is lost.
        seller.name = settings.value(QStringLiteral("invoice/name")).toString();
        seller.street = settings.value(QStringLiteral("invoice/street")).toString();
        seller.zip = settings.value(QStringLiteral("invoice/zip")).toString();
        seller.city = settings.value(QStringLiteral("invoice/city")).toString();
        seller.taxId = settings.value(QStringLiteral("invoice/taxId")).toString();
        seller.vatId = settings.value(QStringLiteral("invoice/vatId")).toString();
        seller.iban = settings.value(QStringLiteral("invoice/iban")).toString();
    }
    const QString connection = db.connectionName();
    // Pairs each profile key with the seller field it fills, so one loop can apply the same rule
    // to all of them. The pointers stay valid because seller outlives the array.
    const std::pair<const char *, QString *> profile[] = {
        {"company_name", &seller.name}, {"street", &seller.street},    {"postal_code", &seller.zip},
        {"city", &seller.city},         {"tax_number", &seller.taxId}, {"vat_id", &seller.vatId}};
    for (const auto &entry : profile) {
        const QString value = companyProfileValue(connection, QLatin1String(entry.first));
        // An empty profile entry must not erase a remembered value.
        if (!value.isEmpty())
            *entry.second = value;
    }
    QSqlQuery bank(db);
    // The descending sort puts the account marked as default first, and the lowest id decides
    // among equals. Without an account, or with an empty IBAN, the remembered one stays.
    if (bank.exec(QStringLiteral(
            "SELECT iban FROM tl_company_bank_accounts ORDER BY is_default DESC,id LIMIT 1")) &&
        bank.next()) {
        const QString iban = bank.value(0).toString();
        if (!iban.isEmpty())
            seller.iban = iban;
    }
    return seller;
}

// Finds the advances a final invoice of this customer may deduct. SQL narrows them to issued ones
// not yet used, then their gross and paid sums are fetched in one batch and compared here. The
// list is only an offer: checkIssueInput and runInvoiceIssue test the chosen advances again.
bool loadAdvanceCandidates(QSqlDatabase db, qint64 partnerId, QList<AdvanceCandidate> *candidates,
                           QString *error)
{
    candidates->clear();
    // A draft without a partner has no advances to offer, which is a success with an empty list
    // and not an error.
    if (partnerId <= 0)
        return true;
    QSqlQuery query(db);
    if (!runBound(query,
                  QStringLiteral(
                      "SELECT id,invoice_number FROM tl_invoices a WHERE partner_id=? AND "
                      "document_kind='Abschlagsrechnung' AND status='Ausgestellt' AND NOT EXISTS(SELECT 1 "
                      "FROM tl_invoice_used_advances f WHERE f.advance_id=a.id) ORDER BY invoice_date,id"),
                  {qlonglong(partnerId)}, error))
        return false;
    // The rows are copied out and the statement is finished before the totals are queried on the
    // same connection, so no read stays open across those calls.
    QList<std::pair<qint64, QString>> listed;
    while (query.next())
        listed.append({query.value(0).toLongLong(), query.value(1).toString()});
    query.finish();
    // Sums of this customer's free advances only, not of every invoice.
    QList<qint64> ids;
    for (const auto &advance : std::as_const(listed))
        ids.append(advance.first);
    QMap<qint64, qint64> gross;
    QMap<qint64, qint64> paid;
    if (!invoiceGrossTotalsFor(db, ids, gross, error) || !paidCentsForInvoices(db, ids, paid, error))
        return false;
    for (const auto &[id, number] : std::as_const(listed)) {
        // An advance without a payment may be absent from the paid map, which counts as unpaid.
        // With a gross of 11900 cents, a paid sum of 11900 is listed, while 11899 and 12000 are
        // both left out.
        const auto grossIt = gross.constFind(id);
        const auto paidIt = paid.constFind(id);
        // Partly paid and overpaid advances stay out: only an exact settlement can be deducted.
        if (grossIt == gross.cend() || grossIt.value() <= 0 || paidIt == paid.cend() ||
            paidIt.value() != grossIt.value())
            continue;
        AdvanceCandidate candidate;
        candidate.id = id;
        candidate.number = number;
        candidate.grossCents = grossIt.value();
        // Shown for selection and quoted again by checkIssueInput when the advance cannot be taken
        // over.
        candidate.text = candidate.number + QStringLiteral(" · ") + formatCentsDe(candidate.grossCents);
        candidates->append(candidate);
    }
    return true;
}

// Groups net and VAT cents by tax rate, first being net and second VAT. A rate seen for the first
// time starts at zero for both. Two lines at 1900 with 10000 and 5000 net and 1900 and 950 VAT
// give one entry of 15000 and 2850.
RateTotals rateTotals(const QList<InvoiceLine> &lines)
{
    RateTotals totals;
    for (const InvoiceLine &line : lines) {
        auto &entry = totals[line.tax_bp];
        entry.first += line.netCents();
        entry.second += line.vatCents();
    }
    return totals;
}

// Expects a draft that checkIssueDraft has filled, because it relies on its issue date and
// small-business flag. The selection is written only when every check passes, and it carries the
// advances, their lines and the Skonto rate on to the totals and the request.
bool checkIssueInput(QSqlDatabase db, const IssueDraft &draft, const IssueInput &input,
                     IssueSelection *selection, IssueRefusal *refusal)
{
    const IssueSeller &seller = input.seller;
    // Name and full address are required, but one of tax number and VAT ID is enough.
    if (seller.name.trimmed().isEmpty() || seller.street.trimmed().isEmpty() ||
        seller.zip.trimmed().isEmpty() || seller.city.trimmed().isEmpty() ||
        (seller.taxId.trimmed().isEmpty() && seller.vatId.trimmed().isEmpty()))
        return refuse(
            refusal, IssueRefusal::Warning, QStringLiteral("Aussteller unvollstaendig"),
            QStringLiteral("Bitte Firmenname, Anschrift und Steuernummer oder USt-IdNr. eintragen."));
    const QString vatIdMessage = vatIdFormatMessage(seller.vatId);
    if (!vatIdMessage.isEmpty())
        return refuse(refusal, IssueRefusal::Warning, QStringLiteral("USt-IdNr. prüfen"), vatIdMessage);
    // What is typed here is frozen with the invoice and would break every e-invoice of it.
    const QString badText =
        firstForbiddenCharacterMessage({{QStringLiteral("Firmenname"), seller.name},
                                        {QStringLiteral("Straße"), seller.street},
                                        {QStringLiteral("PLZ"), seller.zip},
                                        {QStringLiteral("Ort"), seller.city},
                                        {QStringLiteral("Steuernummer"), seller.taxId},
                                        {QStringLiteral("USt-IdNr."), seller.vatId},
                                        {QStringLiteral("IBAN"), seller.iban},
                                        {QStringLiteral("E-Mail des Ausstellers"), input.sellerEmail},
                                        {QStringLiteral("E-Mail des Käufers"), input.buyerEmail},
                                        {QStringLiteral("Käuferreferenz"), input.buyerReference}});
    if (!badText.isEmpty())
        return refuse(refusal, IssueRefusal::Warning, QStringLiteral("Unzulässiges Zeichen"), badText);

    IssueSelection result;
    const QString finalTitle = QStringLiteral("Schlussrechnung");
    // Checked advances matter only for a final invoice; for the other kinds they are ignored and
    // the selection stays without deductions.
    if (input.kindIndex == kKindFinal) {
        // Starts from the draft's own sums and takes each advance off at its own rate. A draft
        // with 100000 net and 19000 VAT at 1900, less an advance of 30000 and 5700, keeps 70000
        // and 13300.
        RateTotals totals = rateTotals(draft.lines);
        for (const AdvanceCandidate &row : input.checkedAdvances) {
            InvoiceHeader advance;
            QList<InvoiceLine> lines;
            QString error;
            bool hasSnapshot = false;
            const bool loaded = loadInvoice(db, row.id, advance, lines, &error) &&
                                loadInvoiceTaxSnapshot(db, row.id, &hasSnapshot, nullptr, &error);
            // The advance is loaded again instead of relying on the listed candidate.
            // runInvoiceIssue stores a tax snapshot just for small-business invoices, so its
            // presence tells how the advance was taxed, and a mismatch with the draft would mix
            // two kinds of taxation in one invoice.
            if (!loaded || lines.isEmpty() || advance.partner_id != draft.header.partner_id ||
                advance.document_kind != InvoiceKind::Advance || advance.status != InvoiceState::Issued ||
                hasSnapshot != draft.smallBusiness)
                return refuse(
                    refusal, IssueRefusal::Warning, finalTitle,
                    QStringLiteral("Abschlag %1 konnte nicht mit derselben Besteuerungsart übernommen "
                                   "werden. %2")
                        .arg(row.text, loaded ? QString() : error));
            for (const InvoiceLine &line : lines) {
                auto &entry = totals[line.tax_bp];
                entry.first -= line.netCents();
                entry.second -= line.vatCents();
            }
            const qint64 gross = grossOf(lines);

            QSqlQuery paid(db);
            const QString serviceDate = iso(input.serviceDate);
            // Payments less reversals booked up to the service date must equal the advance's
            // gross. An advance of 11900 paid on 5 March counts as 0 for a service date of 4 March
            // and is refused. COALESCE turns the sum over no rows from NULL into 0.
            const bool read = runBound(
                paid,
                QStringLiteral("SELECT COALESCE((SELECT SUM(amount_cents) FROM tl_invoice_payments WHERE "
                               "invoice_id=? AND payment_date<=?),0) - COALESCE((SELECT SUM(amount_cents) "
                               "FROM tl_payment_reversals WHERE invoice_id=? AND payment_date<=?),0)"),
                {qlonglong(row.id), serviceDate, qlonglong(row.id), serviceDate}, &error);
            if (!read || !paid.next() || paid.value(0).toLongLong() != gross)
                return refuse(refusal, IssueRefusal::Warning, finalTitle,
                              QStringLiteral("Abschlag %1 war am gewählten Leistungsdatum nicht vollständig "
                                             "bezahlt. Bitte Leistungsdatum und Zahlungsbuchungen prüfen.")
                                  .arg(advance.number));
            // The gross kept here is the amount runInvoiceIssue compares the payments with again.
            result.advances.append({row.id, advance.number, gross});
            result.deductionLines.append(lines);
        }
        // Without this, a final invoice could be issued that deducts nothing.
        if (result.advances.isEmpty())
            return refuse(
                refusal, IssueRefusal::Warning, finalTitle,
                QStringLiteral("Wähle mindestens einen vollständig bezahlten Abschlag dieses Auftrags."));
        // Tested for each rate, because a surplus at one rate could hide a negative amount at
        // another. An advance at a rate the draft does not use starts from zero, goes negative and
        // is caught here too. A remainder of exactly zero passes.
        for (const auto &entry : std::as_const(totals)) {
            if (entry.first < 0 || entry.second < 0)
                return refuse(
                    refusal, IssueRefusal::Warning, finalTitle,
                    QStringLiteral("Die gewählten Abschläge übersteigen die Netto- oder Steuerbeträge "
                                   "der Schlussrechnung für mindestens einen Steuersatz."));
        }
    }

    // A percentage of 2 becomes 200 basis points. Zero or less means no Skonto, and then the
    // number of days is not looked at.
    result.skontoBp = hundredthsFromDecimal(input.skontoPercent);
    if (result.skontoBp > 0) {
        // The period may end on the due date, not after it.
        const QDate due = QDate::fromString(draft.header.due_date, Qt::ISODate);
        // Issued on 1 March with 14 days, the period ends on 15 March: a due date of 15 March
        // passes, 14 March is refused. Without a valid due date there is nothing to measure the
        // period against, so Skonto is refused as well.
        if (input.kindIndex != kKindInvoice || !due.isValid() ||
            draft.issueDate.addDays(input.skontoDays) > due)
            return refuse(refusal, IssueRefusal::Warning, QStringLiteral("Skonto"),
                          QStringLiteral("Skonto ist für Standardrechnungen vorgesehen. Die Skontofrist darf "
                                         "nicht nach der Fälligkeit enden."));
    }
    if (selection)
        *selection = result;
    return true;
}

// Neither checkIssueInput nor runInvoiceIssue makes this comparison, so the caller has to run it
// before issuing, with the service date that goes into the request.
bool checkServiceDateTaxStatus(QSqlDatabase db, const IssueDraft &draft, const QDate &serviceDate,
                               IssueRefusal *refusal)
{
    QString kind;
    QString error;
    if (!companyTaxKindAt(db, serviceDate, &kind, &error))
        return refuse(refusal, IssueRefusal::Warning, QStringLiteral("Steuerstatus"), error);
    // Compared as texts: no period at one date and "regular" at the other is a difference too.
    if (kind != draft.taxKind)
        return refuse(refusal, IssueRefusal::Warning, QStringLiteral("Steuerstatus"),
                      QStringLiteral("Der Steuerstatus am Leistungsdatum unterscheidet sich vom "
                                     "Ausstellungsdatum. Dieser Sonderfall muss vor einer Ausstellung "
                                     "steuerlich geprueft werden."));
    return true;
}

// Deductions are subtracted at their own rate first and the sums are formed afterwards, so the
// per-rate figures and the totals agree. An entry of 70000 net and 13300 VAT adds 70000 to the net
// and 83300 to the gross.
IssueTotals issueTotals(const QList<InvoiceLine> &draftLines, const QList<InvoiceLine> &deductionLines)
{
    IssueTotals totals;
    totals.rates = rateTotals(draftLines);
    for (const InvoiceLine &line : deductionLines) {
        auto &entry = totals.rates[line.tax_bp];
        entry.first -= line.netCents();
        entry.second -= line.vatCents();
    }
    for (const auto &entry : std::as_const(totals.rates)) {
        totals.netCents += entry.first;
        totals.grossCents += entry.first + entry.second;
    }
    return totals;
}

// The confirmation and the request should both take their totals from here, so the amount the user
// agrees to is the one that is stored.
IssueTotals issueTotalsFor(const IssueDraft &draft, const IssueInput &input, const IssueSelection &selection)
{
    return issueTotals(draft.lines,
                       input.kindIndex == kKindFinal ? selection.deductionLines : QList<InvoiceLine>());
}

// Adds the Skonto sentence to the draft's own terms and leaves them unchanged when there is no
// Skonto. The deadline counts from the issue date, the same base checkIssueInput uses for its
// limit.
QString issuePaymentTerms(const QString &draftTerms, const QDate &issueDate, qint64 skontoBp, int skontoDays,
                          qint64 grossCents)
{
    QString terms = draftTerms;
    if (skontoBp <= 0)
        return terms;
    if (!terms.trimmed().isEmpty())
        terms += QLatin1Char('\n');
    // The amount to pay is the gross less the rounded discount, so the two printed amounts add up
    // to the gross. For 119000 cents at 200 basis points the discount is 2380 and the payment
    // 116620.
    const qint64 discount = basisPointShare(grossCents, int(skontoBp));
    terms += QStringLiteral("Bei Zahlung bis %1: %2 % Skonto (%3), Zahlbetrag %4.")
                 .arg(issueDate.addDays(skontoDays).toString(QStringLiteral("dd.MM.yyyy")),
                      percentText(skontoBp), formatCentsDe(discount), formatCentsDe(grossCents - discount));
    return terms;
}

// The advances are listed with their gross amounts for information; the sums below them already
// have these deductions taken off and must not be reduced again.
QString issueConfirmationText(const QString &documentKind, const QString &customerName,
                              const QList<AdvanceChoice> &advances, bool smallBusiness,
                              const IssueTotals &totals)
{
    QString text = documentKind + QStringLiteral("\nKunde: ") + customerName;
    for (const AdvanceChoice &advance : advances)
        text +=
            QStringLiteral("\nAbschlag %1: \u2212%2").arg(advance.number, formatCentsDe(advance.grossCents));
    text += QLatin1Char('\n');
    text += smallBusiness ? QStringLiteral("Rechnungsbetrag: ") : QStringLiteral("Netto: ");
    text += formatCentsDe(totals.netCents);
    text += QLatin1Char('\n');
    if (smallBusiness) {
        text += QStringLiteral("Keine Umsatzsteuer ausgewiesen (§ 19 UStG).\n") + smallBusinessNotice();
    } else {
        // Rates whose VAT has dropped to zero through deductions are still listed, so the text
        // shows each rate the invoice uses.
        for (auto it = totals.rates.cbegin(); it != totals.rates.cend(); ++it)
            text += QStringLiteral("%1 % USt.: %2   ")
                        .arg(percentText(it.key()), formatCentsDe(it.value().second));
        text += QStringLiteral("\nBrutto: ") + formatCentsDe(totals.grossCents);
    }
    text += QStringLiteral(
        "\n\nDie Rechnungsnummer wird jetzt dauerhaft vergeben. Die Rechnung und ihre Positionen koennen "
        "danach "
        "nicht mehr bearbeitet oder geloescht werden. Eine Korrektur muss spaeter ueber einen eigenen "
        "Storno-/Korrekturbeleg erfolgen. Diese Version ist noch keine zertifizierte "
        "E-Rechnungslösung.\n\nJetzt "
        "verbindlich ausstellen?");
    return text;
}

// Combines what the checks have produced and tests nothing itself, so draft and selection must
// come from successful checks of the same input.
IssueRequest buildIssueRequest(const IssueDraft &draft, const IssueInput &input,
                               const IssueSelection &selection, const EInvoiceExportData &xrechnung)
{
    const bool isFinal = input.kindIndex == kKindFinal;
    const IssueTotals totals = issueTotalsFor(draft, input, selection);
    IssueRequest request;
    request.invoiceId = draft.header.id;
    request.partnerId = draft.header.partner_id;
    request.issueDate = draft.issueDate;
    request.serviceDate = input.serviceDate;
    // An index outside the list gives an empty kind here, not a crash.
    request.documentKind = issueDocumentKinds().value(input.kindIndex);
    request.paymentTerms = issuePaymentTerms(draft.header.payment_terms, draft.issueDate, selection.skontoBp,
                                             input.skontoDays, totals.grossCents);
    request.seller = input.seller;
    request.smallBusiness = draft.smallBusiness;
    // For a small business this becomes the amount in the tax snapshot.
    request.netAfterDeductions = totals.netCents;
    // runInvoiceIssue deducts whatever advances the request lists without looking at the document
    // kind, so they may be set only for a final invoice.
    if (isFinal)
        request.advances = selection.advances;
    // Final invoices carry no e-invoice data: the dialog disables the group for them.
    request.prepareXRechnung = input.prepareXRechnung && !isFinal;
    request.xrechnung = xrechnung;
    return request;
}

// The counter is padded with zeros to six digits: year 2025 and counter 42 give RE-2025-000042. A
// counter above 999999 makes the number longer and is not cut.
QString invoiceNumberFor(int year, qint64 counter)
{
    return QStringLiteral("RE-%1-%2").arg(year).arg(qlonglong(counter), 6, 10, QLatin1Char('0'));
}

// Draws the next number of a year in three steps: create the year's counter at 0 if it is missing,
// add one, read it back. The first number of a new year is therefore 1. It has to run inside the
// caller's transaction, so that a failed issue returns the number and leaves no gap. On failure
// the driver's text stays in query, where the caller reads it.
bool nextInvoiceNumber(QSqlQuery &query, int year, QString *number)
{
    const QString statements[] = {
        QStringLiteral("INSERT OR IGNORE INTO tl_invoice_counters(year,last_number) VALUES (?,0)"),
        QStringLiteral("UPDATE tl_invoice_counters SET last_number=last_number+1 WHERE year=?"),
        QStringLiteral("SELECT last_number FROM tl_invoice_counters WHERE year=?")};
    for (const QString &statement : statements) {
        if (!query.prepare(statement))
            return false;
        // Works for all three statements because each has the year as its single placeholder.
        query.addBindValue(year);
        if (!query.exec())
            return false;
    }
    // The loop ends on the SELECT, so this reads its row.
    if (!query.next())
        return false;
    const qint64 counter = query.value(0).toLongLong();
    // Releases the result so the caller can use the same query for its next statement.
    query.finish();
    if (number)
        *number = invoiceNumberFor(year, counter);
    return true;
}

// Copies the lines inside the database, with quantity, price and sign unchanged; the source tag is
// what sets the copies apart from the target's own lines. A source without lines counts as a
// failure, since a deduction that adds no rows would leave the invoice too high.
bool copyInvoiceLines(QSqlQuery &query, qint64 targetId, qint64 sourceId, int positionOffset,
                      const QString &descriptionPrefix, const QString &sourceTag)
{
    if (!query.prepare(QStringLiteral(
            "INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,quantity,unit_price_cents,"
            "discount_bp,tax_bp,source) SELECT "
            "?,position+?,sku,?||description,unit,quantity,unit_price_cents,"
            "discount_bp,tax_bp,? FROM tl_invoice_lines WHERE invoice_id=?")))
        return false;
    // The values follow the placeholders from left to right, so the target id comes first and the
    // source id last.
    query.addBindValue(qlonglong(targetId));
    query.addBindValue(positionOffset);
    // A null QString is bound as SQL NULL, and NULL joined with a description gives NULL, which
    // would lose the text.
    query.addBindValue(notNullText(descriptionPrefix));
    query.addBindValue(notNullText(sourceTag));
    query.addBindValue(qlonglong(sourceId));
    return query.exec() && query.numRowsAffected() > 0;
}

// Keeps the notice wording and the amount as they are at issue. The mere existence of this row
// later tells checkIssueInput that an advance was issued by a small business, so it must not be
// written for other invoices.
bool storeInvoiceTaxSnapshot(QSqlDatabase db, qint64 invoiceId, qint64 amountCents, QString *error)
{
    if (!ensureSmallBusinessSnapshotSchema(db, error))
        return false;
    QSqlQuery query(db);
    return runBound(query,
                    QStringLiteral("INSERT INTO tl_invoice_tax_snapshots_v12 (invoice_id,tax_kind,tax_notice,"
                                   "amount_cents) VALUES (?,'small',?,?)"),
                    {qlonglong(invoiceId), smallBusinessNotice(), qlonglong(amountCents)}, error);
}

bool ensureInvoiceXRechnungTable(QSqlDatabase db, QString *error)
{
    return ensureXRechnungDataSchema(db, error);
}

// All writes share one transaction and each failure returns before the commit, so number,
// deductions, snapshot and status take effect together or not at all. Rows that belong to the
// invoice are written while it is still a draft, and the status change closes it.
bool runInvoiceIssue(QSqlDatabase db, const IssueRequest &request, QString *number, IssueRefusal *refusal)
{
    // Gives failures inside the transaction the shared title that commitInvoiceIssue looks for.
    auto failed = [refusal](const QString &text) {
        return refuse(refusal, IssueRefusal::Critical, kFailureTitle, text);
    };
    TlTransaction transaction(db);
    if (!transaction.isActive())
        return refuse(refusal, IssueRefusal::Critical, QStringLiteral("Datenbank"), transaction.errorText());

    QSqlQuery query(db);
    QString issued;
    // The year comes from the issue date, not the service date: work done on 30 December 2024 and
    // invoiced on 2 January 2025 gets a 2025 number.
    if (!nextInvoiceNumber(query, request.issueDate.year(), &issued))
        return failed(query.lastError().text());

    QString error;
    const QString serviceDate = iso(request.serviceDate);
    for (const AdvanceChoice &advance : request.advances) {
        // The stored state decides, not what the dialog saw: still free, fully paid by the service
        // date and nothing booked after it.
        const bool guarded = runBound(
            query,
            QStringLiteral(
                "SELECT 1 FROM tl_invoices a WHERE id=? AND partner_id=? AND "
                "document_kind='Abschlagsrechnung' "
                "AND status='Ausgestellt' AND NOT EXISTS(SELECT 1 FROM tl_invoice_used_advances f WHERE "
                "f.advance_id=a.id) AND COALESCE((SELECT SUM(amount_cents) FROM tl_invoice_payments WHERE "
                "invoice_id=a.id),0) - COALESCE((SELECT SUM(amount_cents) FROM tl_payment_reversals WHERE "
                "invoice_id=a.id),0)=? AND COALESCE((SELECT SUM(amount_cents) FROM tl_invoice_payments WHERE "
                "invoice_id=a.id AND payment_date<=?),0) - COALESCE((SELECT SUM(amount_cents) FROM "
                "tl_payment_reversals WHERE invoice_id=a.id AND payment_date<=?),0)=? AND NOT EXISTS(SELECT "
                "1 "
                "FROM tl_invoice_payments WHERE invoice_id=a.id AND payment_date>?) AND NOT EXISTS(SELECT 1 "
                "FROM "
                "tl_payment_reversals WHERE invoice_id=a.id AND payment_date>?)"),
            {qlonglong(advance.id), qlonglong(request.partnerId), qlonglong(advance.grossCents), serviceDate,
             serviceDate, qlonglong(advance.grossCents), serviceDate, serviceDate},
            &error);
        // No row means at least one condition failed, and the message covers them all. The guard
        // is stricter than checkIssueInput: a payment of 100 after the service date and its later
        // reversal leave the paid sum unchanged, but the two bookings still block the deduction.
        if (!guarded || !query.next())
            return failed(QStringLiteral("Abschlag %1 kann nicht verrechnet werden. Prüfe Zahlungseingänge, "
                                         "Leistungsdatum und bisherige Verrechnungen.")
                              .arg(advance.number));
        if (!runBound(
                query,
                QStringLiteral("SELECT COALESCE(MAX(position),0) FROM tl_invoice_lines WHERE invoice_id=?"),
                {qlonglong(request.invoiceId)}, &error) ||
            !query.next())
            return failed(error.isEmpty() ? query.lastError().text() : error);
        // Read again for each advance because the previous copy has added lines. With three lines
        // in the draft, an advance with positions 1 and 2 lands on 4 and 5, and the next one
        // starts from offset 5.
        const int offset = query.value(0).toInt();
        query.finish();
        if (!copyInvoiceLines(query, request.invoiceId, advance.id, offset,
                              QStringLiteral("Abzug Abschlag %1: ").arg(advance.number),
                              QStringLiteral("v59_abschlag")))
            return failed(query.lastError().text());
        // Written together with the copied lines, so a deduction is not stored without its link to
        // the advance.
        if (!runBound(
                query,
                QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?)"),
                {qlonglong(advance.id), qlonglong(request.invoiceId)}, &error))
            return failed(error);
    }

    // Uses the net after deductions, which is the full invoice amount when no tax is charged.
    if (request.smallBusiness &&
        !storeInvoiceTaxSnapshot(db, request.invoiceId, request.netAfterDeductions, &error))
        return failed(QStringLiteral("Kleinunternehmer-Snapshot konnte nicht erstellt werden: ") + error);

    // The buyer's country is kept as the partner has it now; a later change of the partner must not
    // move an issued invoice abroad.
    QString buyerCountry;
    // Partner and postcode come from the stored row and not from the request, since the draft may
    // have been saved again in the meantime.
    if (!runBound(query, QStringLiteral("SELECT partner_id,customer_zip FROM tl_invoices WHERE id=?"),
                  {qlonglong(request.invoiceId)}, &error))
        return failed(error);
    // A missing row gives partner 0 and an empty postcode. The empty country is then not blamed,
    // and the UPDATE below reports that the invoice could not be issued.
    const bool draftFound = query.next();
    const qint64 draftPartner = draftFound ? query.value(0).toLongLong() : 0;
    const QString draftZip = draftFound ? query.value(1).toString() : QString();
    query.finish();
    QString countryProblem;
    if (!invoiceBuyerCountry(db, draftPartner, draftZip, &buyerCountry, &error, &countryProblem))
        return failed(error);
    // The partner may have changed since the dialog opened; the rollback gives the number back.
    if (draftFound && buyerCountry.isEmpty())
        return failed(countryProblem);

    // Before the status change: once the invoice is issued its XRechnung row is frozen like its lines.
    if (request.prepareXRechnung) {
        const EInvoiceExportData &data = request.xrechnung;
        if (!ensureInvoiceXRechnungTable(db, &error) ||
            !runBound(
                query,
                QStringLiteral("INSERT INTO tl_invoice_xrechnung(invoice_id,seller_email,buyer_email,"
                               "buyer_reference,seller_phone,account_name,bank_bic) VALUES (?,?,?,?,?,?,?)"),
                {qlonglong(request.invoiceId), notNullText(data.seller_email), notNullText(data.buyer_email),
                 notNullText(data.buyer_reference), notNullText(data.seller_phone),
                 notNullText(data.account_holder), notNullText(data.bic)},
                &error))
            return failed(error);
    }

    const IssueSeller &seller = request.seller;
    // Stored in UTC, while invoice_date is the calendar day from the request. At 00:30 on 2 March
    // in Germany this still shows 1 March, so the two dates can differ by a day.
    const QString issuedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // The status in the WHERE clause is the last gate: a draft that has already been issued
    // matches no row, and the number just drawn is given back. The values must stay in the order
    // of the placeholders.
    const bool updated = runBound(
        query,
        QStringLiteral(
            "UPDATE tl_invoices SET status='Ausgestellt',invoice_number=?,invoice_date=?,issued_at=?,"
            "seller_name=?,seller_street=?,seller_zip=?,seller_city=?,seller_tax_id=?,"
            "seller_vat_id=?,seller_iban=?,service_date=?,document_kind=?,payment_terms=?,customer_country=?,"
            "updated_at=CURRENT_TIMESTAMP WHERE id=? AND status='Entwurf'"),
        {issued, iso(request.issueDate), issuedAt, notNullText(seller.name.trimmed()),
         notNullText(seller.street.trimmed()), notNullText(seller.zip.trimmed()),
         notNullText(seller.city.trimmed()), notNullText(seller.taxId.trimmed()),
         normalizedVatId(seller.vatId), notNullText(seller.iban.trimmed()), serviceDate,
         notNullText(request.documentKind), notNullText(request.paymentTerms), notNullText(buyerCountry),
         qlonglong(request.invoiceId)},
        &error);
    // No row matched: the draft was issued or deleted meanwhile.
    if (!updated || query.numRowsAffected() != 1)
        return failed(QStringLiteral("Rechnung konnte nicht ausgestellt werden: ") +
                      (updated ? QString() : error));

    if (!transaction.commit(&error))
        return failed(QStringLiteral("Speichern fehlgeschlagen: ") + error);
    // Handed out after the commit, so the caller does not see a number that was rolled back.
    if (number)
        *number = issued;
    return true;
}

// Saves the seller for prefilledIssueSeller to offer next time, trimmed and with the VAT ID
// normalised just as the invoice row holds them.
void rememberIssueSeller(const IssueRequest &request)
{
    TlProfileSettings settings(QStringLiteral("Tolvanis"), QStringLiteral("Tolvanis"));
    const IssueSeller &seller = request.seller;
    settings.setValue(QStringLiteral("invoice/name"), seller.name.trimmed());
    settings.setValue(QStringLiteral("invoice/street"), seller.street.trimmed());
    settings.setValue(QStringLiteral("invoice/zip"), seller.zip.trimmed());
    settings.setValue(QStringLiteral("invoice/city"), seller.city.trimmed());
    settings.setValue(QStringLiteral("invoice/taxId"), seller.taxId.trimmed());
    settings.setValue(QStringLiteral("invoice/vatId"), normalizedVatId(seller.vatId));
    settings.setValue(QStringLiteral("invoice/iban"), seller.iban.trimmed());
}

void showIssueRefusal(QWidget *parent, const IssueRefusal &refusal)
{
    // Without a default branch the compiler can warn when a new kind has no prompt.
    switch (refusal.kind) {
    case IssueRefusal::Information:
        TlPrompt::information(parent, refusal.title, refusal.text);
        break;
    case IssueRefusal::Warning:
        TlPrompt::warning(parent, refusal.title, refusal.text);
        break;
    case IssueRefusal::Critical:
        TlPrompt::critical(parent, refusal.title, refusal.text);
        break;
    }
}

void showIssueFailure(QSqlDatabase, QWidget *page, const QString &text)
{
    TlPrompt::critical(page, kFailureTitle, text);
}

// Runs the issue, shows any failure itself and returns true only after the commit, so the caller
// has no message of its own to show.
bool commitInvoiceIssue(QSqlDatabase db, QWidget *parent, const IssueRequest &request, QString *number)
{
    IssueRefusal failure;
    if (!runInvoiceIssue(db, request, number, &failure)) {
        // The title separates a failure inside the transaction from one to open it, which has a
        // different title and is shown by its kind.
        if (failure.title == kFailureTitle)
            showIssueFailure(db, parent, failure.text);
        else
            showIssueRefusal(parent, failure);
        return false;
    }
    // Comes after the commit, so seller data from a failed attempt does not become the next
    // suggestion.
    rememberIssueSeller(request);
    return true;
}
