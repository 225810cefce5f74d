#include "app/main_window.h"

#include <QSqlDatabase>
#include <QUuid>

MainWindow::MainWindow(const QString &databasePath, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Lumetta 0.10.0"));
    resize(1250, 760);
    connectionName = QStringLiteral("tolvanis_ui_") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    database.setDatabaseName(databasePath);
    database.open();
}

MainWindow::~MainWindow()
{
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
}
