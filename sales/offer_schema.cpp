/*
 * Brings the offer tables to the state the offer code expects and can run at each start, since
 * existing tables, index and column are left alone. The tables come first, because the second step
 * reads the columns of tl_offers and adds archived when it is absent. A new database passes
 * through that second step too. Both overloads share one body, and the first failure ends the run.
 */
#include "sales/offer_schema.h"

#include "core/db_util.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// The archived column is left out here and comes from kAddArchived. The customer texts are copies,
// so an offer keeps the address it was saved with when the partner changes.
const char *const kCreateOffers = "CREATE TABLE IF NOT EXISTS tl_offers ("
                                  "id INTEGER PRIMARY KEY, "
                                  "offer_number TEXT NOT NULL UNIQUE, "
                                  "partner_id INTEGER NOT NULL REFERENCES business_partners(id), "
                                  "offer_date TEXT NOT NULL, "
                                  "valid_until TEXT NOT NULL, "
                                  "status TEXT NOT NULL DEFAULT 'Entwurf', "
                                  "notes TEXT NOT NULL DEFAULT '', "
                                  "customer_name TEXT NOT NULL, "
                                  "customer_street TEXT NOT NULL DEFAULT '', "
                                  "customer_zip TEXT NOT NULL DEFAULT '', "
                                  "customer_city TEXT NOT NULL DEFAULT '', "
                                  "created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, "
                                  "updated_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)";

const char *const kCreateOffersPartnerIndex =
    "CREATE INDEX IF NOT EXISTS tl_offers_partner ON tl_offers(partner_id)";

// UNIQUE(offer_id, position) is why storeOffer removes the old lines before it numbers the new
// ones from 1. A price of 0 is allowed, a quantity of 0 is not.
const char *const kCreateOfferLines =
    "CREATE TABLE IF NOT EXISTS tl_offer_lines ("
    "id INTEGER PRIMARY KEY, "
    "offer_id INTEGER NOT NULL REFERENCES tl_offers(id) ON DELETE CASCADE, "
    "position INTEGER NOT NULL, "
    "sku TEXT NOT NULL DEFAULT '', "
    "description TEXT NOT NULL, "
    "unit TEXT NOT NULL DEFAULT 'ST', "
    "quantity REAL NOT NULL CHECK(quantity > 0), "
    "unit_price_cents INTEGER NOT NULL CHECK(unit_price_cents >= 0), "
    "discount_bp INTEGER NOT NULL DEFAULT 0 CHECK(discount_bp BETWEEN 0 AND 10000), "
    "tax_bp INTEGER NOT NULL DEFAULT 1900 CHECK(tax_bp BETWEEN 0 AND 10000), "
    "source TEXT NOT NULL DEFAULT 'frei', "
    "UNIQUE(offer_id, position))";

// SQLite accepts a NOT NULL column on an existing table only with a default that is not NULL; the
// 0 makes offers already stored count as active.
const char *const kAddArchived = "ALTER TABLE tl_offers ADD COLUMN archived INTEGER NOT NULL DEFAULT 0";

} // namespace

bool ensureOfferSchema(QSqlDatabase db, QString *error)
{
    return ensureOfferSchema(db, error, nullptr);
}

bool ensureOfferSchema(QSqlDatabase db, QString *error, QString *messageTitle)
{
    // Writes the title even when it is empty, so a caller's earlier text cannot remain and be
    // shown for this failure.
    auto fail = [&](const QString &title, const QString &text) {
        if (messageTitle)
            *messageTitle = title;
        if (error)
            *error = text;
        return false;
    };
    if (!db.isOpen())
        return fail(QString(), QStringLiteral("SQLite-Verbindung ist nicht offen."));

    QString stepError;
    const QStringList tables = {QLatin1String(kCreateOffers), QLatin1String(kCreateOffersPartnerIndex),
                                QLatin1String(kCreateOfferLines)};
    if (!runStatements(db, tables, &stepError))
        return fail(QStringLiteral("Angebotsdatenbank"), stepError);

    bool ok = false;
    // SQLite has no IF NOT EXISTS for ADD COLUMN, and adding the column twice is an error, so the
    // columns are read first. The ok flag keeps an unreadable list from being taken for a missing
    // column.
    const QStringList columns = tableColumns(db, QStringLiteral("tl_offers"), &ok, &stepError);
    if (!ok)
        return fail(QString(), stepError);
    if (!columns.contains(QStringLiteral("archived"))) {
        QSqlQuery query(db);
        if (!query.exec(QLatin1String(kAddArchived)))
            return fail(QStringLiteral("Angebotsarchiv"), query.lastError().text());
    }
    return true;
}
