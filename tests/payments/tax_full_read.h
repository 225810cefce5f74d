/*
 * Loads the whole of the tax data from the database into one TaxEvalInputs, and turns a finished
 * evaluation into text so that two of them can be compared as strings. The issued invoices are
 * read first into a map; amount lines and journal bookings are then attached by looking up the
 * invoice id in that map, so the order of the queries matters. A failed query adds a message to
 * the errors and the reading goes on with the next step.
 */
#pragma once

// The tax evaluation's inputs read the plain way: every issued invoice, every amount line, the
// whole journal and every advance link, whatever the period. The evaluation of a period from these
// must equal the evaluation from what readTaxEvalInputs reads for that period.

#include "core/value_helpers.h"
#include "payments/tax_evaluation.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace TaxFullRead {

// Two steps, since each lets through what the other stops or leaves open: "2026-02-30" has the
// right shape but is no day in the calendar, while "2026-2-3" and an empty text already fail the
// pattern.
inline bool validDate(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    return shape.match(text).hasMatch() && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid();
}

inline TaxEvalInputs readAll(QSqlDatabase db)
{
    TaxEvalInputs inputs;
    inputs.outgoingTables =
        tableExists(db, QStringLiteral("tl_invoices")) && tableExists(db, QStringLiteral("tl_invoice_lines"));
    // Without the invoice tables the result is empty, with outgoingTables false and no error
    // entered.
    if (!inputs.outgoingTables)
        return inputs;
    QMap<qint64, TaxEvalInvoice> &invoices = inputs.invoices;

    QSqlQuery query(db);
    // Has to be set before exec. The one query object serves all the reads below in turn; each
    // exec discards the result before it.
    query.setForwardOnly(true);
    // COALESCE keeps NULL out of the optional columns: a missing text becomes empty, and a
    // cancelsId of 0 means that the document cancels no other.
    if (!query.exec(
            QStringLiteral("SELECT id,invoice_date,COALESCE(service_date,''),COALESCE(invoice_number,''),"
                           "COALESCE(customer_name,''),document_kind,COALESCE(cancels_id,0) FROM "
                           "tl_invoices WHERE status='Ausgestellt'")))
        inputs.errors << QStringLiteral("Ausgangsrechnungen: ") + query.lastError().text();
    // After a failed exec next() returns false, so the loop simply does not run. Dates are cut to
    // ten characters, which drops a time of day if one is stored.
    while (query.next())
        invoices.insert(query.value(0).toLongLong(), {.id = query.value(0).toLongLong(),
                                                      .invoiceDate = query.value(1).toString().left(10),
                                                      .serviceDate = query.value(2).toString().left(10),
                                                      .number = query.value(3).toString(),
                                                      .customer = query.value(4).toString(),
                                                      .documentKind = query.value(5).toString(),
                                                      .cancelsId = query.value(6).toLongLong()});

    if (!query.exec(QStringLiteral("SELECT l.invoice_id,l.quantity,l.unit_price_cents,l.discount_bp,l.tax_bp "
                                   "FROM tl_invoice_amount_lines l JOIN tl_invoices i ON i.id=l.invoice_id "
                                   "WHERE i.status='Ausgestellt' ORDER BY l.invoice_id,l.position")))
        inputs.errors << QStringLiteral("Rechnungspositionen: ") + query.lastError().text();
    while (query.next()) {
        auto it = invoices.find(query.value(0).toLongLong());
        // Happens when the first query failed or delivered less than this join; there is no
        // invoice to add the amounts to.
        if (it == invoices.end())
            continue;
        const int rate = query.value(4).toInt();
        // The arguments are not in column order: the price is column 2 and the quantity column 1.
        const qint64 net =
            lineNetCents(query.value(2).toLongLong(), query.value(1).toDouble(), query.value(3).toInt());
        // The tax is worked out for each line and then added up, not taken once from the total of
        // a rate. Changing that could shift a sum by a cent.
        const qint64 tax = basisPointShare(net, rate);
        it->rates[rate].net += net;
        it->rates[rate].tax += tax;
        it->gross += net + tax;
    }

    if (!tableExists(db, QStringLiteral("tl_invoice_payments"))) {
        inputs.errors << QStringLiteral("Zahlungsjournal für Zahlungseingänge und Abschläge fehlt.");
        // Missing bookings only matter once something was issued, so an empty invoice map leaves
        // this false.
        inputs.issuedWithoutJournal = !invoices.isEmpty();
    } else {
        const bool reversals = tableExists(db, QStringLiteral("tl_payment_reversals"));
        // Six columns: invoice, date, amount, payment id, 0 for a payment or 1 for a reversal, and
        // whether the payment was reversed. Without the reversals table the last one is a constant
        // 0, so that the statement names no table that does not exist.
        QString statement =
            QStringLiteral("SELECT invoice_id,substr(payment_date,1,10),amount_cents,id,0,%1 FROM "
                           "tl_invoice_payments p")
                .arg(reversals ? QStringLiteral("EXISTS(SELECT 1 FROM tl_payment_reversals r WHERE "
                                                "r.original_payment_id=p.id)")
                               : QStringLiteral("0"));
        // A reversal comes as a movement of its own with the sign turned: a payment of 5000 taken
        // back gives 5000 and -5000, both flagged as reversed.
        if (reversals)
            statement +=
                QStringLiteral(" UNION ALL SELECT invoice_id,substr(payment_date,1,10),-amount_cents,"
                               "original_payment_id,1,1 FROM tl_payment_reversals");
        // Sorted by date, invoice, payment id and then payment before reversal. The numbers stand
        // for result columns, which both halves of the union share.
        if (!query.exec(statement + QStringLiteral(" ORDER BY 2,1,4,5")))
            inputs.errors << QStringLiteral("Zahlungen: ") + query.lastError().text();
        while (query.next()) {
            auto it = invoices.find(query.value(0).toLongLong());
            if (it == invoices.end())
                continue;
            const QString date = query.value(1).toString().left(10);
            // A booking without a usable date is reported under its invoice number and left out of
            // the movements.
            if (!validDate(date))
                inputs.errors << QStringLiteral("%1: Zahlungsbuchung ohne gültiges Datum.").arg(it->number);
            else
                it->movements.append({date, query.value(2).toLongLong(), query.value(5).toBool()});
        }
    }

    if (!query.exec(QStringLiteral("SELECT u.advance_id,u.final_id,COALESCE(f.status,'') FROM "
                                   "tl_invoice_used_advances u LEFT JOIN tl_invoices f ON f.id=u.final_id "
                                   "ORDER BY u.final_id,u.advance_id")))
        inputs.errors << QStringLiteral("Abschlagsverknüpfungen: ") + query.lastError().text();
    // A final invoice still in draft does not count as a link. The LEFT JOIN gives an empty status
    // when the final invoice is not found, and such a link is kept.
    while (query.next())
        if (query.value(2).toString() != QStringLiteral("Entwurf"))
            inputs.links.append({query.value(0).toLongLong(), query.value(1).toLongLong()});
    return inputs;
}

