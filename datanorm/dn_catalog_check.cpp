#include "datanorm/dn_catalog_check.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "datanorm/ui/dn_central_groups_dialog.h"
#include "datanorm/ui/dn_check_details.h"
#include "datanorm/dn_price_check.h"
#include "datanorm/ui/dn_unit_group_check.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextEdit>
#include <QVBoxLayout>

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

bool readDnCatalogCounts(QSqlDatabase db, int supplierId, DnCatalogCounts *counts, QString *error)
{
    QSqlQuery query(db);
    if (!prepareQuery(query, kCountSql, error))
        return false;
    query.addBindValue(supplierId);
    if (!query.exec() || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    qint64 *const fields[] = {&counts->articles,      &counts->withMatchcode,    &counts->withExtraText,
                              &counts->withItemGroup, &counts->withDiscountCode, &counts->withoutRate,
                              &counts->manualRate,    &counts->rabRateOnly,      &counts->withoutPrice};
    for (int i = 0; i < int(std::size(fields)); ++i)
        *fields[i] = query.value(i).toLongLong();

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

QString dnCatalogCheckText(const DnCatalogCounts &counts, const QString &supplierText)
{
    const QLocale &de = germanLocale();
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

bool dnCatalogCheckReport(QSqlDatabase db, int supplierId, const QString &supplierText, QString *report,
                          QString *error)
{
    DnCatalogCounts counts;
    if (!readDnCatalogCounts(db, supplierId, &counts, error))
        return false;
    *report = dnCatalogCheckText(counts, supplierText);
    return true;
}

void showCatalogCheck(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db)
{
    const int supplierId = supplierBox->currentData(Qt::UserRole).toInt();
    if (supplierId <= 0) {
        TlPrompt::information(parent, QStringLiteral("Katalogpruefung"),
                              QStringLiteral("Bitte zuerst einen Lieferanten auswaehlen."));
        return;
    }
    const QString supplierText = supplierBox->currentText();
    QString report;
    QString error;
    if (!dnCatalogCheckReport(db, supplierId, supplierText, &report, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Datenbankfehler"), error);
        return;
    }

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tl_dn_catalog_check"));
    dialog.setWindowTitle(QStringLiteral("DATANORM-Katalogpruefung – ") + supplierText);
    dialog.resize(750, 590);
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QTextEdit(&dialog);
    text->setObjectName(QStringLiteral("tl_dn_check_report"));
    text->setReadOnly(true);
    text->setPlainText(report);
    layout->addWidget(text, 1);

    QDialog *const check = &dialog;
    const QList<std::pair<QString, std::function<void()>>> actions = {
        {QStringLiteral("Fehlende Rabatte und Preisstichprobe anzeigen ..."),
         [=] { showCheckDetails(check, supplierBox, db, supplierId); }},
        {QStringLiteral("Einzelartikel: Preis und Rabatt pruefen ..."),
         [=] { showPriceCheck(check, db, supplierId, supplierBox); }},
        {QStringLiteral("Warengruppen und Preiseinheiten prüfen ..."),
         [=] { showUnitGroupCheck(check, supplierBox, db, supplierId, germanLocale()); }},
        {QStringLiteral("Preisbasis prüfen (Rohfelder und Stichproben) ..."),
         [=] { showPriceBasisSample(check, supplierBox, db, supplierId); }},
        {QStringLiteral("Zentrale Warengruppen verwalten ..."),
         [=] { showCentralItemGroups(db, check, supplierId); }},
        {QStringLiteral("Schliessen"), [check] { check->accept(); }},
    };
    for (const auto &[label, action] : actions) {
        auto *button = new QPushButton(label, &dialog);
        QObject::connect(button, &QPushButton::clicked, &dialog, action);
        layout->addWidget(button);
    }
    TlPrompt::execDialog(&dialog);
}
