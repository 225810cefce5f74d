#pragma once

// Compares a supplier's DATANORM update (.001 and optionally .rab) with the stored catalogue
// and discount groups on a read-only connection of its own; writes nothing.

#include "datanorm/dn_change_records.h"

#include <atomic>
#include <functional>

using DnChangeProgress = std::function<void(qint64 done, qint64 total)>;

// Runs to the end of both files, the first error or a cancel; bad records are only counted.
DnCompareResult compareDnFiles(const DnChangeOptions &options, const std::atomic_bool &cancel,
                               const DnChangeProgress &progress);

// SHA-256 of the whole file as 64 lower-case hex characters; empty with error set on failure.
QByteArray dnFileSha256(const QString &path, QString *error);
