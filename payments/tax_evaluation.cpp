/*
 * Computes a preliminary VAT overview of one period: output tax from issued invoices, input tax
 * from incoming ones, and their difference. InputReader collects the ids of invoices that can
 * touch the period, adds the documents they depend on, and loads amounts per rate, payment
 * movements and advance links into TaxEvalInputs. Evaluator turns these into detail rows and sums
 * per rate, on cash or accrual basis, and gathers notes and data errors. Periods include their
 * start and exclude their end, both held as yyyy-MM-dd text, so comparing strings compares dates.
 * Advance links must be checked before invoices are evaluated, because that check decides which
 * finals may count.
 */
#include "payments/tax_evaluation.h"

#include "core/value_helpers.h"
#include "masterdata/tax_periods.h"
#include "payments/payment_schema.h"
#include "sales/invoice_states.h"
#include "sales/invoice_totals.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Marks the rows of readIncoming. The cross-check in run() separates input tax from output tax by
// this text, so an outgoing row must not carry it.
const QString kIncomingKind = QStringLiteral("Eingangsbeleg");

// The pattern enforces the fixed width that string comparison needs; the parse then rejects days
// that do not exist. "2024-02-30" passes the first test and fails the second.
bool isValidIsoDate(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return shape.match(text).hasMatch() && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

// Expects low <= high. The callers pass 0 and a gross that evaluateInvoice has already found to be
// positive.
qint64 clampCents(qint64 value, qint64 low, qint64 high)
{
    return std::min(std::max(value, low), high);
}

// A reversed payment and its reversal are both paired and so do not count: an invoice paid with
// 11900 and fully reversed has no standing payments. One unpaired booking is enough for true.
bool hasStandingPayments(const TaxEvalInvoice &invoice)
{
    return std::any_of(invoice.movements.cbegin(), invoice.movements.cend(),
                       [](const TaxMovement &movement) { return !movement.paired; });
}

// An error with the dates at which its document would count; none at all for an error that
// concerns no single document and so every period.
struct DataError
{
    QString text;
    // One date inside the period is enough to report the error. With an empty list and everywhere
    // left false, no period reports it.
    QStringList dates;
    bool everywhere = false;
};

// The evaluation's running state; one object per call.
class Evaluator
{
public:
    Evaluator(QSqlDatabase db, const TaxEvalInputs &inputs, TaxBasis basis, const QString &start,
              const QString &end)
        : m_db(db), m_inputs(inputs), m_invoices(inputs.invoices), m_cash(basis == TaxBasis::Cash),
          m_start(start), m_end(end)
    {
    }

    TaxEvaluation run();

private:
    // With the bounds 2024-01-01 and 2024-02-01, 2024-01-31 counts and 2024-02-01 belongs to the
    // next period. An empty date sorts before the start and so lies outside.
    bool inPeriod(const QString &date) const { return m_start <= date && date < m_end; }
    void addError(const QString &text);
    void addError(const QString &text, const TaxEvalInvoice &invoice);
    QStringList contributionDates(const TaxEvalInvoice &invoice) const;
    QStringList periodErrors() const;
    bool smallBusinessInPeriod() const;
    void checkAdvanceLinks();
    void evaluateInvoice(const TaxEvalInvoice &invoice);
    void evaluateCancellation(const TaxEvalInvoice &cancellation);
    void evaluateByPayments(const TaxEvalInvoice &invoice);
    void evaluateByService(const TaxEvalInvoice &invoice);
    void readIncoming();
    void addOutput(const TaxEvalInvoice &invoice, const QString &kind, const QString &date,
                   const QString &basis, qint64 net, qint64 tax, int rate);

    QSqlDatabase m_db;
    // Held by reference, as is m_invoices: the inputs must outlive the evaluator, which
    // evaluateTaxInputs ensures by running it within one expression.
    const TaxEvalInputs &m_inputs;
    const QMap<qint64, TaxEvalInvoice> &m_invoices;
    bool m_cash;
    QString m_start;
    QString m_end;

    // Keyed by rate in basis points, 1900 for 19 %. The map's key order also gives the order of
    // the sum rows in the result.
    QMap<int, TaxRateAmounts> m_outputSums;
    QMap<int, TaxRateAmounts> m_inputSums;
    // Finals named by at least one link, whether or not that link is sound.
    QSet<qint64> m_linkedFinals;
    // Finals with at least one faulty link. Their error is recorded when they are put here, so
    // evaluateInvoice skips them silently.
    QSet<qint64> m_blockedFinals;
    QList<DataError> m_errors;
    QList<TaxDetailRow> m_rows;
    // Counts documents, not rows: an invoice with two payments in the period and two rates gives
    // four rows but counts once.
    int m_outgoing = 0;
    int m_incoming = 0;
    int m_replacedServiceDates = 0;
};

void Evaluator::addError(const QString &text)
{
    m_errors.append({text, {}, true});
}

// The dates are fixed when the error is recorded, and periodErrors later compares them with the
// period. A document that counts by payments and has none yields no dates, so its error shows up
// nowhere.
void Evaluator::addError(const QString &text, const TaxEvalInvoice &invoice)
{
    m_errors.append({text, contributionDates(invoice), false});
}

// The dates at which the invoice counts, or would count, on this basis.
QStringList Evaluator::contributionDates(const TaxEvalInvoice &invoice) const
{
    QStringList dates;
    const auto movementDates = [&dates](const TaxEvalInvoice &of) {
        for (const TaxMovement &movement : of.movements)
            dates << movement.date;
    };
    const QString &kind = invoice.documentKind;
    // A cancellation is looked at together with its original. The recursion below goes one step
    // deep, since an original that is itself a cancellation is not followed.
    if (kind == InvoiceKind::Cancellation) {
        const auto original = m_invoices.constFind(invoice.cancelsId);
        // On cash basis a cancellation books nothing of its own, so only the dates of its original
        // matter. On accrual basis the later of both dates is the one evaluateCancellation would
        // book at; its own invoice date is added for the case that the original is unusable.
        if (!m_cash) {
            dates << invoice.invoiceDate;
            if (original != m_invoices.cend())
                dates << std::max(invoice.invoiceDate, original->serviceDate);
        }
        // What fails to cancel stays counted with the original.
        if (original != m_invoices.cend() && original->documentKind != InvoiceKind::Cancellation)
            dates << contributionDates(*original);
    } else if (kind != InvoiceKind::Advance && kind != InvoiceKind::Final && kind != InvoiceKind::Invoice) {
        // No rule says which date of an unknown kind counts, so every candidate is listed and the
        // error appears in each period it might belong to.
        dates << invoice.invoiceDate << invoice.serviceDate;
        movementDates(invoice);
    } else if (m_cash || kind == InvoiceKind::Advance) {
        // The same choice as at the end of evaluateInvoice: on cash basis, and for advances on
        // either basis, the payments decide. The two places must change together, or errors are
        // reported in the wrong period.
        movementDates(invoice);
    } else {
        // The same replacement of an invalid service date as in evaluateByService.
        dates << (isValidIsoDate(invoice.serviceDate) ? invoice.serviceDate : invoice.invoiceDate);
    }
    return dates;
}

// Keeps the order of recording. An error with several dates in the period is still listed once.
QStringList Evaluator::periodErrors() const
{
    QStringList texts;
    for (const DataError &error : m_errors) {
        if (error.everywhere || std::any_of(error.dates.cbegin(), error.dates.cend(),
                                            [this](const QString &date) { return inPeriod(date); }))
            texts << error.text;
    }
    return texts;
}

// The company was a small business on at least one day of the period.
bool Evaluator::smallBusinessInPeriod() const
{
    QList<TaxPeriod> periods;
    // A failed load is treated as no small business. Only a note depends on the answer, no amount.
    if (!loadTaxPeriods(m_db, &periods, nullptr))
        return false;
    const QDate first = QDate::fromString(m_start, Qt::ISODate);
    // The end is exclusive, so the last day lies one before it. Two ranges overlap when each
    // begins no later than the other ends; a null validUntil means the tax period is still open.
    const QDate last = QDate::fromString(m_end, Qt::ISODate).addDays(-1);
    return std::any_of(periods.cbegin(), periods.cend(), [&](const TaxPeriod &period) {
        return period.taxKind == QLatin1String("small") && period.validFrom <= last &&
               (period.validUntil.isNull() || period.validUntil >= first);
    });
}

// Checks that each advance was fully paid by the service date of its final invoice, with no
// booking after it. A single faulty link blocks the whole final, whatever its other links look
// like.
void Evaluator::checkAdvanceLinks()
{
    for (const TaxAdvanceLink &link : m_inputs.links) {
        const qint64 advanceId = link.advanceId;
        const qint64 finalId = link.finalId;
        // Inserted before any check, so that a final with a broken link is reported for that link
        // and not also for having none.
        m_linkedFinals.insert(finalId);
        const auto advance = m_invoices.constFind(advanceId);
        const auto final = m_invoices.constFind(finalId);
        if (advance == m_invoices.cend() || final == m_invoices.cend() ||
            advance->documentKind != InvoiceKind::Advance || final->documentKind != InvoiceKind::Final) {
            // With the final at hand the error is confined to the periods in which it would count.
            // Without it no date is known, so every period reports the error.
            const QString text = QStringLiteral("Eine Abschlagsverknüpfung ist unvollständig.");
            if (final != m_invoices.cend())
                addError(text, *final);
            else
                addError(text);
            m_blockedFinals.insert(finalId);
            continue;
        }
        bool laterBookings = false;
        qint64 paidByService = 0;
        // For an advance of 11900 and a service date of 2024-03-31, payments of 5000 on 2024-03-01
        // and 6900 on 2024-03-20 pass. A further booking on 2024-04-02 blocks the final although
        // the sum still matches. Reversed pairs are included: both halves before the service date
        // cancel out, a reversal after it blocks.
        for (const TaxMovement &movement : advance->movements) {
            if (movement.date > final->serviceDate)
                laterBookings = true;
            else
                paidByService += movement.cents;
        }
        // The date needs its own test: without movements and with a gross of zero, the other two
        // conditions would let an invalid service date through.
        if (!isValidIsoDate(final->serviceDate) || paidByService != advance->gross || laterBookings) {
            m_blockedFinals.insert(finalId);
            addError(QStringLiteral("%1: Zuordnung und Zahlungsdatum prüfen. Der Abschlag war zum "
                                    "erfassten Leistungsdatum nicht vollständig bezahlt oder enthält "
                                    "spätere Buchungen.")
                         .arg(final->number),
                     *final);
        }
    }
}

// Output sums and output rows are written only here, together. The cross-check in run() relies on
// the two never being changed separately.
void Evaluator::addOutput(const TaxEvalInvoice &invoice, const QString &kind, const QString &date,
                          const QString &basis, qint64 net, qint64 tax, int rate)
{
    TaxRateAmounts &sum = m_outputSums[rate];
    sum.net += net;
    sum.tax += tax;
    m_rows.append({kind, date, invoice.number, invoice.customer, basis, net, tax});
}

void Evaluator::evaluateCancellation(const TaxEvalInvoice &cancellation)
{
    const auto original = m_invoices.constFind(cancellation.cancelsId);
    // Only a standard invoice can be cancelled; a cancelled advance or final invoice from another
    // writer would otherwise be taxed negatively beside its own payments. Payments that were all
    // reversed leave the original unpaid.
    const bool evaluable = original != m_invoices.cend() && original->documentKind == InvoiceKind::Invoice &&
                           !hasStandingPayments(*original) && !hasStandingPayments(cancellation) &&
                           original->gross == -cancellation.gross && isValidIsoDate(original->serviceDate) &&
                           isValidIsoDate(cancellation.invoiceDate);
    // Tested before the basis and the period are looked at, so a faulty cancellation is recorded
    // on cash basis too. Whether it is shown is decided later by its dates.
    if (!evaluable) {
        addError(QStringLiteral("%1: Storno kann ohne vollständigen Originalbezug und ohne "
                                "Zahlungseinträge nicht ausgewertet werden.")
                     .arg(cancellation.number),
                 cancellation);
        return;
    }
    // Cancelled before the service was due: it counts where the original does, so a service never
    // performed leaves both months untouched.
    const QString date = std::max(cancellation.invoiceDate, original->serviceDate);
    // An original without standing payments leaves nothing counted on cash basis, so there is
    // nothing to take back.
    if (m_cash || !inPeriod(date))
        return;
    ++m_outgoing;
    // The gross of the cancellation is that of the original with the opposite sign, so its amounts
    // are added as they are: -10000 net and -1900 tax against 10000 and 1900.
    for (auto it = cancellation.rates.cbegin(); it != cancellation.rates.cend(); ++it)
        addOutput(cancellation, cancellation.documentKind, date,
                  QStringLiteral("Storno zu %1 / %2 %").arg(original->number, taxRateText(it.key())), it->net,
                  it->tax, it.key());
}

// Spreads the invoice's net and tax over its payments, each at its own date. Needs a gross above
// zero, which proportionalShare divides by, and movements in date order, as readMovements delivers
// them. All movements are walked, also those before the period, because the total reached so far
// decides what share a later one adds.
void Evaluator::evaluateByPayments(const TaxEvalInvoice &invoice)
{
    const qint64 gross = invoice.gross;
    const QString outside =
        QStringLiteral("%1: Kumulierte Zahlungen liegen außerhalb des Rechnungsbetrags.").arg(invoice.number);
    qint64 cumulated = 0; // of the standing payments only
    bool counted = false;
    for (const TaxMovement &movement : invoice.movements) {
        // The taxable part of the gross covered before and after this movement. With a gross of
        // 11900 and two payments of 5950, the first goes from 0 to 5950 and the second from 5950
        // to 11900; each yields 5000 net and 950 tax at 19 %.
        qint64 before = 0;
        qint64 after = 0;
        int sign = 1;
        if (movement.paired) {
            // A reversed payment and its reversal move the same share, each at its own date, whatever
            // lies between them: a correction booked with an earlier bank date is no overpayment.
            const qint64 amount = movement.cents < 0 ? -movement.cents : movement.cents;
            // Tested for the positive half only, so that a reversed overpayment is not reported
            // twice.
            if (movement.cents > 0 && amount > gross)
                addError(outside, invoice);
            // For a pair, before stays 0 and cumulated is left alone. Payment and reversal
            // therefore yield the same shares with opposite signs and add up to nothing when both
            // fall into one period.
            after = clampCents(amount, 0, gross);
            sign = movement.cents < 0 ? -1 : 1;
        } else {
            before = clampCents(cumulated, 0, gross);
            // The running total itself is not clamped. With a gross of 11900, a payment of 12900
            // followed by -1000 stays at 11900 after clamping, so returning the excess takes no
            // tax back.
            cumulated += movement.cents;
            after = clampCents(cumulated, 0, gross);
            if (cumulated < 0 || cumulated > gross)
                addError(outside, invoice);
        }
        // Skipping must come after the total is updated, or payments of earlier periods would be
        // missing from it. Equal values mean the movement lies wholly outside the taxable range,
        // such as a payment on top of a settled invoice.
        if (!inPeriod(movement.date) || before == after)
            continue;
        // Set instead of counting directly, so that several payments in the period still make one
        // document.
        counted = true;
        const QString kind =
            movement.cents < 0 ? QStringLiteral("Gegenbuchung") : QStringLiteral("Zahlungseingang");
        for (auto it = invoice.rates.cbegin(); it != invoice.rates.cend(); ++it) {
            // Differences of cumulated shares: the rows of all movements add up to the invoice's own
            // amounts, each movement absorbing the rounding of the ones before it.
            const qint64 net =
                sign * (proportionalShare(after, it->net, gross) - proportionalShare(before, it->net, gross));
            const qint64 tax =
                sign * (proportionalShare(after, it->tax, gross) - proportionalShare(before, it->tax, gross));
            addOutput(invoice, kind, movement.date,
                      QStringLiteral("%1 · Bewegung %2 brutto / %3 %")
                          .arg(invoice.documentKind, formatCentsDe(movement.cents), taxRateText(it.key())),
                      net, tax, it.key());
        }
    }
    if (counted)
        ++m_outgoing;
}

// Counts the whole invoice at once at its service date; payments play no part here.
void Evaluator::evaluateByService(const TaxEvalInvoice &invoice)
{
    QString date = invoice.serviceDate;
    // An invalid service date is replaced by the invoice date, and run() mentions the number of
    // such invoices in a note.
    const bool replaced = !isValidIsoDate(date);
    if (replaced)
        date = invoice.invoiceDate;
    if (!inPeriod(date))
        return;
    // Only what counts here: an invoice of another period may not have been read at all.
    if (replaced)
        ++m_replacedServiceDates;
    ++m_outgoing;
    QString label;
    // A final does not get here with a replaced date, because checkAdvanceLinks blocks finals
    // whose service date is invalid. For the other invoices, a date that differs from the service
    // date can only be the replacement.
    if (invoice.documentKind == InvoiceKind::Final)
        label = QStringLiteral("Restbetrag zur Leistung");
    else if (date == invoice.invoiceDate && date != invoice.serviceDate)
        label = QStringLiteral("Rechnungsdatum (Ersatz)");
    else
        label = QStringLiteral("Leistung");
    for (auto it = invoice.rates.cbegin(); it != invoice.rates.cend(); ++it)
        addOutput(invoice, invoice.documentKind, date,
                  QStringLiteral("Soll / %1 %2%").arg(label, taxRateText(it.key())), it->net, it->tax,
                  it.key());
}

// Sorts out what cannot be evaluated and then picks the way of counting. The order matters: a
// cancellation has to leave before the test for negative amounts, and a zero gross before the
// payments are shared out.
void Evaluator::evaluateInvoice(const TaxEvalInvoice &invoice)
{
    const QString &kind = invoice.documentKind;
    if (kind != InvoiceKind::Advance && kind != InvoiceKind::Final && kind != InvoiceKind::Cancellation &&
        kind != InvoiceKind::Invoice) {
        addError(QStringLiteral("%1: Unbekannte Belegart.").arg(invoice.number), invoice);
        return;
    }
    // Only a final needs a link. One with a faulty link passes here and is stopped by the next
    // test, its error already recorded.
    if (kind == InvoiceKind::Final && !m_linkedFinals.contains(invoice.id)) {
        addError(
            QStringLiteral("%1: Zur Schlussrechnung fehlt die Abschlagsverknüpfung.").arg(invoice.number),
            invoice);
        return;
    }
    if (m_blockedFinals.contains(invoice.id))
        return;
    if (kind == InvoiceKind::Cancellation) {
        evaluateCancellation(invoice);
        return;
    }
    if (invoice.gross < 0) {
        addError(QStringLiteral("%1: Negativer Betrag bei dieser Belegart.").arg(invoice.number), invoice);
        return;
    }
    // Nothing to tax, and the payment shares would otherwise divide by zero.
    if (invoice.gross == 0)
        return;
    // An advance counts when it is paid, even on accrual basis.
    if (m_cash || kind == InvoiceKind::Advance)
        evaluateByPayments(invoice);
    else
        evaluateByService(invoice);
}

// Input tax is taken by invoice date on both bases. Net and tax are summed as stored; the tax is
// not recalculated from the rate.
void Evaluator::readIncoming()
{
    // Recorded without a document, so it is reported in every period and rules out the export,
    // while the output side is still evaluated.
    if (!tableExists(m_db, QStringLiteral("tl_incoming_invoices"))) {
        addError(QStringLiteral("Eingangsrechnungstabelle fehlt."));
        return;
    }
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // The bounds are compared as text, so a stored value with a time, such as "2024-01-31 10:00",
    // still falls before 2024-02-01.
    if (!query.prepare(QStringLiteral("SELECT net_cents,vat_cents,vat_rate_bp,invoice_date,invoice_number,"
                                      "supplier_name FROM tl_incoming_invoices "
                                      "WHERE invoice_date>=? AND invoice_date<?"))) {
        addError(QStringLiteral("Eingangsrechnungen: ") + query.lastError().text());
        return;
    }
    // Bound by position: the start has to come first, then the end.
    query.addBindValue(m_start);
    query.addBindValue(m_end);
    if (!query.exec()) {
        addError(QStringLiteral("Eingangsrechnungen: ") + query.lastError().text());
        return;
    }
    while (query.next()) {
        const qint64 net = query.value(0).toLongLong();
        const qint64 tax = query.value(1).toLongLong();
        const int rate = query.value(2).toInt();
        TaxRateAmounts &sum = m_inputSums[rate];
        sum.net += net;
        sum.tax += tax;
        ++m_incoming;
        m_rows.append({kIncomingKind, query.value(3).toString(), query.value(4).toString(),
                       query.value(5).toString(),
                       QStringLiteral("Vorsteuer (ungeprüft) / %1 %").arg(taxRateText(rate)), net, tax});
    }
}

// Evaluates everything, then builds sums, notes and rows. Errors must be complete before they are
// filtered and joined into the notes, and the rows sorted before they are copied into the result.
TaxEvaluation Evaluator::run()
{
    TaxEvaluation result;
    if (!m_db.isValid() || !m_db.isOpen()) {
        result.summary = QStringLiteral("Datenbankverbindung nicht verfügbar.");
        return result;
    }
    result.connectionUsable = true;

    // Without the outgoing tables the incoming invoices are still evaluated; the error keeps the
    // partial result from being exported.
    if (!m_inputs.outgoingTables) {
        addError(QStringLiteral("Ausgangsrechnungstabellen fehlen."));
    } else {
        // Errors from reading concern no single document here, so every period shows them.
        for (const QString &error : m_inputs.errors)
            addError(error);
        checkAdvanceLinks();
        for (const TaxEvalInvoice &invoice : m_invoices)
            evaluateInvoice(invoice);
    }
    readIncoming();

    for (auto it = m_outputSums.cbegin(); it != m_outputSums.cend(); ++it) {
        result.sums.append({QStringLiteral("Umsatzsteuer %1 %").arg(taxRateText(it.key())), it->net, it->tax,
                            QStringLiteral("Ausgangsrechnungen")});
        result.outputTax += it->tax;
    }
    for (auto it = m_inputSums.cbegin(); it != m_inputSums.cend(); ++it) {
        result.sums.append({QStringLiteral("Vorsteuer %1 %").arg(taxRateText(it.key())), it->net, it->tax,
                            QStringLiteral("Eingangsbelege (ungeprüft)")});
        result.inputTax += it->tax;
    }
    // Positive is an amount to pay, negative a surplus: 1900 output tax against 2500 input tax
    // gives -600, labelled as a surplus in the last sum row.
    result.difference = result.outputTax - result.inputTax;
    result.sums.append({QStringLiteral("Vorläufige Zahllast / Überschuss"), 0, result.difference,
                        result.difference < 0 ? QStringLiteral("Überschuss (vorläufig)")
                                              : QStringLiteral("Zahllast (vorläufig)")});
    result.outgoingCount = m_outgoing;
    result.incomingCount = m_incoming;

    // The form of arg() that takes several strings replaces all places in one pass, so a percent
    // sign inside a value is not taken for a placeholder.
    result.summary =
        QStringLiteral("Ausgangsrechnungen: %1  |  Umsatzsteuer: %2  |  Eingangsbelege: %3  |  "
                       "Vorsteuer: %4  |  Differenz: %5")
            .arg(QString::number(m_outgoing), formatCentsDe(result.outputTax), QString::number(m_incoming),
                 formatCentsDe(result.inputTax), formatCentsDe(result.difference));

    QStringList &notes = result.notes;
    notes << QStringLiteral(
        "Nur vorläufige interne Übersicht, keine Umsatzsteuer-Voranmeldung. Vorsteuerabzug "
        "und Sonderfälle nicht geprüft.");
    if (m_cash)
        notes << QStringLiteral(
            "Ist-Modus berücksichtigt ausschließlich erfasste Zahlungen und Gegenbuchungen. "
            "Zahlungen müssen vollständig gebucht sein.");
    else if (m_replacedServiceDates > 0)
        notes << QStringLiteral("Bei %1 ausgestellten Rechnungen fehlt ein gültiges Leistungsdatum: "
                                "Rechnungsdatum als Näherung verwendet.")
                     .arg(m_replacedServiceDates);
    if (m_inputs.issuedWithoutJournal)
        notes << QStringLiteral("Zahlungsjournal fehlt: Auswertung unvollständig.");
    notes << QStringLiteral(
        "Berücksichtigt werden erfasste Abschlagszahlungen, Schlussrechnungsreste und "
        "unterstützte Stornos mit Belegbezug. Skonto-Gegenbuchungen, Gutschriften, Wechsel "
        "zwischen Soll/Ist und andere steuerliche Sonderfälle bleiben offen.");
    // Input tax of a small business is not deductible, so the difference row is no refund.
    if (smallBusinessInPeriod())
        notes << QStringLiteral("Kleinunternehmer: Vorsteuer nicht abziehbar – Differenz nur informativ.");
    // Filtered by date: an error that concerns only another period neither appears here nor blocks
    // the export.
    const QStringList errors = periodErrors();
    if (!errors.isEmpty())
        notes << QStringLiteral("Datenfehler: ") + errors.join(QStringLiteral(" | "));

    // Stable, so rows with the same date and number keep the order in which they were added, which
    // leaves the rates of one movement in ascending order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const TaxDetailRow &a, const TaxDetailRow &b) {
        if (a.date != b.date)
            return a.date < b.date;
        return a.number < b.number;
    });
    // Adds up the tax of the rows a second time, split by kind, and compares it with the totals
    // built from the sums per rate. Net amounts are not compared.
    qint64 incomingRowsTax = 0;
    qint64 outgoingRowsTax = 0;
    for (const TaxDetailRow &row : std::as_const(m_rows))
        (row.kind == kIncomingKind ? incomingRowsTax : outgoingRowsTax) += row.tax;
    result.crossCheckOk = incomingRowsTax == result.inputTax && outgoingRowsTax == result.outputTax;
    if (!result.crossCheckOk)
        notes << QStringLiteral("Achtung: Einzelaufstellung und Summen stimmen nicht überein. Bitte diese "
                                "Auswertung nicht verwenden.");

    result.details = m_rows;
    result.dataErrors = errors;
    // A failed cross-check blocks the export even without any data error.
    result.exportAllowed = errors.isEmpty() && result.crossCheckOk;
    if (!result.exportAllowed)
        result.summary += QStringLiteral("\nBitte die Berechnungshinweise prüfen.");
    return result;
}

