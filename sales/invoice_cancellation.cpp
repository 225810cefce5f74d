/*
 * Cancels an issued invoice by writing a second invoice that copies it, and makes a new draft from
 * a cancelled one. The cancellation takes two calls: readCancellableInvoice fills a
 * CancellationSource, and commitCancellationInvoice checks the stored state again before it
 * writes, because time may pass between them. The correction needs the cancellation to be stored
 * first, since its INSERT looks for a row whose cancels_id points to the original. Each writing
 * function does its work in one TlTransaction and leaves without a commit on any failure.
 */
#include "sales/invoice_cancellation.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "sales/bound_sql.h"
#include "sales/invoice_issue.h"
#include "sales/invoice_records.h"
#include "sales/invoice_states.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

const QString kCancelTitle = QStringLiteral("Stornorechnung");
const QString kCorrectionTitle = QStringLiteral("Korrekturentwurf");

QString iso(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

// copyInvoiceLines also fails without a driver error when nothing was copied.
QString linesError(const QSqlQuery &query)
{
    const QString text = query.lastError().text();
    return text.isEmpty() ? QStringLiteral("Die Positionen konnten nicht übernommen werden.") : text;
}

} // namespace

bool readCancellableInvoice(QWidget *parent, QSqlDatabase db, qint64 id, CancellationSource *source)
{
    // Id 0, a failed load, another status or kind and an invoice without lines all end in the same
    // message. The id is stored before the checks, so source is usable only after true.
    source->invoiceId = id;
    if (id == 0 || !loadInvoice(db, id, source->original, source->lines, nullptr) ||
        source->original.status != InvoiceState::Issued ||
        source->original.document_kind != InvoiceKind::Invoice || source->lines.isEmpty()) {
        TlPrompt::information(parent, kCancelTitle,
                              QStringLiteral("Bitte eine ausgestellte Standardrechnung auswählen."));
        return false;
    }
    return true;
}

bool commitCancellationInvoice(QWidget *parent, QSqlDatabase db, const CancellationSource &source,
                               const QString &reason, qint64 *issuedId, QString *issuedNumber)
{
    const qint64 id = source.invoiceId;
    const InvoiceHeader &original = source.original;
    // Shows the text and yields false, so that each failing step can leave with one return.
    auto fail = [parent](const QString &text) {
        TlPrompt::warning(parent, kCancelTitle, text);
        return false;
    };
    if (reason.trimmed().isEmpty())
        return fail(QStringLiteral("Ohne Grund wird keine Stornorechnung ausgestellt."));
    TlTransaction transaction(db);
    if (!transaction.isActive())
        return fail(transaction.errorText());

    // Read once, so that the year of the number and the invoice date agree even when the call runs
    // over midnight.
    const QDate today = QDate::currentDate();
    QSqlQuery query(db);
    QString number;
    // The number is drawn inside the transaction, together with the invoice that uses it.
    if (!nextInvoiceNumber(query, today.year(), &number))
        return fail(query.lastError().text());

    QString error;
    // The stored state decides: a cancellation or a payment may have come in since the list was read.
    // A payment that a reversal has cancelled leaves the invoice unpaid and blocks nothing.
    if (!runBound(
            query,
            QStringLiteral("SELECT 1 FROM tl_invoices i WHERE id=? AND status='Ausgestellt' AND "
                           "document_kind='Rechnung' AND NOT EXISTS(SELECT 1 FROM tl_invoices c WHERE "
                           "c.cancels_id=i.id) AND NOT EXISTS(SELECT 1 FROM tl_invoice_payments p WHERE "
                           "p.invoice_id=i.id AND NOT EXISTS(SELECT 1 FROM tl_payment_reversals r WHERE "
                           "r.original_payment_id=p.id))"),
            {qlonglong(id)}, &error))
        return fail(error);
    // No row means that the invoice is no longer an issued standard one, has a cancellation
    // already or holds a payment that was not reversed.
    if (!query.next())
        return fail(
            QStringLiteral("Die Rechnung wurde bereits storniert oder enthält Zahlungsbuchungen. Dieser "
                           "Fall wird noch nicht unterstützt."));
    // Ends the SELECT before the same query object is used for writing.
    query.finish();

    const QString notes = QStringLiteral("Storno zu %1. Grund: %2").arg(original.number, reason.trimmed());
    // Customer, seller and service date come from the original's row, not from today's master
    // data, so both documents name the same parties. The row starts as a draft although it already
    // has its number, because its lines still have to be added. The due date is the invoice date,
    // and the payment terms stay empty.
    if (!runBound(
            query,
            QStringLiteral(
                "INSERT INTO tl_invoices(draft_code,invoice_number,status,invoice_date,due_date,partner_id,"
                "customer_name,customer_street,customer_zip,customer_city,notes,payment_terms,seller_name,"
                "seller_street,seller_zip,seller_city,seller_tax_id,seller_vat_id,seller_iban,service_date,"
                "document_kind,cancels_id,customer_country) SELECT ?,?,'Entwurf',?,?,partner_id,"
                "customer_name,customer_street,customer_zip,customer_city,?,'',seller_name,seller_street,"
                "seller_zip,seller_city,seller_tax_id,seller_vat_id,seller_iban,service_date,"
                "'Stornorechnung',id,customer_country FROM tl_invoices WHERE id=?"),
            {QStringLiteral("ST-") + number, number, iso(today), iso(today), notes, qlonglong(id)}, &error))
        return fail(error);
    // An INSERT fed by a SELECT also succeeds when it finds no row. Without this check
    // lastInsertId could give the id of some earlier row.
    if (query.numRowsAffected() != 1)
        return fail(QStringLiteral("Stornorechnung konnte nicht angelegt werden."));
    const qint64 cancellationId = query.lastInsertId().toLongLong();

    if (!copyInvoiceLines(query, cancellationId, id, 0, QStringLiteral("Storno: "),
                          QStringLiteral("v59_storno")))
        return fail(linesError(query));

    // The original's tax snapshot decides whether the cancellation gets one too, not the company's
    // present tax status.
    bool smallBusiness = false;
    if (!loadInvoiceTaxSnapshot(db, id, &smallBusiness, nullptr, &error))
        return fail(error);
    if (smallBusiness) {
        // The sum uses the lines read by readCancellableInvoice, so source has to be the one
        // filled for this invoice.
        qint64 net = 0;
        for (const InvoiceLine &line : source.lines)
            net += line.netCents();
        if (!storeInvoiceTaxSnapshot(db, cancellationId, net, &error))
            return fail(error);
    }

    // Last, because the schema refuses lines and snapshots of an issued invoice.
    const QString issuedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    if (!runBound(query,
                  QStringLiteral("UPDATE tl_invoices SET status='Ausgestellt',issued_at=? WHERE id=? AND "
                                 "status='Entwurf'"),
                  {issuedAt, qlonglong(cancellationId)}, &error))
        return fail(error);
    // Exactly one row must have changed from draft to issued; otherwise the whole cancellation is
    // given up.
    if (query.numRowsAffected() != 1)
        return fail(QStringLiteral("Stornorechnung konnte nicht ausgestellt werden."));

    if (!transaction.commit(&error))
        return fail(error);
    // The results are set only after the commit, so a failed call leaves them as they were. Both
    // pointers may be null.
    if (issuedId)
        *issuedId = cancellationId;
    if (issuedNumber)
        *issuedNumber = number;
    return true;
}

