/*
 * Runs the modal invoice preview dialog: loads the invoices, lets the user mark one and choose a
 * template, and hands both to the preview, check, report and backup actions. showFormPreview
 * builds the widgets and bundles pointers to them in a FormPreviewPage, which every button or menu
 * action except closing receives. Because the page holds widgets rather than values, helpers such
 * as markedRowId and chosenTemplate read the selection when an action runs. The template
 * remembered for the preview passes through one settings key, written by rememberPreviewTemplate
 * and read back when the dialog is next built.
 */
#include "forms/ui/form_preview_page.h"

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "core/ui/window_size.h"
#include "forms/form_invoice_data.h"
#include "forms/form_preview_actions.h"
#include "forms/ui/checked_sample_actions.h"
#include "forms/ui/data_field_dialog.h"
#include "forms/ui/print_release_dialog.h"
#include "masterdata/ui/salutation_section.h"
#include "output/template_store.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The preview keeps its choice in a store of its own, apart from the program's template settings.
QString previewOrganization()
{
    return QStringLiteral("Orvalen");
}

QString previewApplication()
{
    return QStringLiteral("Lumetta");
}

// Creates a button with its own drop-down menu and hands the menu back through the out parameter,
// so the caller can fill it after placing the button.
QPushButton *menuButton(QWidget *parent, const QString &text, QMenu **menu)
{
    auto *button = new QPushButton(text, parent);
    *menu = new QMenu(button);
    // setMenu does not take ownership; the menu lives as long as the button because the button is
    // its parent.
    button->setMenu(*menu);
    return button;
}

// The row id in the first cell of the marked row; false when no row is marked or the row has
// no first cell.
bool markedRowId(const QTableWidget *invoices, qint64 *invoiceId)
{
    if (!invoices)
        return false;
    const int row = invoices->currentRow();
    if (row < 0)
        return false;
    const QTableWidgetItem *cell = invoices->item(row, 0);
    if (!cell)
        return false;
    bool ok = false;
    // toLongLong gives 0 for text that is not a number, so only the flag tells a failed parse from
    // a real id 0. On every false return the caller's id stays untouched.
    const qint64 id = cell->text().toLongLong(&ok);
    if (!ok)
        return false;
    *invoiceId = id;
    return true;
}

// Empty both when there is no combo box and when it has no current entry, so callers need only one
// test.
QString chosenTemplate(const FormPreviewPage &page)
{
    return page.templateChoice ? page.templateChoice->currentText() : QString();
}

} // namespace

// Takes a snapshot of the page: later changes in the table or combo box do not reach a context
// already made. Its invoiceId is filled in only if invoiceMarked is true.
FormPreviewPage::operator FormPreviewContext() const
{
    FormPreviewContext context;
    context.dialog = dialog;
    context.invoiceMarked = markedRowId(invoices, &context.invoiceId);
    context.templateName = chosenTemplate(*this);
    context.db = db;
    return context;
}

// Reader and writer must both use this key; changing it makes choices already stored unfindable,
// and the preselection then falls back to the standard template.
QString rememberedPreviewTemplateKey()
{
    return QStringLiteral("Formularvorschau/Standardvorlage");
}

// Grows by 36 for each invoice between two and nine: 0 rows give 205 + 72 = 277, 5 rows give 385,
// and 20 rows stay at 529.
int formPreviewDialogHeight(int invoiceRows)
{
    return 205 + 36 * qBound(2, invoiceRows, 9);
}

// A remembered name wins only while it is still in the list, so a deleted template falls through
// to the standard one. With names A and B, standard B and remembered C, the result is B; if B is
// missing too, it is empty.
QString preselectedPreviewTemplate(const QStringList &names, const QString &standardFileName,
                                   const QString &remembered)
{
    if (!remembered.isEmpty() && names.contains(remembered))
        return remembered;
    if (!standardFileName.isEmpty() && names.contains(standardFileName))
        return standardFileName;
    return QString();
}

void rememberPreviewTemplate(const FormPreviewPage &page)
{
    const QString name = chosenTemplate(page);
    if (name.isEmpty()) {
        TlPrompt::information(page.dialog, QStringLiteral("Formularvorlage"),
                              QStringLiteral("Bitte zuerst eine Vorlage auswaehlen."));
        return;
    }
    TlProfileSettings settings(previewOrganization(), previewApplication());
    settings.setValue(rememberedPreviewTemplateKey(), name);
    // setValue alone may only cache the value; sync writes it out, so that the status checked next
    // covers a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        TlPrompt::warning(page.dialog, QStringLiteral("Formularvorlage"),
                          QStringLiteral("Die Einstellung konnte nicht gespeichert werden."));
        return;
    }
    TlPrompt::information(page.dialog, QStringLiteral("Formularvorlage"),
                          QStringLiteral("Diese Vorlage ist fuer die Vorschau vorgemerkt. Der echte "
                                         "Rechnungsdruck bleibt unveraendert."));
}

