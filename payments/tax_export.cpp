#include "payments/tax_export.h"

#include "core/prompt.h"
#include "core/settings.h"
#include "payments/ui/tax_overview_widget.h"

#include <cstdio>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTableWidget>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QTextStream>
#include <QUrl>

namespace {

const QString kTitle = QStringLiteral("Tolvanis – vorläufige Steuerauswertung");
const QString kNotExportable =
    QStringLiteral("Die Auswertung enthält Datenfehler oder wurde nicht vollständig geladen.");

QString escapedCellText(const QString &text)
{
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
}

QString taxExportPath(TlTaxOverviewWidget *page, const QString &extension)
{
    return QDir(taxExportFolder(page)).filePath(taxExportFileName(page, extension));
}

} // namespace

QString csvCell(const QString &text)
{
    QString cell = text;
    if (!cell.isEmpty()) {
        const QChar first = cell.at(0);
        // A leading minus starts a formula too (names may come from incoming e-invoices); a
        // displayed negative amount or percentage stays as it is.
        static const QRegularExpression negativeNumber(QStringLiteral("^-[0-9.]+,[0-9]{2}( €| %)?$"));
        const bool formulaMinus = first == QLatin1Char('-') && !negativeNumber.match(cell).hasMatch();
        if (first == QLatin1Char('=') || first == QLatin1Char('+') || first == QLatin1Char('@') ||
            first == QLatin1Char('\t') || first == QLatin1Char('\r') || first == QLatin1Char('\n') ||
            formulaMinus)
            cell.prepend(QLatin1Char('\''));
    }
    cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

void joinTaxCsvRow(QTextStream &stream, const QStringList &cells)
{
    QStringList quoted;
    for (const QString &cell : cells)
        quoted << csvCell(cell);
    stream << quoted.join(QLatin1Char(';')) << '\n';
}

QStringList tableHeaderTexts(const QTableWidget *table)
{
    QStringList texts;
    for (int column = 0; column < table->columnCount(); ++column) {
        const QTableWidgetItem *item = table->horizontalHeaderItem(column);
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

QString htmlParagraphs(const QString &text)
{
    return escapedCellText(text);
}

void taxTableHtml(QString &html, const QString &heading, const QTableWidget *table)
{
    html += QStringLiteral("<h2>%1</h2><table><thead><tr>").arg(htmlParagraphs(heading));
    for (const QString &header : tableHeaderTexts(table))
        html += QStringLiteral("<th>%1</th>").arg(escapedCellText(header));
    html += QStringLiteral("</tr></thead><tbody>");
    for (int row = 0; row < table->rowCount(); ++row) {
        html += QStringLiteral("<tr>");
        for (const QString &cell : tableRowTexts(table, row))
            html += QStringLiteral("<td>%1</td>").arg(escapedCellText(cell));
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table>");
}

QString taxExportFolder(TlTaxOverviewWidget *)
{
    return QDir(dataRootFolder()).filePath(QStringLiteral("Steuerauswertung"));
}

bool createTaxExportFolder(TlTaxOverviewWidget *page)
{
    const QString folder = taxExportFolder(page);
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return true;
    TlPrompt::critical(page, QStringLiteral("Steuerauswertung"),
                       QStringLiteral("Der Ausgabeordner konnte nicht angelegt werden:\n") + folder);
    return false;
}

QString taxExportFileName(TlTaxOverviewWidget *page, const QString &extension)
{
    const QString basis =
        page->basisBox->currentIndex() == 0 ? QStringLiteral("Soll") : QStringLiteral("Ist");
    const int kind = page->periodBox->currentIndex();
    const QString period = kind == 0   ? QStringLiteral("Monat")
                           : kind == 1 ? QStringLiteral("Quartal")
                                       : QStringLiteral("Jahr");
    return QStringLiteral("Steuerauswertung_%1_%2_%3.%4")
        .arg(basis, period, page->taxPeriodBounds().first, extension);
}

void exportTaxCsv(TlTaxOverviewWidget *page)
{
    const QString title = QStringLiteral("CSV-Export");
    if (!page->exportAllowed) {
        TlPrompt::warning(page, title, kNotExportable);
        return;
    }
    if (!createTaxExportFolder(page))
        return;
    const QString path = taxExportPath(page, QStringLiteral("csv"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        TlPrompt::critical(page, title, file.errorString());
        return;
    }
    QTextStream stream(&file);
    stream.setEncoding(QStringConverter::Utf8);
    stream.setGenerateByteOrderMark(true);
    joinTaxCsvRow(stream, {kTitle});
    joinTaxCsvRow(stream, {QStringLiteral("Versteuerungsart"), page->basisBox->currentText()});
    joinTaxCsvRow(stream, {QStringLiteral("Zeitraum"), page->taxPeriodText()});
    joinTaxCsvRow(stream, {QStringLiteral("Zusammenfassung"), page->summaryLabel->text()});
    joinTaxCsvRow(stream, {});
    joinTaxCsvRow(stream, {QStringLiteral("Steuerübersicht")});
    joinTaxCsvRow(stream, tableHeaderTexts(page->sumsTable));
    for (int row = 0; row < page->sumsTable->rowCount(); ++row)
        joinTaxCsvRow(stream, tableRowTexts(page->sumsTable, row));
    joinTaxCsvRow(stream, {});
    joinTaxCsvRow(stream, {QStringLiteral("Einzelaufstellung")});
    joinTaxCsvRow(stream, tableHeaderTexts(page->detailTable));
    for (int row = 0; row < page->detailTable->rowCount(); ++row)
        joinTaxCsvRow(stream, tableRowTexts(page->detailTable, row));
    joinTaxCsvRow(stream, {});
    joinTaxCsvRow(stream, {QStringLiteral("Hinweise")});
    for (const QString &line : page->notesLabel->text().split(QLatin1Char('\n')))
        joinTaxCsvRow(stream, {line});
    stream.flush();
    if (stream.status() != QTextStream::Ok || !file.commit()) {
        TlPrompt::critical(page, title,
                           QStringLiteral("CSV-Datei konnte nicht vollständig geschrieben werden: ") +
                               file.errorString());
        return;
    }
    TlPrompt::information(page, title, QStringLiteral("CSV-Datei gespeichert:\n") + path);
}

static QString taxExportHtml(TlTaxOverviewWidget *page)
{
    QString html = QStringLiteral(
        "<html><head><meta charset='UTF-8'><style>body{font-family:'Arial',sans-serif;color:#192c42;"
        "font-size:9pt}h1{font-size:17pt;margin:0 0 10px}h2{font-size:11pt;margin:20px 0 7px}"
        "p{margin:4px 0}table{border-collapse:collapse;width:100%;font-size:8pt}th{background:#e1eaf5;"
        "text-align:left}td,th{border:1px solid #c9d3df;padding:4px}tr:nth-child(even){background:"
        "#f1f5fa}.notice{margin-top:14px;color:#434e60}</style></head><body>");
    html += QStringLiteral("<h1>Umsatzsteuer / Vorsteuer</h1>");
    html += QStringLiteral("<p><b>Versteuerungsart:</b> %1</p>")
                .arg(htmlParagraphs(page->basisBox->currentText()));
    html += QStringLiteral("<p><b>Zeitraum:</b> %1</p>").arg(htmlParagraphs(page->taxPeriodText()));
    html +=
        QStringLiteral("<p><b>Zusammenfassung:</b> %1</p>").arg(htmlParagraphs(page->summaryLabel->text()));
    taxTableHtml(html, QStringLiteral("Steuerübersicht"), page->sumsTable);
    taxTableHtml(html, QStringLiteral("Einzelaufstellung: berücksichtigte Rechnungen und Zahlungen"),
                 page->detailTable);
    html += QStringLiteral("<h2>Wichtige Hinweise</h2><p class='notice'>%1</p>")
                .arg(htmlParagraphs(page->notesLabel->text()));
    html += QStringLiteral("</body></html>");
    return html;
}

// Prints the report into a temporary file beside the target and replaces the target only after a
// complete write, so a failed export never leaves an older PDF looking like the new one.
static bool writeTaxPdf(TlTaxOverviewWidget *page, const QString &path)
{
    QTemporaryFile temporary(path + QStringLiteral(".XXXXXX.tmp"));
    if (!temporary.open())
        return false;
    const QString temporaryPath = temporary.fileName();
    temporary.close();
    {
        QTextDocument document;
        document.setHtml(taxExportHtml(page));
        QPdfWriter writer(temporaryPath);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        writer.setResolution(96);
        writer.setTitle(kTitle);
        document.print(&writer);
    }
    if (QFileInfo(temporaryPath).size() <= 0)
        return false;
    // rename() replaces the target in one step, so there is never a moment without the old file.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    temporary.setAutoRemove(false);
    return true;
}

void exportTaxPdf(TlTaxOverviewWidget *page)
{
    const QString title = QStringLiteral("PDF-Export");
    if (!page->exportAllowed) {
        TlPrompt::warning(page, title, kNotExportable);
        return;
    }
    if (!createTaxExportFolder(page))
        return;
    const QString path = taxExportPath(page, QStringLiteral("pdf"));
    if (writeTaxPdf(page, path) && QFileInfo(path).size() > 0)
        TlPrompt::information(page, title, QStringLiteral("PDF-Datei gespeichert:\n") + path);
    else
        TlPrompt::critical(page, title, QStringLiteral("PDF-Datei konnte nicht erstellt werden."));
}

void openStoredTaxExport(TlTaxOverviewWidget *page, const QString &extension)
{
    const QString path = taxExportPath(page, extension);
    if (!QFileInfo(path).isFile()) {
        TlPrompt::information(
            page, QStringLiteral("Datei nicht gefunden"),
            QStringLiteral("Für die aktuell ausgewählte Versteuerungsart und den Zeitraum ist noch keine "
                           "%1-Datei gespeichert.\n\n")
                    .arg(extension.toUpper()) +
                path);
        return;
    }
    if (!TlDesktop::openLocalPath(path))
        TlPrompt::warning(page, QStringLiteral("Datei öffnen"),
                          QStringLiteral("Die Datei konnte nicht geöffnet werden:\n") + path);
}

void openTaxExportFolder(TlTaxOverviewWidget *page)
{
    if (createTaxExportFolder(page))
        TlDesktop::openLocalPath(taxExportFolder(page));
}
