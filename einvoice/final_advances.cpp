/*
 * Separates the work on a final invoice from its advance deductions and proves that those
 * deductions equal the linked, paid advances. The invoice's deduction lines first build up an open
 * balance per tax rate. The lines of the linked advances are then subtracted, and success requires
 * net and VAT of each rate to end at zero. The resulting advances can afterwards be written out as
 * CSV, one row per advance and rate. Amounts stay in integer cents throughout, so the comparison
 * is exact.
 */
#include "einvoice/final_advances.h"

#include "core/csv_cell.h"
#include "core/value_helpers.h"
#include "sales/invoice_records.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <utility>

namespace {

using RateSums = QMap<qint32, std::pair<qint64, qint64>>;

// Returns false so that a caller can set the message and leave in one statement; a null error
// pointer just drops the message.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

bool failQuery(QString *error, const QSqlQuery &query)
{
    return fail(error, query.lastError().text());
}

struct AdvanceRow
{
    // Paid is payments minus reversals up to the service date, not the balance of today.
    qint64 id = 0;
    QString number;
    QString date;
    qint64 paid = 0;
};

} // namespace

bool collectFinalInvoiceAdvances(const QString &connectionName, const InvoiceHeader &finalInvoice,
                                 EInvoiceExportData &data, QString *error)
{
    // Payments are compared with the service date as text; without a valid one every advance
    // would look unpaid.
    if (isoDateOrEmpty(finalInvoice.service_date).isEmpty())
        return fail(error,
                    QStringLiteral("Für die Schlussrechnung ist ein gültiges Leistungsdatum erforderlich."));

    const QSqlDatabase db = QSqlDatabase::database(connectionName);
    RateSums rest;

    QSqlQuery lines(db);
    lines.setForwardOnly(true);
    // Amounts come from tl_invoice_amount_lines, while the source mark that identifies a deduction
    // comes from the row with the same id in tl_invoice_lines. The columns are read by index
    // below, so a change to the SELECT order must be repeated there.
    if (!lines.prepare(QStringLiteral(
            "SELECT a.sku,a.description,a.unit,a.quantity,a.unit_price_cents,a.discount_bp,a.tax_bp,l.source "
            "FROM tl_invoice_amount_lines a JOIN tl_invoice_lines l ON l.id=a.id "
            "WHERE a.invoice_id=? ORDER BY a.position,a.id")))
        return failQuery(error, lines);
    lines.addBindValue(finalInvoice.id);
    if (!lines.exec())
        return failQuery(error, lines);
    // Drops the lines the record already holds, since those may include deductions; the loop puts
    // back the work lines alone.
    data.lines.clear();
    while (lines.next()) {
        EInvoiceLine line;
        line.sku = lines.value(0).toString();
        line.description = lines.value(1).toString();
        line.unit = lines.value(2).toString();
        line.quantity = lines.value(3).toDouble();
        line.unit_price_cents = lines.value(4).toLongLong();
        line.discount_bp = lines.value(5).toInt();
        line.tax_bp = lines.value(6).toInt();
        if (lines.value(7).toString() == QLatin1String("v59_abschlag")) {
            // Arrives negative, so the rest of a rate starts as the amount the PDF deducts.
            const qint64 net = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
            // A deduction of -100000 cents at 1900 basis points leaves 100000 net and 19000 VAT
            // open. An advance with the same amounts brings both back to 0. A rate seen for the
            // first time starts at zero.
            rest[line.tax_bp].first -= net;
            rest[line.tax_bp].second -= basisPointShare(net, line.tax_bp);
        } else {
            data.lines.append(line);
        }
    }
    // next() returns false at the end and on an error alike, so without this test a broken read
    // would pass for a complete list.
    if (lines.lastError().isValid())
        return failQuery(error, lines);

    QSqlQuery advances(db);
    advances.setForwardOnly(true);
    // COALESCE turns the NULL that SUM gives for no rows into 0, so an unpaid advance yields 0. A
    // linked advance that is not issued, has another document kind or belongs to another partner
    // is left out; if the invoice deducts it, its amount stays open and fails the match per rate.
    if (!advances.prepare(QStringLiteral(
            "SELECT i.id,i.invoice_number,i.invoice_date,"
            "COALESCE((SELECT SUM(p.amount_cents) FROM tl_invoice_payments p "
            "WHERE p.invoice_id=i.id AND p.payment_date<=?),0)-"
            "COALESCE((SELECT SUM(r.amount_cents) FROM tl_payment_reversals r "
            "WHERE r.invoice_id=i.id AND r.payment_date<=?),0) "
            "FROM tl_invoice_used_advances u JOIN tl_invoices i ON i.id=u.advance_id "
            "WHERE u.final_id=? AND i.status='Ausgestellt' AND i.document_kind='Abschlagsrechnung' "
            "AND i.partner_id=? ORDER BY i.invoice_date,i.id")))
        return failQuery(error, advances);
    // The service date is bound twice, for payments and for reversals, in the order of the
    // question marks.
    advances.addBindValue(finalInvoice.service_date);
    advances.addBindValue(finalInvoice.service_date);
    advances.addBindValue(finalInvoice.id);
    advances.addBindValue(finalInvoice.partner_id);
    if (!advances.exec())
        return failQuery(error, advances);

    data.advances.clear();
    while (advances.next()) {
        AdvanceRow row{advances.value(0).toLongLong(), advances.value(1).toString(),
                       advances.value(2).toString(), advances.value(3).toLongLong()};
        QSqlQuery advanceLines(db);
        advanceLines.setForwardOnly(true);
        if (!advanceLines.prepare(QStringLiteral("SELECT unit_price_cents,quantity,discount_bp,tax_bp "
                                                 "FROM tl_invoice_amount_lines WHERE invoice_id=?")))
            return failQuery(error, advanceLines);
        advanceLines.addBindValue(row.id);
        if (!advanceLines.exec())
            return failQuery(error, advanceLines);
        EInvoiceAdvance advance;
        advance.invoice_number = row.number;
        advance.invoice_date = row.date;
        qint64 gross = 0;
        while (advanceLines.next()) {
            const qint32 rate = advanceLines.value(3).toInt();
            // VAT is worked out for each line and then added, as for the deduction lines above;
            // taking it from the summed net could differ by a cent.
            const qint64 net = lineNetCents(advanceLines.value(0).toLongLong(),
                                            advanceLines.value(1).toDouble(), advanceLines.value(2).toInt());
            const qint64 vat = basisPointShare(net, rate);
            advance.rate_amounts[rate].first += net;
            advance.rate_amounts[rate].second += vat;
            rest[rate].first -= net;
            rest[rate].second -= vat;
            gross += net + vat;
        }
        if (advanceLines.lastError().isValid())
            return failQuery(error, advanceLines);
        // Without the lower bound, an advance with no lines and no payments would pass as 0 equal
        // to 0. The paid sum must match to the cent.
        if (gross < 1 || row.paid != gross)
            return fail(error, QStringLiteral("Abschlag %1 war am Leistungsdatum nicht vollständig bezahlt.")
                                   .arg(row.number));
        data.advances.append(advance);
    }
    if (advances.lastError().isValid())
        return failQuery(error, advances);

    // The map holds rates from both sides, so a deduction without an advance and an advance
    // without a deduction both leave a remainder. Checking per rate stops a surplus at 7 % from
    // hiding a gap at 19 %.
    for (auto it = rest.cbegin(); it != rest.cend(); ++it) {
        if (it.value().first != 0 || it.value().second != 0)
            return fail(error,
                        QStringLiteral("Abschlagsbeträge aus dem PDF-Beleg stimmen je Steuersatz nicht "
                                       "mit den verknüpften Abschlägen überein."));
    }
    // With neither deductions nor advances the balance is empty and the loop above finds nothing,
    // so this case needs its own test.
    if (data.advances.isEmpty())
        return fail(error, QStringLiteral("Zur Schlussrechnung fehlen die verknüpften bezahlten Abschläge."));
    return true;
}

