/*
 * Builds the DATANORM preview dialog, along with free helpers that make its file rows, combo
 * boxes, spin boxes and sample table. The constructor lays out the form and connects the buttons;
 * a compare then starts in runChangesCompare, which checks the input, copies the widgets' values
 * into a DnChangeOptions and hands that to a background job. The DnCompareResult that comes back
 * feeds three outputs: the summary label, the sample table and a closing message box. The dialog
 * itself writes nothing to the database.
 */
#include "datanorm/ui/dn_changes_dialog.h"

#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "datanorm/dn_compare_job.h"
#include "datanorm/dn_job_runner.h"
#include "datanorm/dn_suppliers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Word wrap keeps a long sentence from forcing its full one-line width on the dialog as a minimum.
QLabel *wrappedLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Both out pointers must be non-null; they receive widgets owned by parent, and the caller
// connects the button itself. The returned layout has no owner until it is added to a form or
// another layout.
QHBoxLayout *makeDnFileRow(QLineEdit **edit, QPushButton **button, const QString &buttonText, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    *edit = new QLineEdit(parent);
    (*edit)->setReadOnly(true);
    *button = new QPushButton(buttonText, parent);
    // The stretch factor gives all spare width to the path, so the button keeps its natural size.
    row->addWidget(*edit, 1);
    row->addWidget(*button);
    return row;
}

// The order of the entries is a contract: runChangesCompare passes the bare index on, so 0 is
// UTF-8, 1 is Latin-1 and 2 is DOS. Reordering them would change how files are read without any
// compile error.
QComboBox *makeDnCodePageBox(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->addItems({QStringLiteral("UTF-8"), QStringLiteral("Latin-1"), QStringLiteral("DOS / CP850")});
    box->setCurrentIndex(2);
    return box;
}

// Fields count from 1 with the record marker A included, so a value of 3 means the second field
// after the marker. The range is set before the value, so an initial value of 50 would be cut to
// 40.
QSpinBox *addDnFieldSpin(QHBoxLayout *row, QWidget *parent, const QString &text, int value)
{
    row->addWidget(new QLabel(text, parent));
    auto *spin = new QSpinBox(parent);
    spin->setRange(0, 40);
    spin->setValue(value);
    row->addWidget(spin);
    return spin;
}

// The id travels as item data, and the -1 of the first entry is what runChangesCompare recognises
// as no choice. Clearing first lets the box be filled again without duplicates, and Qt makes the
// first item added to an empty box current, so the placeholder is selected afterwards.
void fillDnSupplierBox(QComboBox *box, QSqlDatabase db)
{
    box->clear();
    box->addItem(QStringLiteral("Lieferant auswählen"), -1);
    QList<DnSupplierEntry> suppliers;
    QString ignored;
    listDnSuppliers(db, false, &suppliers, &ignored);
    for (const DnSupplierEntry &supplier : std::as_const(suppliers))
        box->addItem(supplier.name, supplier.id);
}

// The column count comes from headers, and widths apply by position from column 0. A shorter
// widths list leaves the remaining columns at their default width.
QTableWidget *makeDnSampleTable(QWidget *parent, const QStringList &headers, const QList<int> &widths)
{
    auto *table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    // Interactive mode keeps the widths set below and still lets the user drag them; a stretching
    // mode would override them.
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (int i = 0; i < widths.size(); ++i)
        table->setColumnWidth(i, widths.at(i));
    return table;
}

// The table needs at least four columns. Setting the row count to zero first deletes the items of
// an earlier run, then all rows are created in one step.
void fillDnSampleTable(QTableWidget *table, const QList<DnChangeSample> &samples)
{
    table->setRowCount(0);
    table->setRowCount(int(samples.size()));
    for (int row = 0; row < samples.size(); ++row) {
        const DnChangeSample &sample = samples.at(row);
        // This order has to match the headers given to makeDnSampleTable: kind, key, old value,
        // new value.
        const QString texts[] = {sample.kind, sample.key, sample.before, sample.after};
        for (int column = 0; column < 4; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            // The tooltip shows a text that is cut off by the column width.
            item->setToolTip(texts[column]);
            table->setItem(row, column, item);
        }
    }
}

