#pragma once

// The audit trail of applied catalogue updates: one row per run and one per change it made.

#include <QSqlDatabase>
#include <QString>

// Creates the run and change-log tables with their indexes where they are missing, in one
// transaction; existing tables stay as they are. error may be null.
bool ensureDatanormRunSchema(QSqlDatabase db, QString *error);