// The invoice kinds the evaluation knows, as an SQL list.
const char *const kKnownKinds = "('Abschlagsrechnung','Schlussrechnung','Stornorechnung','Rechnung')";

// Reads the invoices that can touch one period, then what they need.
class InputReader
{
public:
    // Basis and period decide which invoices are read, so an instance serves one evaluation only.
    InputReader(QSqlDatabase db, TaxBasis basis, const QString &start, const QString &end)
        : m_db(db), m_cash(basis == TaxBasis::Cash), m_start(start), m_end(end)
    {
    }

    TaxEvalInputs run();

private:
    bool prepare(QSqlQuery &query, const QString &statement, QString *error);
    bool runFor(QSqlQuery &query, const QString &statement, const QString &ids, const QString &label);
    bool collectIds(const QString &statement, const QList<qint64> &ids, QSet<qint64> *into, QString *error);
    bool readScope(QSet<qint64> *scope, QString *error);
    void readInvoices(const QString &ids);
    void readAmountLines(const QString &ids);
    void readMovements(const QString &ids);
    void readUndatedBookings();
    void readLinks(const QList<qint64> &scope);

    QSqlDatabase m_db;
    bool m_cash;
    QString m_start;
    QString m_end;
    // Set in run() before readScope, which must not name a table that does not exist.
    bool m_journal = false;
    bool m_reversals = false;
    TaxEvalInputs m_inputs;
};

