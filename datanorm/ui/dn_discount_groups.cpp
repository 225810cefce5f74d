/*
 * Lets the user edit one supplier's hand-kept discount rates in a modal table and writes them back
 * as a whole. The rates are read once while the dialog is built; from then on the table widget is
 * the working copy, so adding or removing a row changes nothing stored. Saving collects the rows
 * as text, has them checked and parsed together, and passes the full list on to replace the
 * supplier's rates. A refused row or a failed write leaves the dialog open with the typed rows
 * still in it.
 */
#include "datanorm/ui/dn_discount_groups.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "datanorm/dn_discount_rates.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kHint = QStringLiteral("Manuell gepflegt");

// Serves stored rates and newly added rows alike. The table takes ownership of the items, so
// nothing is freed here.
void appendRow(QTableWidget *table, const QString &code, const QString &rate)
{
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(code));
    table->setItem(row, 1, new QTableWidgetItem(rate));
    table->setItem(row, 2, new QTableWidgetItem(kHint));
}

// A cell that has no item reads as empty text, so the row check gets a string for both columns and
// no null is dereferenced.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

} // namespace

bool saveDiscountGroups(QTableWidget *table, QDialog *dialog, QSqlDatabase db, int supplierId)
{
    // Blank rows are passed on too, which keeps list positions in step with table rows for the
    // message below. The hint column is not read back.
    QList<QPair<QString, QString>> typed;
    for (int row = 0; row < table->rowCount(); ++row)
        typed.append({cellText(table, row, 0), cellText(table, row, 1)});
    QList<DnManualRate> rates;
    // Zero means that no row was refused; any other value is the row number shown to the user. The
    // database has not been touched at this point.
    if (const int refused = dnRefusedRateRow(typed, &rates)) {
        TlPrompt::warning(dialog, QStringLiteral("Eingabe"),
                          QStringLiteral("Zeile %1: Gruppe muss eindeutig sein und Rabatt zwischen 0 und 100 "
                                         "liegen.")
                              .arg(refused));
        return false;
    }
    QString error;
    // Only a completed write closes the dialog. The two failures differ in the title of their box
    // and both report false.
    switch (replaceManualDiscountRates(db, supplierId, rates, &error)) {
    case DnWriteResult::Written:
        dialog->accept();
        return true;
    case DnWriteResult::NotBegun:
        TlPrompt::critical(dialog, QStringLiteral("Datenbank"), error);
        return false;
    case DnWriteResult::Failed:
        TlPrompt::critical(dialog, QStringLiteral("Speichern"), error);
        return false;
    }
    return false;
}

void showDiscountGroups(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db)
{
    // An empty box has no current data, which converts to 0 and is turned away together with
    // negative ids.
    const int supplierId = supplierBox->currentData().toInt();
    if (supplierId <= 0) {
        TlPrompt::information(parent, QStringLiteral("Lieferant"),
                              QStringLiteral("Bitte einen Lieferanten auswaehlen."));
        return;
    }

    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Rabattgruppen – ") + supplierBox->currentText());
    TlWindowSize::resizeWithin(&dialog, 650, 490);
    auto *layout = new QVBoxLayout(&dialog);
    auto *note =
        new QLabel(QStringLiteral("Die Rabattsaetze werden je Lieferant und Rabattgruppencode gepflegt. Die "
                                  "DATANORM-Preise bleiben ungepruefte Rohwerte; es erfolgt keine "
                                  "automatische Kalkulation."),
                   &dialog);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto *table = new QTableWidget(0, 3, &dialog);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Rabattgruppe"), QStringLiteral("Rabatt %"), QStringLiteral("Hinweis")});
    table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table, 1);
    auto *buttons = new QHBoxLayout;
    auto *addButton = new QPushButton(QStringLiteral("Gruppe hinzufuegen"), &dialog);
    auto *removeButton = new QPushButton(QStringLiteral("Ausgewaehlte Gruppe entfernen"), &dialog);
    auto *saveButton = new QPushButton(QStringLiteral("Speichern"), &dialog);
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    layout->addLayout(buttons);

    // Rates are held in hundredths of a percent: a rateBp of 1250 is divided by 100.0 and shown as
    // 12.50.
    QList<DnManualRate> rates;
    QString error;
    // A failed read ends here, before the dialog is shown, so a user cannot save an empty table
    // over rates that were merely unreadable.
    if (!readManualDiscountRates(db, supplierId, &rates, &error)) {
        TlPrompt::critical(parent, QStringLiteral("Datenbank"), error);
        return;
    }
    // Shown with a decimal point, as stored rates always were; saving reads point and comma alike.
    for (const DnManualRate &rate : std::as_const(rates))
        appendRow(table, rate.code, QString::number(rate.rateBp / 100.0, 'f', 2));

    QObject::connect(addButton, &QPushButton::clicked, &dialog, [table] {
        appendRow(table, QString(), QStringLiteral("0,00"));
        table->setCurrentCell(table->rowCount() - 1, 0);
    });
    // The current row is -1 when no cell is current; the click then does nothing.
    QObject::connect(removeButton, &QPushButton::clicked, &dialog, [table] {
        if (table->currentRow() >= 0)
            table->removeRow(table->currentRow());
    });
    // Capturing the dialog by reference holds because execDialog below runs while this stack frame
    // is alive.
    QObject::connect(saveButton, &QPushButton::clicked, &dialog, [table, &dialog, db, supplierId] {
        saveDiscountGroups(table, &dialog, db, supplierId);
    });
    TlPrompt::execDialog(&dialog);
}
