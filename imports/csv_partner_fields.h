#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The 16 partner fields a CSV column can be mapped to, and what a mapped record means.

namespace CsvField {
enum : int {
    CustomerNumber = 0,
    SupplierNumber,
    Name,
    FirstName,
    LastName,
    Street,
    Zip,
    City,
    Country,
    Phone,
    Email,
    Website,
    VatId,
    Iban,
    Bic,
    Type,
    Count
};
}

// Role flags of a partner row.
namespace CsvRole {
enum : int { Customer = 1, Supplier = 2, Both = 3 };
}

// Field names in UI order ("Kundennummer", ..., "Typ").
QStringList csvPartnerFieldNames();

// Trimmed, case-folded, "ß" as "ss", every run outside a-z, 0-9, ä, ö, ü removed.
QString normalizeCsvHeader(const QString &text);

// For each field in UI order the first header column whose normalised text is one of its aliases, or -1.
QList<int> autoMapCsvHeader(const QStringList &header);

struct CsvPartnerMapping
{
    QList<int> columns = QList<int>(CsvField::Count, -1); // header column per field, -1 unmapped
    int defaultRole = CsvRole::Customer;                  // role of rows whose type says nothing
};

// The record's cell in the field's column, trimmed; empty when unmapped or the record is shorter.
QString csvMappedCellText(const CsvPartnerMapping &mapping, int field, const QStringList &record);
// "Name / Firma", else first and last name joined by one blank.
QString csvPartnerName(const CsvPartnerMapping &mapping, const QStringList &record);
// Role flags from the "Typ" text, else the default role.
int csvImportRole(const CsvPartnerMapping &mapping, const QStringList &record);
// "Kunde", "Lieferant" or "Beides".
QString csvRoleText(int role);
// True when "Name / Firma" or both "Vorname" and "Nachname" are mapped.
bool csvNameMapped(const CsvPartnerMapping &mapping);