// Forward-only has to be set before the query is executed. The rows are read once from front to
// back, so no result needs to be cached.
bool InputReader::prepare(QSqlQuery &query, const QString &statement, QString *error)
{
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

// Runs a statement over the invoices bound as :ids; a failure becomes the label and the driver's text.
bool InputReader::runFor(QSqlQuery &query, const QString &statement, const QString &ids, const QString &label)
{
    // Filled by prepare() or by the failed execution, so the recorded text names whichever step
    // went wrong. On success the caller reads the rows from its own query object.
    QString error;
    if (prepare(query, statement, &error)) {
        query.bindValue(QStringLiteral(":ids"), ids);
        if (query.exec())
            return true;
        error = query.lastError().text();
    }
    m_inputs.errors << label + error;
    return false;
}

// Runs a statement whose one column is an invoice id; :start, :end and :ids are bound where named.
bool InputReader::collectIds(const QString &statement, const QList<qint64> &ids, QSet<qint64> *into,
                             QString *error)
{
    QSqlQuery query(m_db);
    if (!prepare(query, statement, error))
        return false;
    // Statements that name :start also name :end, so one test covers both. A name that occurs
    // several times in a statement is bound once.
    if (statement.contains(QLatin1String(":start"))) {
        query.bindValue(QStringLiteral(":start"), m_start);
        query.bindValue(QStringLiteral(":end"), m_end);
    }
    if (statement.contains(QLatin1String(":ids")))
        query.bindValue(QStringLiteral(":ids"), invoiceIdArray(ids));
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    // Adds to the set without clearing it, and ids that several parts return are kept once.
    while (query.next())
        into->insert(query.value(0).toLongLong());
    return true;
}

// Collects each invoice that can count in the period or report an error in it, then the documents
// needed to judge them. An invoice missed here would be missing from the result without an error.
bool InputReader::readScope(QSet<qint64> *scope, QString *error)
{
    const QString dated = QStringLiteral("(invoice_date>=:start AND invoice_date<:end OR "
                                         "service_date>=:start AND service_date<:end)");
    QStringList parts;
    // On cash basis the known kinds count by their payments, so their own dates do not matter.
    // Unknown kinds are still looked up by date, because their error is reported at these dates.
    if (m_cash)
        parts << QStringLiteral("SELECT id FROM tl_invoices WHERE status='Ausgestellt' AND document_kind "
                                "NOT IN %1 AND %2")
                     .arg(QLatin1String(kKnownKinds), dated);
    else
        parts << QStringLiteral("SELECT id FROM tl_invoices WHERE status='Ausgestellt' AND ") + dated;
    // On accrual basis the movements date only advances and kinds the evaluation does not know.
    const QString kinds =
        m_cash ? QString()
               : QStringLiteral(" AND EXISTS(SELECT 1 FROM tl_invoices i WHERE i.id=invoice_id "
                                "AND i.document_kind NOT IN "
                                "('Rechnung','Schlussrechnung','Stornorechnung'))");
    // The journal brings in invoices dated outside the period but paid within it. Their status is
    // not tested here; readInvoices drops those not issued.
    if (m_journal)
        parts << QStringLiteral("SELECT invoice_id FROM tl_invoice_payments WHERE payment_date>=:start AND "
                                "payment_date<:end") +
                     kinds;
    if (m_reversals)
        parts << QStringLiteral("SELECT invoice_id FROM tl_payment_reversals WHERE payment_date>=:start AND "
                                "payment_date<:end") +
                     kinds;
    if (!collectIds(parts.join(QStringLiteral(" UNION ")), {}, scope, error))
        return false;

    // What the invoices read need: a cancellation its original, an original its cancellations, a
    // final its advances.
    const QString related = QStringLiteral(
        "SELECT cancels_id FROM tl_invoices WHERE id IN (SELECT value FROM json_each(:ids)) AND cancels_id "
        "IS NOT NULL UNION SELECT id FROM tl_invoices WHERE cancels_id IN (SELECT value FROM "
        "json_each(:ids)) "
        "UNION SELECT advance_id FROM tl_invoice_used_advances WHERE final_id IN "
        "(SELECT value FROM json_each(:ids))");
    // Follows the relations round by round until nothing new turns up. From cancellation 7 of
    // invoice 3, the first round finds 3; the second finds 7 again, which is already in scope, and
    // the loop ends. As each id becomes fresh at most once, circular references cannot keep it
    // running.
    QList<qint64> fresh = scope->values();
    while (!fresh.isEmpty()) {
        QSet<qint64> found;
        if (!collectIds(related, fresh, &found, error))
            return false;
        fresh.clear();
        for (qint64 id : std::as_const(found))
            if (!scope->contains(id)) {
                scope->insert(id);
                fresh << id;
            }
    }
    return true;
}

// Must run before the amounts and movements are read, as these attach to the entries made here.
// Related documents that are not issued get no entry, and the later readers skip their rows.
void InputReader::readInvoices(const QString &ids)
{
    QSqlQuery query(m_db);
    if (!runFor(query,
                QStringLiteral("SELECT id,invoice_date,COALESCE(service_date,''),COALESCE(invoice_number,''),"
                               "COALESCE(customer_name,''),document_kind,COALESCE(cancels_id,0) FROM "
                               "tl_invoices WHERE id IN (SELECT value FROM json_each(:ids)) AND "
                               "status='Ausgestellt'"),
                ids, QStringLiteral("Ausgangsrechnungen: ")))
        return;
    while (query.next()) {
        TaxEvalInvoice invoice;
        invoice.id = query.value(0).toLongLong();
        // Keeps the date and cuts off a time that may follow it.
        invoice.invoiceDate = query.value(1).toString().left(10);
        invoice.serviceDate = query.value(2).toString().left(10);
        invoice.number = query.value(3).toString();
        invoice.customer = query.value(4).toString();
        invoice.documentKind = query.value(5).toString();
        // A missing reference arrives as 0 and is then looked up like any other id; the evaluation
        // reports the cancellation if no original is found.
        invoice.cancelsId = query.value(6).toLongLong();
        m_inputs.invoices.insert(invoice.id, invoice);
    }
}

// Builds the amounts per rate and the gross from the invoice lines. Tax is worked out per line and
// then summed, so the gross equals the sum of all rates, and the payment shares of a fully paid
// invoice can add up exactly.
void InputReader::readAmountLines(const QString &ids)
{
    QSqlQuery query(m_db);
    if (!runFor(
            query,
            QStringLiteral("SELECT invoice_id,quantity,unit_price_cents,discount_bp,tax_bp FROM "
                           "tl_invoice_amount_lines WHERE invoice_id IN (SELECT value FROM json_each(:ids)) "
                           "ORDER BY invoice_id,position"),
            ids, QStringLiteral("Rechnungspositionen: ")))
        return;
    while (query.next()) {
        auto it = m_inputs.invoices.find(query.value(0).toLongLong());
        if (it == m_inputs.invoices.end())
            continue;
        const int rate = query.value(4).toInt();
        // The same line arithmetic as every invoice total of the program.
        const qint64 net =
            lineNetCents(query.value(2).toLongLong(), query.value(1).toDouble(), query.value(3).toInt());
        const qint64 tax = basisPointShare(net, rate);
        // The first line of a rate creates a zeroed entry. A line of 10000 net at 1900 adds 1900
        // tax and raises the gross by 11900.
        TaxRateAmounts &amounts = it->rates[rate];
        amounts.net += net;
        amounts.tax += tax;
        it->gross += net + tax;
    }
}

// By day, invoice, then the payment concerned with its reversal right after it. The last column
// marks a payment that has been reversed, and its reversal. Bookings without a valid date are left
// to readUndatedBookings.
void InputReader::readMovements(const QString &ids)
{
    // The sort below refers to columns by position, so both halves of the union must keep the same
    // columns in the same order. Without a reversal table the last column is 0 and every booking
    // counts as standing.
    QString statement =
        QStringLiteral("SELECT invoice_id,substr(payment_date,1,10),amount_cents,id,0,%1 FROM "
                       "tl_invoice_payments p WHERE invoice_id IN (SELECT value FROM json_each(:ids))")
            .arg(m_reversals ? QStringLiteral("EXISTS(SELECT 1 FROM tl_payment_reversals r "
                                              "WHERE r.original_payment_id=p.id)")
                             : QStringLiteral("0"));
    // A reversal is read with the sign turned and under the id of its payment, so that on the same
    // day it sorts directly behind it.
    if (m_reversals)
        statement += QStringLiteral(" UNION ALL SELECT invoice_id,substr(payment_date,1,10),-amount_cents,"
                                    "original_payment_id,1,1 FROM tl_payment_reversals WHERE invoice_id IN "
                                    "(SELECT value FROM json_each(:ids))");
    statement += QStringLiteral(" ORDER BY 2,1,4,5");
    QSqlQuery query(m_db);
    if (!runFor(query, statement, ids, QStringLiteral("Zahlungen: ")))
        return;
    while (query.next()) {
        auto it = m_inputs.invoices.find(query.value(0).toLongLong());
        const QString date = query.value(1).toString().left(10);
        // Bookings of invoices that were not loaded are skipped without an error.
        if (it != m_inputs.invoices.end() && isValidIsoDate(date))
            it->movements.append({date, query.value(2).toLongLong(), query.value(5).toBool()});
    }
}

// Which period an undated booking belongs to is unknown: every period reports it, in journal order.
void InputReader::readUndatedBookings()
{
    // Not limited to the invoices in scope: a booking without a usable date cannot bring its
    // invoice into the scope of any period.
    QString statement =
        QStringLiteral("SELECT invoice_id,substr(payment_date,1,10) AS day,id AS booking,0 AS "
                       "reversal FROM tl_invoice_payments WHERE ") +
        undatedBookingCondition();
    if (m_reversals)
        statement += QStringLiteral(" UNION ALL SELECT invoice_id,substr(payment_date,1,10),"
                                    "original_payment_id,1 FROM tl_payment_reversals WHERE ") +
                     undatedBookingCondition();
    // The first half of the union names the columns for both. The join leaves out bookings of
    // invoices that are not issued.
    statement = QStringLiteral("SELECT COALESCE(i.invoice_number,'') FROM (") + statement +
                QStringLiteral(") b JOIN tl_invoices i ON i.id=b.invoice_id AND i.status='Ausgestellt' "
                               "ORDER BY b.day,b.invoice_id,b.booking,b.reversal");
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(statement)) {
        m_inputs.errors << QStringLiteral("Zahlungen: ") + query.lastError().text();
        return;
    }
    while (query.next())
        m_inputs.errors
            << QStringLiteral("%1: Zahlungsbuchung ohne gültiges Datum.").arg(query.value(0).toString());
}

