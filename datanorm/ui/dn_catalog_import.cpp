// The manager's preview and import actions, the preview table and the text reports.

#include "core/file_write.h"
#include "core/prompt.h"
#include "core/value_helpers.h"
#include "datanorm/dn_catalog_delete.h"
#include "datanorm/dn_import_job.h"
#include "datanorm/dn_job_runner.h"
#include "datanorm/ui/dn_catalog_manager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace {

// The caller hands the new item to the table with setItem, which takes ownership.
QTableWidgetItem *cell(const QString &text)
{
    return new QTableWidgetItem(text);
}

} // namespace

// Rebuilds the table from the preview rows and writes the record counts under it. The table must
// already have its eleven columns, since just the row count is set here.
void fillDnPreview(QTableWidget *table, QLabel *summary, const DnResult &result)
{
    // Going through zero rows deletes the old items, so nothing of an earlier preview remains.
    table->setRowCount(0);
    table->setRowCount(int(result.previewRows.size()));
    int row = 0;
    for (const DnPreviewRow &preview : result.previewRows) {
        // The order must match the column headers set in DnCatalogManager's constructor, and the
        // number of entries must match the 11 in the loop below. Long texts are cut for display;
        // the result itself is not changed. An invalid record shows a dash for the price, next to
        // the raw text that was read.
        const QString cells[] = {
            QString::number(preview.lineNumber),
            preview.sku.left(80),
            preview.description.left(220),
            preview.extraText.left(120),
            preview.goodsGroup.left(50),
            preview.unit.left(40),
            preview.valid ? formatCentsDe(preview.priceCents) : QStringLiteral("–"),
            preview.rawPrice.left(60),
            preview.priceGroup.left(50),
            preview.discountGroup.left(50),
            preview.valid ? QStringLiteral("OK – Preis ungeprueft") : QStringLiteral("Ungueltig"),
        };
        for (int column = 0; column < 11; ++column)
            table->setItem(row, column, cell(cells[column]));
        ++row;
    }
    summary->setText(QStringLiteral("%1 A-Saetze, %2 ungueltige, %3 andere Satzarten, %4 "
                                    "Loesch-/Umnummerierungssaetze. Langtextsaetze: %5; Rabattgruppen: %6. "
                                    "Vorschau bis 300 Zeilen.")
                         .arg(result.articleRecords)
                         .arg(result.invalidRecords)
                         .arg(result.otherRecords)
                         .arg(result.deleteRenumberRecords)
                         .arg(result.longTextRecords)
                         .arg(result.discountRecords));
}

// Creates the folder first, so the button also works before any report was written; mkpath
// succeeds as well when the folder already exists.
void openDnReportFolder(QWidget *parent)
{
    const QString folder = dnReportFolder();
    if (!QDir().mkpath(folder)) {
        TlPrompt::warning(parent, QStringLiteral("Importberichte"),
                          QStringLiteral("Berichtsordner konnte nicht angelegt werden: ") + folder);
        return;
    }
    if (!TlDesktop::openLocalPath(folder))
        TlPrompt::warning(parent, QStringLiteral("Importberichte"),
                          QStringLiteral("Berichtsordner konnte nicht geoeffnet werden: ") + folder);
}

// Runs the job with false as its last argument, where importDnCatalog passes true, and keeps the
// result in m_lastPreview, whose counts later appear in the import question. A cancelled or failed
// run returns before the table is filled.
void DnCatalogManager::analyseDnPreview()
{
    if (m_articleFile.isEmpty()) {
        TlPrompt::information(this, QStringLiteral("Datei"),
                              QStringLiteral("Bitte zuerst eine DATANORM-Datei waehlen."));
        return;
    }
    m_lastPreview = executeDnJob(this, collectDnOptions(), false);
    if (m_lastPreview.cancelled || !m_lastPreview.error.isEmpty()) {
        TlPrompt::warning(this, QStringLiteral("Vorschau"),
                          m_lastPreview.cancelled ? QStringLiteral("Analyse abgebrochen")
                                                  : m_lastPreview.error);
        return;
    }
    fillDnPreview(previewTable, summaryLabel, m_lastPreview);
    // importDnCatalog and selectDnArticles refuse to work without this flag; resetDnPreviewState
    // takes it back as soon as a setting changes.
    m_previewValid = true;
    // Only bad article records count against the import: a few broken discount or text lines
    // must not block a delivery full of good articles.
    const bool importable = m_lastPreview.invalidArticleRecords < m_lastPreview.articleRecords;
    importButton->setEnabled(importable);
    selectButton->setEnabled(importable);
    const QString report = writeDnReport(m_lastPreview);
    // Appended after fillDnPreview has set the summary, which would otherwise overwrite it. An
    // empty path adds no line.
    if (!report.isEmpty())
        summaryLabel->setText(summaryLabel->text() + QStringLiteral("\nProtokoll: ") + report);
}

