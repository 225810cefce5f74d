#pragma once

// The user's door to supplier catalogues: supplier, DATANORM delivery, code page, field mapping
// and price format; preview, full or selective import, and the way to the supplier's catalogue,
// its check, its discount groups, its deletion and the report folder.

#include "datanorm/dn_run_records.h"

#include <QDateTime>
#include <QDialog>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class DnCatalogManager : public QDialog
{
public:
    DnCatalogManager(QSqlDatabase db, QWidget *parent = nullptr);
    ~DnCatalogManager() override;

    DnOptions collectDnOptions() const;
    void chooseDnFiles();
    void resetDnPreviewState();
    void analyseDnPreview();
    void importDnCatalog();
    void selectDnArticles();
    void chooseFullImport();
    void confirmDeleteSupplierCatalog();

    QString articleFile() const { return m_articleFile; }
    QString longTextFile() const { return m_longTextFile; }
    QString discountFile() const { return m_discountFile; }
    bool previewValid() const { return m_previewValid; }
    bool selectiveImport() const { return m_selective; }
    QSet<QString> chosenSkus() const { return m_chosenSkus; }
    const DnResult &lastPreview() const { return m_lastPreview; }

    QComboBox *supplierBox = nullptr;
    QCheckBox *replaceCheck = nullptr;
    QComboBox *codePageBox = nullptr;
    QSpinBox *articleFieldSpin = nullptr;
    QSpinBox *descriptionFieldSpin = nullptr;
    QSpinBox *unitFieldSpin = nullptr;
    QSpinBox *priceFieldSpin = nullptr;
    QSpinBox *extraTextFieldSpin = nullptr;
    QSpinBox *goodsGroupFieldSpin = nullptr;
    QSpinBox *priceGroupFieldSpin = nullptr;
    QSpinBox *discountGroupFieldSpin = nullptr;
    QComboBox *priceFormatBox = nullptr;
    QLabel *fileLabel = nullptr;
    QLabel *versionLabel = nullptr;
    QTableWidget *previewTable = nullptr;
    QLabel *summaryLabel = nullptr;
    QPushButton *previewButton = nullptr;
    QPushButton *selectButton = nullptr;
    QPushButton *fullImportButton = nullptr;
    QPushButton *importButton = nullptr;

private:
    void fillSupplierBox();
    bool articleFileUnchanged() const;

    QSqlDatabase m_db;
    QString m_articleFile;
    QString m_longTextFile;
    QString m_discountFile;
    bool m_previewValid = false;
    DnResult m_lastPreview;
    bool m_selective = false;
    QSet<QString> m_chosenSkus;
    qint64 m_chosenFileSize = -1;
    QDateTime m_chosenFileTime;
};

// Builds and runs the manager modally on the given connection.
void showCatalogManager(QWidget *parent, QSqlDatabase db);

// A run's preview rows into the table and its counters into the summary label.
void fillDnPreview(QTableWidget *table, QLabel *summary, const DnResult &result);
// Opens the report folder with the desktop's file manager.
void openDnReportFolder(QWidget *parent);
