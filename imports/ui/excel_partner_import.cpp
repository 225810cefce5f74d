/*
 * Turns one worksheet of an Excel workbook into a CSV file and hands that file to the CSV import
 * dialog. Choosing a workbook runs the reader with "list" and fills the sheet combo; the preview
 * button runs it with "export" and opens TlCsvPartnerImport on the result. Both go through
 * runExcelReaderScript, which checks the arguments, reads under a time limit and reports failures
 * itself, so its callers just return on false. The chosen path is kept in m_workbookPath between
 * the two steps, so an export does nothing until a workbook has been chosen.
 */
#include "imports/ui/excel_partner_import.h"

#include "app/main_window.h"
#include "core/file_checks.h"
#include "core/prompt.h"
#include "core/ui/enter_keys.h"
#include "core/ui/window_size.h"
#include "imports/excel_workbook.h"
#include "imports/import_busy.h"
#include "imports/ui/csv_partner_import.h"
#include "masterdata/ui/partner_page.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Two minutes, in milliseconds; the same limit holds for a listing and for an export.
constexpr int kReaderLimitMs = 120000;

} // namespace

// The connection is kept only to be passed on to the CSV dialog; no query runs here. The preview
// button starts disabled, and only chooseExcelWorkbook enables it, once a sheet was found.
TlExcelPartnerImport::TlExcelPartnerImport(QSqlDatabase db, QWidget *parent) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("tl_excel_partner_import"));
    setWindowTitle(QStringLiteral("Excel-Stammdaten importieren | Lumetta"));
    TlWindowSize::resizeWithin(this, 660, 230);
    auto *layout = new QVBoxLayout(this);
    chooseButton = new QPushButton(QStringLiteral("Excel-Datei auswählen (.xlsx / .xls)"), this);
    layout->addWidget(chooseButton);
    auto *sheetRow = new QHBoxLayout;
    sheetRow->addWidget(new QLabel(QStringLiteral("Tabellenblatt:"), this));
    sheetCombo = new QComboBox(this);
    sheetRow->addWidget(sheetCombo, 1);
    layout->addLayout(sheetRow);
    statusLabel = new QLabel(QStringLiteral("Noch keine Arbeitsmappe geladen."), this);
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);
    auto *hint = new QLabel(QStringLiteral("Anschließend: Feldzuordnung, Einzelauswahl, Suche und "
                                           "Duplikatprüfung wie beim CSV-Import."),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    previewButton = new QPushButton(QStringLiteral("Tabellenblatt zur Importvorschau"), this);
    previewButton->setEnabled(false);
    closeButton = new QPushButton(QStringLiteral("Schließen"), this);
    buttons->addWidget(previewButton);
    buttons->addWidget(closeButton);
    layout->addLayout(buttons);

    // The workbook is read in-process, so no reader script has to be written into the folder.
    if (!m_folder.isValid()) {
        // Without the folder an export has no place to go. Blocking the choice is enough, as the
        // preview button stays disabled until a listing succeeds.
        chooseButton->setEnabled(false);
        statusLabel->setText(QStringLiteral("Temporärer Arbeitsordner konnte nicht erstellt werden."));
    }
    connect(chooseButton, &QPushButton::clicked, this, [this] { chooseExcelWorkbook(); });
    connect(previewButton, &QPushButton::clicked, this, [this] { exportExcelSheet(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);
    clearDefaultButtons(this);
}

// Destroying m_folder deletes the temporary folder, so an exported CSV lives no longer than this
// dialog.
TlExcelPartnerImport::~TlExcelPartnerImport() = default;

// The name is fixed, so a second export from the same dialog goes to the same path as the first.
QString TlExcelPartnerImport::exportPath() const
{
    return m_folder.filePath(QStringLiteral("excel_import.csv"));
}

// Names and the action are matched without regard to case, while path, sheet and output keep their
// spelling. {"-Action", "List", "-Path", p} gives action "list" and path p. An unknown name
// refuses the whole call, and of a repeated name the last value counts.
bool TlExcelPartnerImport::runExcelReaderScript(const QStringList &arguments, QString *output)
{
    QString action;
    QString path;
    QString sheet;
    QString out;
    // An odd count leaves a name without its value; the loop is then not entered at all.
    bool valid = arguments.size() % 2 == 0;
    for (int i = 0; valid && i + 1 < arguments.size(); i += 2) {
        const QString name = arguments.at(i).toLower();
        const QString &value = arguments.at(i + 1);
        if (name == QLatin1String("-action"))
            action = value.toLower();
        else if (name == QLatin1String("-path"))
            path = value;
        else if (name == QLatin1String("-sheet"))
            sheet = value;
        else if (name == QLatin1String("-output"))
            out = value;
        else
            valid = false;
    }
    QStringList tables;
    QString error;
    bool ok = false;
    // Stays true when the arguments are refused, so that case ends in the error box below and not
    // in the time limit's.
    bool inTime = true;
    if (!valid || (action != QLatin1String("list") && action != QLatin1String("export")) || path.isEmpty()) {
        error = QStringLiteral("Cannot process the arguments: -Path and -Action list|export are required.");
    } else {
        // The lambda fills ok, tables and error by reference, and the reader is given the stop
        // flag so that it can be told to end early.
        inTime = runBusy(this, QStringLiteral("Arbeitsmappe wird gelesen ..."), kReaderLimitMs,
                         [&](const std::atomic_bool &stop) {
                             ok = action == QLatin1String("list")
                                      ? listExcelSheets(path, &tables, &error, &stop)
                                      : exportExcelWorksheet(path, sheet, out, &error, &stop);
                         });
    }
    if (!inTime) {
        // An export cut off by the limit may leave part of a file behind, which must not be taken
        // for a finished one. A listing writes no file.
        if (action == QLatin1String("export") && !out.isEmpty())
            QFile::remove(out);
        TlPrompt::warning(this, QStringLiteral("Excel"),
                          QStringLiteral("Excel-Lesevorgang hat zu lange gedauert."));
        return false;
    }
    if (!ok) {
        TlPrompt::warning(this, QStringLiteral("Excel-Lesefehler"),
                          error.trimmed() + QStringLiteral("\n\nBitte Microsoft ACE OLEDB und die passende "
                                                           "PowerShell-Bitversion pruefen."));
        return false;
    }
    // Only a listing fills tables, so an export sets *output to an empty text. Sheets A and B give
    // "A\nB\n"; after a failure *output is left as it was.
    if (output) {
        QString text;
        for (const QString &table : tables)
            text += table + QLatin1Char('\n');
        *output = text;
    }
    return true;
}

void TlExcelPartnerImport::chooseExcelWorkbook()
{
    const QString path =
        TlPrompt::openFileName(this, QStringLiteral("Excel-Arbeitsmappe auswählen"), QString(),
                               QStringLiteral("Excel-Arbeitsmappen (*.xlsx *.xls)"));
    // Cancelling and a refused file both return before a member changes, so the workbook chosen
    // earlier stays usable with its sheets.
    if (path.isEmpty())
        return;
    if (QString refusal; !checkRegularFile(path, &refusal))
        return void(TlPrompt::warning(this, QStringLiteral("Excel-Import"), refusal));
    // The old sheet names do not belong to the new path, so they go before the listing, which may
    // fail. The combo is then empty, and exportExcelSheet returns at its first check.
    m_workbookPath = path;
    sheetCombo->clear();
    previewButton->setEnabled(false);
    QString output;
    if (!runExcelReaderScript(
            {QStringLiteral("-Action"), QStringLiteral("list"), QStringLiteral("-Path"), path}, &output))
        return;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.trimmed();
        if (!name.isEmpty())
            sheetCombo->addItem(name);
    }
    statusLabel->setText(QStringLiteral("Datei: %1 | %2 Tabellenblätter gefunden")
                             .arg(QFileInfo(path).fileName())
                             .arg(sheetCombo->count()));
    previewButton->setEnabled(sheetCombo->count() > 0);
    if (sheetCombo->count() == 0)
        TlPrompt::warning(this, QStringLiteral("Excel"),
                          QStringLiteral("Keine lesbaren Tabellenblätter gefunden."));
}

void TlExcelPartnerImport::exportExcelSheet()
{
    if (m_workbookPath.isEmpty() || sheetCombo->currentText().isEmpty())
        return;
    const QString output = exportPath();
    if (!runExcelReaderScript({QStringLiteral("-Action"), QStringLiteral("export"), QStringLiteral("-Path"),
                               m_workbookPath, QStringLiteral("-Sheet"), sheetCombo->currentText(),
                               QStringLiteral("-Output"), output}))
        return;
    TlCsvPartnerImport csv(m_db, this);
    csv.setWindowTitle(QStringLiteral("Excel-Stammdatenimport | Lumetta"));
    if (!QFile::exists(output))
        return;
    // Separator, encoding and path have to be set before loadCsvPartnerPreview, which reads the
    // file.
    csv.separatorCombo->setCurrentIndex(0);
    csv.encodingCombo->setCurrentIndex(0);
    csv.setFilePath(output);
    csv.loadCsvPartnerPreview();
    // The CSV dialog is newly built, so header and records are still empty when loading failed; it
    // is then dropped without being shown.
    if (!csv.header().isEmpty() && !csv.records().isEmpty())
        TlPrompt::execDialog(&csv);
}

void connectExcelImportButton(MainWindow *window, QPushButton *button)
{
    // With the window as context the connection ends when the window is destroyed, so the captured
    // pointer is not used after that. The database is taken from the window at each click, not at
    // connect time.
    QObject::connect(button, &QPushButton::clicked, window, [window] {
        TlExcelPartnerImport dialog(window->database, window);
        TlPrompt::execDialog(&dialog);
        reloadPartnerList(window);
    });
}