// There is no reading step before this one: the conditions of the INSERT decide whether the
// invoice may be corrected.
bool createCorrectionDraft(QWidget *parent, QSqlDatabase db, qint64 id, qint64 *createdId)
{
    auto fail = [parent](const QString &text) {
        TlPrompt::warning(parent, kCorrectionTitle, text);
        return false;
    };
    TlTransaction transaction(db);
    if (!transaction.isActive())
        return fail(transaction.errorText());

    const QDate today = QDate::currentDate();
    // The code takes the first eight hex digits of a random UUID, in the form "ENTW-3F2A91BC", so
    // it does not depend on the row id.
    const QString code =
        QStringLiteral("ENTW-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    QSqlQuery query(db);
    QString error;
    // The original must have a cancellation and must not have a correction yet, so a second call
    // for the same invoice inserts nothing. Seller data and service date are not copied. The note
    // names the original's number, and the due date lies 14 days after today.
    if (!runBound(
            query,
            QStringLiteral(
                "INSERT INTO tl_invoices(draft_code,status,invoice_date,due_date,partner_id,customer_name,"
                "customer_street,customer_zip,customer_city,notes,payment_terms,corrects_id) SELECT "
                "?,'Entwurf',?,?,partner_id,customer_name,customer_street,customer_zip,customer_city,"
                "trim(notes||char(10)||'Korrektur zu '||invoice_number),'',i.id FROM tl_invoices i WHERE "
                "id=? "
                "AND EXISTS(SELECT 1 FROM tl_invoices c WHERE c.cancels_id=i.id) AND NOT EXISTS(SELECT 1 "
                "FROM "
                "tl_invoices k WHERE k.corrects_id=i.id)"),
            {code, iso(today), iso(today.addDays(14)), qlonglong(id)}, &error))
        return fail(error);
    // Zero rows is how the conditions above report a refusal; the statement itself does not fail.
    if (query.numRowsAffected() < 1)
        return fail(QStringLiteral(
            "Bitte eine stornierte Originalrechnung ohne vorhandenen Korrekturbeleg auswählen."));
    const qint64 draftId = query.lastInsertId().toLongLong();

    // Unlike in the cancellation, the descriptions get no prefix, and the lines are marked "frei".
    if (!copyInvoiceLines(query, draftId, id, 0, QString(), QStringLiteral("frei")))
        return fail(linesError(query));
    if (!transaction.commit(&error))
        return fail(error);
    if (createdId)
        *createdId = draftId;
    return true;
}