// Everything an evaluation shows, one text to compare.
inline QString describe(const TaxEvaluation &evaluation)
{
    // Rows are written in the order in which the evaluation holds them, so a different order makes
    // the texts differ too. The word at the start of each line tells the kinds of entry apart.
    QStringList lines;
    for (const TaxSummaryRow &row : evaluation.sums)
        lines << QStringLiteral("sum|%1|%2|%3|%4").arg(row.label).arg(row.net).arg(row.tax).arg(row.note);
    for (const TaxDetailRow &row : evaluation.details)
        lines << QStringLiteral("row|%1|%2|%3|%4|%5|%6|%7")
                     .arg(row.kind, row.date, row.number, row.counterpart, row.basis)
                     .arg(row.net)
                     .arg(row.tax);
    for (const QString &note : evaluation.notes)
        lines << QStringLiteral("note|") + note;
    for (const QString &error : evaluation.dataErrors)
        lines << QStringLiteral("error|") + error;
    lines << QStringLiteral("counts|%1|%2|%3")
                 .arg(evaluation.outgoingCount)
                 .arg(evaluation.incomingCount)
                 .arg(evaluation.exportAllowed)
          << QStringLiteral("summary|") + evaluation.summary;
    return lines.join(QLatin1Char('\n'));
}

} // namespace TaxFullRead
