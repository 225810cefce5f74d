#include "tools/tlprobe/probe.h"

#include "app/main_window.h"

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
        if (!ok || row < 0 || row > 8)
            return Probe::fail(QStringLiteral("ROW muss zwischen 0 und 8 liegen: ") + args.at(0));
        QString connection;
        QString error;
        if (!Probe::openDatabase(&connection, &error))
            return Probe::fail(error);
        const QString databasePath = QSqlDatabase::database(connection, false).databaseName();
        int result = 0;
        {
            auto window = std::make_unique<MainWindow>(databasePath);
            window->show();
            settle(100);
            window->navigation->setCurrentRow(row);
            settle(400);
            if (!window->grab().save(args.at(1), "PNG"))
                result = Probe::fail(QStringLiteral("Bild konnte nicht gespeichert werden: ") + args.at(1));
            else
                Probe::print(args.at(1));
        }
        Probe::closeDatabase(connection);
        return result;
    });
