#pragma once

#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QObject;
class QPushButton;
class QStackedWidget;
class QTableWidget;

// The program's only top-level window: sidebar navigation and a stack of nine pages.
class MainWindow : public QMainWindow
{
public:
    explicit MainWindow(const QString &databasePath, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Members are public so the partner page, built into the window, can fill them.
    QListWidget *navigation = nullptr;
    QStackedWidget *pages = nullptr;
    QTableWidget *partnerTable = nullptr;
    QLineEdit *partnerSearch = nullptr;
    QComboBox *partnerRoleFilter = nullptr;
    QComboBox *partnerStateFilter = nullptr;
    QLabel *partnerCountLabel = nullptr;
    QPushButton *partnerActiveButton = nullptr;
    QSqlDatabase database;
    QString connectionName;
};

// Navigation rows, equal to the page indexes.
namespace TlRow {
enum : int {
    Dashboard = 0,
    Partners = 1,
    Items = 2,
    Offers = 3,
    Invoices = 4,
    Payments = 5,
    Settings = 6,
    Incoming = 7,
    Tax = 8
};
}

// Ctrl+Q closes the window. Where the platform's Quit keys (QKeySequence::Quit) include Ctrl+Q,
// the window gets the Quit action "tl_quit_action" instead of an extra Ctrl+Q shortcut, since the
// two would be ambiguous and neither would fire; a Quit entry of a menu should take it over.
void installQuitShortcut(QWidget *window, const QList<QKeySequence> &quitKeys);

// Runs the hook every time the row becomes the navigation's current row. The context (normally
// the page widget that is reloaded) ends the connection when it is destroyed.
void connectRowHook(QListWidget *navigation, int row, QObject *context, std::function<void()> hook);
