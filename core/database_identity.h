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

enum class DatabaseOwner {
    Own,     // the program's application id, or id 0 with tables the program knows and no other
    Blank,   // id 0 and no table at all: a file nobody has filled yet
    Foreign, // another application id, or a table the program does not know
};

// Reads the application id and the table names on an open connection and tells whose the file is.
// False when they cannot be read (no SQLite file, unreadable); error then holds the driver's text.
bool databaseOwner(QSqlDatabase db, DatabaseOwner *owner, QString *error = nullptr);