DnCompareResult runDnCompareWithProgress(QWidget *parent, const QString &label,
                                         const DnChangeOptions &options)
{
    // The job writes into this local through a captured reference, so the code relies on the
    // runner returning only once the job has ended. Cancellation and errors reach the caller
    // inside this result; the empty DnResult returned by the job carries nothing.
    DnCompareResult result;
    runDnJobWithProgress(parent, QString(), label,
                         [&](const std::atomic_bool &cancel, const DnProgressCallback &progress) {
                             result = compareDnFiles(options, cancel, progress);
                             return DnResult();
                         });
    return result;
}

namespace TlDnChanges0966 {

Dialog::Dialog(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("tl_dn_changes"));
    setWindowTitle(QStringLiteral("DATANORM-Änderungen prüfen (nur Vorschau)"));
    TlWindowSize::resizeWithin(this, 1120, 700);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(wrappedLabel(
        QStringLiteral("Vergleicht A-Artikelsätze und optional R-Rabattgruppen mit dem gespeicherten "
                       "Lieferantenkatalog. Keine Daten werden geändert. L/X-Sätze werden nur gemeldet. "
                       "Fehlende Artikel in einer Voll-Datei werden hier noch NICHT als Löschung gewertet. "
                       "Preiswerte sind unverifizierte DATANORM-Rohwerte."),
        this));

    auto *form = new QFormLayout;
    supplierBox = new QComboBox(this);
    fillDnSupplierBox(supplierBox, m_db);
    form->addRow(QStringLiteral("Lieferant"), supplierBox);
    // Filled in by makeDnFileRow below and needed only for the connections further down, so they
    // are not members.
    QPushButton *articleButton = nullptr;
    QPushButton *discountButton = nullptr;
    form->addRow(
        QStringLiteral("DATANORM-Artikeldatei"),
        makeDnFileRow(&articleEdit, &articleButton, QStringLiteral("Artikeldatei (.001) auswählen"), this));
    form->addRow(
        QStringLiteral("Rabattdatei"),
        makeDnFileRow(&discountEdit, &discountButton, QStringLiteral("Rabattdatei (.rab), optional"), this));
    codePageBox = makeDnCodePageBox(this);
    form->addRow(QStringLiteral("Zeichensatz"), codePageBox);
    auto *fields = new QHBoxLayout;
    // These presets are only a starting point; the user can change each number before comparing.
    articleSpin = addDnFieldSpin(fields, this, QStringLiteral("Artikel"), 3);
    descriptionSpin = addDnFieldSpin(fields, this, QStringLiteral("Text"), 5);
    unitSpin = addDnFieldSpin(fields, this, QStringLiteral("Einheit"), 9);
    priceSpin = addDnFieldSpin(fields, this, QStringLiteral("Preis"), 10);
    discountGroupSpin = addDnFieldSpin(fields, this, QStringLiteral("Rabattgruppe"), 11);
    priceGroupSpin = addDnFieldSpin(fields, this, QStringLiteral("Preisgruppe"), 12);
    form->addRow(QStringLiteral("Feldnummern (ab 1, inkl. A)"), fields);
    layout->addLayout(form);

    summaryLabel = wrappedLabel(QStringLiteral("Noch keine Prüfung durchgeführt."), this);
    layout->addWidget(summaryLabel);
    sampleTable = makeDnSampleTable(this,
                                    {QStringLiteral("Art"), QStringLiteral("Artikel / Gruppe"),
                                     QStringLiteral("Vorher"), QStringLiteral("Neu / Änderung")},
                                    {170, 170, 320, 380});
    layout->addWidget(sampleTable, 1);

