/*
 * Inline helpers that insert partners, invoices, lines, payments, reversals and advance links by
 * plain SQL. They build on each other through row ids: addPartner() feeds addDraft(), whose id
 * goes to issue(), pay() and link(), and the id from pay() goes to reverse().
 */
#pragma once

// Issued invoices of every kind written straight into the tables, as issuing leaves them.

#include "tests/sales/invoice_fixture.h"

#include <QList>
#include <QString>

namespace EInvoiceFixture {

struct Line
{
    QString description;
    QString unit;
    double quantity;
    qint64 priceCents; // stored positive; deduction and cancellation lines count negative
    // In basis points, like the discount: 1900 is 19 %.
    int taxBp = 1900;
    int discountBp = 0;
    QString source = QStringLiteral("frei");
    QString sku = QStringLiteral("");
};

inline qint64 addPartner(QSqlDatabase db, const QString &name, const QString &email)
{
    InvoiceFixture::mustExec(db, QStringLiteral("INSERT INTO business_partners(name,email) VALUES(?,?)"),
                             {name, email});
    // Has to follow the insert directly on the same connection, as a further insert would replace
    // the value.
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// A draft with the seller snapshot and buyer address that issuing would have copied in.
inline qint64 addDraft(QSqlDatabase db, qint64 partnerId, const QString &kind, const QString &date,
                       const QList<Line> &lines, qint64 cancelsId = 0)
{
    // Gives each draft of the process its own code, ENTW-T1, ENTW-T2 and so on.
    static int counter = 0;
    // The date is bound twice, as invoice date and as the base of the due date: 2026-01-20 falls
    // due on 2026-02-03. A cancelsId of 0 is stored as NULL.
    InvoiceFixture::mustExec(
        db,
        QStringLiteral(
            "INSERT INTO "
            "tl_invoices(draft_code,invoice_date,due_date,partner_id,customer_name,customer_street,"
            "customer_zip,customer_city,payment_terms,document_kind,seller_name,seller_street,seller_zip,"
            "seller_city,seller_tax_id,seller_vat_id,seller_iban,cancels_id) "
            "VALUES(?,?,date(?,'+14 days'),?,'Sabine Krüger','Am Mühlbach 7','88212','Ravensburg',"
            "'Zahlbar innerhalb von 14 Tagen ohne Abzug.',?,'Tischlerei Kranz GmbH','Werkstattweg "
            "12','99084',"
            "'Erfurt','151/123/45678','DE287654321','DE02 1203 0000 0000 2020 51',?)"),
        {QStringLiteral("ENTW-T%1").arg(++counter), date, date, partnerId, kind,
         cancelsId > 0 ? QVariant(cancelsId) : QVariant(QMetaType::fromType<qlonglong>())});
    const qint64 id = TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    // Positions start at 1 and follow the order of the list.
    int position = 0;
    for (const Line &line : lines)
        InvoiceFixture::mustExec(
            db,
            QStringLiteral("INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,quantity,"
                           "unit_price_cents,discount_bp,tax_bp,source) VALUES(?,?,?,?,?,?,?,?,?,?)"),
            {id, ++position, line.sku, line.description, line.unit, line.quantity, line.priceCents,
             line.discountBp, line.taxBp, line.source});
    return id;
}

// The issue time is a fixed value and does not follow the invoice or service date.
inline void issue(QSqlDatabase db, qint64 id, const QString &number, const QString &serviceDate)
{
    InvoiceFixture::mustExec(db,
                             QStringLiteral("UPDATE tl_invoices SET status='Ausgestellt',invoice_number=?,"
                                            "service_date=?,issued_at='2026-01-02T10:00:00.000Z' WHERE id=?"),
                             {number, serviceDate, id});
}

// Returns the payment id that reverse() needs.
inline qint64 pay(QSqlDatabase db, qint64 id, qint64 cents, const QString &date)
{
    InvoiceFixture::pay(db, id, cents, date);
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Adds a row of its own and leaves the payment as it is; the amount is passed separately.
inline void reverse(QSqlDatabase db, qint64 invoiceId, qint64 paymentId, qint64 cents, const QString &date)
{
    InvoiceFixture::mustExec(
        db,
        QStringLiteral("INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,"
                       "payment_date,amount_cents,reason) VALUES(?,?,?,?,'Fehlbuchung')"),
        {paymentId, invoiceId, date, cents});
}

// Mind the order of the two ids: the advance invoice comes first, then the final one.
inline void link(QSqlDatabase db, qint64 advanceId, qint64 finalId)
{
    InvoiceFixture::mustExec(
        db, QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?)"),
        {advanceId, finalId});
}

// Pass the amount positive: deduction(50000) is one unit at 500.00 with 19 % tax and no discount.
// The source value tells it apart from ordinary lines, and sku keeps its default.
inline Line deduction(qint64 netCents, int taxBp = 1900)
{
    return {QStringLiteral("Abzug Abschlag"), QStringLiteral("ST"), 1, netCents, taxBp, 0,
            QStringLiteral("v59_abschlag")};
}

} // namespace EInvoiceFixture