void backupFormTemplate(const FormPreviewPage &page)
{
    const QString title = QStringLiteral("Vorlage sichern");
    const QString name = chosenTemplate(page);
    if (name.trimmed().isEmpty()) {
        TlPrompt::information(page.dialog, title,
                              QStringLiteral("Bitte zuerst eine Formularvorlage auswählen."));
        return;
    }
    const QString source = storedFilePath(name);
    // isFile also turns away a directory of that name, which exists but cannot be copied as a
    // template.
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        TlPrompt::warning(page.dialog, title,
                          QStringLiteral("Die ausgewählte Vorlagendatei wurde nicht gefunden."));
        return;
    }
    const QString proposal = QDir::home().filePath(
        QStringLiteral("Formularvorlage_Sicherung_") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".json"));
    const QString target =
        TlPrompt::saveFileName(page.dialog, QStringLiteral("Sicherheitskopie der Vorlage speichern"),
                               proposal, QStringLiteral("JSON-Formularvorlagen (*.json)"));
    if (target.isEmpty())
        return;
    // Checked before any file is opened, so a taken name gets a clear message of its own.
    if (QFileInfo::exists(target)) {
        TlPrompt::warning(page.dialog, title,
                          QStringLiteral("Die Zieldatei existiert bereits. Bitte einen neuen Dateinamen "
                                         "wählen. Es wird nichts überschrieben."));
        return;
    }
    QFile in(source);
    // The source is opened before the target is created, so an unreadable template leaves no
    // target file behind.
    if (!in.open(QIODevice::ReadOnly)) {
        TlPrompt::warning(page.dialog, title, in.errorString());
        return;
    }
    // Created only under a free name: a file that appears meanwhile is not overwritten either.
    TlStreamedFile out(target, FileWriteMode::CreateNew);
    QString reason;
    if (!out.open(&reason)) {
        TlPrompt::warning(page.dialog, title, reason);
        return;
    }
    bool complete = true;
    // Copies in blocks to keep memory use bounded: 150000 bytes go over as 65536, 65536 and 18928.
    while (!in.atEnd()) {
        const QByteArray block = in.read(65536);
        if (block.isEmpty()) {
            // An empty block alone does not say why nothing came; a recorded read error ends the
            // copy as incomplete.
            if (in.error() != QFileDevice::NoError) {
                complete = false;
                break;
            }
            continue;
        }
        // A short write counts as failure just like an error return, since the copy would miss
        // bytes.
        if (out.write(block) < block.size()) {
            complete = false;
            break;
        }
    }
    // commit runs only after a complete copy; if the copy or the commit itself fails, the output
    // is cancelled and no success is reported.
    if (!complete || !out.commit()) {
        out.cancel();
        TlPrompt::warning(
            page.dialog, title,
            QStringLiteral("Die Sicherheitskopie konnte nicht vollständig geschrieben werden."));
        return;
    }
    TlPrompt::information(page.dialog, QStringLiteral("Vorlage gesichert"), target);
}

void editPreviewSalutation(const FormPreviewPage &page)
{
    // Row -1 stands for a missing table as well as for no current row, and both end in the same
    // request to mark an invoice.
    const int row = page.invoices ? page.invoices->currentRow() : -1;
    const QTableWidgetItem *cell = row >= 0 ? page.invoices->item(row, 0) : nullptr;
    if (!cell) {
        TlPrompt::information(page.dialog, QStringLiteral("Briefanrede"),
                              QStringLiteral("Bitte zuerst eine Rechnung markieren."));
        return;
    }
    editInvoiceSalutation(page.dialog, page.db, cell->text().toLongLong());
}

