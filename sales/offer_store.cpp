/*
 * Checks and saves offers, reads them back for the editor and for printing, and copies one into an
 * invoice draft. Saving and taking over follow one pattern: test the input, open a transaction,
 * look for forbidden characters in the customer data, write a header under a provisional number,
 * derive the final number from the row id, write the lines and commit. Every failure returns
 * before or at the commit, and new ids and numbers reach the caller only after it. Customer data
 * is copied from partner to offer and from offer to draft, so each document keeps its own address.
 */
#include "sales/offer_store.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "sales/bound_sql.h"
#include "sales/draft_store.h"
#include "sales/invoice_records.h"

#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

// The critical flag defaults to false, which suits refusals the user can correct. storeOffer
// passes true when the database fails or a customer or offer cannot be found.
bool refuse(OfferFailure *failure, const QString &title, const QString &text, bool critical = false)
{
    if (failure)
        *failure = {critical, title, text};
    return false;
}

const QString kForbiddenTitle = QStringLiteral("Unzulässiges Zeichen");

// The customer's address as a document copies it from the partner or the offer.
QString forbiddenCharacterInCustomer(const QString &name, const QString &street, const QString &zip,
                                     const QString &city)
{
    // An empty result means that nothing was found. storeOffer passes the partner's current data
    // and takeOverOfferIntoDraft the offer's stored copy, so both report a field under the same
    // label.
    return firstForbiddenCharacterMessage({{QStringLiteral("Name des Kunden"), name},
                                           {QStringLiteral("Straße des Kunden"), street},
                                           {QStringLiteral("PLZ des Kunden"), zip},
                                           {QStringLiteral("Ort des Kunden"), city}});
}

} // namespace

QString offerNumberFor(int year, qint64 id)
{
    // Six is a minimum width, not a limit: year 2025 with id 42 gives ANG-2025-000042, and id
    // 1234567 gives ANG-2025-1234567.
    return QStringLiteral("ANG-%1-%2").arg(year).arg(qlonglong(id), 6, 10, QLatin1Char('0'));
}

bool checkOffer(const OfferDocument &offer, const QList<OfferLine> &lines, OfferFailure *failure)
{
    // The checks run in this order and the first one that fails decides the message. The lines
    // must not be empty, because takeOverOfferIntoDraft refuses an offer that has none.
    if (lines.isEmpty())
        return refuse(failure, QStringLiteral("Angebot"),
                      QStringLiteral("Bitte mindestens eine Position erfassen."));
    // An offer valid only on its own date passes, as equal dates are not refused.
    if (offer.validUntil < offer.offerDate)
        return refuse(failure, QStringLiteral("Datum"),
                      QStringLiteral("Das Gültigkeitsdatum liegt vor dem Angebotsdatum."));
    for (const OfferLine &line : lines) {
        // A description of blanks alone counts as empty. The quantity test matches the CHECK in
        // tl_offer_lines, so the user gets this message and not a driver error.
        if (line.description.trimmed().isEmpty() || line.quantity <= 0)
            return refuse(failure, QStringLiteral("Position"), QStringLiteral("Ungültige Position."));
    }
    // Lines from the item master, the catalogue or older offers may hold what no e-invoice can carry.
    QString badText = firstForbiddenCharacterMessage({{QStringLiteral("Angebotstext"), offer.notes}});
    // Lines are examined only when the notes gave no message, so the notes' message is never
    // overwritten.
    if (badText.isEmpty())
        badText = forbiddenCharacterInLines(lines);
    if (!badText.isEmpty())
        return refuse(failure, kForbiddenTitle, badText);
    return true;
}

bool hasUnpricedCatalogueLine(const QList<OfferLine> &lines)
{
    for (const OfferLine &line : lines) {
        // Only an exact 0 on a line with this source counts; a "frei" line at 0 does not.
        // storeOffer does not call this function, so asking the user is up to the caller.
        if (line.source == QLatin1String("datanorm_ungeprueft") && line.unit_price_cents == 0)
            return true;
    }
    return false;
}

