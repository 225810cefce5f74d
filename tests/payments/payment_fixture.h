/*
 * Builds one set of invoices in a test database and hands back their row ids, so that a test can
 * address each payment state directly. Every invoice goes through the same steps, a draft with one
 * line, then, except for the plain draft, issuing and perhaps a payment. The tables must exist
 * beforehand, and journalRows() lets a test compare the payment journal before and after an
 * action.
 */
#pragma once

// Invoices of 119,00 € gross in every state the payments dialog tells apart, written straight into
// the tables as issuing and cancelling leave them.

#include "tests/sales/invoice_fixture.h"

namespace PaymentFixture {

using namespace InvoiceFixture;

struct Invoices
{
    qint64 draft = 0;
    qint64 issued = 0;           // RE-2026-000001, nothing paid
    qint64 cancelled = 0;        // RE-2026-000002, 20,00 € paid before its cancellation
    qint64 storno = 0;           // RE-2026-000003, cancels `cancelled`
    qint64 linkedAdvance = 0;    // RE-2026-000004, fully paid, named by a final invoice's advance_id
    qint64 allocatedAdvance = 0; // RE-2026-000005, 40,00 € paid, settled through the link table
    qint64 allocatedPayment = 0; // the payment on allocatedAdvance
};

// SQLite keeps this value per connection and replaces it with each insert, so call it right after
// the insert in question.
inline qint64 lastId(QSqlDatabase db)
{
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

inline Invoices addInvoices(QSqlDatabase db)
{
    Invoices ids;
    const qint64 partner = addPartner(db, QStringLiteral("Carla Dach"));
    auto invoice = [&](const QString &code, const QString &kind, const QString &source = "frei") {
        // One line of 10000 cents at 1900 basis points: 1900 cents of tax make 11900 gross, the
        // amount that pays linkedAdvance in full.
        const qint64 id =
            addDraft(db, code, partner, kind, QStringLiteral("2026-01-31"), QStringLiteral("Kunde"));
        addLine(db, id, 1, 10000, 1.0, 1900, 0, source);
        return id;
    };
    ids.draft = invoice(QStringLiteral("ENTW-000001"), QStringLiteral("Rechnung"));
    ids.issued = invoice(QStringLiteral("ENTW-000002"), QStringLiteral("Rechnung"));
    issue(db, ids.issued, QStringLiteral("RE-2026-000001"));

    ids.cancelled = invoice(QStringLiteral("ENTW-000003"), QStringLiteral("Rechnung"));
    issue(db, ids.cancelled, QStringLiteral("RE-2026-000002"));
    pay(db, ids.cancelled, 2000);
    ids.storno = invoice(QStringLiteral("ST-RE-2026-000002"), QStringLiteral("Stornorechnung"), "v59_storno");
    // The link to the cancelled invoice is set while the storno is still a draft.
    mustExec(db, QStringLiteral("UPDATE tl_invoices SET cancels_id=? WHERE id=?"),
             {ids.cancelled, ids.storno});
    issue(db, ids.storno, QStringLiteral("RE-2026-000003"));

    ids.linkedAdvance = invoice(QStringLiteral("ENTW-000005"), QStringLiteral("Abschlagsrechnung"));
    issue(db, ids.linkedAdvance, QStringLiteral("RE-2026-000004"));
    pay(db, ids.linkedAdvance, 11900);
    // This final invoice stays a draft without lines; only its reference to the advance matters.
    const qint64 linkedFinal = addDraft(db, QStringLiteral("ENTW-000006"), partner, "Schlussrechnung");
    mustExec(db, QStringLiteral("UPDATE tl_invoices SET advance_id=? WHERE id=?"),
             {ids.linkedAdvance, linkedFinal});

    ids.allocatedAdvance = invoice(QStringLiteral("ENTW-000007"), QStringLiteral("Abschlagsrechnung"));
    issue(db, ids.allocatedAdvance, QStringLiteral("RE-2026-000005"));
    pay(db, ids.allocatedAdvance, 4000);
    // Has to be read before the next draft is inserted, which would replace the value.
    ids.allocatedPayment = lastId(db);
    const qint64 final = addDraft(db, QStringLiteral("ENTW-000008"), partner, "Schlussrechnung");
    mustExec(db, QStringLiteral("INSERT INTO tl_invoice_final_advances(advance_id,final_id) VALUES(?,?)"),
             {ids.allocatedAdvance, final});
    return ids;
}

// Payments and reversals added together, so either kind of booking raises the result by one. The
// "main." prefix keeps temporary tables of the same name out of the count.
inline qint64 journalRows(QSqlDatabase db)
{
    return TlTest::scalar(db, QStringLiteral("SELECT (SELECT COUNT(*) FROM main.tl_invoice_payments) + "
                                             "(SELECT COUNT(*) FROM main.tl_payment_reversals)"))
        .toLongLong();
}

} // namespace PaymentFixture