// Goes through its checks in order, asks the user, runs the job and reports the outcome. Nothing
// is written before the question is answered with yes; each failed check returns early.
void DnCatalogManager::importDnCatalog()
{
    // A selective import needs marked articles, must not be combined with replacing, since that
    // would drop the articles not marked, and needs the article file to have the size and time
    // noted when they were picked. The file is looked at just in selective mode, because the note
    // is not set otherwise.
    if (m_selective && (m_chosenSkus.isEmpty() || replaceCheck->isChecked() || !articleFileUnchanged())) {
        TlPrompt::warning(
            this, QStringLiteral("Artikelauswahl ungültig"),
            QStringLiteral("Bitte Artikelauswahl oder Quelldatei erneut prüfen. Teilimport darf "
                           "nicht den vollständigen Katalog ersetzen."));
        return;
    }
    if (!m_previewValid || m_articleFile.isEmpty())
        return;
    const int supplierId = supplierBox->currentData().toInt();
    if (supplierId <= 0) {
        TlPrompt::information(this, QStringLiteral("Lieferant"),
                              QStringLiteral("Bitte einen Lieferanten auswaehlen."));
        return;
    }
    // 0 means that the field is not mapped. With a discount file but no discount group field, the
    // articles could not be matched to its groups.
    if (!m_discountFile.isEmpty() && discountGroupFieldSpin->value() == 0) {
        TlPrompt::warning(
            this, QStringLiteral("Rabattgruppe fehlt"),
            QStringLiteral("Die Rabattdatei ist gewaehlt, aber die Zuordnung 'Rabattgruppe' steht "
                           "auf 0.\nIn den verwendeten Lieferantendateien ist Feld 11 die "
                           "Rabattgruppe.\nBitte die Zuordnung festlegen, sonst ist kein "
                           "Rabattabgleich moeglich."));
        return;
    }
    const bool replace = replaceCheck->isChecked();
    qint64 existing = 0;
    // The count is needed just for the wording of the replace question, but if it fails the import
    // stops here, before the user is asked.
    if (replace) {
        QString error;
        if (!countSupplierCatalogArticles(m_db, supplierId, &existing, &error)) {
            TlPrompt::critical(this, QStringLiteral("Datenbankfehler"), error);
            return;
        }
    }
    QString question;
    // Selective comes first; together with replace it was already refused above, so the three
    // texts exclude each other.
    if (m_selective) {
        question =
            QStringLiteral("Gezielter Teilimport: %1 ausgewaehlte Artikelnummern werden uebernommen. Alle "
                           "anderen Katalogartikel bleiben unveraendert. Die Rabattdatei wird bei dieser "
                           "Teiluebernahme nicht verarbeitet. Fortfahren?")
                .arg(m_chosenSkus.size());
    } else if (replace) {
        // The arguments are passed in one call, which fills the places in a single pass: a
        // supplier name that happens to contain %3 is not filled again.
        question =
            QStringLiteral(
                "VOLLSTAENDIG ERSETZEN: %1 bestehende DATANORM-Artikel von %2 werden durch die gueltigen "
                "Artikelsaetze der neuen Datei ersetzt.\nVorschau: %3 A-Saetze, davon %4 ungueltig.\n\n"
                "Nicht mehr enthaltene Lieferantenartikel verschwinden aus diesem Katalog. Bei "
                "Fehler/Abbruch bleibt der alte Katalog erhalten. Eigene Artikel, andere Lieferanten, "
                "Angebote und Rechnungen bleiben unberuehrt. Fortfahren?")
                .arg(QString::number(existing), supplierBox->currentText(),
                     QString::number(m_lastPreview.articleRecords),
                     QString::number(m_lastPreview.invalidRecords));
    } else {
        question =
            QStringLiteral("%1 A-Saetze erkannt, davon %2 ungueltig. Gueltige Saetze werden in den "
                           "Lieferantenkatalog geschrieben. Vorhandene Artikel mit gleicher "
                           "Lieferantenartikelnummer werden aktualisiert, andere Katalogartikel bleiben "
                           "erhalten. Fortfahren?")
                .arg(m_lastPreview.articleRecords)
                .arg(m_lastPreview.invalidRecords);
    }
    // No is the default button, so confirming without reading does not start the import.
    if (TlPrompt::question(this, QStringLiteral("Import bestaetigen"), question,
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    // Collects the options anew from the widgets. They still match the preview, because a change
    // to one of them would have reset m_previewValid.
    const DnResult result = executeDnJob(this, collectDnOptions(), true);
    // Comes before the outcome is looked at, so cancelled and failed runs are passed to the report
    // as well; its path is shown just after a success.
    const QString report = writeDnReport(result);
    if (result.cancelled) {
        TlPrompt::information(
            this, QStringLiteral("Import"),
            QStringLiteral("Abgebrochen. Alle Aenderungen dieser Importtransaktion wurden zurueckgenommen."));
        return;
    }
    if (!result.error.isEmpty()) {
        TlPrompt::critical(this, QStringLiteral("Import fehlgeschlagen"),
                           result.error + QStringLiteral("\nAlle Aenderungen wurden zurueckgenommen."));
        return;
    }
    // The nth argument fills %n wherever it stands in the text, so the counts for %7 to %9 are the
    // last three arguments although they appear early. One call for all nine also keeps a percent
    // sign in the report path from being filled again.
    QString text =
        QStringLiteral(
            "%1 Artikelsaetze verarbeitet: %7 neu/ersetzt, %8 aktualisiert, %9 unveraendert. %2 "
            "ungueltige Saetze ausgelassen. %3 Langtexte aktualisiert: %5; Rabattgruppen gespeichert: "
            "%6. Der eigene Artikelstamm wurde nicht geaendert.%4")
            .arg(QString::number(result.importedArticles), QString::number(result.invalidRecords),
                 replace ? QStringLiteral("Vorheriger Katalog vollstaendig ersetzt.")
                         : QStringLiteral("Bestehender Katalog aktualisiert."),
                 report.isEmpty() ? QString() : QStringLiteral("\nProtokoll: ") + report,
                 QString::number(result.longTextsAttached), QString::number(result.discountGroupsWritten),
                 QString::number(result.newArticles), QString::number(result.updatedArticles),
                 QString::number(result.unchangedArticles));
    if (!result.csvReportPath.isEmpty())
        text += QStringLiteral("\nArtikelbericht (CSV): ") + result.csvReportPath;
    TlPrompt::information(this, QStringLiteral("Import abgeschlossen"), text);
}
