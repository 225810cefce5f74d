#pragma once

#include <QString>
#include <QStringList>

class QListWidget;
class QMainWindow;
class QMenu;
class QStackedWidget;

// Section submenus of "Stammdaten" and "Verkauf": "Übersicht anzeigen" and, rebuilt at every opening,
// one entry per secondary push button of the section's page, sorted into themed submenus. An entry
// shows the page and clicks the button, so the page keeps its own checks and messages.

struct ActionOverviewState
{
    QMenu *menu = nullptr;
    QMainWindow *window = nullptr;
    QListWidget *navigation = nullptr;
    QStackedWidget *pages = nullptr;
    int pageIndex = -1;
};

// Replaces the menu's plain entries named like oldTitles by a submenu of that title at the end.
QMenu *addSectionSubmenu(QMainWindow *window, QListWidget *navigation, QStackedWidget *pages, QMenu *topMenu,
                         const QString &title, int pageIndex, const QStringList &oldTitles);
void buildActionOverview(const ActionOverviewState &state);

// Whether a button of that text stays a visible page button (pages 1 to 4).
bool keepsPrimaryStyle(const QString &text, int pageIndex);
QString groupMoreActions(const QString &label);
QString actionSectionTitle(const QString &group, int pageIndex);
QString actionDisplayText(const QString &label, int pageIndex);
QString actionToolTip(const QString &label, int pageIndex);
