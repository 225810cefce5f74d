/*
 * Writes customers, offers and offer lines with plain SQL and turns stored rows back into one
 * string each, so a test can compare a whole record with a single check. Offer lines and invoice
 * lines go through the same dump, which makes a copied offer directly comparable with the draft
 * made from it. A separate hook answers dialogs by object name.
 */
#pragma once

// Offers written straight into the tables, and readable dumps of what is stored.

#include "core/prompt.h"
#include "tests/sales/invoice_fixture.h"

#include <QDialog>
#include <QMap>

#include <functional>

namespace OfferFixture {

using InvoiceFixture::mustExec;

inline qint64 addCustomer(QSqlDatabase db, const QString &name, const QString &number, bool customer = true)
{
    // A null QString would be bound as SQL NULL, so it is replaced by an empty, non-null string. A
    // partner is either customer or supplier here, never both.
    mustExec(db,
             QStringLiteral("INSERT INTO business_partners(name,customer_number,street,zip,city,is_customer,"
                            "is_supplier) VALUES(?,?,'Weg 1','34117','Kassel',?,?)"),
             {name, number.isNull() ? QStringLiteral("") : number, customer ? 1 : 0, customer ? 0 : 1});
    // The rowid belongs to this connection's latest insert, so it has to be read before anything
    // else is inserted.
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

inline qint64 addOffer(QSqlDatabase db, const QString &number, qint64 partnerId, const QString &customerName,
                       const QString &date = QStringLiteral("2026-03-02"), bool archived = false)
{
    // The date is bound twice because SQLite derives valid_until from it: 2026-03-02 gives
    // 2026-04-01.
    mustExec(
        db,
        QStringLiteral("INSERT INTO tl_offers(offer_number,partner_id,offer_date,valid_until,customer_name,"
                       "customer_street,customer_zip,customer_city,notes,archived) "
                       "VALUES(?,?,?,date(?,'+30 days'),?,'Weg 1','34117','Kassel','Hinweis',?)"),
        {number, partnerId, date, date, customerName, archived ? 1 : 0});
    return TlTest::scalar(db, QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

inline void addOfferLine(QSqlDatabase db, qint64 offerId, int position, qint64 cents, int taxBp = 1900,
                         const QString &source = QStringLiteral("frei"),
                         const QString &description = QStringLiteral("Leistung"))
{
    // Quantity 2.5 and 5 % discount are fixed, so 1000 cents make 2500 before and 2375 after
    // discount.
    mustExec(
        db,
        QStringLiteral("INSERT INTO tl_offer_lines(offer_id,position,sku,description,unit,quantity,"
                       "unit_price_cents,discount_bp,tax_bp,source) VALUES(?,?,?,?,'Std',2.5,?,500,?,?)"),
        {offerId, position, QStringLiteral("A-%1").arg(position), description, cents, taxBp, source});
}

// Every stored line of a table, "position:sku:description:unit:quantity:price:discount:rate:source".
inline QString storedLines(QSqlDatabase db, const QString &table, const QString &owner, qint64 id)
{
    // The inner SELECT sorts first so that the lines are joined by position. An owner without
    // lines gives an empty string, and a line with a NULL column drops out of the dump.
    return TlTest::scalar(
               db, QStringLiteral("SELECT group_concat(position||':'||sku||':'||description||':'||unit||':'||"
                                  "quantity||':'||unit_price_cents||':'||discount_bp||':'||tax_bp||':'||"
                                  "source, '/') FROM (SELECT * FROM %1 WHERE %2=%3 ORDER BY position)")
                       .arg(table, owner)
                       .arg(id))
        .toString();
}

inline QString offerLines(QSqlDatabase db, qint64 offerId)
{
    return storedLines(db, QStringLiteral("tl_offer_lines"), QStringLiteral("offer_id"), offerId);
}

inline QString draftLines(QSqlDatabase db, qint64 invoiceId)
{
    return storedLines(db, QStringLiteral("tl_invoice_lines"), QStringLiteral("invoice_id"), invoiceId);
}

// The whole offer row, for "left untouched" checks.
inline QString offerRow(QSqlDatabase db, qint64 offerId)
{
    // With updated_at in the string, a write that only touches the timestamp shows up too.
    return TlTest::scalar(
               db, QStringLiteral("SELECT offer_number||'|'||partner_id||'|'||offer_date||'|'||valid_until||"
                                  "'|'||status||'|'||notes||'|'||customer_name||'|'||archived||'|'||"
                                  "updated_at FROM tl_offers WHERE id=%1")
                       .arg(offerId))
        .toString();
}

using Handler = std::function<int(QDialog *)>;

// Answers every dialog through the prompt seam by its object name; unknown dialogs are rejected.
inline void onDialogs(const QMap<QString, Handler> &handlers)
{
    // The map is captured by copy and outlives the call. A name without an entry yields an empty
    // std::function, which tests false.
    TlPrompt::setDialogHandler([handlers](QDialog *dialog) {
        const Handler handler = handlers.value(dialog->objectName());
        return handler ? handler(dialog) : int(QDialog::Rejected);
    });
}

} // namespace OfferFixture
