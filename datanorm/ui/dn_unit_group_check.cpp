#include "datanorm/ui/dn_unit_group_check.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "datanorm/dn_price_rules.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kEmptyUnit = QStringLiteral("(leer)");
const QString kMissingField = QStringLiteral("(fehlt)");

QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QTableWidget *readOnlyTable(const QStringList &headers, QWidget *parent)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void addCloseButton(QDialog *dialog, QVBoxLayout *layout)
{
    auto *close = new QPushButton(QStringLiteral("Schließen"), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}

bool runBound(QSqlQuery &query, const QString &sql, const QVariantList &values, QString *error)
{
    if (!prepareQuery(query, sql, error))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError().text();
        return false;
    }
    return true;
}

} // namespace

void showUnitGroupCheck(QWidget *parent, QComboBox *supplierBox, QSqlDatabase db, int supplierId,
                        const QLocale &locale)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tl_dn_unit_check"));
    dialog.setWindowTitle(QStringLiteral("DATANORM – Einheiten- und Warengruppenprüfung – ") +
                          supplierBox->currentText());
    TlWindowSize::resizeWithin(&dialog, 920, 680);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(wrappedLabel(
        QStringLiteral(
            "Die Übersicht zählt die im Lieferantenkatalog gespeicherten Einheiten und Warengruppen. "
            "Sie verändert weder Artikeldaten noch Preise. Eine Mengeneinheit wie ST oder M ist "
            "nicht automatisch mit der Preisbasis identisch. Diese muss anhand des "
            "DATANORM-Standards und der Lieferantenangaben gesondert geprüft werden."),
        &dialog));
    QTableWidget *table = readOnlyTable({QStringLiteral("Gespeicherte Einheit"),
                                         QStringLiteral("Anzahl Artikel"), QStringLiteral("Prüfstatus")},
                                        &dialog);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(table, 1);

    // A unit stored literally as "(leer)" joins the empty ones: it names no unit either.
    QSqlQuery units(db);
    QString error;
    if (!runBound(units,
                  QStringLiteral("SELECT CASE WHEN TRIM(unit)='' THEN '(leer)' ELSE TRIM(unit) END AS shown,"
                                 " COUNT(*) AS n FROM datanorm_catalog WHERE supplier_id=? GROUP BY shown"
                                 " ORDER BY n DESC, shown ASC LIMIT 250"),
                  {supplierId}, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Einheitenprüfung"), error);
        return;
    }
    while (units.next()) {
        const QString unit = units.value(0).toString();
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(unit));
        table->setItem(row, 1, new QTableWidgetItem(locale.toString(units.value(1).toLongLong())));
        table->setItem(row, 2,
                       new QTableWidgetItem(unit == kEmptyUnit
                                                ? QStringLiteral("Einheit fehlt")
                                                : QStringLiteral("Preisbasis noch ungeprüft")));
    }

    QSqlQuery groups(db);
    if (!runBound(groups,
                  QStringLiteral("SELECT COUNT(*), COALESCE(SUM(CASE WHEN TRIM(group_code)<>'' THEN 1 ELSE 0 "
                                 "END),0) FROM datanorm_catalog WHERE supplier_id=?"),
                  {supplierId}, &error) ||
        !groups.next()) {
        TlPrompt::critical(parent, QStringLiteral("Warengruppenprüfung"),
                           error.isEmpty() ? groups.lastError().text() : error);
        return;
    }
    const qint64 all = groups.value(0).toLongLong();
    const qint64 grouped = groups.value(1).toLongLong();
    auto *groupLabel = wrappedLabel(
        QStringLiteral("Warengruppen: %1 von %2 Artikeln zugeordnet. Fehlend: %3.\nDie Preisgruppe ist KEINE "
                       "bestätigte Warengruppe. Für eine fachlich sichere Übernahme benötigen wir eine "
                       "standardkonforme Warengruppenquelle (gegebenenfalls DATANORM.WRG) oder bestätigte "
                       "Felddefinitionen. Es werden keine Warengruppen erfunden.")
            .arg(locale.toString(grouped), locale.toString(all), locale.toString(all - grouped)),
        &dialog);
    groupLabel->setObjectName(QStringLiteral("tl_dn_group_summary"));
    layout->addWidget(groupLabel);

    if (db.tables().contains(QStringLiteral("supplier_custom_item_group_assignments"))) {
        QSqlQuery earlier(db);
        QString ignored;
        if (runBound(earlier,
                     QStringLiteral("SELECT COUNT(*) FROM supplier_custom_item_group_assignments WHERE "
                                    "supplier_id=?"),
                     {supplierId}, &ignored) &&
            earlier.next()) {
            auto *label =
                wrappedLabel(QStringLiteral("Davon unabhängig manuell zugeordnete Warengruppen: ") +
                                 locale.toString(earlier.value(0).toLongLong()) + QStringLiteral(" Artikel."),
                             &dialog);
            label->setObjectName(QStringLiteral("tl_dn_earlier_groups"));
            layout->addWidget(label);
        }
    }
    addCloseButton(&dialog, layout);
    TlPrompt::execDialog(&dialog);
}

