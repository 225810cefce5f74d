#pragma once

// Read-only look-up of the wholesaler articles of one supplier's imported catalogue, 200 a page,
// with the raw DATANORM price text; nothing is written.

#include "datanorm/dn_catalog_browse.h"
#include "datanorm/dn_paged_query.h"
#include "datanorm/dn_suppliers.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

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
    void showPage();

    QSqlDatabase m_db;
    int m_offset = 0;
    qint64 m_total = 0;
    bool m_indexed = false;
    DnPageKeys m_pageKeys;
};

// The browser from the item page, modal on the page's connection.
void showWholesalerBrowser(QWidget *parent, QSqlDatabase db);
