/*
 * Builds the tables, indexes and triggers of the payment journal and sums what invoices have been
 * paid. Payments and reversals are both stored as positive cents; a reversal gets its minus sign
 * only in the sum queries, which put both tables together and group them by invoice.
 * ensurePaymentSchema has to succeed before the sum functions can read, since they query its
 * tables directly. The sums keep no running total anywhere: each call adds up the stored bookings
 * anew, so a reversal takes effect with the next read. Both kinds of failure come back as false
 * with a text.
 */
#include "payments/payment_schema.h"

#include "core/db_util.h"
#include "sales/invoice_totals.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// The order counts: SQLite needs a table before an index or trigger can be put on it. IF NOT
// EXISTS compares only the name, so a changed text under an old name never reaches a database that
// already has that object. The guards make a reversal whole and single: a payment of 5000 cents
// can be reversed only by a row with the same invoice and 5000 cents, a row with 2000 aborts, and
// the UNIQUE original_payment_id refuses a second one. Bookings are corrected by new rows, since
// update and delete both abort.
const char *const kStatements[] = {
    "CREATE TABLE IF NOT EXISTS tl_invoice_payments ("
    "id INTEGER PRIMARY KEY, "
    "invoice_id INTEGER NOT NULL REFERENCES tl_invoices(id) ON DELETE RESTRICT, "
    "payment_date TEXT NOT NULL, "
    "amount_cents INTEGER NOT NULL CHECK(amount_cents > 0), "
    "method TEXT NOT NULL, "
    "reference TEXT NOT NULL DEFAULT '', "
    "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",

    "CREATE INDEX IF NOT EXISTS tl_payments_invoice ON tl_invoice_payments(invoice_id)",
    // The journal pages by date and id, the tax evaluation reads a period's bookings.
    "CREATE INDEX IF NOT EXISTS tl_payments_date ON tl_invoice_payments(payment_date, id)",

    "CREATE TABLE IF NOT EXISTS tl_payment_reversals ("
    "id INTEGER PRIMARY KEY, "
    "original_payment_id INTEGER NOT NULL UNIQUE REFERENCES tl_invoice_payments(id) ON DELETE RESTRICT, "
    "invoice_id INTEGER NOT NULL REFERENCES tl_invoices(id) ON DELETE RESTRICT, "
    "payment_date TEXT NOT NULL, "
    "amount_cents INTEGER NOT NULL CHECK(amount_cents > 0), "
    "reason TEXT NOT NULL CHECK(length(trim(reason)) > 0), "
    "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",

    "CREATE INDEX IF NOT EXISTS tl_reversals_invoice ON tl_payment_reversals(invoice_id)",
    "CREATE INDEX IF NOT EXISTS tl_reversals_date ON tl_payment_reversals(payment_date, id)",

    "CREATE TRIGGER IF NOT EXISTS tl_reversal_validate BEFORE INSERT ON tl_payment_reversals "
    "WHEN NOT EXISTS (SELECT 1 FROM tl_invoice_payments p WHERE p.id = NEW.original_payment_id "
    "AND p.invoice_id = NEW.invoice_id AND p.amount_cents = NEW.amount_cents) "
    "BEGIN SELECT RAISE(ABORT, 'Gegenbuchung passt nicht zur Originalzahlung'); END",

    "CREATE TRIGGER IF NOT EXISTS tl_reversal_immutable_update BEFORE UPDATE ON tl_payment_reversals "
    "BEGIN SELECT RAISE(ABORT, 'Gegenbuchungen duerfen nicht geaendert werden'); END",

    "CREATE TRIGGER IF NOT EXISTS tl_reversal_immutable_delete BEFORE DELETE ON tl_payment_reversals "
    "BEGIN SELECT RAISE(ABORT, 'Gegenbuchungen duerfen nicht geloescht werden'); END",

    "CREATE TRIGGER IF NOT EXISTS tl_payments_issued_only BEFORE INSERT ON tl_invoice_payments "
    "WHEN COALESCE((SELECT i.status FROM tl_invoices i WHERE i.id = NEW.invoice_id), '') <> 'Ausgestellt' "
    "BEGIN SELECT RAISE(ABORT, 'Nur ausgestellte Rechnungen koennen bezahlt werden'); END",

    "CREATE TRIGGER IF NOT EXISTS tl_payments_open_document BEFORE INSERT ON tl_invoice_payments "
    "WHEN EXISTS (SELECT 1 FROM tl_invoices i WHERE i.id = NEW.invoice_id AND i.document_kind = "
    "'Stornorechnung') "
    "OR EXISTS (SELECT 1 FROM tl_invoices c WHERE c.cancels_id = NEW.invoice_id) "
    "OR EXISTS (SELECT 1 FROM tl_invoices f WHERE f.advance_id = NEW.invoice_id) "
    "BEGIN SELECT RAISE(ABORT, 'Beleg ist storniert oder bereits verrechnet'); END",

    "CREATE TRIGGER IF NOT EXISTS tl_payment_applied_advance BEFORE INSERT ON tl_payment_reversals "
    "WHEN EXISTS (SELECT 1 FROM tl_invoices f WHERE f.advance_id = NEW.invoice_id) "
    "BEGIN SELECT RAISE(ABORT, 'Verrechneter Abschlag kann hier nicht zurueckgebucht werden'); END",

    "CREATE TRIGGER IF NOT EXISTS tl_payment_allocated_v60 BEFORE INSERT ON tl_invoice_payments "
    "WHEN EXISTS (SELECT 1 FROM tl_invoice_final_advances a WHERE a.advance_id = NEW.invoice_id) "
    "BEGIN SELECT RAISE(ABORT, 'Abschlag wurde bereits verrechnet'); END",

    "CREATE TRIGGER IF NOT EXISTS tl_reversal_allocated_v60 BEFORE INSERT ON tl_payment_reversals "
    "WHEN EXISTS (SELECT 1 FROM tl_invoice_final_advances a WHERE a.advance_id = NEW.invoice_id) "
    "BEGIN SELECT RAISE(ABORT, 'Verrechneter Abschlag kann hier nicht zurueckgebucht werden'); END",

    "CREATE TRIGGER IF NOT EXISTS tl_payments_immutable_update BEFORE UPDATE ON tl_invoice_payments "
    "BEGIN SELECT RAISE(ABORT, 'Zahlungsbuchungen duerfen nicht stillschweigend geaendert werden'); END",

    "CREATE TRIGGER IF NOT EXISTS tl_payments_immutable_delete BEFORE DELETE ON tl_invoice_payments "
    "BEGIN SELECT RAISE(ABORT, 'Zahlungsbuchungen duerfen nicht stillschweigend geloescht werden'); END",

    // REPLACE removes the row holding a key without firing its delete trigger (other SQL clients
    // run without recursive triggers), so a booking's keys are never taken again. The purge finds
    // the delete guards of these tables by a word that these guards must therefore not contain.
    "CREATE TRIGGER IF NOT EXISTS tl_payments_immutable_insert BEFORE INSERT ON tl_invoice_payments "
    "WHEN EXISTS (SELECT 1 FROM tl_invoice_payments p WHERE p.id = NEW.id) "
    "BEGIN SELECT RAISE(ABORT, 'Zahlungsbuchung besteht bereits'); END",

    "CREATE TRIGGER IF NOT EXISTS tl_reversal_immutable_insert BEFORE INSERT ON tl_payment_reversals "
    "WHEN EXISTS (SELECT 1 FROM tl_payment_reversals r WHERE r.id = NEW.id "
    "OR r.original_payment_id = NEW.original_payment_id) "
    "BEGIN SELECT RAISE(ABORT, 'Gegenbuchung besteht bereits'); END",

    // trim() strips only blanks: a tab, a line break or a non-breaking space would pass the CHECK.
    // Blanks alone are left to the CHECK and its own text.
    "CREATE TRIGGER IF NOT EXISTS tl_reversal_reason_text BEFORE INSERT ON tl_payment_reversals "
    "WHEN length(trim(NEW.reason)) > 0 AND trim(NEW.reason, char(9, 10, 11, 12, 13, 32, 133, 160, 5760, "
    "8192, 8193, 8194, 8195, 8196, 8197, 8198, 8199, 8200, 8201, 8202, 8232, 8233, 8239, 8287, 12288)) = '' "
    "BEGIN SELECT RAISE(ABORT, 'Grund der Gegenbuchung darf nicht leer sein'); END",
};

