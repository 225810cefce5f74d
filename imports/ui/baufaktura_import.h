#pragma once

#include "imports/baufaktura_reader.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

class MainWindow;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Addresses of a BauFaktura address database: every address is listed with the role it would get,
// the ticked importable ones are taken over as new partners.
class TlBaufakturaImport : public QDialog
{
public:
    TlBaufakturaImport(QSqlDatabase db, QWidget *parent = nullptr);
    ~TlBaufakturaImport() override;

    void loadBaufakturaPreview();
    void filterBaufakturaPreview();
    int countCheckedRows() const;
    void setAllBaufakturaRowsChecked(bool checked);
    void updateBaufakturaSelectionLabel();
    void importBaufakturaAddresses();

    // What the reader hands over; the preview follows only through loadBaufakturaPreview().
    void setRows(const QJsonArray &rows) { m_rows = rows; }
    QJsonArray rows() const { return m_rows; }
    void setSourcePath(const QString &path) { m_sourcePath = path; }
    QString sourcePath() const { return m_sourcePath; }
    QSqlDatabase database() const { return m_db; }

    QPushButton *chooseButton = nullptr;
    QCheckBox *untypedAsCustomersBox = nullptr;
    QLabel *statusLabel = nullptr;
    QLineEdit *searchEdit = nullptr;
    QComboBox *roleFilterCombo = nullptr;
    QLabel *selectionLabel = nullptr;
    QPushButton *selectAllButton = nullptr;
    QPushButton *selectNoneButton = nullptr;
    QTableWidget *previewTable = nullptr;
    QPushButton *closeButton = nullptr;
    QPushButton *importButton = nullptr;

private:
    QSqlDatabase m_db;
    QJsonArray m_rows;
    QString m_sourcePath;
};

// The dialog's "BauFaktura-Datei auswählen ...": on success the dialog's rows, source path and
// preview are replaced, on failure a box says why and the dialog stays as it was.
void readBaufakturaAddresses(TlBaufakturaImport *dialog);

// The partner page's hidden "BauFaktura importieren ...": the dialog on a copy of the window's
// connection; only an accepted import reloads the partner list.
void connectBaufakturaImportButton(MainWindow *window, QPushButton *button);
