#pragma once

// The dialog in which the user keeps the central item groups: groups made, renamed and deleted
// while unused; supplier articles and own items found page by page and assigned or released.
// Catalogue rows, own items and prices stay as they are.

#include "datanorm/dn_central_groups.h"
#include "datanorm/dn_paged_query.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class DnCentralGroupsDialog : public QDialog
{
public:
    static constexpr int kPageSize = 300;

    DnCentralGroupsDialog(QSqlDatabase db, int supplierId, QWidget *parent = nullptr);
    ~DnCentralGroupsDialog() override;

    void loadCentralItemGroups();
    void showSelectedGroupLabel();
    void addCentralItemGroup();
    void renameCentralItemGroup();
    void deleteUnusedCentralItemGroup();
    void searchCentralGroupArticles(bool reset);
    void assignMarkedArticles(bool remove);
    void previousPage();
    void nextPage();

    qint64 page() const { return m_page; }
    qint64 total() const { return m_total; }

    QTableWidget *groupTable = nullptr;
    QComboBox *sourceBox = nullptr;
    QLineEdit *searchEdit = nullptr;
    QTableWidget *articleTable = nullptr;
    QCheckBox *filterBox = nullptr;
    QLabel *selectedGroupLabel = nullptr;
    QLabel *pageLabel = nullptr;
    QLabel *statusLabel = nullptr;
    QPushButton *previousButton = nullptr;
    QPushButton *nextButton = nullptr;

private:
    QString currentGroupCode() const;
    void fillSourceBox(int supplierId);

    QSqlDatabase m_db;
    qint64 m_page = 0;
    qint64 m_total = 0;
    DnPageKeys m_pageKeys;
};

// The rows of every selected range of a table, each once, ascending.
QList<int> selectedRowNumbers(QTableWidget *table);

// Opens the dialog modally after the tables are ready; nothing opens when their preparation failed.
void showCentralItemGroups(QSqlDatabase db, QWidget *parent, int supplierId);
