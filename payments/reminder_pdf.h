#pragma once

// The draft payment reminder of one open, issued invoice, written into "Mahnungen": through the
// standard "Mahnung" template when one is set, otherwise in the fixed layout.

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

class QTextDocument;

struct ReminderResult
{
    QString path;  // the written file; empty on a refusal
    QString title; // of the refusal box
    QString text;
    bool information = false; // an information rather than a warning
    bool fullyPaid = false;   // nothing open: the caller reloads its list
    bool written() const { return !path.isEmpty(); }
};

// Writes the reminder; never overwrites a file ("_2", "_3", ... on the same day). Shows nothing.
ReminderResult writeReminderPdf(QSqlDatabase db, qint64 invoiceId, const QDate &today);

// "Zahlungserinnerung_Entwurf_<safe>_<yyyyMMdd>[_n].pdf": the first name not taken in the folder.
QString freeReminderPath(const QString &folder, const QString &safeNumber, const QDate &today);

// Document offsets at which each page's window begins when the laid-out document flows through
// windows of these heights: a page ends after its last whole line, never in the middle of one.
QList<qreal> reminderPageOffsets(QTextDocument &document, qreal firstWindow, qreal nextWindow);
