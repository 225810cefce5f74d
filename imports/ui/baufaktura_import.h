#pragma once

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

// Import roles of a BauFaktura address.
namespace BfRole {
enum : int { None = 0, Customer = 1, Supplier = 2 };
}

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

// 0 not importable, 1 customer, 2 supplier, from the whole "Typ" text.
int baufakturaTypeToRole(const QJsonObject &row, bool untypedAsCustomers);
// The non-empty name lines joined by one blank, else the search name.
QString baufakturaDisplayName(const QJsonObject &row);
// "Kunde", "Lieferant" or "Nicht importieren".
QString baufakturaRoleText(int role);

// The partner page's hidden "BauFaktura importieren ...": the dialog on a copy of the window's
// connection; only an accepted import reloads the partner list.
void connectBaufakturaImportButton(MainWindow *window, QPushButton *button);
