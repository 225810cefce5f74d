/*
 * Shows two modal dialogs about one supplier's stored catalogue, one counting articles per unit
 * and item group, the other listing sample articles with the raw fields behind their price. Both
 * build the dialog on the stack, read their rows through the given connection and run the dialog
 * only once the main data has arrived, so a failed read ends in an error prompt instead of a
 * half-filled window. Small local helpers supply the labels, tables and close button. The supplier
 * box only lends its current text to the title; the rows are selected by the supplier id passed
 * beside it, so the caller has to keep the two in step.
 */
#include "datanorm/ui/dn_unit_group_check.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "core/value_helpers.h"
#include "datanorm/dn_price_rules.h"
#include "datanorm/dn_unit_check.h"

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Stands for a field that comes back as a null string; a field that is there but empty keeps its
// empty cell, so the two cases stay distinguishable.
const QString kMissingField = QStringLiteral("(fehlt)");

// Plain text is forced because a QLabel otherwise guesses the format and would render text that
// looks like markup as rich text.
QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Starts without rows; the callers append them one at a time. The column count comes from the
// headers, so a caller's cells must follow the same order and number.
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

// Has to be called after the other widgets were added, since the button lands at the current end
// of the layout. Accepting the dialog ends its modal run and lets the calling function return.
void addCloseButton(QDialog *dialog, QVBoxLayout *layout)
{
    auto *close = new QPushButton(QStringLiteral("Schließen"), dialog);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
}

} // namespace

// Fills the unit table first, then adds the group summary and, if it can be read, the count of
// manual assignments. Error prompts hang on the parent because the dialog is not visible yet at
// that point. An early return destroys the dialog together with the widgets it owns.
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

    QList<DnUnitCount> units;
    QString error;
    if (!readDnUnitCounts(db, supplierId, &units, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Einheitenprüfung"), error);
        return;
    }
    // A supplier without stored units leaves the table empty and raises no error. The status has
    // just two outcomes: the unit is missing, or its price basis still counts as unchecked, so a
    // row that has a unit is not thereby confirmed.
    for (const DnUnitCount &unit : std::as_const(units)) {
        const int row = table->rowCount();
        table->insertRow(row);
        table->setItem(row, 0, new QTableWidgetItem(unit.unit));
        table->setItem(row, 1, new QTableWidgetItem(locale.toString(unit.articles)));
        table->setItem(row, 2,
                       new QTableWidgetItem(unit.missing ? QStringLiteral("Einheit fehlt")
                                                         : QStringLiteral("Preisbasis noch ungeprüft")));
    }

    qint64 all = 0;
    qint64 grouped = 0;
    // A failure here also drops the unit table that is already filled, because the dialog has not
    // been run.
    if (!readDnGroupShare(db, supplierId, &all, &grouped, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Warengruppenprüfung"), error);
        return;
    }
    // The missing count is derived, not read: with 150 articles of which 120 are grouped, the text
    // says 120 of 150 and 30 missing. The numbers go through the caller's locale, so they carry
    // its digit grouping.
    auto *groupLabel = wrappedLabel(
        QStringLiteral("Warengruppen: %1 von %2 Artikeln zugeordnet. Fehlend: %3.\nDie Preisgruppe ist KEINE "
                       "bestätigte Warengruppe. Für eine fachlich sichere Übernahme benötigen wir eine "
                       "standardkonforme Warengruppenquelle (gegebenenfalls DATANORM.WRG) oder bestätigte "
                       "Felddefinitionen. Es werden keine Warengruppen erfunden.")
            .arg(locale.toString(grouped), locale.toString(all), locale.toString(all - grouped)),
        &dialog);
    groupLabel->setObjectName(QStringLiteral("tl_dn_group_summary"));
    layout->addWidget(groupLabel);

    qint64 earlier = 0;
    // This count is optional: if it can't be read, the line is left out without a prompt and the
    // dialog still opens. A count of zero is a successful read and is shown.
    if (readDnEarlierGroupCount(db, supplierId, &earlier)) {
        auto *label = wrappedLabel(QStringLiteral("Davon unabhängig manuell zugeordnete Warengruppen: ") +
                                       locale.toString(earlier) + QStringLiteral(" Artikel."),
                                   &dialog);
        label->setObjectName(QStringLiteral("tl_dn_earlier_groups"));
        layout->addWidget(label);
    }
    addCloseButton(&dialog, layout);
    TlPrompt::execDialog(&dialog);
}

// Lists the sample in the order in which it was read, one row per article, and puts the source
// record into the tooltips so that every shown value can be compared with it. As in the unit
// check, a failed read returns before the dialog is run.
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

    QList<DnPriceBasisArticle> sample;
    QString error;
    if (!readDnPriceBasisSample(db, supplierId, &sample, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Preisbasisprüfung"), error);
        return;
    }
    for (const DnPriceBasisArticle &article : std::as_const(sample)) {
        // The record is cut to its first 1200 characters to keep the tooltip a manageable size;
        // the field lookup below still works on the whole record.
        const QString tip = QStringLiteral("Originaler DATANORM-A-Satz:\n") + article.rawRecord.left(1200);
        // A null price means there is no number to format, so it gets words instead of turning
        // into a zero amount. Both price columns show the same formatted cents; the second one
        // applies no price unit or factor.
        const bool noPrice = article.priceCents.isNull();
        const QString money = noPrice ? QString() : formatCentsDe(article.priceCents.toLongLong());
        QStringList cells = {article.unit, article.sku, article.description,
                             noPrice ? QStringLiteral("(nicht lesbar)") : money,
                             noPrice ? QStringLiteral("(unbekannt)") : money};
        // Five cells come before this loop, four from it and one after it, which makes the ten
        // columns of the header. Changing the range means changing the A-Feld headers too.
        for (int field = 6; field <= 9; ++field) {
            const QString value = dnRecordField(article.rawRecord, field);
            cells << (value.isNull() ? kMissingField : value);
        }
        cells << QStringLiteral("Preisbasis nicht bestätigt");
        const int row = table->rowCount();
        table->insertRow(row);
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            // Only column 3, the raw price, puts the stored price text in front of the record, so
            // the figure before formatting stays readable even where the cell says it could not be
            // read.
            item->setToolTip(column == 3 ? QStringLiteral("Unveränderter Rohpreiswert: ") + article.rawPrice +
                                               QStringLiteral("\n\n") + tip
                                         : tip);
            table->setItem(row, column, item);
        }
    }
    // The widths are measured from the cells, so this has to follow the filling. The description
    // column is then set to stretch and takes up the space that is left.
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
