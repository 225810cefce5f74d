// Runs the backup page's restore in a process of its own, so a test can watch the program quit.
//   tl_restore_helper DATABASE SCRIPT BACKUPFOLDER
// Prints "beendet" once its event loop has ended; gives up with 3 after 60 s, a hang.

#include "backup/ui/backup_page.h"
#include "core/prompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    TlPrompt::setTestMode(true);
    TlPrompt::queueAnswer(arguments.at(3));
    TlPrompt::queueAnswer(int(QMessageBox::Yes));

    auto *page = new TlBackupWidget(arguments.at(1), arguments.at(2));
    page->show();
    QTimer::singleShot(0, page, [page] {
        for (QPushButton *button : page->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Sicherung wiederherstellen …"))
                button->click();
    });
    QTimer::singleShot(60000, [] { std::_Exit(3); });
    const int code = QApplication::exec();
    const bool closed = !page->isVisible();
    delete page;
    std::printf("%s\n", closed ? "beendet" : "offen");
    return code;
}
