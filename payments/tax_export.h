#pragma once

// The CSV and PDF exports of what the tax page shows, the stored exports and their folder.

#include <QString>
#include <QStringList>

class QTableWidget;
class QTextStream;
class TlTaxOverviewWidget;

void exportTaxCsv(TlTaxOverviewWidget *page);
void exportTaxPdf(TlTaxOverviewWidget *page);
void openStoredTaxExport(TlTaxOverviewWidget *page, const QString &extension);
void openTaxExportFolder(TlTaxOverviewWidget *page);

QString taxExportFolder(TlTaxOverviewWidget *page);
bool createTaxExportFolder(TlTaxOverviewWidget *page);
QString taxExportFileName(TlTaxOverviewWidget *page, const QString &extension);

// The CSV text of one cell, quoted, with a leading apostrophe where a spreadsheet would evaluate it.
QString csvCell(const QString &text);
void joinTaxCsvRow(QTextStream &stream, const QStringList &cells);
QStringList tableHeaderTexts(const QTableWidget *table);
QStringList tableRowTexts(const QTableWidget *table, int row);
QString htmlParagraphs(const QString &text);
void taxTableHtml(QString &html, const QString &heading, const QTableWidget *table);
