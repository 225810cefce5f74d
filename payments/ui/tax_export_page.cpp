/*
 * Takes a snapshot of the tax page as plain texts and values and passes it to the export functions
 * of the same names that take the content or period. Exports thus carry the texts on screen, while
 * finding stored files and naming new ones needs only the period.
 */
#include "payments/ui/tax_export_page.h"

#include "payments/ui/tax_overview_widget.h"

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

namespace {

TaxExportTable tableTexts(const QTableWidget *table)
{
    TaxExportTable texts;
    texts.header = tableHeaderTexts(table);
    for (int row = 0; row < table->rowCount(); ++row)
        texts.rows << tableRowTexts(table, row);
    return texts;
}

} // namespace

QStringList tableHeaderTexts(const QTableWidget *table)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *item = table->horizontalHeaderItem(column);
        // A missing item still adds an empty text, so positions in the list keep matching the
        // columns.
        texts << (item ? item->text() : QString());
    }
    return texts;
}

QStringList tableRowTexts(const QTableWidget *table, int row)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *item = table->item(row, column);
        texts << (item ? item->text() : QString());
    }
    return texts;
}

TaxExportPeriod taxExportPeriod(TlTaxOverviewWidget *page)
{
    TaxExportPeriod period;
    // Both are combo box positions: basis 0 accrual, 1 cash; period 0 month, 1 quarter, 2 year.
    period.basis_index = page->basisBox->currentIndex();
    period.period_kind = page->periodBox->currentIndex();
    period.first_day = page->taxPeriodBounds().first;
    return period;
}

TaxExportContent taxExportContent(TlTaxOverviewWidget *page)
{
    TaxExportContent content;
    // Handed on with the content; nothing here stops an export when it is false.
    content.export_allowed = page->exportAllowed;
    content.period = taxExportPeriod(page);
    content.basis_text = page->basisBox->currentText();
    content.period_text = page->taxPeriodText();
    content.summary = page->summaryLabel->text();
    content.notes = page->notesLabel->text();
    content.sums = tableTexts(page->sumsTable);
    content.details = tableTexts(page->detailTable);
    return content;
}

void exportTaxCsv(TlTaxOverviewWidget *page)
{
    exportTaxCsv(page, taxExportContent(page));
}

void exportTaxPdf(TlTaxOverviewWidget *page)
{
    exportTaxPdf(page, taxExportContent(page));
}

void openStoredTaxExport(TlTaxOverviewWidget *page, const QString &extension)
{
    openStoredTaxExport(page, taxExportPeriod(page), extension);
}

QString taxExportFolder(TlTaxOverviewWidget *)
{
    // The page only selects this overload. The call without arguments reaches the other function,
    // so this is no recursion.
    return taxExportFolder();
}

QString taxExportFileName(TlTaxOverviewWidget *page, const QString &extension)
{
    return taxExportFileName(taxExportPeriod(page), extension);
}
