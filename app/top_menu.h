#pragma once

#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QListWidget;
class QMainWindow;
class QMenu;
class QStackedWidget;
class QWidget;

// The menu bar "lum_topmenu_v2" with its eight menus and the quick-access tool bar "Schnellzugriff".
// Page entries select a navigation row; function entries select a page and click its matching
// button, so each function keeps its checks and messages on its own page. Each install step runs
// once per window.
void installTopMenu(QMainWindow *window, QWidget *sidebar, QListWidget *navigation, QStackedWidget *pages);
// Turns the plain entries of the four list pages into section submenus (function overview).
void installSectionMenu(QMainWindow *window, QListWidget *navigation, QStackedWidget *pages);
void installFormsMenu(QMainWindow *window);
// Adds the form preview to "Formulare"; needs the invoice page, so it runs after it is built.
void installPreviewMenuEntry(QMainWindow *window, QSqlDatabase db);

// The menu of the first top-level menu-bar entry titled so ("&" and case ignored), or null.
QMenu *findMenuByTitle(QMainWindow *window, const QString &title);
// Clicks the first enabled push button below the page whose text holds every word (case ignored);
// tells the user when there is none.
void openPanelFunction(const QPointer<QWidget> &page, const QStringList &words);
// Hides the buttons of pages 1 to 4 that are not among their primary actions.
void hideSecondaryPageButtons(QStackedWidget *pages);