// UNION ALL keeps equal rows, where UNION would merge two payments of 5000 cents on one invoice
// into one. Example: payments of 10000 and 5000 with the 5000 reversed give 10000 + 5000 - 5000 =
// 10000. An invoice whose payments are all reversed still yields a row, with the sum 0, unlike an
// invoice that never had a booking.
const char *const kPaidSums = "SELECT invoice_id, SUM(amount) FROM ("
                              "SELECT invoice_id, amount_cents AS amount FROM tl_invoice_payments "
                              "UNION ALL "
                              "SELECT invoice_id, -amount_cents AS amount FROM tl_payment_reversals) "
                              "GROUP BY invoice_id";

// The evaluation's date rule in SQL: the first ten characters form yyyy-MM-dd with a year from
// 0001 and a day that the month has (date() with a modifier moves an impossible day on).
const char *const kUndatedBooking =
    "NOT (substr(payment_date,1,10) GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' "
    "AND substr(payment_date,1,4)<>'0000' "
    "AND date(substr(payment_date,1,10),'+0 days')=substr(payment_date,1,10))";

// The id list goes into both branches, so each reads through its invoice index.
const char *const kPaidSumsFor = "SELECT invoice_id, SUM(amount) FROM ("
                                 "SELECT invoice_id, amount_cents AS amount FROM tl_invoice_payments "
                                 "WHERE invoice_id IN (SELECT value FROM json_each(:ids)) "
                                 "UNION ALL "
                                 "SELECT invoice_id, -amount_cents AS amount FROM tl_payment_reversals "
                                 "WHERE invoice_id IN (SELECT value FROM json_each(:ids))) "
                                 "GROUP BY invoice_id";

} // namespace

