/*
 * Stores and deletes invoice drafts, each as a head row with its line rows. Saving checks the
 * input first, then reads the customer and writes head and lines in one transaction; every refusal
 * returns before the commit. Deleting takes two calls: readDeletableDraft() checks the state and
 * supplies the draft code, and removeInvoiceDraft() tests the state again in its SQL, because it
 * may have changed in between.
 */
#include "sales/draft_store.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "masterdata/tax_status.h"
#include "sales/bound_sql.h"
#include "sales/invoice_states.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// Always returns false, so a caller can report and leave in one statement. The failure pointer may
// be null.
bool refuse(DraftSaveFailure *failure, const QString &title, const QString &text, bool critical = false)
{
    if (failure)
        *failure = {critical, title, text};
    return false;
}

// Ids of 0 or below are bound as a typed NULL, not as the number 0.
QVariant nullableId(qint64 id)
{
    return id > 0 ? QVariant(qlonglong(id)) : QVariant(QMetaType::fromType<qlonglong>());
}

} // namespace

// Six digits are a minimum width: id 42 gives ENTW-000042, and 1234567 gives ENTW-1234567.
QString draftCodeForId(qint64 id)
{
    return QStringLiteral("ENTW-%1").arg(qlonglong(id), 6, 10, QLatin1Char('0'));
}

QString draftSavedMessage(const QString &draftCode)
{
    return QStringLiteral("Rechnungsentwurf %1 wurde gespeichert. Noch keine endgueltige Rechnungsnummer "
                          "vergeben.")
        .arg(draftCode);
}