    auto *buttons = new QHBoxLayout;
    auto *compareButton = new QPushButton(QStringLiteral("Änderungen vergleichen"), this);
    compareButton->setObjectName(QStringLiteral("primaryButton"));
    auto *closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    buttons->addWidget(compareButton);
    buttons->addStretch(1);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    // An empty name means the user cancelled the choice, and the path picked earlier stays in
    // place. The discount button works the same way.
    connect(articleButton, &QPushButton::clicked, this, [this] {
        const QString file = TlPrompt::openFileName(this, QStringLiteral("DATANORM .001 wählen"), QString(),
                                                    QStringLiteral("DATANORM (*.001);;Alle Dateien (*)"));
        if (!file.isEmpty())
            articleEdit->setText(file);
    });
    connect(discountButton, &QPushButton::clicked, this, [this] {
        const QString file = TlPrompt::openFileName(this, QStringLiteral("Rabattdatei wählen"), QString(),
                                                    QStringLiteral("DATANORM (*.rab);;Alle Dateien (*)"));
        if (!file.isEmpty())
            discountEdit->setText(file);
    });
    connect(compareButton, &QPushButton::clicked, this, [this] { runChangesCompare(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Qt makes push buttons in a QDialog auto-default, so Enter in a field could press one. The
    // call stands last because all the buttons must exist by then.
    clearDefaultButtons(this);
}

void Dialog::runChangesCompare()
{
    const QString title = QStringLiteral("DATANORM");
    // Testing for less than 1 catches the placeholder's -1 and also an empty box, whose missing
    // data converts to 0. The discount file is optional and therefore not tested.
    if (supplierBox->currentData().toInt() < 1 || articleEdit->text().isEmpty()) {
        TlPrompt::information(this, title, QStringLiteral("Bitte Lieferanten und Artikeldatei auswählen."));
        return;
    }
    // Zero means not assigned, which is accepted only for the discount group and price group
    // fields.
    if (articleSpin->value() == 0 || descriptionSpin->value() == 0 || unitSpin->value() == 0 ||
        priceSpin->value() == 0) {
        TlPrompt::warning(this, QStringLiteral("Feldzuordnung"),
                          QStringLiteral("Artikel, Text, Einheit und Preis müssen zugeordnet sein."));
        return;
    }
    DnChangeOptions options;
    // The job gets the database name instead of m_db, because Qt allows a connection to be used
    // only in the thread that created it.
    options.databaseName = m_db.databaseName();
    options.articleFile = articleEdit->text();
    options.discountFile = discountEdit->text();
    options.supplierId = supplierBox->currentData().toInt();
    options.codePage = codePageBox->currentIndex();
    options.articleField = articleSpin->value();
    options.descriptionField = descriptionSpin->value();
    options.unitField = unitSpin->value();
    options.priceField = priceSpin->value();
    options.discountGroupField = discountGroupSpin->value();
    options.priceGroupField = priceGroupSpin->value();

    const DnCompareResult r =
        runDnCompareWithProgress(this, QStringLiteral("DATANORM-Änderungen werden verglichen …"), options);
    // Cancellation is checked before the error and the counts, so partial numbers are not shown.
    // This exit and the error exit both leave the sample table untouched.
    if (r.cancelled) {
        summaryLabel->setText(QStringLiteral("Prüfung abgebrochen. Keine Daten geändert."));
        return;
    }
    if (!r.error.isEmpty()) {
        TlPrompt::warning(this, QStringLiteral("Vergleich fehlgeschlagen"), r.error);
        return;
    }
    // Each arg call replaces the lowest remaining placeholder, so the order of the calls must
    // follow the numbering. Invalid discount groups are not part of this line.
    summaryLabel->setText(QStringLiteral("Artikelsätze: %1 | Neu: %2 | Geändert: %3 | Unverändert: %4 | "
                                         "Ungültig: %5 | L/X nur gemeldet: %6 | Rabattgruppen: neu %7, "
                                         "geändert %8, unverändert %9. Maximal 250 Beispiele.")
                              .arg(r.articleRecords)
                              .arg(r.newArticles)
                              .arg(r.changedArticles)
                              .arg(r.unchangedArticles)
                              .arg(r.invalidArticles)
                              .arg(r.deleteRenumberRecords)
                              .arg(r.newDiscountGroups)
                              .arg(r.changedDiscountGroups)
                              .arg(r.unchangedDiscountGroups));
    fillDnSampleTable(sampleTable, r.samples);

    // The last number adds both kinds of invalid record: 3 articles and 2 discount groups give 5
    // here, while the label above shows 3.
    const QString text =
        QStringLiteral("Artikel geprueft: %1\nNeu: %2 | Geaendert: %3 | Unveraendert: %4\n"
                       "L/X-Saetze zur manuellen Pruefung: %5\nRabattgruppen neu: %6 | Geaendert: %7 | "
                       "Unveraendert: %8\nUngueltige Artikel-/Rabattsaetze: %9\n\n"
                       "Es wurden keine Daten in die Datenbank geschrieben.")
            .arg(r.articleRecords)
            .arg(r.newArticles)
            .arg(r.changedArticles)
            .arg(r.unchangedArticles)
            .arg(r.deleteRenumberRecords)
            .arg(r.newDiscountGroups)
            .arg(r.changedDiscountGroups)
            .arg(r.unchangedDiscountGroups)
            .arg(r.invalidArticles + r.invalidDiscountGroups);
    const qint64 validGroups = r.newDiscountGroups + r.changedDiscountGroups + r.unchangedDiscountGroups;
    // The order of the cases matters. No article records, no valid groups and 4 invalid groups end
    // here, since nothing usable was read, and not in the milder warning below.
    if (r.articleRecords == 0 && validGroups == 0) {
        TlPrompt::warning(this, QStringLiteral("DATANORM: keine auswertbaren Datensaetze"),
                          QStringLiteral("Der Vergleich ist abgeschlossen, aber es konnten keine gueltigen "
                                         "Artikel- oder Rabattsaetze ausgewertet werden. Bitte Datei, "
                                         "Zeichensatz und Feldzuordnung kontrollieren.\n\n") +
                              text);
    } else if (r.invalidArticles + r.invalidDiscountGroups > 0) {
        // Invalid records outrank differences: 1 invalid record beside 200 changed articles still
        // gives this warning.
        TlPrompt::warning(this, QStringLiteral("DATANORM: Vergleich mit Hinweisen"),
                          QStringLiteral("Der Vergleich ist abgeschlossen. Es wurden ungueltige Datensaetze "
                                         "gefunden; das Ergebnis ist deshalb nicht vollstaendig.\n\n") +
                              text);
    } else if (r.newArticles + r.changedArticles + r.deleteRenumberRecords + r.newDiscountGroups +
                   r.changedDiscountGroups >
               0) {
        // L/X records count as a difference too, so a file with nothing else to report still ends
        // here.
        TlPrompt::information(
            this, QStringLiteral("DATANORM: Unterschiede erkannt"),
            QStringLiteral("Vergleich abgeschlossen. Die erkannten Unterschiede stehen in der Tabelle.\n\n") +
                text);
    } else {
        // Reached only when nothing was invalid and every count of differences is zero.
        TlPrompt::information(this, QStringLiteral("DATANORM: keine Aenderungen"),
                              QStringLiteral("Vergleich erfolgreich abgeschlossen. Fuer den ausgewaehlten "
                                             "Lieferanten wurden keine Unterschiede in den ausgewerteten "
                                             "Artikeln und Rabattgruppen gefunden.\n\n") +
                                  text);
    }
}

// The connection is tested before the dialog is built, because the constructor already reads the
// suppliers through it.
void show(QWidget *parent, QSqlDatabase db)
{
    if (!db.isOpen()) {
        TlPrompt::warning(parent, QStringLiteral("DATANORM"), QStringLiteral("Datenbank nicht geöffnet"));
        return;
    }
    Dialog dialog(db, parent);
    TlPrompt::execDialog(&dialog);
}

} // namespace TlDnChanges0966
