#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QWidget;

// Import roles of a BauFaktura address.
namespace BfRole {
enum : int { None = 0, Customer = 1, Supplier = 2 };
}

// A field of an address row as text: strings unchanged, numbers in plain decimal form, booleans
// "true"/"false", anything else (also a missing member) empty; trimmed.
QString jsonFieldText(const QJsonObject &row, const QString &field);

// Reads the chosen address database: a copy of it in a temporary folder, behind a busy window. False
// after a box said why; on success *rows holds its addresses.
bool readBaufakturaAddressFile(QWidget *parent, const QString &path, QJsonArray *rows);

// Writes the table "Adressen" (its name found without regard to case) of the Access database at dbPath
// as one JSON array of row objects to outPath, with the mdbtools programs mdb-tables and mdb-json.
// On failure *errorText holds the tools' error output, or the list of the tables found.
bool exportBaufakturaAddresses(const QString &dbPath, const QString &outPath, QString *errorText);

// 0 not importable, 1 customer, 2 supplier, from the whole "Typ" text.
int baufakturaTypeToRole(const QJsonObject &row, bool untypedAsCustomers);
// The non-empty name lines joined by one blank, else the search name.
QString baufakturaDisplayName(const QJsonObject &row);
// "Kunde", "Lieferant" or "Nicht importieren".
QString baufakturaRoleText(int role);
