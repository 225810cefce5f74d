/*
 * Prepares a database with offer and invoice tables and fills it by plain SQL. freshDatabase()
 * comes first; the id from addDraft() then links lines, the issue step and payments to the
 * invoice. Amounts are in cents, rates in hundredths of a percent. Except for exec(), which
 * returns an error to the caller, a failing statement ends the test program.
 */
#pragma once

// Small helpers that write invoice rows straight into the tables, as the issue and
// cancellation routines leave them.

#include "payments/payment_schema.h"
#include "sales/invoice_schema.h"
#include "sales/offer_schema.h"
#include "tests/support/test_env.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace InvoiceFixture {

// The conditions stop at the first failure, so the message carries the error of the schema step
// that failed; it stays empty if the database did not open.
inline QSqlDatabase freshDatabase(const QString &name)
{
    QSqlDatabase db = TlTest::openBootstrappedDatabase(name + QStringLiteral(".sqlite"));
    QString error;
    if (!db.isOpen() || !ensureOfferSchema(db, &error) || !ensureInvoiceSchema(db, &error))
        qFatal("fixture database failed: %s", qPrintable(error));
    return db;
}

// Values are bound by position, so their order must match the question marks. The result lets a
// test expect a statement to be rejected.
inline bool exec(QSqlDatabase db, const QString &sql, const QVariantList &values = {},
                 QString *error = nullptr)
{
    QSqlQuery query(db);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

// Stops at once on an error, so that no test goes on with half-written data.
inline void mustExec(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QString error;
    if (!exec(db, sql, values, &error))
        qFatal("fixture statement failed: %s\n%s", qPrintable(sql), qPrintable(error));
}

inline qint64 addPartner(QSqlDatabase db, const QString &name)
{
    mustExec(db, QStringLiteral("INSERT INTO business_partners(name) VALUES(?)"), {name});
    // SQLite keeps the last row id per connection, so it must be read on the same one, before any
    // other insert.
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// A draft; partnerId 0 stores NULL.
inline qint64 addDraft(QSqlDatabase db, const QString &code, qint64 partnerId = 0,
                       const QString &kind = QStringLiteral("Rechnung"),
                       const QString &dueDate = "2026-01-31",
                       const QString &customer = QStringLiteral("Kunde"))
{
    // The statement sets no status, so issue(), which looks for 'Entwurf', relies on the default
    // of the table. Without a partner a typed null is bound, not the number 0.
    mustExec(
        db,
        QStringLiteral("INSERT INTO tl_invoices(draft_code,invoice_date,due_date,partner_id,customer_name,"
                       "document_kind) VALUES(?,?,?,?,?,?)"),
        {code, QStringLiteral("2026-01-02"), dueDate,
         partnerId > 0 ? QVariant(partnerId) : QVariant(QMetaType::fromType<qlonglong>()), customer, kind});
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

inline void addLine(QSqlDatabase db, qint64 invoiceId, int position, qint64 priceCents, double quantity = 1.0,
                    int taxBp = 1900, int discountBp = 0, const QString &source = QStringLiteral("frei"))
{
    // A price of 10000 with tax_bp 1900 is 100,00 € net at 19 %. The position also goes into the
    // description, as in "Leistung 2".
    mustExec(db,
             QStringLiteral("INSERT INTO tl_invoice_lines(invoice_id,position,description,quantity,"
                            "unit_price_cents,discount_bp,tax_bp,source) VALUES(?,?,?,?,?,?,?,?)"),
             {invoiceId, position, QStringLiteral("Leistung %1").arg(position), quantity, priceCents,
              discountBp, taxBp, source});
}

inline void issue(QSqlDatabase db, qint64 invoiceId, const QString &number)
{
    // Only a draft is changed. For an invoice already issued the update matches no row, which is
    // no SQL error, so the old number stays.
    mustExec(db,
             QStringLiteral("UPDATE tl_invoices SET status='Ausgestellt',invoice_number=?,"
                            "issued_at='2026-01-02T10:00:00.000Z' WHERE id=? AND status='Entwurf'"),
             {number, invoiceId});
}

inline void pay(QSqlDatabase db, qint64 invoiceId, qint64 cents, const QString &date = "2026-01-10")
{
    // Writes just the payment row. The default date lies between the invoice date and the default
    // due date of addDraft(), so such a payment is in time.
    mustExec(db,
             QStringLiteral("INSERT INTO tl_invoice_payments(invoice_id,payment_date,amount_cents,method) "
                            "VALUES(?,?,?,'Überweisung')"),
             {invoiceId, date, cents});
}

} // namespace InvoiceFixture
