/*
 * Runs the open-items computation and the reminder writer against the database from the command
 * line. Both commands are static Probe::Registrar objects, so constructing them ties a name and
 * help text to a lambda. That lambda checks its arguments, opens the database and returns the exit
 * code. The connection travels by name: Probe::openDatabase fills it in and QSqlDatabase::database
 * turns it into a handle.
 */
#include "tools/tlprobe/probe.h"

#include "core/db_util.h"
#include "core/value_helpers.h"
#include "payments/open_items.h"
#include "payments/reminder_pdf.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>

// The open-items list and the reminder PDF without the dialog.

static Probe::Registrar openItemsCommand(
    QStringLiteral("open-items"),
    QStringLiteral(
        "open-items [YYYY-MM-DD]  open invoices: number, customer, due date, open amount, days overdue"),
    [](const QStringList &args) {
        if (args.size() > 1)
            return Probe::fail(QStringLiteral("Aufruf: open-items [JJJJ-MM-TT]"));
        const QDate today =
            args.isEmpty() ? QDate::currentDate() : QDate::fromString(args.first(), Qt::ISODate);
        // Without an argument the current date is used, which is valid, so args.first() is reached
        // only when an argument exists.
        if (!today.isValid())
            return Probe::fail(QStringLiteral("Ungültiges Datum: %1").arg(args.first()));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        QList<OpenItem> items;
        if (!computeOpenItems(QSqlDatabase::database(connection), today, items, &error))
            return Probe::fail(error);
        QTextStream out(stdout);
        for (const OpenItem &item : items) {
            const QDate due = QDate::fromString(item.dueDate, Qt::ISODate);
            // Days are counted only for a readable due date before the chosen day: ten days
            // earlier gives 10, while due that same day, due later or an unreadable date gives 0.
            // The item is listed in all these cases.
            const qint64 overdue = due.isValid() && due < today ? due.daysTo(today) : 0;
            out << item.number << '\t' << item.customer << '\t' << item.dueDate << '\t'
                << formatCentsDe(item.openCents) << '\t' << overdue << '\n';
        }
        out << items.size() << " offene Posten\n";
        return 0;
    });

static Probe::Registrar reminderPdfCommand(
    QStringLiteral("reminder-pdf"),
    QStringLiteral("reminder-pdf INVOICE_NUMBER  writes the draft payment reminder, prints its path"),
    [](const QStringList &args) {
        if (args.size() != 1)
            return Probe::fail(QStringLiteral("Aufruf: reminder-pdf RECHNUNGSNUMMER"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QSqlDatabase db = QSqlDatabase::database(connection);
        QSqlQuery find(db);
        if (!prepareQuery(find, QStringLiteral("SELECT id FROM tl_invoices WHERE invoice_number = ? LIMIT 1"),
                          &error))
            return Probe::fail(error);
        find.addBindValue(args.first());
        if (!execPrepared(find, &error))
            return Probe::fail(error);
        // An unknown number is no SQL error and leaves the error text empty, so it gets its own
        // message.
        if (!find.next())
            return Probe::fail(QStringLiteral("Keine Rechnung %1.").arg(args.first()));
        // The writer takes the row id, not the printed number, which is why the lookup comes
        // first.
        const ReminderResult result = writeReminderPdf(db, find.value(0).toLongLong(), QDate::currentDate());
        if (!result.written())
            return Probe::fail(result.text);
        Probe::print(result.path);
        return 0;
    });
