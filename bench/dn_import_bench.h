#pragma once

#include "bench/dn_delivery.h"
#include "datanorm/dn_run_records.h"

// The options the catalogue manager starts with: price group in field 12, discount group in 11.
DnOptions dnPresetOptions();

// Imports generated files for the supplier with those options, as the catalogue manager does;
// the import's report file is removed. False with the import's error.
bool importDnFiles(const DnDeliveryFiles &files, const QString &databaseName, int supplierId, bool replace,
                   QString *error);

struct DnBenchFigures
{
    qint64 dnImportMs = 0;
    // The search index taking over what the import noted, as the first browser opening does.
    qint64 dnSearchIndexMs = 0;
    // The same rows into the same table, triggers and indexes, the search index included.
    qint64 rawInsertMs = 0;
    qint64 rawSearchIndexMs = 0; // the search index's part of rawInsertMs
    qint64 peakRssKb = 0;
    DnResult result;
};

// Generates a delivery of that many articles in workFolder, imports it into a fresh database and
// inserts the same rows into a second fresh database through the SQLite C API; both databases
// carry the catalogue's search index, which takes the rows over after each.
bool runDnImportBench(qint64 articles, const QString &workFolder, DnBenchFigures *figures, QString *error);

// Peak resident memory of the process in KiB, and its reset (Linux; 0 / no-op elsewhere).
qint64 peakRssKb();
void resetPeakRss();
