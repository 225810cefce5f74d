#include "backup/ui/restore_quit.h"

#include <QApplication>

namespace {

std::function<void()> &quitAction()
{
    static std::function<void()> action;
    return action;
}

} // namespace

void setRestoreQuitAction(std::function<void()> action)
{
    quitAction() = std::move(action);
}

void runRestoreQuitAction()
{
    if (quitAction()) {
        quitAction()();
        return;
    }
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}
