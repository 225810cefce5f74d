#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QLabel;
class QPushButton;
class QSplitter;
class QTableWidget;
class QWidget;

// One configured panel entry: a page button matches when its object name equals the key exactly or
// its text begins with the key, ignoring case.
struct PanelActionSpec
{
    QString key;
    bool actsOnSelection = false;
};

struct PanelEntry
{
    QPointer<QPushButton> button;
    QAction *action = nullptr;
    bool actsOnSelection = false;
};

struct PanelRefreshContext
{
    QTableWidget *table = nullptr;
    int titleColumn = 0;
    QLabel *titleLabel = nullptr;
    QLabel *detailsLabel = nullptr;
    std::shared_ptr<QList<PanelEntry>> entries;
};

// Turns a list page into a list/detail layout: the table keeps the given columns and gets a panel on
// its right with every column of the selected row; the named page buttons move into the panel (at
// most two as buttons, the rest under "Weitere Aktionen") and stay hidden on the page.
QSplitter *attachDetailsPanel(QWidget *page, QTableWidget *table, int titleColumn,
                              const QList<int> &visibleColumns, const QList<PanelActionSpec> &specs);
void showPanelEntryDetails(const PanelRefreshContext &context);
