#pragma once

#include "datanorm/dn_run_records.h"

#include <atomic>
#include <functional>

// Progress of the file being read: bytes done and bytes total. Called on the worker thread.
using DnProgressCallback = std::function<void(qint64 done, qint64 total)>;

// Reads one DATANORM delivery and, when import is set, writes it into the supplier's catalogue
// on a connection of its own in one transaction: all of it with a CSV article report under its
// final name, or nothing at all. A preview only counts and collects preview rows.
// The cancel flag is read before every line; expected failures end up in DnResult::error.
DnResult runDnImportJob(const DnOptions &options, bool import, const std::atomic_bool &cancel,
                        const DnProgressCallback &progress);

// Folder of the CSV article reports.
QString dnReportFolder();

// The run's messages as a text report in the report folder; its path, empty when none was written.
QString writeDnReport(const DnResult &result);