void InputReader::readLinks(const QList<qint64> &scope)
{
    // The issue dialog links advances to a final invoice while it is still a draft; such a link
    // settles nothing yet and must not block the evaluation. A final that is gone or of another
    // status blocks every period.
    QSqlQuery query(m_db);
    // The first half reads the links of the finals in scope, the second those whose final is gone
    // or has another status, whatever the scope. The last column tells the halves apart.
    if (!runFor(query,
                QStringLiteral("SELECT u.advance_id,u.final_id,COALESCE(f.status,''),0 FROM "
                               "tl_invoice_used_advances u LEFT JOIN tl_invoices f ON f.id=u.final_id "
                               "WHERE u.final_id IN (SELECT value FROM json_each(:ids)) UNION ALL "
                               "SELECT u.advance_id,u.final_id,COALESCE(f.status,''),1 FROM "
                               "tl_invoice_used_advances u LEFT JOIN tl_invoices f ON f.id=u.final_id "
                               "WHERE f.id IS NULL OR f.status NOT IN ('Ausgestellt','Entwurf')"),
                invoiceIdArray(scope), QStringLiteral("Abschlagsverknüpfungen: ")))
        return;
    const QSet<qint64> read(scope.cbegin(), scope.cend());
    while (query.next()) {
        // The second part repeats the links of finals read; a condition there would cost a scan.
        if (query.value(2).toString() == InvoiceState::Draft ||
            (query.value(3).toInt() == 1 && read.contains(query.value(1).toLongLong())))
            continue;
        // A link whose final is missing is kept on purpose: checkAdvanceLinks finds no such
        // invoice and records the error for every period.
        m_inputs.links.append({query.value(0).toLongLong(), query.value(1).toLongLong()});
    }
    // Sorted here: an ORDER BY makes SQLite walk every invoice for the link column's order.
    std::stable_sort(m_inputs.links.begin(), m_inputs.links.end(),
                     [](const TaxAdvanceLink &a, const TaxAdvanceLink &b) {
                         return a.finalId != b.finalId ? a.finalId < b.finalId : a.advanceId < b.advanceId;
                     });
}