// Index and queries have to take the condition from here: SQLite uses a partial index only when
// the query's WHERE implies the index's own, so a reworded copy would fall back to a full scan.
// Example: "2024-02-30" passes the digit pattern, but date() turns it into "2024-03-01", the two
// differ, and the booking counts as undated.
QString undatedBookingCondition()
{
    return QLatin1String(kUndatedBooking);
}

// Collects the fixed statements first and appends the two partial indexes after them, because
// these need the tables to exist. On a database that already has everything, each statement does
// nothing.
bool ensurePaymentSchema(QSqlDatabase db, QString *error)
{
    QStringList statements;
    // QLatin1String takes each byte as one character, so the statements have to stay plain ASCII;
    // an umlaut in UTF-8 source would arrive as two wrong characters in the trigger messages.
    for (const char *statement : kStatements)
        statements << QLatin1String(statement);
    // Bookings without a valid date concern every tax period: found without reading the journal.
    for (const char *table : {"tl_invoice_payments", "tl_payment_reversals"})
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1_undated ON %1(invoice_id) WHERE ")
                              .arg(QLatin1String(table)) +
                          undatedBookingCondition();
    return runStatements(db, statements, error);
}

// Reads the bookings of all invoices, so its cost grows with the whole journal; for a handful of
// invoices paidCentsForInvoices does less work.
bool paidCentsByInvoice(QSqlDatabase db, QMap<qint64, qint64> &paid, QString *error)
{
    // Cleared before anything can fail, so sums from an earlier call never survive a failed read.
    paid.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QLatin1String(kPaidSums))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // GROUP BY yields each invoice id once, so insert() never overwrites a sum here.
    while (query.next())
        paid.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    return true;
}

// The ids go in as one bound JSON array that json_each unpacks, so the statement text stays the
// same for one id or thousands and no limit on bound variables applies. An id listed twice does
// not double its sum, because IN only tests membership. An empty array matches no booking and
// leaves the map empty.
bool paidCentsForInvoices(QSqlDatabase db, const QList<qint64> &invoiceIds, QMap<qint64, qint64> &paid,
                          QString *error)
{
    paid.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(QLatin1String(kPaidSumsFor))) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    // The name :ids stands in both branches and is bound once for both; payments and reversals are
    // thus always limited to the same invoices.
    query.bindValue(QStringLiteral(":ids"), invoiceIdArray(invoiceIds));
    if (!query.exec()) {
        if (error)
            *error = query.lastError().text();
        return false;
    }
    while (query.next())
        paid.insert(query.value(0).toLongLong(), query.value(1).toLongLong());
    return true;
}
