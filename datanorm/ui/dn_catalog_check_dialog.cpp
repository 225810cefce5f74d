/*
 * Builds a text report on the catalogue of the chosen supplier and shows it in a modal window
 * whose buttons lead to the more detailed checks. The report is made before the window exists, so
 * a database error ends in a message and no window opens. The supplier id is read once at the
 * start and handed to the actions, together with the supplier box itself.
 */
#include "datanorm/ui/dn_catalog_check_dialog.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "datanorm/dn_catalog_check.h"
#include "datanorm/ui/dn_central_groups_dialog.h"
#include "datanorm/ui/dn_check_details.h"
#include "datanorm/ui/dn_price_check_dialog.h"
#include "datanorm/ui/dn_unit_group_check.h"

#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>

void showCatalogCheck(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db)
{
    const int supplierId = supplierBox->currentData(Qt::UserRole).toInt();
    // The manager's prompt item carries -1, and an empty box yields 0, so both end here.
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
    TlWindowSize::resizeWithin(&dialog, 750, 590);
    auto *layout = new QVBoxLayout(&dialog);
    auto *text = new QTextEdit(&dialog);
    text->setObjectName(QStringLiteral("tl_dn_check_report"));
    text->setReadOnly(true);
    text->setPlainText(report);
    layout->addWidget(text, 1);

    // The actions capture by value, and a QDialog cannot be copied, so they take this pointer. It
    // stays valid because the dialog outlives its buttons.
    QDialog *const check = &dialog;
    // The order of the list is the order of the buttons under the report.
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
        // The connection keeps its own copy of the action, with dialog as context, so it ends with
        // the dialog.
        QObject::connect(button, &QPushButton::clicked, &dialog, action);
        layout->addWidget(button);
    }
    TlPrompt::execDialog(&dialog);
}
