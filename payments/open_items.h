#pragma once

// Open items of issued invoices and the stored reminder PDFs of one invoice; no widgets here.

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct OpenItem
{
    qint64 invoiceId = 0;
    QString number;      // invoice_number as stored
    QString customer;    // customer_name as stored
    QString invoiceDate; // ISO as stored
    QString dueDate;     // ISO as stored
    qint64 grossCents = 0;
    qint64 openCents = 0;
    bool overdue = false; // a valid due date before today
};

// Every issued, not cancelled, not cancelling invoice and no advance settled in a final invoice,
// with an amount still open, by due date then id. A failed read of the list, the gross totals or the paid
// sums returns false with the error: an unreadable sum must not look like "nothing open".
bool computeOpenItems(QSqlDatabase db, const QDate &today, QList<OpenItem> &items, QString *error = nullptr);

// The invoice number as it stands in reminder file names: trimmed, every character but A-Z, a-z,
// 0-9, "_" and "-" replaced by "_"; the row id when nothing is left.
QString reminderSafeNumber(const QString &invoiceNumber, qint64 invoiceId);
// "Mahnungen" in the data root; not created here.
QString remindersFolder();
// File names of the stored reminders of exactly this invoice, newest first.
QStringList findReminderPdfs(const QString &folder, const QString &invoiceNumber, qint64 invoiceId);