void showFormPreview(QWidget *parent, QSqlDatabase db)
{
    const QString title = QStringLiteral("Formularvorschau");
    if (!db.isOpen()) {
        TlPrompt::warning(parent, title, QStringLiteral("Datenbank ist nicht geoeffnet."));
        return;
    }

    QList<QStringList> rows;
    QString error;
    // The invoices are loaded before any widget exists, so a failed query ends with a message and
    // no half-built dialog.
    if (!loadFormPreviewInvoices(db, &rows, &error)) {
        TlPrompt::warning(parent, title, error);
        return;
    }

    // The dialog lives on the stack and its widgets are its children, so all of them are destroyed
    // when this function returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Rechnungsformular als Vorschau"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(QStringLiteral("Rechnung auswählen"), &dialog));

    auto *table = new QTableWidget(0, 5, &dialog);
    table->setObjectName(QStringLiteral("formPreviewInvoices"));
    table->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("Beleg"), QStringLiteral("Status"),
                                      QStringLiteral("Datum"), QStringLiteral("Kunde")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    // The rows must exist before the cells are set, because setItem ignores positions outside the
    // table. Each loaded row must supply at least five values in header order.
    table->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < 5; ++column)
            table->setItem(row, column, new QTableWidgetItem(rows.at(row).at(column)));
    // Hidden, not removed: markedRowId and editPreviewSalutation read the invoice id from column
    // 0, so it must stay first.
    table->setColumnHidden(0, true);
    table->setColumnWidth(1, 175);
    table->setColumnWidth(2, 140);
    table->setColumnWidth(3, 125);
    table->setAlternatingRowColors(true);
    // Gives the actions a current row from the start; with an empty table currentRow stays -1 and
    // they see no marked invoice.
    if (table->rowCount() > 0)
        table->selectRow(0);
    TlWindowSize::resizeWithin(&dialog, 840, formPreviewDialogHeight(table->rowCount()));
    layout->addWidget(table, 1);

    auto *templateRow = new QHBoxLayout;
    templateRow->addWidget(new QLabel(QStringLiteral("Formularvorlage:"), &dialog));
    auto *templates = new QComboBox(&dialog);
    templates->setObjectName(QStringLiteral("formPreviewTemplate"));
    const QStringList names = listTemplateFiles();
    templates->addItems(names);
    // Only the file name of this path is compared below, as the combo box lists names rather than
    // full paths.
    const QString standardPath = standardTemplatePath(QStringLiteral("Rechnung"));
    const QString remembered = TlProfileSettings(previewOrganization(), previewApplication())
                                   .value(rememberedPreviewTemplateKey())
                                   .toString();
    const QString preselected = preselectedPreviewTemplate(
        names, standardPath.isEmpty() ? QString() : QFileInfo(standardPath).fileName(), remembered);
    // With no preselection the combo box keeps the entry it took when filled. The guard matters
    // because an unmatched findText gives -1, which would clear the choice.
    if (!preselected.isEmpty())
        templates->setCurrentIndex(templates->findText(preselected, Qt::MatchExactly));
    templateRow->addWidget(templates, 1);
    layout->addLayout(templateRow);

    // Must come after the table and combo box are made, as it copies their pointers. Those stay
    // valid only while the dialog exists, so nothing may keep a page beyond this function.
    const FormPreviewPage page{&dialog, table, templates, db};

    auto *buttons = new QHBoxLayout;
    auto *previewButton = new QPushButton(QStringLiteral("PDF-Vorschau öffnen"), &dialog);
    previewButton->setObjectName(QStringLiteral("primaryButton"));
    QObject::connect(previewButton, &QPushButton::clicked, &dialog, [page] { openFormPreview(page); });
    buttons->addWidget(previewButton);

    // Each action takes the page as it is when chosen: the marked row and the template right then.
    auto add = [&page](QMenu *menu, const QString &text, auto action) {
        // The inner lambda copies the page, while the outer one only borrows it during setup. With
        // the menu as context object, the connection ends when the menu is destroyed.
        QObject::connect(menu->addAction(text), &QAction::triggered, menu, [page, action] { action(page); });
    };
    QMenu *checks = nullptr;
    buttons->addWidget(menuButton(&dialog, QStringLiteral("Prüfen"), &checks));
    add(checks, QStringLiteral("Druckfreigabe prüfen"), showPrintRelease);
    add(checks, QStringLiteral("Datenfelder prüfen"), checkDataFields);
    checks->addSeparator();
    add(checks, QStringLiteral("Vorlage und alle Positionen prüfen"), checkTemplateAndPositions);
    add(checks, QStringLiteral("Alle Positionen mehrseitig prüfen"), openAllPositionsCheck);
    add(checks, QStringLiteral("Elementpositionen als PDF prüfen"), openPositionSample);

    QMenu *samples = nullptr;
    buttons->addWidget(menuButton(&dialog, QStringLiteral("Muster und Berichte"), &samples));
    add(samples, QStringLiteral("Geprüfte Muster-PDF erzeugen"), saveCheckedSample);
    add(samples, QStringLiteral("Geprüfte Muster-PDF mit Prüfbericht speichern …"),
        saveCheckedSampleWithReport);
    add(samples, QStringLiteral("Prüfbericht speichern …"), saveCheckReportFromPage);

    QMenu *more = nullptr;
    buttons->addWidget(menuButton(&dialog, QStringLiteral("Weitere Aktionen"), &more));
    add(more, QStringLiteral("Vorlage als Vorschau-Standard merken"), rememberPreviewTemplate);
    add(more, QStringLiteral("Vorlage als Sicherheitskopie speichern …"), backupFormTemplate);
    more->addSeparator();
    add(more, QStringLiteral("Briefanrede für ausgewählten Kunden bearbeiten …"), editPreviewSalutation);

    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Schließen"), &dialog);
    // Closing stores nothing; a template choice outlasts the dialog only through the menu action
    // that remembers it.
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Blocks until the dialog is closed, which keeps the local dialog and the pointers held by the
    // connected actions alive while the user works.
    TlPrompt::execDialog(&dialog);
}
