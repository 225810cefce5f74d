#pragma once

// The CSV and PDF exports of what the tax page shows, the stored exports and their folder.

#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;
class QWidget;

// Which stored file belongs to the page's choices.
struct TaxExportPeriod
{
    int basis_index = 0; // 0 "Soll", otherwise "Ist"
    int period_kind = 0; // 0 month, 1 quarter, 2 year
    QString first_day;   // ISO date
};

// One table of the page, as its cells show it.
struct TaxExportTable
{
    QStringList header;
    QList<QStringList> rows;
};

// What the exports write: the page's choices, labels and tables as shown.
struct TaxExportContent
{
    bool export_allowed = false;
    TaxExportPeriod period;
    QString basis_text;
    QString period_text;
    QString summary;
    QString notes;
    TaxExportTable sums;
    TaxExportTable details;
};

// The PDF report's text ends here, in millimetres from the sheet's top; below it, inside the 15 mm
// margin's edge, stands the page mark "Seite n von m".
inline constexpr double kTaxPdfPageMarkMm = 7;
inline constexpr double kTaxPdfBodyBottomMm = 297 - 15 - kTaxPdfPageMarkMm;

// Both refuse when the evaluation may not be exported; every outcome is a box over parent.
void exportTaxCsv(QWidget *parent, const TaxExportContent &content);
void exportTaxPdf(QWidget *parent, const TaxExportContent &content);
void openStoredTaxExport(QWidget *parent, const TaxExportPeriod &period, const QString &extension);
void openTaxExportFolder(QWidget *parent);

QString taxExportFolder();
bool createTaxExportFolder(QWidget *parent);
QString taxExportFileName(const TaxExportPeriod &period, const QString &extension);

void joinTaxCsvRow(QTextStream &stream, const QStringList &cells);
QString htmlParagraphs(const QString &text);
void taxTableHtml(QString &html, const QString &heading, const TaxExportTable &table);
