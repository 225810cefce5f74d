#pragma once

#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class MainWindow;
class QComboBox;
class QLabel;
class QPushButton;

// Partners from one worksheet of an Excel workbook: the sheet is exported to a CSV file in a folder of
// the dialog's own, and the CSV import dialog takes it from there.
class TlExcelPartnerImport : public QDialog
{
public:
    TlExcelPartnerImport(QSqlDatabase db, QWidget *parent = nullptr);
    ~TlExcelPartnerImport() override;

    void chooseExcelWorkbook();
    void exportExcelSheet();
    // Runs the workbook reader with the named arguments "-Action list|export", "-Path", "-Sheet",
    // "-Output"; on success *output, when given, holds what the listing printed, one name a line.
    // Shows its own boxes on failure.
    bool runExcelReaderScript(const QStringList &arguments, QString *output = nullptr);

    QString workbookPath() const { return m_workbookPath; }
    QString exportPath() const;

    QPushButton *chooseButton = nullptr;
    QComboBox *sheetCombo = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *previewButton = nullptr;
    QPushButton *closeButton = nullptr;

private:
    QSqlDatabase m_db;
    QTemporaryDir m_folder;
    QString m_workbookPath;
};

// The partner page's "Excel importieren": the dialog on a copy of the window's connection, then the
// partner list reloaded whatever happened.
void connectExcelImportButton(MainWindow *window, QPushButton *button);
