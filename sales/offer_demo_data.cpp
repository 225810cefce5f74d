/*
 * Fills an empty offer table with three sample offers: one archived, one taken over into an
 * invoice draft and one left open. They are stored through storeOffer, with dates counted from the
 * given day so that the examples stay current.
 */
#include "sales/offer_demo_data.h"

#include "core/db_util.h"
#include "sales/offer_store.h"

#include <QList>
#include <QSqlQuery>

namespace {

// The defaults describe a free-text line with 19 % tax and no discount. Texts are decoded as UTF-8
// because descriptions contain umlauts.
OfferLine line(const char *sku, const char *description, const char *unit, double quantity, qint64 cents,
               int taxBp = 1900, const char *source = "frei", int discountBp = 0)
{
    OfferLine result;
    result.sku = QString::fromUtf8(sku);
    result.description = QString::fromUtf8(description);
    result.unit = QString::fromUtf8(unit);
    result.quantity = quantity;
    result.unit_price_cents = cents;
    result.discount_bp = discountBp;
    result.tax_bp = taxBp;
    result.source = QString::fromUtf8(source);
    return result;
}

} // namespace

bool seedOfferDemoData(QSqlDatabase db, const QDate &today, QString *error)
{
    QSqlQuery count(db);
    if (!prepareQuery(count, QStringLiteral("SELECT COUNT(*) FROM tl_offers"), error) ||
        !execPrepared(count, error) || !count.next())
        return false;
    // Archived offers count too, so a table with any offer is left untouched and a second call
    // adds nothing.
    if (count.value(0).toLongLong() > 0)
        return true;
    QSqlQuery customers(db);
    if (!prepareQuery(
            customers,
            QStringLiteral("SELECT id FROM business_partners WHERE is_customer=1 AND active=1 ORDER BY "
                           "id LIMIT 3"),
            error) ||
        !execPrepared(customers, error))
        return false;
    QList<qint64> ids;
    while (customers.next())
        ids.append(customers.value(0).toLongLong());
    // Having no active customer is not an error. The return also protects the "% ids.size()" below
    // from dividing by zero.
    if (ids.isEmpty())
        return true;

    // The customer index wraps around: with two customers the offers go to the first, second and
    // first. Validity is 30 days from the offer date, so the offer of 75 days ago ran out 45 days
    // ago, while the one of 21 days ago has nine days left.
    auto store = [&](int customer, int dayOffset, const QList<OfferLine> &lines, const char *notes,
                     qint64 *offerId) {
        OfferDocument offer;
        offer.partnerId = ids.at(customer % ids.size());
        offer.offerDate = today.addDays(dayOffset);
        offer.validUntil = offer.offerDate.addDays(30);
        offer.notes = QString::fromUtf8(notes);
        OfferFailure failure;
        if (storeOffer(db, offer, lines, offerId, nullptr, &failure))
            return true;
        if (error)
            *error = failure.title + QStringLiteral(": ") + failure.text;
        return false;
    };

    qint64 archivedId = 0;
    if (!store(0, -75,
               {line("", "Wartung Gasbrennwerttherme\ninkl. Abgasmessung", "Pausch", 1, 18900),
                line("", "Anfahrt", "Pausch", 1, 3500)},
               "", &archivedId))
        return false;
    // Archiving is a separate update because it needs the id that storing has just returned.
    QSqlQuery archive(db);
    if (!prepareQuery(archive, QStringLiteral("UPDATE tl_offers SET archived=1 WHERE id=?"), error))
        return false;
    archive.addBindValue(qlonglong(archivedId));
    if (!execPrepared(archive, error))
        return false;

    qint64 takenId = 0;
    if (!store(1 % ids.size(), -21,
               {line("FB-20", "Fensterbank Granit 125 x 25 cm", "ST", 3, 12900),
                line("", "Montage Fensterbänke", "Std", 4.5, 5800, 1900, "frei", 500)},
               "Ausführung nach Absprache vor Ort.", &takenId))
        return false;
    OfferFailure failure;
    // The two dates are 14 days apart, in line with the payment terms text; change them together.
    if (!takeOverOfferIntoDraft(db, takenId, today.addDays(-2), today.addDays(12),
                                QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug"), nullptr, nullptr,
                                &failure)) {
        if (error)
            *error = failure.title + QStringLiteral(": ") + failure.text;
        return false;
    }

    // The pipe line has price 0 and its own source value, which gives an example of an item still
    // without a price, as the notes say. No id is requested because nothing follows.
    return store(
        2 % ids.size(), -3,
        {line("4011234567890", "Kupferrohr 15 x 1 mm, Stange 5 m", "ST", 6, 0, 1900, "datanorm_ungeprueft"),
         line("", "Heizkörper tauschen, Arbeitszeit", "Std", 6, 6200)},
        "Preise der Katalogartikel folgen nach Rückmeldung des Großhändlers.", nullptr);
}
