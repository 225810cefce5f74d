#pragma once

// The tax page's exports: they read what the page shows and hand it to the exports in
// payments/tax_export.h.

#include "payments/tax_export.h"

#include <QString>
#include <QStringList>

class QTableWidget;
class TlTaxOverviewWidget;

void exportTaxCsv(TlTaxOverviewWidget *page);
void exportTaxPdf(TlTaxOverviewWidget *page);
void openStoredTaxExport(TlTaxOverviewWidget *page, const QString &extension);

QString taxExportFolder(TlTaxOverviewWidget *page);
QString taxExportFileName(TlTaxOverviewWidget *page, const QString &extension);

// The page's choices, labels and tables as the exports write them.
TaxExportPeriod taxExportPeriod(TlTaxOverviewWidget *page);
TaxExportContent taxExportContent(TlTaxOverviewWidget *page);

// The texts of a table's header and of one of its rows; empty cells give empty texts.
QStringList tableHeaderTexts(const QTableWidget *table);
QStringList tableRowTexts(const QTableWidget *table, int row);
