/*
 * Fills the items table and the supplier catalogue with demo rows, so a fresh database has
 * something to show. A static registrar at the end hands seedItems to the probe, which runs it as
 * one seed step among others. That step opens a transaction, inserts the item rows, asks
 * demoSupplier for a partner id and files the catalogue rows under that id. The commit comes last,
 * so it is reached only when every statement before it has succeeded. Errors travel back as false
 * plus a text in the caller's error string, which must not be null.
 */
#include "core/db_util.h"
#include "masterdata/partner_store.h"
#include "tools/tlprobe/probe.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// One row of the items table. Fields are filled by position, so a reordering here must be repeated
// in each kItems entry.
struct DemoItem
{
    const char *sku;
    const char *description;
    // Either "article" or "service"; the service rows carry a purchase price of 0.
    const char *type;
    const char *group;
    const char *unit;
    // Prices are whole cents, which avoids rounding: 485 is 4.85.
    qint64 purchaseCents;
    qint64 netCents;
    // Hundredths of a percent: 1900 is 19 %, 700 is 7 %.
    int taxBp;
    const char *supplierSku;
    // Bound as an integer, 1 or 0; ELT-1999 is the one inactive item in the table.
    int active;
};

const DemoItem kItems[] = {
    {"SAN-1001", "Eckventil 1/2\" x 3/8\", verchromt", "article", "Sanitär", "Stk", 485, 890, 1900, "EV-1238",
     1},
    {"SAN-1002", "Flexschlauch 300 mm, 3/8\" IG x M10", "article", "Sanitär", "Stk", 320, 640, 1900, "FS-300",
     1},
    {"SAN-1003", "Spülkasten-Reparaturset Unterputz", "article", "Sanitär", "Stk", 2150, 3990, 1900, "", 1},
    {"ELT-2001", "Mantelleitung NYM-J 3x1,5 mm²", "article", "Elektro", "m", 62, 115, 1900, "NYM3X15", 1},
    {"ELT-2002", "Schuko-Steckdose Unterputz, reinweiß", "article", "Elektro", "Stk", 390, 790, 1900,
     "SD-UP-RW", 1},
    {"ELT-2003", "FI-Schutzschalter 40 A / 30 mA, 4-polig", "article", "Elektro", "Stk", 3480, 6490, 1900,
     "FI-40-30", 1},
    {"ELT-1999", "Glühlampe 60 W E27 (Restbestand)", "article", "Elektro", "Stk", 45, 120, 1900, "", 0},
    {"HZG-3001", "Thermostatkopf M30 x 1,5", "article", "Heizung", "Stk", 1190, 2290, 1900, "TK-M30", 1},
    {"GAL-4001", "Heckenpflanze Liguster, 60-80 cm", "article", "Garten", "Stk", 210, 450, 700, "", 1},
    {"GAL-4002", "Rasensaatgut Sport und Spiel, 10 kg", "article", "Garten", "Sack", 3900, 6200, 700, "", 1},
    {"LIT-5001", "Fachbuch Elektroinstallation nach DIN VDE", "article", "Literatur", "Stk", 3200, 3990, 700,
     "", 1},
    {"LEI-0001", "Monteurstunde Geselle", "service", "Montage", "Std", 0, 5800, 1900, "", 1},
    {"LEI-0002", "Meisterstunde", "service", "Montage", "Std", 0, 7200, 1900, "", 1},
    {"LEI-0003", "Anfahrtspauschale Stadtgebiet", "service", "Montage", "pausch.", 0, 3500, 1900, "", 1},
    {"LEI-0004", "Wartung Gas-Brennwerttherme inkl. Abgasmessung", "service", "Heizung", "pausch.", 0, 18900,
     1900, "", 1},
    {"LEI-0005", "E-Check ortsveränderliche Geräte je Gerät", "service", "Elektro", "Stk", 0, 650, 1900, "",
     1},
};

// One catalogue row without its supplier, whose id is known only at run time and is bound
// separately in seedItems.
struct DemoCatalogueRow
{
    const char *supplierSku;
    const char *description;
    const char *extra;
    const char *unit;
    const char *matchcode;
    const char *group;
    qint64 priceCents;
};

const DemoCatalogueRow kCatalogue[] = {
    {"1000123", "Mantelleitung NYM-J 5x2,5", "Ring 50 m, grau", "m", "NYM5X25", "KAB", 178},
    {"1000456", "Verbindungsklemme 221-413", "3-Leiter, transparent", "Stk", "WAGO221", "KLE", 39},
    {"2000789", "Geräteverbindungsdose UP 60 mm", "luftdicht", "Stk", "GERDOSE", "DOS", 112},
    {"3000111", "Kupferrohr 15 x 1 mm, blank", "Stange 5 m", "m", "CU15", "ROH", 845},
    {"3000222", "Pressfitting Bogen 90° 15 mm", "Kupfer, V-Kontur", "Stk", "PRESSB15", "FIT", 298},
    {"3000333", "Heizkörperventil Durchgang 1/2\"", "voreinstellbar", "Stk", "HKVD12", "VEN", 1875},
};

// Returns false in every case, so a caller can store the driver's text and leave in a single
// return statement.
bool fail(QSqlQuery &query, QString *error)
{
    *error = query.lastError().text();
    return false;
}

