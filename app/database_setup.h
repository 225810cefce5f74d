#pragma once

#include <QString>

// Opens the database at start-up and brings the base schema to its current step.
// Keeps its connection open until it is destroyed.
class DatabaseSetup
{
public:
    DatabaseSetup();
    ~DatabaseSetup();
    DatabaseSetup(const DatabaseSetup &) = delete;
    DatabaseSetup &operator=(const DatabaseSetup &) = delete;

    bool open(QString *error);
    QString databasePath() const { return m_databasePath; }
    QString connectionName() const { return m_connectionName; }

    // Same as open(), on an explicit file (tools and tests).
    bool openFile(const QString &filePath, QString *error);

private:
    bool runStep(const QString &statement);
    bool runLadder();
    bool runListIndexes();

    QString m_connectionName;
    QString m_databasePath;
    QString *m_error = nullptr;
};

// The folder and file name the program keeps its database under.
QString defaultDatabaseFolder();
QString defaultDatabasePath();
