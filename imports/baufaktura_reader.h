#pragma once

#include "platform/child_process.h"

#include <QJsonObject>
#include <QString>

class TlBaufakturaImport;

// A field of an address row as text: strings unchanged, numbers in plain decimal form, booleans
// "true"/"false", anything else (also a missing member) empty; trimmed.
QString jsonFieldText(const QJsonObject &row, const QString &field);

// The dialog's "BauFaktura-Datei auswählen ...": a copy of the chosen address database is read in a
// temporary folder; on success the dialog's rows, source path and preview are replaced, on failure a
// box says why and the dialog stays as it was.
void readBaufakturaAddresses(TlBaufakturaImport *dialog);

// Writes the table "Adressen" (its name found without regard to case) of the Access database at dbPath
// as one JSON array of row objects to outPath, with the mdbtools programs mdb-tables and mdb-json.
// On failure *errorText holds the tools' error output, or the list of the tables found.
bool exportBaufakturaAddresses(const QString &dbPath, const QString &outPath, QString *errorText);

// Time limits of each mdbtools run; tests shorten them.
ChildProcessLimits baufakturaToolLimits();
void setBaufakturaToolLimits(const ChildProcessLimits &limits);
