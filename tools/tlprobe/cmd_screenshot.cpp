/*
 * Draws real windows of the application into PNG files. Each command builds its widget, shows it,
 * lets the event loop run for a while through settle and then grabs the picture, because pages may
 * finish their content in timers after being shown. The widgets live in an inner block so that
 * they are destroyed before the connection is closed behind them.
 */
#include "tools/tlprobe/probe.h"

#include "app/main_window.h"
#include "einvoice/incoming_reader.h"
#include "incoming/ui/incoming_editor.h"
#include "incoming/ui/incoming_invoices_widget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPixmap>
#include <QSqlDatabase>
#include <QTimer>

#include <memory>

namespace {

// Lets zero-delay and short single shots of the pages run before the picture is taken.
void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    // Each round handles waiting events and then sleeps in a nested loop of about 20 ms, so timers
    // can fire without the loop spinning. Time is checked between rounds only: settle(100) lasts
    // at least 100 ms and can run somewhat over.
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace

static Probe::Registrar screenshot(
    QStringLiteral("screenshot"),
    QStringLiteral("screenshot ROW FILE.png  draw the main window with navigation row ROW (0-8) current"),
    [](const QStringList &args) {
        if (args.size() != 2)
            return Probe::fail(QStringLiteral("Aufruf: screenshot ROW FILE.png"));
        bool ok = false;
        const int row = args.at(0).toInt(&ok);
        // The limits match the navigation rows named in the help text. Text that is no number is
        // refused with the same message.
        if (!ok || row < 0 || row > 8)
            return Probe::fail(QStringLiteral("ROW muss zwischen 0 und 8 liegen: ") + args.at(0));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        // The window is built from a database path, not from a connection, so only the name is
        // taken from the one opened here.
        const QString databasePath = QSqlDatabase::database(connection, false).databaseName();
        int result = 0;
        {
            auto window = std::make_unique<MainWindow>(databasePath);
            window->show();
            // The window's first events run before the row is changed, and the new page then gets
            // a longer wait of its own.
            settle(100);
            window->navigation->setCurrentRow(row);
            settle(400);
            // The format is given explicitly, so the file is a PNG whatever its name ends in.
            if (!window->grab().save(args.at(1), "PNG"))
                result = Probe::fail(QStringLiteral("Bild konnte nicht gespeichert werden: ") + args.at(1));
            else
                Probe::print(args.at(1));
        }
        Probe::closeDatabase(connection);
        return result;
    });

static Probe::Registrar incomingEditorShot(
    QStringLiteral("incoming-editor-png"),
    QStringLiteral(
        "incoming-editor-png ID FILE.png [XML]  draw the incoming invoice editor for ID (-1: new), "
        "after taking over the e-invoice XML when one is given"),
    [](const QStringList &args) {
        bool ok = false;
        // A missing ID reads as an empty string, which fails the conversion, so the count can be
        // checked afterwards in the same condition.
        const int id = args.value(0).toInt(&ok);
        if (args.size() < 2 || args.size() > 3 || !ok)
            return Probe::fail(QStringLiteral("Aufruf: incoming-editor-png ID FILE.png [XML]"));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        int result = 0;
        {
            TlIncomingInvoicesWidget page(QSqlDatabase::database(connection));
            // The order of these two locals matters. The editor is a child of the page, and being
            // declared later it is destroyed first and leaves the page's child list. The other way
            // round, the page would delete an object that lives on the stack.
            TlIncomingInvoiceEditor editor(&page, id);
            // Only IDs from 1 up are loaded; -1, 0 or any other smaller number leaves the editor
            // as a new record.
            if (id >= 1 && !editor.loadIncomingInvoice())
                return Probe::fail(QStringLiteral("Datensatz nicht gefunden."));
            // The XML is applied after a stored invoice has been loaded, so its data lands on the
            // filled form.
            if (args.size() == 3) {
                IncomingEInvoiceData data;
                if (!readIncomingEInvoice(args.at(2), data, error, false))
                    return Probe::fail(error);
                editor.applyEInvoiceToForm(data, args.at(2), QByteArray());
            }
            // The amounts are brought up to date after loading and takeover, so the picture is
            // taken with both already in the form.
            editor.updateIncomingAmounts();
            editor.show();
            settle(300);
            if (!editor.grab().save(args.at(1), "PNG"))
                result = Probe::fail(QStringLiteral("Bild konnte nicht gespeichert werden: ") + args.at(1));
            else
                Probe::print(args.at(1));
        }
        Probe::closeDatabase(connection);
        return result;
    });