// The first active supplier, or a demo wholesaler when the partner data has none.
bool demoSupplier(QSqlDatabase db, int *id, QString *error)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT id FROM business_partners WHERE is_supplier=1 AND active=1 "
                                   "ORDER BY id LIMIT 1")))
        return fail(query, error);
    // No row here means an empty result, not an error, since a failed exec has already returned.
    if (query.next()) {
        *id = query.value(0).toInt();
        return true;
    }
    // The active column is not set, so its default decides whether the query above finds this row
    // on a later run.
    QSqlQuery insert(db);
    if (!insert.prepare(
            QStringLiteral("INSERT INTO business_partners (name,street,zip,city,is_customer,is_supplier) "
                           "VALUES (?,?,?,?,0,1)")))
        return fail(insert, error);
    insert.addBindValue(QStringLiteral("Weser Haustechnik-Großhandel GmbH"));
    insert.addBindValue(QStringLiteral("Hafenstraße 12"));
    insert.addBindValue(QStringLiteral("28217"));
    insert.addBindValue(QStringLiteral("Bremen"));
    if (!insert.exec())
        return fail(insert, error);
    *id = insert.lastInsertId().toInt();
    // The supplier number is built from the row id, which exists only after the insert, hence a
    // second statement. The condition on supplier_number leaves a number that is already filled in
    // alone; an update that matches no row still counts as success.
    QSqlQuery number(db);
    if (!number.prepare(QStringLiteral(
            "UPDATE business_partners SET supplier_number=? WHERE id=? AND supplier_number=''")))
        return fail(number, error);
    number.addBindValue(partnerNumber(QLatin1Char('L'), *id));
    number.addBindValue(*id);
    if (!number.exec())
        return fail(number, error);
    return true;
}

bool seedItems(QSqlDatabase db, QString *error)
{
    // Opened before any statement on this connection, so the items, a newly created supplier and
    // the catalogue rows all belong to one unit.
    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        *error = transaction.errorText();
        return false;
    }
    // Prepared once and executed per row. OR IGNORE skips a row that would break a uniqueness
    // rule, keeping the stored one unchanged; edited demo values therefore do not overwrite it.
    QSqlQuery item(db);
    if (!item.prepare(
            QStringLiteral("INSERT OR IGNORE INTO items (sku,description,item_type,group_name,unit,"
                           "purchase_price_cents,net_price_cents,tax_basis_points,supplier_sku,active) "
                           "VALUES (?,?,?,?,?,?,?,?,?,?)")))
        return fail(item, error);
    // Values are bound by position, so these calls must keep the column order of the INSERT. After
    // each exec, addBindValue starts again at the first placeholder.
    for (const DemoItem &row : kItems) {
        item.addBindValue(QString::fromUtf8(row.sku));
        item.addBindValue(QString::fromUtf8(row.description));
        item.addBindValue(QString::fromUtf8(row.type));
        item.addBindValue(QString::fromUtf8(row.group));
        item.addBindValue(QString::fromUtf8(row.unit));
        item.addBindValue(qlonglong(row.purchaseCents));
        item.addBindValue(qlonglong(row.netCents));
        item.addBindValue(row.taxBp);
        item.addBindValue(QString::fromUtf8(row.supplierSku));
        item.addBindValue(row.active);
        if (!item.exec())
            return fail(item, error);
    }

    // Fetched before the catalogue loop because each row there needs the id; it may itself insert
    // a partner.
    int supplierId = 0;
    if (!demoSupplier(db, &supplierId, error))
        return false;
    // Nine placeholders serve ten columns, as source_file is the fixed text 'Demodaten'.
    QSqlQuery catalogue(db);
    if (!catalogue.prepare(
            QStringLiteral("INSERT OR IGNORE INTO datanorm_catalog (supplier_id,supplier_sku,description,"
                           "description_extra,unit,matchcode,group_code,raw_price,price_cents,source_file) "
                           "VALUES (?,?,?,?,?,?,?,?,?,'Demodaten')")))
        return fail(catalogue, error);
    for (const DemoCatalogueRow &row : kCatalogue) {
        catalogue.addBindValue(supplierId);
        catalogue.addBindValue(QString::fromUtf8(row.supplierSku));
        catalogue.addBindValue(QString::fromUtf8(row.description));
        catalogue.addBindValue(QString::fromUtf8(row.extra));
        catalogue.addBindValue(QString::fromUtf8(row.unit));
        catalogue.addBindValue(QString::fromUtf8(row.matchcode));
        catalogue.addBindValue(QString::fromUtf8(row.group));
        // The same amount goes in twice, first as text and then as a number: 178 becomes "178" for
        // raw_price and 178 for price_cents.
        catalogue.addBindValue(QString::number(row.priceCents));
        catalogue.addBindValue(qlonglong(row.priceCents));
        if (!catalogue.exec())
            return fail(catalogue, error);
    }
    // A failed commit makes the whole step fail, even though every insert went through.
    return transaction.commit(error);
}

} // namespace

// Registration happens in the constructor during static initialisation, so no other code has to
// call seedItems by name. The 25 places it after steps with lower numbers and before those with
// higher ones.
static Probe::SeedRegistrar itemSeed(25, QStringLiteral("items"), seedItems);