// An id of 0 or below creates a draft, any other id overwrites that draft. savedId and draftCode
// may be null and are written only after the commit, so after a refusal they keep their old
// values.
bool storeInvoiceDraft(QSqlDatabase db, const DraftHeader &header, const QList<DraftLine> &lines,
                       qint64 *savedId, QString *draftCode, DraftSaveFailure *failure)
{
    const bool isNew = header.id <= 0;

    QString kind;
    QString error;
    // The tax kind is looked up for the invoice date, not for today.
    if (!companyTaxKindAt(db, header.invoiceDate, &kind, &error))
        return refuse(failure, QStringLiteral("Steuerstatus"), error);
    // The rule of the day of saving counts, whatever the editor showed when it was opened.
    if (kind == QLatin1String("small")) {
        for (int row = 0; row < lines.size(); ++row) {
            if (lines.at(row).tax_bp != 0)
                return refuse(
                    failure, QStringLiteral("Kleinunternehmer-Rechnung"),
                    QStringLiteral("Position %1 enthaelt noch Umsatzsteuer. Bitte den Steuersatz auf "
                                   "0 % stellen oder den Knopf 'Alle Positionen auf 0 % USt setzen' "
                                   "verwenden.")
                        .arg(row + 1));
        }
    }
    // Equal dates pass, so an invoice may be due on its own date.
    if (header.dueDate < header.invoiceDate)
        return refuse(failure, QStringLiteral("Datum"),
                      QStringLiteral("Das Faelligkeitsdatum liegt vor dem Rechnungsdatum."));
    if (lines.isEmpty())
        return refuse(failure, QStringLiteral("Positionen"),
                      QStringLiteral("Bitte mindestens eine Position eintragen."));
    for (int row = 0; row < lines.size(); ++row) {
        // Tested in trimmed form because the texts are stored trimmed; a unit of blanks would
        // otherwise end up as an empty text.
        if (lines.at(row).description.trimmed().isEmpty() || lines.at(row).unit.trimmed().isEmpty())
            return refuse(
                failure, QStringLiteral("Position unvollstaendig"),
                QStringLiteral("Bitte Beschreibung und Einheit bei Position %1 ausfuellen.").arg(row + 1));
    }
    // Every road into a draft (editor, catalogue, item master, tools) ends here: what an e-invoice
    // cannot carry is refused before it is stored.
    const QString forbiddenTitle = QStringLiteral("Unzulässiges Zeichen");
    // Only one message is reported at a time: the lines are examined once the two header texts
    // have passed.
    QString badText =
        firstForbiddenCharacterMessage({{QStringLiteral("Bemerkung"), header.notes},
                                        {QStringLiteral("Zahlungsbedingungen"), header.paymentTerms}});
    if (badText.isEmpty())
        badText = forbiddenCharacterInLines(lines);
    if (!badText.isEmpty())
        return refuse(failure, forbiddenTitle, badText);

    // Taken before the first read: a read lock cannot wait for another writer to finish.
    TlTransaction transaction(db);
    if (!transaction.isActive())
        return refuse(failure, QStringLiteral("Datenbank"), transaction.errorText(), true);

    const QString saveTitle = QStringLiteral("Speichern");
    // A draft whose partner is no longer a customer may keep that partner.
    QSqlQuery customer(db);
    // The subselect compares with the partner stored in this draft. A new draft binds 0 there, so
    // for it only the customer flag counts.
    const bool customerRead =
        runBound(customer,
                 QStringLiteral("SELECT name,street,zip,city FROM business_partners WHERE id=? AND "
                                "(is_customer=1 OR id=(SELECT partner_id FROM tl_invoices WHERE id=?))"),
                 {qlonglong(header.partnerId), qlonglong(isNew ? 0 : header.id)}, &error);
    // A failed read and a missing row share this refusal; the driver's text is added only for the
    // failed read.
    if (!customerRead || !customer.next())
        return refuse(failure, saveTitle,
                      QStringLiteral("Kunde nicht gefunden: ") + (customerRead ? QString() : error));
    // Name and address are copied into the invoice row, so a later change to the partner reaches
    // the draft only when it is saved again.
    const QString name = customer.value(0).toString();
    if (name.trimmed().isEmpty())
        return refuse(failure, saveTitle, QStringLiteral("Bitte einen gueltigen Kunden waehlen."));
    const QString street = customer.value(1).toString();
    const QString zip = customer.value(2).toString();
    const QString city = customer.value(3).toString();
    // Ends the read before the writes below begin.
    customer.finish();
    badText = firstForbiddenCharacterMessage({{QStringLiteral("Name des Kunden"), name},
                                              {QStringLiteral("Straße des Kunden"), street},
                                              {QStringLiteral("PLZ des Kunden"), zip},
                                              {QStringLiteral("Ort des Kunden"), city}});
    if (!badText.isEmpty())
        return refuse(failure, forbiddenTitle, badText);

    // Dates are stored as ISO text such as 2024-03-05, whose alphabetical order is also the order
    // of time.
    const QString invoiceDate = header.invoiceDate.toString(Qt::ISODate);
    const QString dueDate = header.dueDate.toString(Qt::ISODate);
    qint64 id = header.id;
    QString code;
    QSqlQuery write(db);
    if (isNew) {
        // The final code contains the row id, which exists only after the insert. The UUID keeps
        // the placeholder unique, and the update below replaces it within the same transaction.
        const QString temporary =
            QStringLiteral("TEMP-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!runBound(write,
                      QStringLiteral(
                          "INSERT INTO tl_invoices (draft_code,invoice_date,due_date,partner_id,"
                          "customer_name,customer_street,customer_zip,customer_city,notes,payment_terms) "
                          "VALUES (?,?,?,?,?,?,?,?,?,?)"),
                      {temporary, invoiceDate, dueDate, nullableId(header.partnerId), notNullText(name),
                       notNullText(street), notNullText(zip), notNullText(city),
                       notNullText(header.notes.trimmed()), notNullText(header.paymentTerms.trimmed())},
                      &error))
            return refuse(failure, saveTitle,
                          QStringLiteral("Kopf konnte nicht gespeichert werden: ") + error);
        id = write.lastInsertId().toLongLong();
        code = draftCodeForId(id);
        QSqlQuery rename(db);
        if (!runBound(rename, QStringLiteral("UPDATE tl_invoices SET draft_code=? WHERE id=?"),
                      {code, qlonglong(id)}, &error))
            return refuse(failure, saveTitle,
                          QStringLiteral("Entwurfsnummer konnte nicht vergeben werden: ") + error);
    } else {
        // The status condition keeps an issued invoice from being overwritten. Saving an existing
        // draft also clears its link to an offer.
        const bool updated = runBound(
            write,
            QStringLiteral(
                "UPDATE tl_invoices SET invoice_date=?,due_date=?,partner_id=?,customer_name=?,"
                "customer_street=?,customer_zip=?,customer_city=?,notes=?,payment_terms=?,"
                "source_offer_id=NULL,updated_at=CURRENT_TIMESTAMP WHERE id=? AND status='Entwurf'"),
            {invoiceDate, dueDate, nullableId(header.partnerId), notNullText(name), notNullText(street),
             notNullText(zip), notNullText(city), notNullText(header.notes.trimmed()),
             notNullText(header.paymentTerms.trimmed()), qlonglong(id)},
            &error);
        // No row matched: the draft was issued or removed meanwhile.
        if (!updated || write.numRowsAffected() != 1)
            return refuse(failure, saveTitle,
                          QStringLiteral("Kopf konnte nicht gespeichert werden: ") +
                              (updated ? QString() : error));
        // The update leaves draft_code alone, so the stored code is read back and not derived from
        // the id.
        QSqlQuery stored(db);
        if (!runBound(stored, QStringLiteral("SELECT draft_code FROM tl_invoices WHERE id=?"),
                      {qlonglong(id)}, &error) ||
            !stored.next())
            return refuse(failure, saveTitle,
                          QStringLiteral("Kopf konnte nicht gespeichert werden: ") + error);
        code = stored.value(0).toString();
        stored.finish();
        // Lines are replaced as a whole: the old ones go, and the loop below inserts the current
        // list. Nothing has to be matched when lines were added, removed or moved.
        QSqlQuery removal(db);
        if (!runBound(removal, QStringLiteral("DELETE FROM tl_invoice_lines WHERE invoice_id=?"),
                      {qlonglong(id)}, &error))
            return refuse(failure, saveTitle,
                          QStringLiteral("Bisherige Positionen konnten nicht ersetzt werden: ") + error);
    }

    for (int row = 0; row < lines.size(); ++row) {
        const DraftLine &line = lines.at(row);
        QSqlQuery insert(db);
        // The position follows from the list order, starting at 1: the third entry gets position
        // 3. A line without a source is stored as "frei".
        if (!runBound(insert,
                      QStringLiteral(
                          "INSERT INTO tl_invoice_lines (invoice_id,position,sku,description,unit,quantity,"
                          "unit_price_cents,discount_bp,tax_bp,source) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                      {qlonglong(id), row + 1, notNullText(line.sku.trimmed()),
                       notNullText(line.description.trimmed()), notNullText(line.unit.trimmed()),
                       line.quantity, qlonglong(line.unit_price_cents), line.discount_bp, line.tax_bp,
                       line.source.isEmpty() ? QStringLiteral("frei") : line.source},
                      &error))
            return refuse(
                failure, saveTitle,
                QStringLiteral("Position %1 konnte nicht gespeichert werden: %2").arg(row + 1).arg(error));
    }

    if (!transaction.commit(&error))
        return refuse(failure, saveTitle,
                      QStringLiteral("Entwurf konnte nicht abgeschlossen werden: ") + error);
    if (savedId)
        *savedId = id;
    if (draftCode)
        *draftCode = code;
    return true;
}

