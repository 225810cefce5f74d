/*
 * Gives an installed test action the whole job, so no window closes and quit() isn't called then.
 */
#include "backup/ui/restore_quit.h"

#include "core/test_seams.h"

#include <QApplication>

void runRestoreQuitAction()
{
    if (TestSeams::restoreQuitAction) {
        TestSeams::restoreQuitAction();
        return;
    }
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}
