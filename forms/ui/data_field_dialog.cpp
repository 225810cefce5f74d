/*
 * Shows the elements of a form template next to the invoice data that feeds them, in a read-only
 * table inside a modal dialog. The page action loads the template and the invoice, then passes
 * both to the dialog function, which has the rows computed before it builds any widget and closes
 * with a summary of the same rows.
 */
#include "forms/ui/data_field_dialog.h"

#include "core/prompt.h"
#include "core/ui/window_size.h"
#include "forms/data_field_check.h"
#include "forms/form_check_inputs.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Blocks until the dialog is closed. The dialog lives on the stack and owns its widgets as parent,
// so they go away with it on return.
void showDataFieldCheck(QWidget *parent, QSqlDatabase db, const FormInvoiceData &data,
                        const QJsonObject &form)
{
    const DataFieldRows rows = buildDataFieldRows(form, dataFieldValues(db, data));

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("tl_data_field_check"));
    dialog.setWindowTitle(QStringLiteral("Formularfelder und Rechnungsdaten pruefen"));
    TlWindowSize::resizeWithin(&dialog, 1030, 640);
    auto *layout = new QVBoxLayout(&dialog);
    auto *explanation = new QLabel(
        QStringLiteral(
            "Diese Kontrolle zeigt die in der Vorlage gespeicherten Elemente und ihre Datenquellen. "
            "'Noch nicht verbunden' bedeutet, dass die aktuelle PDF-Vorschau das Element noch NICHT "
            "frei an dessen gespeicherter Position zeichnet. Keine Daten werden geaendert."),
        &dialog);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto *table = new QTableWidget(int(rows.rows.size()), 4, &dialog);
    table->setObjectName(QStringLiteral("tl_data_field_table"));
    table->setHorizontalHeaderLabels({QStringLiteral("Formularelement"),
                                      QStringLiteral("Datenquelle / aktueller Wert"),
                                      QStringLiteral("PDF-Vorschau V27"), QStringLiteral("Position (mm)")});
    // The first three widths add up to 825 of the 1030 wanted for the dialog. The last column is
    // stretched further down, so it takes what is left and its 120 is merely a starting value.
    const int widths[] = {180, 360, 285, 120};
    for (int column = 0; column < 4; ++column)
        table->setColumnWidth(column, widths[column]);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setAlternatingRowColors(true);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setWordWrap(true);
    for (int row = 0; row < rows.rows.size(); ++row) {
        const DataFieldRow &values = rows.rows.at(row);
        // The order has to match the header labels and the widths above, as the column index alone
        // ties the three together.
        const QString cells[] = {values.source, values.value, values.status, values.position};
        for (int column = 0; column < 4; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // The tooltip repeats the whole text for cells where the column is too narrow to show
            // it.
            item->setToolTip(cells[column]);
            // The table takes ownership of the item, so it is not deleted here.
            table->setItem(row, column, item);
        }
    }
    // Has to come after the widths, the word wrap and the cell texts, because the row heights
    // follow from how the texts break.
    table->resizeRowsToContents();
    layout->addWidget(table, 1);

    auto *summary = new QLabel(dataFieldSummary(rows), &dialog);
    summary->setObjectName(QStringLiteral("tl_data_field_summary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Schließen"), &dialog);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    buttonRow->addWidget(close);
    layout->addLayout(buttonRow);
    TlPrompt::execDialog(&dialog);
}

void checkDataFields(const FormPreviewContext &page)
{
    // Texts and options that fit the shared loading step to this action, including the wording
    // used when no template is chosen.
    const FormCheckPrompts prompts{QStringLiteral("Datenfelder prüfen"),
                                   QStringLiteral("Bitte eine Formularvorlage auswählen."), true,
                                   QStringLiteral("Vorlage")};
    TemplateCheckRun run;
    // When loading fails, run is not used and no dialog opens.
    if (loadFormCheckInputs(page, prompts, run))
        showDataFieldCheck(page.dialog, page.db, run.invoice, run.form);
}
