/*
 * Counts what is stored for one supplier and turns the numbers into a German text report.
 * dnCatalogCheckReport drives it: readDnCatalogCounts fills a DnCatalogCounts with two SELECTs,
 * then dnCatalogCheckText formats it without touching the database. The order of the columns in
 * the first statement and of the field pointers that receive them must agree.
 */
#include "datanorm/dn_catalog_check.h"

#include "core/db_util.h"
#include "core/value_helpers.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// The rate rows are joined on the code exactly as stored: a code with blanks around it only
// finds a rate row that carries the same blanks.
const QString kCountSql = QStringLiteral(
    "SELECT COUNT(*),"
    " COALESCE(SUM(CASE WHEN TRIM(c.matchcode)<>'' THEN 1 ELSE 0 END),0),"
    " COALESCE(SUM(CASE WHEN TRIM(c.description_extra)<>'' THEN 1 ELSE 0 END),0),"
    " COALESCE(SUM(CASE WHEN TRIM(c.group_code)<>'' THEN 1 ELSE 0 END),0),"
    " COALESCE(SUM(CASE WHEN TRIM(c.discount_group_raw)<>'' THEN 1 ELSE 0 END),0),"
    " COALESCE(SUM(CASE WHEN TRIM(c.discount_group_raw)<>'' AND m.discount_bp IS NULL AND r.discount_bp IS "
    "NULL THEN 1 ELSE 0 END),0),"
    " COALESCE(SUM(CASE WHEN m.discount_bp IS NOT NULL THEN 1 ELSE 0 END),0),"
    " COALESCE(SUM(CASE WHEN m.discount_bp IS NULL AND r.discount_bp IS NOT NULL THEN 1 ELSE 0 END),0),"
    " COALESCE(SUM(CASE WHEN c.price_cents IS NULL THEN 1 ELSE 0 END),0)"
    " FROM datanorm_catalog c"
    " LEFT JOIN supplier_discount_groups m ON m.supplier_id=c.supplier_id AND "
    "m.discount_group=c.discount_group_raw"
    " LEFT JOIN supplier_datanorm_discount_groups r ON r.supplier_id=c.supplier_id AND "
    "r.discount_group=c.discount_group_raw"
    " WHERE c.supplier_id=?");

} // namespace

// A manual rate hides the one from the file, so an article with both counts under manualRate
// alone. Of 100 articles, 80 with a code, 50 with a manual rate and 20 with only a .rab rate leave
// 10 in withoutRate, provided no rate is stored under a blank code. NULL and blank texts both
// count as missing, because TRIM(NULL)<>'' is not true and falls to ELSE 0.
bool readDnCatalogCounts(QSqlDatabase db, int supplierId, DnCatalogCounts *counts, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, kCountSql, error))
        return false;
    query.addBindValue(supplierId);
    // An aggregate without GROUP BY yields one row even for a supplier without articles, so a
    // missing row means an error. SUM over no rows is NULL, which the statement's COALESCE turns
    // into 0.
    if (!query.exec() || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    // Column i of the statement goes to pointer i. A swap would raise no error, only put numbers
    // under the wrong labels. rabGroups is absent because it comes from the second query.
    qint64 *const fields[] = {&counts->articles,      &counts->withMatchcode,    &counts->withExtraText,
                              &counts->withItemGroup, &counts->withDiscountCode, &counts->withoutRate,
                              &counts->manualRate,    &counts->rabRateOnly,      &counts->withoutPrice};
    for (int i = 0; i < int(std::size(fields)); ++i)
        *fields[i] = query.value(i).toLongLong();

    // A query of its own, because the join above starts from articles and can't see a rate group
    // that none of them uses. If this one fails, the article counts are already written and
    // rabGroups keeps its former value.
    QSqlQuery groups(db);
    if (!prepareQuery(groups,
                      QStringLiteral("SELECT COUNT(*) FROM supplier_datanorm_discount_groups WHERE "
                                     "supplier_id=?"),
                      error))
        return false;
    groups.addBindValue(supplierId);
    if (!groups.exec() || !groups.next()) {
        *error = groups.lastError().text();
        return false;
    }
    counts->rabGroups = groups.value(0).toLongLong();
    return true;
}

// The supplier's text goes into the report exactly as passed in.
QString dnCatalogCheckText(const DnCatalogCounts &counts, const QString &supplierText)
{
    const QLocale &de = germanLocale();
    // The empty entries become blank lines when joined; they set the heading, the numbers and the
    // notes apart.
    const QStringList lines = {
        QStringLiteral("DATANORM-KATALOGPRUEFUNG (nur lesend)"),
        QStringLiteral("Lieferant: ") + supplierText,
        QString(),
        QStringLiteral("Artikel insgesamt: ") + de.toString(counts.articles),
        QStringLiteral("Mit Matchcode: ") + de.toString(counts.withMatchcode),
        QStringLiteral("Mit gespeichertem Lang-/Zusatztext: ") + de.toString(counts.withExtraText),
        QStringLiteral("Mit Warengruppe: ") + de.toString(counts.withItemGroup),
        QStringLiteral("Mit Rabattgruppencode: ") + de.toString(counts.withDiscountCode),
        QStringLiteral("Artikel ohne passenden Rabattsatz (trotz Gruppencode): ") +
            de.toString(counts.withoutRate),
        QStringLiteral("Artikel mit manuell gepflegtem Rabattsatz: ") + de.toString(counts.manualRate),
        QStringLiteral("Artikel mit DATANORM-Rabatt (ohne manuellen Vorrang): ") +
            de.toString(counts.rabRateOnly),
        QStringLiteral("Rabattgruppencodes aus DATANORM.RAB: ") + de.toString(counts.rabGroups),
        QStringLiteral("Artikel ohne interpretierbaren Preiswert: ") + de.toString(counts.withoutPrice),
        QString(),
        QStringLiteral("HINWEISE"),
        QStringLiteral("Die Pruefung zaehlt gespeicherte Daten, nicht saemtliche erwarteten Saetze der "
                       "Quelldateien."),
        QStringLiteral(
            "Fehlende Langtexte sind nicht zwingend Fehler: Nicht jeder Artikel muss einen haben."),
        QStringLiteral("Leere Warengruppen koennen aus einer noch offenen Feldzuordnung stammen."),
        QStringLiteral("Preisbasis, Preiseinheit und weitere Konditionen sind noch nicht abschliessend "
                       "verifiziert."),
        QStringLiteral("Die Pruefung veraendert weder Artikel noch Preise."),
    };
    return lines.join(QLatin1Char('\n'));
}

// The report is assigned only after both counts have succeeded, so on failure the caller's text is
// unchanged. The error pointer must be valid, as the reader writes to it unchecked.
bool dnCatalogCheckReport(QSqlDatabase db, int supplierId, const QString &supplierText, QString *report,
                          QString *error)
{
    DnCatalogCounts counts;
    if (!readDnCatalogCounts(db, supplierId, &counts, error))
        return false;
    *report = dnCatalogCheckText(counts, supplierText);
    return true;
}
