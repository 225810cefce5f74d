/*
 * Provides building blocks for tax tests: drafts with lines, issuing, payments, reversals, advance
 * links and incoming invoices, each written by direct inserts. The functions pass row ids along,
 * from draft() to issue(), pay() and link(), and from pay() to reverse(). They expect a database
 * from freshDatabase(), which adds the incoming tables and the partner the drafts refer to.
 * otherYear() combines them into a full set of documents for one year.
 */
#pragma once

// Issued invoices, journal rows and incoming invoices written straight into the tables, the way
// issuing, the payments dialog and the incoming editor leave them.

#include "incoming/incoming_store.h"
#include "tests/sales/invoice_fixture.h"

#include <QList>
#include <QUuid>

namespace TaxFixture {

// Only the price has no default, so {20000} is one piece at 200,00 € net with 19 % tax.
struct Line
{
    qint64 priceCents;
    int taxBp = 1900;
    double quantity = 1.0;
    QString source = QStringLiteral("frei");
};

// The partner gets id 1 because draft() writes that id as a fixed value; without this row its
// invoices would refer to nobody. A failing schema ends the test program at once.
inline QSqlDatabase freshDatabase(const QString &name)
{
    QSqlDatabase db = InvoiceFixture::freshDatabase(name);
    if (!createIncomingSchema(db))
        qFatal("incoming schema failed");
    InvoiceFixture::mustExec(db,
                             QStringLiteral("INSERT INTO business_partners(id,name) VALUES(1,'Kunde Eins')"));
    return db;
}

// The random draft code keeps drafts apart without the caller naming them, and the due date equals
// the invoice date. A cancelsId of 0 is stored as NULL, not as a reference to row 0.
inline qint64 draft(QSqlDatabase db, const QString &kind, const QString &invoiceDate,
                    const QString &serviceDate, const QList<Line> &lines, qint64 cancelsId = 0)
{
    InvoiceFixture::mustExec(
        db,
        QStringLiteral("INSERT INTO tl_invoices(draft_code,invoice_date,due_date,partner_id,customer_name,"
                       "document_kind,service_date,cancels_id) VALUES(?,?,?,1,'Kunde Eins',?,?,?)"),
        {QUuid::createUuid().toString(), invoiceDate, invoiceDate, kind, serviceDate,
         cancelsId > 0 ? QVariant(cancelsId) : QVariant(QMetaType::fromType<qlonglong>())});
    // Read before the lines go in, since their inserts would change it.
    const qint64 id = TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
    int position = 0;
    for (const Line &line : lines)
        InvoiceFixture::addLine(db, id, ++position, line.priceCents, line.quantity, line.taxBp, 0,
                                line.source);
    return id;
}

inline void issue(QSqlDatabase db, qint64 id, const QString &number)
{
    InvoiceFixture::issue(db, id, number);
}

// For documents that need nothing between draft and issue. A final invoice that is linked to its
// advance first calls draft(), link() and issue() separately, as otherYear() does.
inline qint64 invoice(QSqlDatabase db, const QString &number, const QString &kind, const QString &invoiceDate,
                      const QString &serviceDate, const QList<Line> &lines, qint64 cancelsId = 0)
{
    const qint64 id = draft(db, kind, invoiceDate, serviceDate, lines, cancelsId);
    issue(db, id, number);
    return id;
}

// Takes the date before the amount, the other way round from InvoiceFixture::pay(), and returns
// the payment's id for reverse().
inline qint64 pay(QSqlDatabase db, qint64 invoiceId, const QString &date, qint64 cents)
{
    InvoiceFixture::pay(db, invoiceId, cents, date);
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Invoice and amount are copied from the payment itself, so the reversal always matches it and
// stays positive. An unknown payment id selects no row and inserts nothing, without an SQL error.
inline void reverse(QSqlDatabase db, qint64 paymentId, const QString &date)
{
    InvoiceFixture::mustExec(
        db,
        QStringLiteral(
            "INSERT INTO tl_payment_reversals(original_payment_id,invoice_id,payment_date,amount_cents,"
            "reason) SELECT id,invoice_id,?,amount_cents,'Fehlbuchung' FROM tl_invoice_payments "
            "WHERE id=?"),
        {date, paymentId});
}

inline void link(QSqlDatabase db, qint64 advanceId, qint64 finalDraftId)
{
    InvoiceFixture::mustExec(
        db, QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?)"),
        {advanceId, finalDraftId});
}

inline void incoming(QSqlDatabase db, const QString &number, const QString &date, qint64 net, int rateBp,
                     const QString &supplier = QStringLiteral("Holz Brandt"))
{
    // For example 40000 net at 1900 basis points gives 7600 tax and 47600 gross.
    const qint64 vat = basisPointShare(net, rateBp);
    InvoiceFixture::mustExec(
        db,
        QStringLiteral("INSERT INTO tl_incoming_invoices(supplier_name,invoice_number,invoice_date,due_date,"
                       "net_cents,vat_rate_bp,vat_cents,gross_cents) VALUES(?,?,?,?,?,?,?,?)"),
        {supplier, number, date, date, net, rateBp, vat, net + vat});
}

// Clean documents of one year, each movement within it: a paid invoice, one paid, reversed and
// paid again, an advance with its final, an unpaid invoice and its cancellation, an incoming
// invoice. No period of another year may count any of them.
inline void otherYear(QSqlDatabase db, int year)
{
    // The year goes into dates and numbers alike: for 2025, day("03-05") is 2025-03-05 and
    // number(1) is J2025-1, so calls for different years do not share numbers.
    const QString y = QString::number(year);
    const auto day = [&y](const char *monthDay) { return y + QLatin1Char('-') + QLatin1String(monthDay); };
    const auto number = [&y](int n) { return QStringLiteral("J%1-%2").arg(y).arg(n); };
    const QString invoiceKind = QStringLiteral("Rechnung");
    const qint64 paid = invoice(db, number(1), invoiceKind, day("03-05"), day("03-05"), {{20000}});
    // 20000 net plus 3800 tax, paid in full.
    pay(db, paid, day("03-20"), 23800);
    const qint64 corrected = invoice(db, number(2), invoiceKind, day("06-01"), day("06-01"), {{10000, 700}});
    // The inner pay() runs first and its id goes to reverse(); the payment after it leaves 10700
    // standing, the gross of 10000 at 7 %.
    reverse(db, pay(db, corrected, day("06-10"), 10700), day("06-11"));
    pay(db, corrected, day("06-12"), 10700);
    const qint64 advance =
        invoice(db, number(3), QStringLiteral("Abschlagsrechnung"), day("02-01"), day("02-01"), {{50000}});
    pay(db, advance, day("02-15"), 59500);
    // The advance of 50000 net appears again as a line of its own, told apart by its source and
    // not by a negative price.
    const qint64 final = draft(db, QStringLiteral("Schlussrechnung"), day("09-01"), day("08-31"),
                               {{150000}, {50000, 1900, 1.0, QStringLiteral("v59_abschlag")}});
    link(db, advance, final);
    issue(db, final, number(4));
    const qint64 original = invoice(db, number(5), invoiceKind, day("11-02"), day("11-02"), {{30000}});
    // Dated later but with the service date of the original, whose amount it repeats as a positive
    // line.
    invoice(db, number(6), QStringLiteral("Stornorechnung"), day("11-20"), day("11-02"),
            {{30000, 1900, 1.0, QStringLiteral("v59_storno")}}, original);
    incoming(db, number(7), day("05-05"), 40000, 1900);
}

} // namespace TaxFixture
