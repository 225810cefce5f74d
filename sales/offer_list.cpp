/*
 * Runs the offer page's SQL on tl_offers and tl_offer_lines: the searchable list, the archive
 * switch, deletion and the choice of offers for an invoice draft. Ids from loadOfferList feed the
 * other calls. Deletion takes two calls in order, checkOfferDeletable for the link to invoices and
 * then deleteStoredOffer, which does not look at tl_invoices itself. Reading functions clear their
 * result list first, so a failed query leaves it empty and not stale.
 */
#include "sales/offer_list.h"

#include "core/db_util.h"
#include "sales/bound_sql.h"

#include <QSqlQuery>

namespace {

// The filter is bound twice. Filter 0 gives "archived=0 OR 0=2", so active offers only; filter 2
// gives "archived=0 OR 2=2", so every offer. It has to be bound as a number, because SQLite does
// not treat the text '2' as equal to 2 here. An empty search becomes "%%" and matches every offer.
const char *const kListQuery =
    "SELECT o.id,o.offer_number,o.offer_date,o.customer_name,o.status,(SELECT COUNT(*) FROM tl_offer_lines l "
    "WHERE l.offer_id=o.id) FROM tl_offers o WHERE (o.offer_number LIKE ? OR o.customer_name LIKE ?) AND "
    "(o.archived=? OR ?=2) ORDER BY o.id DESC LIMIT 1000";

// Returns false so that a caller can fill the box and leave in one statement. The first member
// stays false, which makes these refusals warnings.
bool refuse(OfferFailure *failure, const QString &title, const QString &text)
{
    if (failure)
        *failure = {false, title, text};
    return false;
}

} // namespace

bool loadOfferList(QSqlDatabase db, const QString &search, int filter, QList<OfferListRow> *rows,
                   QString *error)
{
    rows->clear();
    const QString pattern = QLatin1Char('%') + search.trimmed() + QLatin1Char('%');
    QSqlQuery query(db);
    if (!runBound(query, QLatin1String(kListQuery),
                  {pattern, pattern, filter == OfferFilter::Archived ? 1 : 0, filter}, error))
        return false;
    while (query.next()) {
        OfferListRow row;
        row.id = query.value(0).toLongLong();
        row.number = query.value(1).toString();
        row.offerDate = query.value(2).toString();
        row.customer = query.value(3).toString();
        row.status = query.value(4).toString();
        row.lineCount = query.value(5).toLongLong();
        rows->append(row);
    }
    return true;
}

bool setOfferArchived(QSqlDatabase db, qint64 offerId, bool archive, QString *error)
{
    // Writes 1 or 0, the same values that loadOfferList compares archived with.
    QSqlQuery update(db);
    return runBound(update,
                    QStringLiteral("UPDATE tl_offers SET archived=?,updated_at=CURRENT_TIMESTAMP WHERE id=?"),
                    {archive ? 1 : 0, qlonglong(offerId)}, error);
}

bool checkOfferDeletable(QSqlDatabase db, qint64 offerId, QString *offerNumber, OfferFailure *failure)
{
    const QString title = QStringLiteral("Angebot löschen");
    QString error;
    QSqlQuery read(db);
    // A failed read and a missing row end in the same refusal; only the invoice count below passes
    // on the driver's text.
    if (!runBound(read, QStringLiteral("SELECT offer_number FROM tl_offers WHERE id=?"), {qlonglong(offerId)},
                  &error) ||
        !read.next())
        return refuse(failure, title, QStringLiteral("Angebot wurde nicht gefunden."));
    *offerNumber = read.value(0).toString();
    QSqlQuery links(db);
    if (!runBound(links, QStringLiteral("SELECT COUNT(*) FROM tl_invoices WHERE source_offer_id=?"),
                  {qlonglong(offerId)}, &error) ||
        !links.next())
        return refuse(failure, title, error);
    // Any invoice or draft made from it, whatever its status, keeps the offer.
    if (links.value(0).toLongLong() > 0)
        return refuse(
            failure, QStringLiteral("Angebot nicht löschbar"),
            QStringLiteral("Dieses Angebot ist mit einem Rechnungsbeleg verknüpft. Bitte stattdessen "
                           "archivieren."));
    return true;
}

bool deleteStoredOffer(QSqlDatabase db, qint64 offerId, OfferFailure *failure)
{
    const QString title = QStringLiteral("Löschen");
    TlTransaction transaction(db);
    if (!transaction.isActive())
        return refuse(failure, title, transaction.errorText());
    QString error;
    QSqlQuery lines(db);
    // The lines go first and explicitly, so their removal does not depend on ON DELETE CASCADE,
    // which SQLite applies only while foreign keys are switched on for the connection.
    if (!runBound(lines, QStringLiteral("DELETE FROM tl_offer_lines WHERE offer_id=?"), {qlonglong(offerId)},
                  &error))
        return refuse(failure, title, error);
    QSqlQuery head(db);
    const bool deleted =
        runBound(head, QStringLiteral("DELETE FROM tl_offers WHERE id=?"), {qlonglong(offerId)}, &error);
    // A DELETE that matches no row still succeeds, so the row count is what reveals an offer that
    // is already gone. Returning before the commit keeps the line deletion from taking effect.
    if (!deleted || head.numRowsAffected() != 1)
        return refuse(failure, title, deleted ? QString() : error);
    if (!transaction.commit(&error))
        return refuse(failure, title, error);
    return true;
}

bool loadOfferChoices(QSqlDatabase db, QList<OfferChoice> *choices, QString *error)
{
    choices->clear();
    QSqlQuery offers(db);
    if (!prepareQuery(
            offers,
            QStringLiteral("SELECT o.id,o.offer_number,o.customer_name,(SELECT COUNT(*) FROM "
                           "tl_offer_lines l WHERE l.offer_id=o.id) FROM tl_offers o ORDER BY o.id DESC "
                           "LIMIT 2000"),
            error) ||
        !execPrepared(offers, error))
        return false;
    while (offers.next()) {
        OfferChoice choice;
        choice.lineCount = offers.value(3).toLongLong();
        // The skip comes after LIMIT, so offers without lines use up places: 2000 rows with 5
        // empty ones give 1995 choices.
        if (choice.lineCount < 1)
            continue;
        choice.id = offers.value(0).toLongLong();
        choice.number = offers.value(1).toString();
        choice.customer = offers.value(2).toString();
        choices->append(choice);
    }
    return true;
}
