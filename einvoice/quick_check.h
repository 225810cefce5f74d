#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Findings of the local quick check of one UBL file: errors, hints to check, and the result line
// (present only when there is no error).
struct QuickCheckResult
{
    QStringList errors;
    QStringList hints;
    QStringList results;
};

// Looks at the visible mandatory data, formats and totals of an XRechnung in UBL syntax.
// Never fails: every problem becomes a finding.
QuickCheckResult quickCheckXRechnungFile(const QByteArray &bytes);
// The report as HTML; every title and finding is escaped.
QString renderQuickCheckHtml(const QByteArray &bytes);
void appendHtmlListSection(QString &html, const QString &title, const QStringList &entries);
// Structure and check digits (ISO 13616, modulo 97); blanks are ignored.
bool isValidIban(QString iban);
