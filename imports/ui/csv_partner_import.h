#pragma once

#include "imports/csv_partner_fields.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class MainWindow;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Partners from a CSV file: file, separator and encoding, the column mapping, a preview with a role per
// row, and the import of the ticked rows. The dialog itself writes nothing but through the import run.
class TlCsvPartnerImport : public QDialog
{
public:
    TlCsvPartnerImport(QSqlDatabase db, QWidget *parent = nullptr);
    ~TlCsvPartnerImport() override;

    // Reads the chosen file; on success header, records, mapping and preview are replaced.
    void loadCsvPartnerPreview();
    void fillCsvPartnerPreview();
    // Search and role filter, the counts in the status label, the import button.
    void updateCsvPreviewCount();
    void importCsvPartners();

    int parseImportRole(const QStringList &record) const;
    QString mappedCellText(int field, const QStringList &record) const;
    int comboDataAt(int field) const;
    QString csvPartnerName(const QStringList &record) const;
    CsvPartnerMapping mapping() const;

    void setFilePath(const QString &path) { m_filePath = path; }
    QString filePath() const { return m_filePath; }
    QStringList header() const { return m_header; }
    QList<QStringList> records() const { return m_records; }

    QPushButton *chooseButton = nullptr;
    QComboBox *separatorCombo = nullptr;
    QComboBox *encodingCombo = nullptr;
    QComboBox *defaultRoleCombo = nullptr;
    QList<QComboBox *> mappingCombos; // UI order of the fields
    QLineEdit *searchEdit = nullptr;
    QComboBox *roleFilterCombo = nullptr;
    QPushButton *selectVisibleButton = nullptr;
    QPushButton *unselectVisibleButton = nullptr;
    QTableWidget *previewTable = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *importButton = nullptr;
    QPushButton *closeButton = nullptr;

private:
    void chooseFile();
    void setVisibleTicks(bool ticked);
    QList<int> tickedRows() const;

    QSqlDatabase m_db;
    QString m_filePath;
    QStringList m_header;
    QList<QStringList> m_records;
    bool m_filling = false;
};

// The partner page's "CSV importieren": the dialog on the window's connection, then the list reloaded.
void connectCsvImportButton(MainWindow *window, QPushButton *button);
