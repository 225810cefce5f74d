#include "payments/payment_journal.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// One side of the journal: payments (source 0) or counter-bookings (source 1, negative, their
// reason as reference). %1 the table and alias, %2 amount, %3 method, %4 reference, %5 source.
struct JournalSide
{
    const char *table;
    const char *amount;
    const char *method;
    const char *reference;
    int source;
    const char *keyId; // the bound id its keyset condition compares with
};

const JournalSide kPayments{
    "tl_invoice_payments p", "p.amount_cents", "p.method", "p.reference", 0, ":paymentId"};
const JournalSide kReversals{
    "tl_payment_reversals p", "-p.amount_cents", "'Gegenbuchung'", "p.reason", 1, ":reversalId"};

// The search and the method filter of one side; every operand is bound.
QString filterCondition(const JournalSide &side, bool search)
{
    QString condition = QStringLiteral("(:all = 1 OR %1 = :method)").arg(QLatin1String(side.method));
    if (search)
        condition +=
            QStringLiteral(" AND (COALESCE(i.invoice_number, '') LIKE :pattern OR "
                           "COALESCE(i.draft_code, '') LIKE :pattern OR COALESCE(i.customer_name, '') "
                           "LIKE :pattern OR %1 LIKE :pattern OR %2 LIKE :pattern)")
                .arg(QLatin1String(side.reference), QLatin1String(side.method));
    return condition;
}

// A block of one side, after the key when there is one: the condition and the limit stand in
// each side, so each reads its date index backwards and stops after a block.
QString blockSide(const JournalSide &side, bool search, bool afterKey)
{
    return QStringLiteral(
               "SELECT * FROM (SELECT p.invoice_id, p.payment_date, "
               "CASE WHEN COALESCE(i.invoice_number, '') <> '' THEN i.invoice_number "
               "WHEN COALESCE(i.draft_code, '') <> '' THEN i.draft_code ELSE 'Rechnung fehlt' END, "
               "CASE WHEN i.id IS NULL THEN 'Rechnung fehlt' ELSE COALESCE(i.customer_name, '') END, "
               "%1, %2, %3, p.created_at, p.id, %4 FROM %5 LEFT JOIN tl_invoices i ON i.id = p.invoice_id "
               "WHERE %6 AND %7 ORDER BY p.payment_date DESC, p.id DESC LIMIT :limit)")
        .arg(QLatin1String(side.amount), QLatin1String(side.method), QLatin1String(side.reference))
        .arg(side.source)
        .arg(QLatin1String(side.table),
             afterKey ? QStringLiteral("(p.payment_date, p.id) < (:date, %1)").arg(QLatin1String(side.keyId))
                      : QStringLiteral("1"),
             filterCondition(side, search));
}

// The footer's figures in one pass: every booking, those that pass the filter and their sum. The
// invoice rows are read only for a search.
QString aggregateStatement(bool search)
{
    const QString side =
        QStringLiteral("SELECT %1 AS amount, CASE WHEN %2 THEN 1 ELSE 0 END AS passes FROM %3 %4");
    const QString join =
        search ? QStringLiteral("LEFT JOIN tl_invoices i ON i.id = p.invoice_id") : QString();
    return QStringLiteral("SELECT COUNT(*), COALESCE(SUM(passes), 0), "
                          "COALESCE(SUM(CASE WHEN passes = 1 THEN amount ELSE 0 END), 0) FROM (") +
           side.arg(QLatin1String(kPayments.amount), filterCondition(kPayments, search),
                    QLatin1String(kPayments.table), join) +
           QStringLiteral(" UNION ALL ") +
           side.arg(QLatin1String(kReversals.amount), filterCondition(kReversals, search),
                    QLatin1String(kReversals.table), join) +
           QLatin1Char(')');
}

// Payments whose invoice row is gone (counter-bookings are not counted): the invoice ids of the
// payments less those of the invoices, both walked in order through their id indexes, instead of
// a look-up of the invoice of every payment.
const char *const kOrphanCount =
    "SELECT COUNT(*) FROM tl_invoice_payments WHERE invoice_id IN (SELECT invoice_id FROM "
    "tl_invoice_payments EXCEPT SELECT id FROM tl_invoices ORDER BY 1)";

