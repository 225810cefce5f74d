/*
 * Reads one catalogue article together with its two possible discount rates and words it as a
 * German plain-text report. dnPriceCheckReport runs the whole path: readDnPriceCheck fills a
 * DnPriceCheck with one SELECT, then dnPriceCheckText derives the effective rate and the model
 * price from it and builds the lines. A missing price or rate travels as a null QVariant from the
 * SQL NULL to the wording, so it is not mistaken for 0. The functions only read from the database.
 */
#include "datanorm/dn_price_check.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "datanorm/dn_import_job.h"
#include "datanorm/dn_price_rules.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

// Only null passes the choice on to the .rab rate. A manual rate of 0 is a rate: with manual 0 and
// .rab 1550 the result is 0.
QVariant DnPriceCheck::effectiveBp() const
{
    if (!manualBp.isNull())
        return manualBp;
    return rabBp;
}

QVariant DnPriceCheck::modelCents() const
{
    const QVariant rate = effectiveBp();
    // The price is tested for null first because toLongLong would turn null into 0. A price of 0
    // is allowed and gives 0 cents, not null. Example: 1999 cents at 1550 give (8450 * 1999 +
    // 5000) / 10000 = 1689.
    if (priceCents.isNull() || priceCents.toLongLong() < 0 || !dnRateUsable(rate))
        return QVariant();
    return dnDiscountedCents(priceCents.toLongLong(), rate.toLongLong());
}

// Both rate tables are joined with LEFT JOIN, so an article without a rate is still found and its
// rate columns come back NULL. error must point to a string, as a failed run writes to it
// unchecked. found is set only after the query has run.
bool readDnPriceCheck(QSqlDatabase db, int supplierId, const QString &sku, DnPriceCheck *check, bool *found,
                      QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query,
                      QStringLiteral(
                          "SELECT c.supplier_sku,c.description,c.unit,c.price_cents,c.price_group_raw,"
                          "c.discount_group_raw,c.source_file,c.raw_record,m.discount_bp,r.discount_bp"
                          " FROM datanorm_catalog c"
                          " LEFT JOIN supplier_discount_groups m ON m.supplier_id=c.supplier_id AND "
                          "m.discount_group=c.discount_group_raw"
                          " LEFT JOIN supplier_datanorm_discount_groups r ON r.supplier_id=c.supplier_id AND "
                          "r.discount_group=c.discount_group_raw"
                          " WHERE c.supplier_id=? AND c.supplier_sku=? LIMIT 1"),
                      error))
        return false;
    // The placeholders are positional: the supplier must be bound before the article number.
    query.addBindValue(supplierId);
    query.addBindValue(sku);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    *found = query.next();
    // Without a row, check keeps whatever the caller had in it.
    if (!*found)
        return true;
    check->sku = query.value(0).toString();
    check->description = query.value(1).toString();
    check->unit = query.value(2).toString();
    // value(3).toLongLong() alone would make a price of 0 out of NULL; the two rates below are
    // kept apart from 0 in the same way.
    check->priceCents = query.isNull(3) ? QVariant() : QVariant(query.value(3).toLongLong());
    check->priceGroup = query.value(4).toString();
    check->discountGroup = query.value(5).toString();
    check->sourceFile = query.value(6).toString();
    check->rawRecord = query.value(7).toString();
    check->manualBp = query.isNull(8) ? QVariant() : QVariant(query.value(8).toLongLong());
    check->rabBp = query.isNull(9) ? QVariant() : QVariant(query.value(9).toLongLong());
    return true;
}

QString formatDiscountRate(const QVariant &rateBp, const QLocale &locale)
{
    // A stored rate of 0 does not stop here and reads "0,00 %".
    if (rateBp.isNull())
        return QStringLiteral("nicht hinterlegt");
    return locale.toString(rateBp.toLongLong() / 100.0, 'f', 2) + QStringLiteral(" %");
}

// Does no database access: everything comes from check and supplierText. Both price lines show the
// same priceCents. A missing single rate reads "nicht hinterlegt", a missing effective rate
// "unbekannt".
QString dnPriceCheckText(const DnPriceCheck &check, const QString &supplierText)
{
    const QLocale &de = germanLocale();
    const QString price = check.priceCents.isNull() ? QStringLiteral("kein Preiswert")
                                                    : formatCentsDe(check.priceCents.toLongLong());
    const QVariant effective = check.effectiveBp();
    const QVariant model = check.modelCents();
    const QStringList lines = {
        QStringLiteral("DATANORM-PREISPRUEFUNG (NUR LESEND)"),
        QStringLiteral("Lieferant: ") + supplierText,
        QStringLiteral("Artikelnummer: ") + check.sku,
        QStringLiteral("Beschreibung: ") + check.description,
        QStringLiteral("Mengeneinheit: ") + check.unit,
        QStringLiteral("DATANORM-Preis (VORLAEUFIG): ") + price,
        QStringLiteral("Gespeicherter Listenpreis (VORLAEUFIG): ") + price,
        QStringLiteral("Preisgruppe: ") + check.priceGroup,
        QStringLiteral("Rabattgruppe: ") + check.discountGroup,
        QStringLiteral("Manueller Rabatt: ") + formatDiscountRate(check.manualBp, de),
        QStringLiteral("DATANORM.RAB-Rabatt: ") + formatDiscountRate(check.rabBp, de),
        QStringLiteral("Bei vorhandener manueller Zuordnung hat diese Vorrang."),
        QStringLiteral("Wirksamer Rabatt (NUR MODELL): ") +
            (effective.isNull() ? QStringLiteral("unbekannt") : formatDiscountRate(effective, de)),
        QStringLiteral("Rechnerischer EK netto (VORLAEUFIG): ") +
            (model.isNull() ? QStringLiteral("nicht berechenbar / nicht freigegeben")
                            : formatCentsDe(model.toLongLong()) + QStringLiteral(" (NICHT FREIGEGEBEN)")),
        QStringLiteral("Quelldatei: ") + check.sourceFile,
        QString(),
        QStringLiteral("Original-DATANORM-Satz:"),
        check.rawRecord,
        QString(),
        QStringLiteral("PRUEFSTATUS: NICHT FREIGEGEBEN"),
        QStringLiteral("Preisfaktor, Preiseinheit, Rabattgueltigkeit und Lieferantenkonditionen sind nicht "
                       "verifiziert."),
        QStringLiteral("Keine Daten werden durch diese Pruefung veraendert."),
    };
    return lines.join(QLatin1Char('\n'));
}

bool dnPriceCheckReport(QSqlDatabase db, int supplierId, const QString &supplierText, const QString &sku,
                        QString *report, bool *found, QString *error)
{
    DnPriceCheck check;
    if (!readDnPriceCheck(db, supplierId, sku, &check, found, error))
        return false;
    // report is left untouched when there is no such article, so callers look at found before
    // using it.
    if (*found)
        *report = dnPriceCheckText(check, supplierText);
    return true;
}

QString priceCheckReportFileName(const QString &sku, const QDateTime &when)
{
    // Anything but ASCII letters, digits, underscore and hyphen becomes one underscore each: "AB
    // 12/3" gives "AB_12_3". Different numbers can therefore give the same text; the time down to
    // milliseconds helps to keep the names apart.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString safe = sku.trimmed();
    safe.replace(unsafe, QStringLiteral("_"));
    return QStringLiteral("DATANORM_Preispruefung_") + safe + QLatin1Char('_') +
           when.toString(QStringLiteral("yyyyMMdd_HHmmss_zzz")) + QStringLiteral(".txt");
}
