#pragma once

// Central item groups: one list of groups for the articles of every supplier catalogue and for the
// own items. They never touch a catalogue row or a price; they live in tables of their own.

#include <QSqlDatabase>
#include <QString>

class QWidget;

// Creates the three central tables and their two indexes when missing; the driver's text on failure.
bool createCentralItemGroupTables(QSqlDatabase db, QString *error);

// Readies the tables and takes over the groups of the two legacy per-supplier tables once per
// database. False after its message box was shown.
bool prepareCentralItemGroups(QSqlDatabase db, QWidget *parent);

// The table that records the finished take-over of the legacy groups.
QString centralItemGroupMigrationTable();