// Checks before the user is asked and reports refusals itself. draftCode must not be null; it is
// filled as soon as the row is found, even if the invoice then turns out to be issued.
bool readDeletableDraft(QWidget *parent, QSqlDatabase db, qint64 id, QString *draftCode)
{
    const QString draftTitle = QStringLiteral("Rechnungsentwurf");
    if (id <= 0) {
        TlPrompt::information(parent, draftTitle, QStringLiteral("Bitte zuerst einen Entwurf markieren."));
        return false;
    }
    QString error;
    QSqlQuery read(db);
    // A failed read and an unknown id give the same message.
    if (!runBound(read,
                  QStringLiteral(
                      "SELECT draft_code,status,COALESCE(invoice_number,'') FROM tl_invoices WHERE id=?"),
                  {qlonglong(id)}, &error) ||
        !read.next()) {
        TlPrompt::warning(parent, draftTitle, QStringLiteral("Der Beleg wurde nicht gefunden."));
        return false;
    }
    *draftCode = read.value(0).toString();
    // Both conditions must hold: the draft status and no invoice number. COALESCE turns a NULL
    // number into an empty text.
    const bool isDraft =
        read.value(1).toString() == InvoiceState::Draft && read.value(2).toString().isEmpty();
    // An open read would hold its lock through the question and the transaction that follow.
    read.finish();
    if (!isDraft) {
        TlPrompt::warning(
            parent, QStringLiteral("Ausgestellte Rechnung geschützt"),
            QStringLiteral("Nur nicht ausgestellte Rechnungsentwürfe dürfen gelöscht werden. Für "
                           "ausgestellte Rechnungen ist eine Stornierung erforderlich."));
        return false;
    }
    return true;
}

bool removeInvoiceDraft(QWidget *parent, QSqlDatabase db, qint64 id)
{
    const QString title = QStringLiteral("Löschen");
    QString error;
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        TlPrompt::warning(parent, title, transaction.errorText());
        return false;
    }
    QSqlQuery lines(db);
    // This statement does not look at the status; the condition on the head row below decides for
    // both deletions, since the commit follows only if that row was deleted.
    if (!runBound(lines, QStringLiteral("DELETE FROM tl_invoice_lines WHERE invoice_id=?"), {qlonglong(id)},
                  &error)) {
        TlPrompt::warning(parent, title, error);
        return false;
    }
    QSqlQuery head(db);
    const bool deleted =
        runBound(head,
                 QStringLiteral("DELETE FROM tl_invoices WHERE id=? AND status='Entwurf' AND "
                                "(invoice_number IS NULL OR TRIM(invoice_number)='')"),
                 {qlonglong(id)}, &error);
    // If the statement ran but matched no row, the invoice was issued or removed meanwhile. There
    // is no driver error then, so a general text is shown.
    if (!deleted || head.numRowsAffected() != 1) {
        TlPrompt::warning(parent, title,
                          deleted || error.isEmpty() ? QStringLiteral("Entwurf wurde nicht gelöscht.")
                                                     : error);
        return false;
    }
    if (!transaction.commit(&error)) {
        TlPrompt::warning(parent, title, error);
        return false;
    }
    return true;
}