// Reads in the order of dependence: which tables exist, the scope, the invoices, then what belongs
// to them. Failures are collected rather than ending the run, so the evaluation can report them
// together.
TaxEvalInputs InputReader::run()
{
    m_inputs.outgoingTables = tableExists(m_db, QStringLiteral("tl_invoices")) &&
                              tableExists(m_db, QStringLiteral("tl_invoice_lines"));
    if (!m_inputs.outgoingTables)
        return m_inputs;
    m_journal = tableExists(m_db, QStringLiteral("tl_invoice_payments"));
    // Reversals without a journal are ignored, since they refer to its payments.
    m_reversals = m_journal && tableExists(m_db, QStringLiteral("tl_payment_reversals"));

    QSet<qint64> scope;
    QString error;
    if (!readScope(&scope, &error)) {
        m_inputs.errors << QStringLiteral("Ausgangsrechnungen: ") + error;
        // A failure can leave the set half filled. Emptied, it makes the following reads find no
        // invoices instead of a misleading part of them.
        scope.clear();
    }
    QList<qint64> sorted = scope.values();
    std::sort(sorted.begin(), sorted.end());
    const QString ids = invoiceIdArray(sorted);
    readInvoices(ids);
    readAmountLines(ids);
    // Reported on both bases, since advances count by their payments on accrual basis too. The
    // query below only decides on the additional note: without any issued invoice there is nothing
    // incomplete.
    if (!m_journal) {
        m_inputs.errors << QStringLiteral("Zahlungsjournal für Zahlungseingänge und Abschläge fehlt.");
        QSqlQuery issued(m_db);
        m_inputs.issuedWithoutJournal =
            issued.exec(QStringLiteral("SELECT 1 FROM tl_invoices WHERE status='Ausgestellt' LIMIT 1")) &&
            issued.next();
    } else {
        readMovements(ids);
        readUndatedBookings();
    }
    // Also needed with an empty scope, because links of missing finals are looked for regardless
    // of it.
    readLinks(sorted);
    return m_inputs;
}

} // namespace

