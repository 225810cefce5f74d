#pragma once

// The checked sample: the combined control PDF, drawn only after the print-release check found no
// error, and, on request, stored with a check report that certifies the PDF and the template by
// their SHA-256 sums.

#include "forms/print_release.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

#include <functional>

using ControlPdfRenderer =
    std::function<bool(QSqlDatabase db, const FormInvoiceData &data, const QJsonObject &form,
                       const QString &path, QString *message)>;

// "MUSTER_" + the number made safe for a file name (cut to 70 characters) + ".pdf".
QString checkedSampleFileName(const QString &number);

struct CheckedSamplePaths
{
    QString pdf;
    QString report;
};
// ".pdf" appended unless the name ends with it in any case; the report beside it.
CheckedSamplePaths checkedSamplePaths(const QString &chosen);

// The report of a checked sample; checksums as 64 lower-case hexadecimal digits.
QString checkedSampleReport(const TemplateCheckRun &run, const QString &pdfFileName,
                            const QByteArray &pdfSha256, const QByteArray &templateSha256,
                            const QDateTime &createdAt);

// Writes the PDF and its report for a chosen target, never over an existing file. Either both
// files are there afterwards or neither was created. The run must be free of errors. Without a
// renderer the combined control PDF is drawn.
bool writeCheckedSample(QSqlDatabase db, const TemplateCheckRun &run, const QString &chosen,
                        CheckedSamplePaths *paths, QString *error, const ControlPdfRenderer &render = {});
