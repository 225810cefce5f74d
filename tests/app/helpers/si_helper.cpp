// Stand-in for the program's start-up in the single-instance tests: the same guard and edition,
// a bare window instead of the database and main window, and one line on stdout per event.
#include "core/edition.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QEvent>
#include <QProcess>
#include <QThread>
#include <QWidget>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class StateWatch : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            auto *window = static_cast<QWidget *>(watched);
            if (!window->isMinimized())
                say("wiederhergestellt");
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setApplicationNames();
    const QStringList args = app.arguments();

    SingleInstanceGuard guard(currentEditionNames());
    if (guard.failed()) {
        say("zustand fehler " + guard.failure().toUtf8());
        return 1;
    }
    if (!guard.isPrimary()) {
        say("zustand spaeter " + QCoreApplication::applicationName().toUtf8());
        return 0;
    }
    say("zustand primaer " + QCoreApplication::applicationName().toUtf8() + ' ' +
        QByteArray::number(qint64(::getpid())));

    // Stands for a slow database start: later starts find no window yet.
    const int delay = args.indexOf(QStringLiteral("--verzoegerung"));
    if (delay > 0 && delay + 1 < args.size())
        QThread::msleep(args.at(delay + 1).toULong());

    // Stands for a detached child of the program, such as the restore script.
    if (args.contains(QStringLiteral("--kind"))) {
        QProcess child;
        child.setProgram(QStringLiteral("sleep"));
        child.setArguments({QStringLiteral("30")});
        child.setStandardInputFile(QProcess::nullDevice());
        child.setStandardOutputFile(QProcess::nullDevice());
        child.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        child.startDetached(&pid);
        say("kind " + QByteArray::number(pid));
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Einzelinstanz-Test"));
    window.resize(320, 200);
    StateWatch watch;
    if (args.contains(QStringLiteral("--minimiert")))
        window.showMinimized();
    else
        window.show();
    window.installEventFilter(&watch);
    guard.setActivationObserver([](bool active) { say(active ? "anfrage aktiv" : "anfrage blinkt"); });
    guard.publishWindow(&window);
    say("fenster veroeffentlicht");
    return QApplication::exec();
}
