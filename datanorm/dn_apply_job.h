#pragma once

// Applies a compared DATANORM update to one supplier's catalogue: the files are proven to be the
// compared ones, a checked copy of the database is written first, and then articles, discount
// groups, the run row and the change log go in together in one transaction or not at all.

#include "datanorm/dn_change_records.h"
#include "datanorm/dn_compare_job.h"

#include <QSqlQuery>

#include <atomic>

DnApplyResult applyDnChanges(const DnChangeOptions &options, const QByteArray &expectedArticleSha256,
                             const QByteArray &expectedDiscountSha256, const std::atomic_bool &cancel,
                             const DnChangeProgress &progress);

// Executes the statement and finishes the query; false with the driver's text on failure.
bool execDnStatement(QSqlQuery &query, const QString &sql, QString *error);

// Folder of the safety copies written before an update.
QString dnBackupFolder(const QString &databaseName);

// A compare may be applied when it read article records and found nothing invalid.
bool dnCompareAllowsApply(const DnCompareResult &result);
// The summary of a successful apply, as the dialog shows it.
QString dnApplySuccessText(const DnApplyResult &result);