void bindFilter(QSqlQuery &query, const QString &statement, const PaymentJournalFilter &filter)
{
    query.bindValue(QStringLiteral(":all"), filter.method.isEmpty() ? 1 : 0);
    query.bindValue(QStringLiteral(":method"), filter.method);
    if (statement.contains(QLatin1String(":pattern")))
        query.bindValue(QStringLiteral(":pattern"),
                        QLatin1Char('%') + filter.search.trimmed() + QLatin1Char('%'));
}

bool readBlock(QSqlDatabase db, const PaymentJournalFilter &filter, const PaymentJournalKey *after,
               QList<PaymentJournalRow> *rows, bool *more, QString *error)
{
    rows->clear();
    *more = false;
    const bool search = !filter.search.trimmed().isEmpty();
    const QString statement = blockSide(kPayments, search, after) + QStringLiteral(" UNION ALL ") +
                              blockSide(kReversals, search, after) +
                              QStringLiteral(" ORDER BY 2 DESC, 9 DESC, 10 DESC LIMIT :limit");
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        if (error)
            *error = QStringLiteral("Fehler beim Laden: ") + query.lastError().text();
        return false;
    }
    bindFilter(query, statement, filter);
    const int limit = qMax(1, filter.limit);
    // One row more tells whether another block follows.
    query.bindValue(QStringLiteral(":limit"), limit + 1);
    if (after) {
        query.bindValue(QStringLiteral(":date"), after->paymentDate);
        // Payments of the key's date and id come after its counter-booking, not after its payment.
        query.bindValue(QStringLiteral(":paymentId"), after->id + (after->source == 1 ? 1 : 0));
        query.bindValue(QStringLiteral(":reversalId"), after->id);
    }
    if (!query.exec()) {
        if (error)
            *error = QStringLiteral("Fehler beim Laden: ") + query.lastError().text();
        return false;
    }
    while (query.next()) {
        if (rows->size() == limit) {
            *more = true;
            break;
        }
        PaymentJournalRow row;
        row.invoiceId = query.value(0).toLongLong();
        row.paymentDate = query.value(1).toString();
        row.invoiceText = query.value(2).toString();
        row.customer = query.value(3).toString();
        row.amountCents = query.value(4).toLongLong();
        row.method = query.value(5).toString();
        row.reference = query.value(6).toString();
        row.createdAt = query.value(7).toString();
        row.bookingId = query.value(8).toLongLong();
        row.source = query.value(9).toInt();
        rows->append(row);
    }
    return true;
}

} // namespace

bool loadPaymentJournal(QSqlDatabase db, const PaymentJournalFilter &filter, PaymentJournal *journal,
                        QString *error)
{
    *journal = PaymentJournal();
    return loadPaymentJournalCounts(db, filter, journal, error) &&
           readBlock(db, filter, nullptr, &journal->rows, &journal->more, error);
}

bool loadPaymentJournalCounts(QSqlDatabase db, const PaymentJournalFilter &filter, PaymentJournal *journal,
                              QString *error)
{
    const QString statement = aggregateStatement(!filter.search.trimmed().isEmpty());
    QSqlQuery counts(db);
    counts.setForwardOnly(true);
    if (!counts.prepare(statement)) {
        if (error)
            *error = QStringLiteral("Zahlungen können nicht gezählt werden: ") + counts.lastError().text();
        return false;
    }
    bindFilter(counts, statement, filter);
    if (!counts.exec() || !counts.next()) {
        if (error)
            *error = QStringLiteral("Zahlungen können nicht gezählt werden: ") + counts.lastError().text();
        return false;
    }
    journal->storedCount = counts.value(0).toLongLong();
    journal->matchCount = counts.value(1).toLongLong();
    journal->matchSumCents = counts.value(2).toLongLong();
    counts.finish();
    // A failed count of them reports nothing.
    QSqlQuery orphans(db);
    if (orphans.exec(QLatin1String(kOrphanCount)) && orphans.next())
        journal->orphanCount = orphans.value(0).toLongLong();
    return true;
}

bool loadPaymentJournalBlock(QSqlDatabase db, const PaymentJournalFilter &filter,
                             const PaymentJournalKey *after, QList<PaymentJournalRow> *rows, bool *more,
                             QString *error)
{
    return readBlock(db, filter, after, rows, more, error);
}

bool readJournalInvoiceNumber(QSqlDatabase db, qint64 invoiceId, QString *number)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT invoice_number FROM tl_invoices WHERE id = ?"));
    query.addBindValue(invoiceId);
    if (!query.exec() || !query.next())
        return false;
    *number = query.value(0).toString();
    return true;
}
