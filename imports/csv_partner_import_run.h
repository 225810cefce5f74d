#pragma once

#include "imports/csv_partner_fields.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// The CSV import run: new partners only, all rows in one transaction, a report per row.

struct CsvImportOutcome
{
    enum Stage {
        Done,        // committed; counters and report are valid
        ReadFailed,  // the existing numbers could not be read; nothing written
        BeginFailed, // no transaction; nothing written
        Aborted      // a statement or the commit failed; rolled back
    };
    Stage stage = Done;
    int imported = 0;
    int duplicates = 0;
    int invalid = 0;
    int supplierNumbersTakenOver = 0;
    QStringList report;
    QString error;
};

// Writes the given rows (indexes into records, in this order) as new business partners, every customer
// mirrored into the legacy customers table and linked, as the partner editor does. Rows without a name or
// a needed number are invalid, rows that clash with a partner, a legacy customer number or an earlier row
// are skipped. Any database error rolls the whole run back. progress, when given, hears (rows done, rows).
CsvImportOutcome runCsvPartnerImport(QSqlDatabase db, const QList<QStringList> &records,
                                     const CsvPartnerMapping &mapping, const QList<int> &rows,
                                     const std::function<void(int, int)> &progress = nullptr);

// "Übernommen: ...\nDuplikate übersprungen: ...": the counters of a finished run.
QString csvImportSummary(const CsvImportOutcome &outcome);
