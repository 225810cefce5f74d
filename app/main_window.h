#pragma once

#include <QMainWindow>
#include <QSqlDatabase>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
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
