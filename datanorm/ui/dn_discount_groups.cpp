#include "datanorm/ui/dn_discount_groups.h"

#include "core/db_util.h"
#include "core/prompt.h"
#include "core/ui/window_size.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

const QString kHint = QStringLiteral("Manuell gepflegt");

void appendRow(QTableWidget *table, const QString &code, const QString &rate)
{
    const int row = table->rowCount();
    table->insertRow(row);
    table->setItem(row, 0, new QTableWidgetItem(code));
    table->setItem(row, 1, new QTableWidgetItem(rate));
    table->setItem(row, 2, new QTableWidgetItem(kHint));
}

QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

} // namespace

bool saveDiscountGroups(QTableWidget *table, QDialog *dialog, QSqlDatabase db, int supplierId)
{
    QList<QPair<QString, int>> rows;
    QSet<QString> seen;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QString code = cellText(table, row, 0);
        const QString rateText = cellText(table, row, 1).replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        const double rate = rateText.toDouble(&ok);
        // "nan" reads as a number but is none; it would pass both range checks.
        if (code.isEmpty() || seen.contains(code) || !ok || !std::isfinite(rate) || rate < 0 || rate > 100) {
            TlPrompt::warning(
                dialog, QStringLiteral("Eingabe"),
                QStringLiteral("Zeile %1: Gruppe muss eindeutig sein und Rabatt zwischen 0 und 100 "
                               "liegen.")
                    .arg(row + 1));
            return false;
        }
        seen.insert(code);
        rows.append({code, int(std::round(rate * 100.0))});
    }

    TlTransaction transaction(db);
    if (!transaction.isActive()) {
        TlPrompt::critical(dialog, QStringLiteral("Datenbank"), transaction.errorText());
        return false;
    }
    QString error;
    QSqlQuery remove(db);
    bool ok = prepareQuery(remove, QStringLiteral("DELETE FROM supplier_discount_groups WHERE supplier_id=?"),
                           &error);
    if (ok) {
        remove.addBindValue(supplierId);
        ok = execPrepared(remove, &error);
    }
    QSqlQuery insert(db);
    if (ok)
        ok = prepareQuery(
            insert,
            QStringLiteral("INSERT INTO supplier_discount_groups(supplier_id,discount_group,discount_bp) "
                           "VALUES(?,?,?)"),
            &error);
    for (int i = 0; ok && i < rows.size(); ++i) {
        insert.bindValue(0, supplierId);
        insert.bindValue(1, rows.at(i).first);
        insert.bindValue(2, rows.at(i).second);
        ok = execPrepared(insert, &error);
    }
    if (!ok || !transaction.commit(&error)) {
        transaction.rollback();
        TlPrompt::critical(dialog, QStringLiteral("Speichern"), error);
        return false;
    }
    dialog->accept();
    return true;
}

void showDiscountGroups(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db)
{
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

    QSqlQuery load(db);
    QString error;
    bool ok =
        prepareQuery(load,
                     QStringLiteral("SELECT discount_group,discount_bp FROM supplier_discount_groups WHERE "
                                    "supplier_id=? ORDER BY discount_group"),
                     &error);
    if (ok) {
        load.addBindValue(supplierId);
        ok = execPrepared(load, &error);
    }
    if (!ok) {
        TlPrompt::critical(parent, QStringLiteral("Datenbank"), error);
        return;
    }
    // Shown with a decimal point, as stored rates always were; saving reads point and comma alike.
    while (load.next())
        appendRow(table, load.value(0).toString(),
                  QString::number(load.value(1).toLongLong() / 100.0, 'f', 2));

    QObject::connect(addButton, &QPushButton::clicked, &dialog, [table] {
        appendRow(table, QString(), QStringLiteral("0,00"));
        table->setCurrentCell(table->rowCount() - 1, 0);
    });
    QObject::connect(removeButton, &QPushButton::clicked, &dialog, [table] {
        if (table->currentRow() >= 0)
            table->removeRow(table->currentRow());
    });
    QObject::connect(saveButton, &QPushButton::clicked, &dialog, [table, &dialog, db, supplierId] {
        saveDiscountGroups(table, &dialog, db, supplierId);
    });
    TlPrompt::execDialog(&dialog);
}