void showPriceBasisSample(QWidget *parent, QComboBox *supplierBox, QSqlDatabase db, int supplierId)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tl_dn_price_basis"));
    dialog.setWindowTitle(QStringLiteral("DATANORM – Preisbasis-Stichprobe – ") + supplierBox->currentText());
    TlWindowSize::resizeWithin(&dialog, 1250, 730);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(wrappedLabel(
        QStringLiteral(
            "Diese Stichprobe zeigt je gespeicherter Mengeneinheit bis zu fünf Artikel. Der Rohpreis "
            "wird vorläufig als Eurobetrag formatiert; der originale Zahlenwert bleibt im Tooltip "
            "erhalten. Die weiteren DATANORM-Felder werden als unveränderte Rohwerte dargestellt. "
            "Ihre genaue preisbezogene Bedeutung ist NICHT verifiziert. Es werden weder "
            "Einkaufspreise freigegeben noch Daten geändert."),
        &dialog));
    QTableWidget *table = readOnlyTable(
        {QStringLiteral("Einheit"), QStringLiteral("Artikelnummer"), QStringLiteral("Kurzbeschreibung"),
         QStringLiteral("Rohpreis (EUR, vorl.)"), QStringLiteral("Listenpreis (vorl.)"),
         QStringLiteral("A-Feld 6"), QStringLiteral("A-Feld 7"), QStringLiteral("A-Feld 8"),
         QStringLiteral("A-Feld 9"), QStringLiteral("Status")},
        &dialog);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(table, 1);

    // The first 250 units in ascending order, of each the first five articles by number, in one
    // pass over the supplier's rows instead of one scan per unit.
    QSqlQuery sample(db);
    QString error;
    if (!runBound(
            sample,
            QStringLiteral(
                "WITH units AS (SELECT DISTINCT TRIM(unit) AS t FROM datanorm_catalog WHERE supplier_id=?"
                " ORDER BY t LIMIT 250),"
                " ranked AS (SELECT supplier_sku,description,unit,raw_price,price_cents,raw_record,"
                " TRIM(unit) AS t, ROW_NUMBER() OVER (PARTITION BY TRIM(unit) ORDER BY supplier_sku) AS n"
                " FROM datanorm_catalog WHERE supplier_id=?)"
                " SELECT r.supplier_sku,r.description,r.unit,r.raw_price,r.price_cents,r.raw_record"
                " FROM ranked r JOIN units u ON u.t=r.t WHERE r.n<=5 ORDER BY r.t, r.supplier_sku"),
            {supplierId, supplierId}, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Preisbasisprüfung"), error);
        return;
    }
    while (sample.next()) {
        const QString raw = sample.value(5).toString();
        const QString tip = QStringLiteral("Originaler DATANORM-A-Satz:\n") + raw.left(1200);
        const bool noPrice = sample.isNull(4);
        const QString money = noPrice ? QString() : formatCentsDe(sample.value(4).toLongLong());
        QStringList cells = {sample.value(2).toString(), sample.value(0).toString(),
                             sample.value(1).toString(), noPrice ? QStringLiteral("(nicht lesbar)") : money,
                             noPrice ? QStringLiteral("(unbekannt)") : money};
        for (int field = 6; field <= 9; ++field) {
            const QString value = dnRecordField(raw, field);
            cells << (value.isNull() ? kMissingField : value);
        }
        cells << QStringLiteral("Preisbasis nicht bestätigt");
        const int row = table->rowCount();
        table->insertRow(row);
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setToolTip(column == 3 ? QStringLiteral("Unveränderter Rohpreiswert: ") +
                                               sample.value(3).toString() + QStringLiteral("\n\n") + tip
                                         : tip);
            table->setItem(row, column, item);
        }
    }
    table->resizeColumnsToContents();
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    layout->addWidget(wrappedLabel(
        QStringLiteral(
            "Hinweis: Feldnummern beziehen sich auf den gespeicherten A-Satz (erste Spalte = A). Die "
            "angezeigten Rohfelder sind keine bestätigten Preisfaktoren. Für die Freigabe benötigen "
            "wir die Hersteller-/Lieferantendefinition der Preisbasis."),
        &dialog));
    addCloseButton(&dialog, layout);
    TlPrompt::execDialog(&dialog);
}
