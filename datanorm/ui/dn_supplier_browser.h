#pragma once

// Read-only browser over the whole stored catalogue of one supplier, 500 articles a page, with
// list price, the discount rate of the article's group, a provisional net purchase price and the
// article's long text.

#include "datanorm/dn_catalog_browse.h"
#include "datanorm/dn_paged_query.h"
#include "datanorm/dn_price_rules.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class DnSupplierBrowser : public QDialog
{
public:
    static constexpr int kPageSize = 500;

    DnSupplierBrowser(QSqlDatabase db, int supplierId, const QString &supplierName,
                      QWidget *parent = nullptr);
    ~DnSupplierBrowser() override;

    void searchSupplierCatalog(bool recount);
    void newSearch();
    void previousPage();
    void nextPage();

    qint64 page() const { return m_page; }
    qint64 total() const { return m_total; }
    int supplierId() const { return m_supplierId; }

    QLineEdit *searchEdit = nullptr;
    QTableWidget *table = nullptr;
    QLabel *pageLabel = nullptr;
    QPushButton *previousButton = nullptr;
    QPushButton *nextButton = nullptr;

private:
    QSqlDatabase m_db;
    int m_supplierId = 0;
    qint64 m_page = 0;
    qint64 m_total = 0;
    bool m_indexed = false;
    DnPageKeys m_pageKeys;
};

// The details and long text of the table's current article.
void showDnArticleDetails(QTableWidget *table, QWidget *parent, QSqlDatabase db, int supplierId);

// The browser for the supplier chosen in the manager's supplier box.
void showSupplierCatalog(QComboBox *supplierBox, QWidget *parent, QSqlDatabase db);