TaxEvalInputs readTaxEvalInputs(QSqlDatabase db, TaxBasis basis, const QString &periodStart,
                                const QString &periodEnd)
{
    return InputReader(db, basis, periodStart, periodEnd).run();
}

// Basis and period should be those the inputs were read with. For others the scope would not fit,
// and invoices could be missing without an error.
TaxEvaluation evaluateTaxInputs(QSqlDatabase db, const TaxEvalInputs &inputs, TaxBasis basis,
                                const QString &periodStart, const QString &periodEnd)
{
    return Evaluator(db, inputs, basis, periodStart, periodEnd).run();
}

TaxEvaluation evaluateTax(QSqlDatabase db, TaxBasis basis, const QString &periodStart,
                          const QString &periodEnd)
{
    // Nothing is read from an unusable connection; with empty inputs run() stops at its own test
    // and returns the message for it.
    if (!db.isValid() || !db.isOpen())
        return evaluateTaxInputs(db, {}, basis, periodStart, periodEnd);
    return evaluateTaxInputs(db, readTaxEvalInputs(db, basis, periodStart, periodEnd), basis, periodStart,
                             periodEnd);
}

// The part of value that belongs to paid out of gross: 5950 of 11900 with a value of 1900 gives
// 950. The gross must not be zero.
qint64 proportionalShare(qint64 paid, qint64 value, qint64 gross)
{
    // Two 64-bit amounts can overflow when multiplied, so the product is formed in 128 bits.
    __int128 numerator = __int128(paid) * value;
    __int128 denominator = gross;
    // Moves the sign to the numerator, which leaves the quotient unchanged and gives the rounding
    // a positive denominator.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    return roundedQuotient(numerator, denominator);
}

