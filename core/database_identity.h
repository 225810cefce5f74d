#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The program's mark in the SQLite header (PRAGMA application_id, the letters "Tolv"). A new database
// gets it before its first table; databases of earlier versions carry 0.
inline constexpr qint32 kTolvanisApplicationId = 0x546F6C76;

// Every table the program creates, including the legacy tables a migration still reads. The restore
// script keeps the same list.
const QStringList &knownTolvanisTables();

// The newest step of the base schema ladder; a database recording a later one comes from a newer
// version of the program, which may have changed tables this version would touch. The restore
// script keeps the same step.
inline constexpr int kBaseSchemaStep = 8;

// The newest step recorded in "schema_migrations"; 0 when the database keeps no steps (no such table
// or no version column, as with early versions). False when it cannot be read; error then holds the
// driver's text.
bool recordedSchemaStep(QSqlDatabase db, qint64 *step, QString *error = nullptr);

// The refusal of a database whose recorded step is newer than kBaseSchemaStep.
QString newerSchemaText(const QString &file, qint64 step);

enum class DatabaseOwner {
    Own,     // the program's application id, or id 0 with tables the program knows and no other
    Blank,   // id 0 and no table at all: a file nobody has filled yet
    Foreign, // another application id, or a table the program does not know
};

// Reads the application id and the table names on an open connection and tells whose the file is.
// False when they cannot be read (no SQLite file, unreadable); error then holds the driver's text.
bool databaseOwner(QSqlDatabase db, DatabaseOwner *owner, QString *error = nullptr);