QByteArray buildAdvancesCsv(const EInvoiceExportData &data)
{
    QString csv =
        QStringLiteral("Belegnummer,Rechnungsdatum,Steuersatz,Netto EUR,Umsatzsteuer EUR,Brutto EUR\r\n");
    for (const EInvoiceAdvance &advance : data.advances) {
        const QString number = csvCell(advance.invoice_number);
        // The map is sorted by rate, so the rows of one advance come in ascending order. Amounts
        // use a decimal point, which keeps them apart from the comma separator; 10000 net and 1900
        // VAT end the row with "100.00,19.00,119.00".
        for (auto it = advance.rate_amounts.cbegin(); it != advance.rate_amounts.cend(); ++it) {
            const qint64 net = it.value().first;
            const qint64 vat = it.value().second;
            // Concatenated, not arg()-chained, so a "%1" inside a number stays as it is.
            csv += number + QLatin1Char(',') + advance.invoice_date + QLatin1Char(',') +
                   QString::number(it.key() / 100.0, 'f', 2) + QLatin1Char(',') + centsToXmlAmount(net) +
                   QLatin1Char(',') + centsToXmlAmount(vat) + QLatin1Char(',') + centsToXmlAmount(net + vat) +
                   QStringLiteral("\r\n");
        }
    }
    return csv.toUtf8();
}