// Finds tables only; a view of the same name does not count. A failing query also reads as a
// missing table.
bool tableExists(QSqlDatabase db, const QString &table)
{
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?")))
        return false;
    query.addBindValue(table);
    return query.exec() && query.next();
}

QString taxRateText(int rateBp)
{
    // Dividing by 100.0 keeps the fraction: 550 basis points become 5.5 and are shown with two
    // decimals.
    return germanLocale().toString(rateBp / 100.0, 'f', 2);
}

// Returns the first day of the period around the reference and the first day after it, which is
// the form the evaluation expects. A kind other than month or quarter gives the year.
std::pair<QString, QString> taxPeriodBounds(int periodKind, const QDate &reference)
{
    QDate start;
    QDate end;
    if (periodKind == TaxPeriodMonth) {
        start = QDate(reference.year(), reference.month(), 1);
        end = start.addMonths(1);
    } else if (periodKind == TaxPeriodQuarter) {
        // Integer division finds the first month of the quarter: for August, (8 - 1) / 3 * 3 + 1
        // is 7, so the period runs from July 1 to October 1, the end excluded.
        start = QDate(reference.year(), (reference.month() - 1) / 3 * 3 + 1, 1);
        end = start.addMonths(3);
    } else {
        start = QDate(reference.year(), 1, 1);
        end = start.addYears(1);
    }
    return {start.toString(Qt::ISODate), end.toString(Qt::ISODate)};
}

// Shows the last day included rather than the exclusive end: 2024-07-01 and 2024-10-01 become
// "01.07.2024 bis 30.09.2024".
QString taxPeriodText(const QString &start, const QString &end)
{
    const QString format = QStringLiteral("dd.MM.yyyy");
    return QDate::fromString(start, Qt::ISODate).toString(format) + QStringLiteral(" bis ") +
           QDate::fromString(end, Qt::ISODate).addDays(-1).toString(format);
}
