#pragma once

#include "core/database_identity.h"

#include <QSqlDatabase>
#include <QSqlError>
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

    // Refuses, changing nothing, a data folder it cannot write in, a file that is not the
    // program's own database (another program's SQLite file, no SQLite file at all) and a database
    // of a newer version. Every failure text is German, names the file and keeps the driver's
    // text on a second line.
    bool open(QString *error);
    QString databasePath() const { return m_databasePath; }
    QString connectionName() const { return m_connectionName; }

    // Same as open(), on an explicit file (tools and tests).
    bool openFile(const QString &filePath, QString *error);

private:
    bool runStep(const QString &statement);
    bool claimDatabase();
    bool runLadder();
    bool runListIndexes();
    bool fail(const QString &text);

    QString m_connectionName;
    QString m_databasePath;
    QString *m_error = nullptr;
    QSqlError m_stepError;
};

// The folder and file name the program keeps its database under.
QString defaultDatabaseFolder();
QString defaultDatabasePath();

// Gives a further connection of the program (the window's) the settings of connectionPragmas(); a
// failing one does not keep the others from running, and the connection stays usable either way.
void applyConnectionPragmas(QSqlDatabase db);
