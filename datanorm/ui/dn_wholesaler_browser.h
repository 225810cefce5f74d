#pragma once

// Read-only look-up of the wholesaler articles of one supplier's imported catalogue, 200 a page,
// with the raw DATANORM price text; nothing is written.

#include "datanorm/dn_paged_query.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

struct DnSupplierEntry
{
    int id = 0;
    QString name;
    qint64 articles = 0;
};

// The text with "\", "%" and "_" escaped for LIKE ... ESCAPE '\', so each matches only itself.
QString escapeLikeText(const QString &text);

// Count and pages over one supplier's articles whose number or description contains the text.
// indexed: the catalogue's search index may be used (dnSearchIndexUsable); the rows are the same.
DnPagedQuery wholesalerCatalogQuery(int supplierId, const QString &searchText, bool indexed = false);

class DnWholesalerBrowser : public QDialog
{
public:
    static constexpr int kPageSize = 200;

    DnWholesalerBrowser(QSqlDatabase db, const QList<DnSupplierEntry> &suppliers, QWidget *parent = nullptr);
    ~DnWholesalerBrowser() override;

    void searchWholesalerCatalog();
    void newSearch();
    void previousPage();
    void nextPage();

    int offset() const { return m_offset; }
    qint64 total() const { return m_total; }

    QComboBox *supplierBox = nullptr;
    QLineEdit *searchEdit = nullptr;
    QTableWidget *table = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *previousButton = nullptr;
    QPushButton *nextButton = nullptr;

private:
    void stopWith(const QString &status);

    QSqlDatabase m_db;
    int m_offset = 0;
    qint64 m_total = 0;
    DnPageKeys m_pageKeys;
};

// Every supplier with its number of catalogue rows, by name; false with the driver's text.
bool listWholesalerSuppliers(QSqlDatabase db, QList<DnSupplierEntry> *suppliers, QString *error);

// The browser from the item page, modal on the page's connection.
void showWholesalerBrowser(QWidget *parent, QSqlDatabase db);