bool storeOffer(QSqlDatabase db, const OfferDocument &offer, const QList<OfferLine> &lines, qint64 *savedId,
                QString *offerNumber, OfferFailure *failure)
{
    // Runs before the transaction opens, so an offer refused here never touches the database.
    if (!checkOffer(offer, lines, failure))
        return false;
    // Any id of 0 or below takes the insert path; a positive id must belong to a stored offer or
    // the update below is refused.
    const bool isNew = offer.id <= 0;
    const QString saveTitle = QStringLiteral("Speichern fehlgeschlagen");

    TlTransaction transaction(db);
    if (!transaction.isActive())
        return refuse(failure, QStringLiteral("Datenbank"), transaction.errorText(), true);

    QString error;
    // An offer whose partner is no longer a customer may keep that partner.
    QSqlQuery customer(db);
    // For a new offer 0 is bound, the inner SELECT finds no row and yields NULL, and only
    // is_customer=1 can match. If offer 7 belongs to partner 3, who is no longer a customer, the
    // inner SELECT yields 3 and that partner passes, while another partner who is not a customer
    // is still refused.
    const bool customerRead =
        runBound(customer,
                 QStringLiteral("SELECT name,street,zip,city FROM business_partners WHERE id=? AND "
                                "(is_customer=1 OR id=(SELECT partner_id FROM tl_offers WHERE id=?))"),
                 {qlonglong(offer.partnerId), qlonglong(isNew ? 0 : offer.id)}, &error);
    // When the query ran but found nobody, error is empty and the message ends after the colon.
    if (!customerRead || !customer.next())
        return refuse(failure, saveTitle, QStringLiteral("Kunde nicht gefunden: ") + error, true);
    // The customer columns are NOT NULL and Qt binds a null QString as SQL NULL, so the texts pass
    // through notNullText first. Saving an existing offer again refreshes its copy of the address
    // from the partner.
    const QVariantList partnerData = {
        notNullText(customer.value(0).toString()), notNullText(customer.value(1).toString()),
        notNullText(customer.value(2).toString()), notNullText(customer.value(3).toString())};
    // This text comes from the partner record and not from the editor, so checkOffer could not see
    // it. Nothing has been written yet at this point.
    const QString badCustomer =
        forbiddenCharacterInCustomer(customer.value(0).toString(), customer.value(1).toString(),
                                     customer.value(2).toString(), customer.value(3).toString());
    if (!badCustomer.isEmpty())
        return refuse(failure, kForbiddenTitle, badCustomer);

    const QString offerDate = offer.offerDate.toString(Qt::ISODate);
    const QString validUntil = offer.validUntil.toString(Qt::ISODate);
    const QString notes = notNullText(offer.notes.trimmed());
    qint64 id = offer.id;
    QString number;
    QSqlQuery write(db);
    if (isNew) {
        // The number needs the row id, which exists only after the INSERT, yet offer_number is NOT
        // NULL and UNIQUE. The UUID fills the column without colliding with another offer until
        // the UPDATE below.
        const QString temporary = QStringLiteral("TMP-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVariantList values = {temporary, qlonglong(offer.partnerId), offerDate, validUntil};
        // Appending one QVariantList to another adds its elements, so the four customer values
        // become four bindings and not one nested list. Together with the first four and the notes
        // they fill the nine placeholders in column order.
        values << partnerData << notes;
        if (!runBound(write,
                      QStringLiteral("INSERT INTO tl_offers (offer_number,partner_id,offer_date,valid_until,"
                                     "customer_name,customer_street,customer_zip,customer_city,notes) VALUES "
                                     "(?,?,?,?,?,?,?,?,?)"),
                      values, &error))
            return refuse(failure, saveTitle, error, true);
        // Must be read before the lines are inserted, because SQLite reports the latest insert of
        // the whole connection.
        id = write.lastInsertId().toLongLong();
        // The year of the offer, not of the day it is saved.
        number = offerNumberFor(offer.offerDate.year(), id);
        QSqlQuery rename(db);
        if (!runBound(rename, QStringLiteral("UPDATE tl_offers SET offer_number=? WHERE id=?"),
                      {number, qlonglong(id)}, &error))
            return refuse(failure, saveTitle, error, true);
    } else {
        QVariantList values = {qlonglong(offer.partnerId), offerDate, validUntil};
        // The id comes last because its placeholder stands in the WHERE clause. Status, archived
        // and offer_number are not in the UPDATE and keep their stored values.
        values << partnerData << notes << qlonglong(id);
        const bool updated = runBound(
            write,
            QStringLiteral("UPDATE tl_offers SET partner_id=?,offer_date=?,valid_until=?,customer_name=?,"
                           "customer_street=?,customer_zip=?,customer_city=?,notes=?,updated_at="
                           "CURRENT_TIMESTAMP WHERE id=?"),
            values, &error);
        if (!updated)
            return refuse(failure, saveTitle, error, true);
        // Deleted meanwhile: the lines would have no offer to belong to.
        if (write.numRowsAffected() != 1)
            return refuse(failure, saveTitle, QStringLiteral("Angebot wurde nicht gefunden."), true);
        // OfferDocument carries no number, so the kept one is read back for the caller.
        QSqlQuery stored(db);
        if (!runBound(stored, QStringLiteral("SELECT offer_number FROM tl_offers WHERE id=?"),
                      {qlonglong(id)}, &error) ||
            !stored.next())
            return refuse(failure, saveTitle, error, true);
        number = stored.value(0).toString();
        QSqlQuery removal(db);
        // The old positions have to be gone before the loop writes 1, 2, 3 again, otherwise
        // UNIQUE(offer_id, position) would reject the first new line. This also drops lines the
        // user removed in the editor.
        if (!runBound(removal, QStringLiteral("DELETE FROM tl_offer_lines WHERE offer_id=?"), {qlonglong(id)},
                      &error))
            return refuse(failure, saveTitle, error, true);
    }

    // The list order becomes the stored order: index 0 is saved as position 1, and the loading
    // queries sort by position. One failing line ends the save, including the header written
    // above.
    for (int i = 0; i < lines.size(); ++i) {
        const OfferLine &line = lines.at(i);
        QSqlQuery insert(db);
        if (!runBound(
                insert,
                QStringLiteral("INSERT INTO tl_offer_lines (offer_id,position,sku,description,unit,quantity,"
                               "unit_price_cents,discount_bp,tax_bp,source) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                {qlonglong(id), i + 1, notNullText(line.sku), notNullText(line.description),
                 notNullText(line.unit), line.quantity, qlonglong(line.unit_price_cents), line.discount_bp,
                 line.tax_bp, line.source.isEmpty() ? QStringLiteral("frei") : line.source},
                &error))
            return refuse(failure, saveTitle, error, true);
    }

    if (!transaction.commit(&error))
        return refuse(failure, saveTitle, error, true);
    // Set only after the commit, so a caller never holds the id of an offer that was not saved.
    // Both pointers may be null.
    if (savedId)
        *savedId = id;
    if (offerNumber)
        *offerNumber = number;
    return true;
}

bool loadStoredOffer(QSqlDatabase db, qint64 offerId, OfferDocument *offer, QList<OfferLine> *lines,
                     OfferFailure *failure)
{
    // The lines are emptied at once, while the offer is assigned at the very end. After a failure
    // the caller therefore has no lines but still its previous header.
    lines->clear();
    QString error;
    QSqlQuery read(db);
    bool ran = prepareQuery(
        read, QStringLiteral("SELECT partner_id,offer_date,valid_until,notes FROM tl_offers WHERE id=?"),
        &error);
    if (ran) {
        read.addBindValue(qlonglong(offerId));
        ran = execPrepared(read, &error);
    }
    // The ran flag separates the two cases: a statement that failed shows the driver's text, one
    // that found no row shows the fixed message.
    if (!ran || !read.next())
        return refuse(failure, QStringLiteral("Angebot laden"),
                      ran ? QStringLiteral("Angebot wurde nicht gefunden.") : error);
    OfferDocument stored;
    stored.id = offerId;
    stored.partnerId = read.value(0).toLongLong();
    // Reads back the ISO text that storeOffer writes, such as 2025-03-01. Text in another form
    // gives an invalid QDate, which is passed on without a refusal.
    stored.offerDate = QDate::fromString(read.value(1).toString(), Qt::ISODate);
    stored.validUntil = QDate::fromString(read.value(2).toString(), Qt::ISODate);
    stored.notes = read.value(3).toString();

    QSqlQuery query(db);
    ran = prepareQuery(
        query,
        QStringLiteral("SELECT sku,description,unit,quantity,unit_price_cents,discount_bp,tax_bp,"
                       "source FROM tl_offer_lines WHERE offer_id=? ORDER BY position"),
        &error);
    if (ran) {
        query.addBindValue(qlonglong(offerId));
        ran = execPrepared(query, &error);
    }
    if (!ran)
        return refuse(failure, QStringLiteral("Positionen laden"), error);
    while (query.next()) {
        OfferLine line;
        // Reads from column 0 on, so the order of the SELECT list is tied to this helper; source
        // follows separately at index 7.
        readLineColumns(query, 0, line);
        line.source = query.value(7).toString();
        lines->append(line);
    }
    *offer = stored;
    return true;
}

bool takeOverOfferIntoDraft(QSqlDatabase db, qint64 offerId, const QDate &invoiceDate, const QDate &dueDate,
                            const QString &paymentTerms, qint64 *draftId, QString *draftCode,
                            OfferFailure *failure)
{
    // Needs no database, so it comes before the transaction. A due date equal to the invoice date
    // is accepted.
    if (dueDate < invoiceDate)
        return refuse(failure, QStringLiteral("Faelligkeitsdatum"),
                      QStringLiteral("Das Fälligkeitsdatum darf nicht vor dem Belegdatum liegen."));
    TlTransaction transaction(db);
    if (!transaction.isActive())
        return refuse(failure, QStringLiteral("Datenbank"), transaction.errorText(), true);

    const QString title = QStringLiteral("Rechnungsentwurf");
    QString error;
    QSqlQuery offer(db);
    // Everything but the dates and payment terms comes from the stored offer. The partner record
    // is not read again, so a later change of address does not reach the draft.
    if (!runBound(
            offer,
            QStringLiteral("SELECT partner_id,customer_name,customer_street,customer_zip,customer_city,notes "
                           "FROM tl_offers WHERE id=?"),
            {qlonglong(offerId)}, &error) ||
        !offer.next())
        return refuse(failure, title, QStringLiteral("Angebot nicht gefunden: ") + error);
    // Offers stored before their texts were checked must not carry such characters into a draft.
    QString badText = forbiddenCharacterInCustomer(offer.value(1).toString(), offer.value(2).toString(),
                                                   offer.value(3).toString(), offer.value(4).toString());
    if (badText.isEmpty())
        badText =
            firstForbiddenCharacterMessage({{QStringLiteral("Angebotstext"), offer.value(5).toString()}});
    if (badText.isEmpty()) {
        // These records serve the character check alone, so only the three text columns are read
        // and the other members keep their defaults. The real copy is made in SQL further down.
        QSqlQuery stored(db);
        if (!runBound(
                stored,
                QStringLiteral("SELECT sku,description,unit FROM tl_offer_lines WHERE offer_id=? ORDER BY "
                               "position"),
                {qlonglong(offerId)}, &error))
            return refuse(failure, title, error);
        QList<OfferLine> lines;
        while (stored.next()) {
            OfferLine line;
            line.sku = stored.value(0).toString();
            line.description = stored.value(1).toString();
            line.unit = stored.value(2).toString();
            lines.append(line);
        }
        badText = forbiddenCharacterInLines(lines);
    }
    if (!badText.isEmpty())
        return refuse(failure, kForbiddenTitle, badText);

    QSqlQuery insert(db);
    // The draft code depends on the row id just as the offer number does, so 'TEMP' stands in
    // until the UPDATE below. It is a literal in the statement, which leaves ten placeholders for
    // eleven columns.
    if (!runBound(insert,
                  QStringLiteral(
                      "INSERT INTO tl_invoices (source_offer_id,draft_code,invoice_date,due_date,partner_id,"
                      "customer_name,customer_street,customer_zip,customer_city,notes,payment_terms) "
                      "VALUES (?,'TEMP',?,?,?,?,?,?,?,?,?)"),
                  {qlonglong(offerId), invoiceDate.toString(Qt::ISODate), dueDate.toString(Qt::ISODate),
                   offer.value(0), notNullText(offer.value(1).toString()),
                   notNullText(offer.value(2).toString()), notNullText(offer.value(3).toString()),
                   notNullText(offer.value(4).toString()), notNullText(offer.value(5).toString()),
                   notNullText(paymentTerms.trimmed())},
                  &error))
        return refuse(failure, title, error);
    const qint64 id = insert.lastInsertId().toLongLong();
    const QString code = draftCodeForId(id);
    QSqlQuery rename(db);
    if (!runBound(rename, QStringLiteral("UPDATE tl_invoices SET draft_code=? WHERE id=?"),
                  {code, qlonglong(id)}, &error))
        return refuse(failure, title, error);

    QSqlQuery copy(db);
    // One INSERT with SELECT copies the rows inside the database, so positions, prices, rates and
    // source arrive exactly as stored. Columns and SELECT list must stay in the same order.
    const bool copied = runBound(
        copy,
        QStringLiteral("INSERT INTO tl_invoice_lines(invoice_id,position,sku,description,unit,quantity,"
                       "unit_price_cents,discount_bp,tax_bp,source) SELECT ?,position,sku,description,unit,"
                       "quantity,unit_price_cents,discount_bp,tax_bp,source FROM tl_offer_lines WHERE "
                       "offer_id=?"),
        {qlonglong(id), qlonglong(offerId)}, &error);
    // Copying from an offer without lines succeeds with 0 rows, so the count is tested as well.
    // Leaving here without a commit also discards the draft header inserted above.
    if (!copied || copy.numRowsAffected() <= 0)
        return refuse(failure, title,
                      QStringLiteral("Positionen konnten nicht uebernommen werden: ") + error);

    if (!transaction.commit(&error))
        return refuse(failure, title, error);
    if (draftId)
        *draftId = id;
    if (draftCode)
        *draftCode = code;
    return true;
}

bool loadOfferHeader(QSqlDatabase db, qint64 offerId, OfferHeader *header, QString *error)
{
    QSqlQuery read(db);
    if (!runBound(read,
                  QStringLiteral("SELECT offer_number,offer_date,valid_until,status,notes,customer_name,"
                                 "customer_street,customer_zip,customer_city FROM tl_offers WHERE id=?"),
                  {qlonglong(offerId)}, error))
        return false;
    if (!read.next()) {
        if (error)
            *error = QStringLiteral("Angebot wurde nicht gefunden.");
        return false;
    }
    // Filled locally and assigned at the end, so the caller's header stays as it was when either
    // query fails.
    OfferHeader result;
    // The pointers stand in the order of the SELECT columns, and the loop pairs them by index. A
    // new column has to be added in the query, in this array and in the count of 9.
    QString *texts[] = {&result.offer_number,    &result.offer_date,   &result.valid_until,
                        &result.status,          &result.notes,        &result.customer_name,
                        &result.customer_street, &result.customer_zip, &result.customer_city};
    for (int i = 0; i < 9; ++i)
        *texts[i] = read.value(i).toString();
    result.document_title = QStringLiteral("Angebot");

    QSqlQuery lines(db);
    if (!runBound(
            lines,
            QStringLiteral("SELECT sku,description,unit,quantity,unit_price_cents,discount_bp,tax_bp FROM "
                           "tl_offer_lines WHERE offer_id=? ORDER BY position"),
            {qlonglong(offerId)}, error))
        return false;
    while (lines.next()) {
        OfferPrintLine line;
        line.sku = lines.value(0).toString();
        line.description = lines.value(1).toString();
        line.unit = lines.value(2).toString();
        line.quantity = lines.value(3).toDouble();
        line.unit_price_cents = lines.value(4).toLongLong();
        line.discount_bp = lines.value(5).toInt();
        line.tax_bp = lines.value(6).toInt();
        // The net amount has no column in tl_offer_lines; it is worked out on each read from
        // price, quantity and discount, so it cannot drift from them.
        line.net_cents = lineNetCents(line.unit_price_cents, line.quantity, line.discount_bp);
        result.lines.append(line);
    }
    *header = result;
    return true;
}
