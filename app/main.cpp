/*
 * Starts the program, runs its event loop and takes everything down again in a fixed order. The
 * single-instance check comes first, then the check of the data folder, then the database set-up,
 * and the main window is built only after these have passed. A failure at any of these steps gives
 * exit code 1, while a process that is not the primary instance skips the start and returns 0.
 */
#include "app/database_setup.h"
#include "app/main_window.h"
#include "app/restore_at_start.h"
#include "backup/backup_restore.h"
#include "core/edition.h"
#include "core/prompt.h"
#include "core/restore_lock.h"
#include "core/translations.h"
#include "core/ui/wheel_guard.h"
#include "core/value_helpers.h"
#include "platform/single_instance.h"

#include <QApplication>
#include <QPixmap>
#include <QSplashScreen>

#include <memory>

int main(int argc, char *argv[])
{
    int exitCode = 0;
    auto app = std::make_unique<QApplication>(argc, argv);
    setApplicationNames();
    useGermanLocaleByDefault();
    installGermanQtTranslations();
    // Before the first window, so no field of the program changes its value under a passing wheel.
    installWheelGuard();

    auto guard = std::make_unique<SingleInstanceGuard>(currentEditionNames());
    // Held shared from before the database opens until after its connections are gone.
    auto restoreLock = std::make_unique<RestoreLock>(defaultDatabaseFolder());
    // Declared out here, empty, so that they outlive the branch that fills them and the tear-down
    // can choose its own order. Leaving it to the scope would destroy setup before window, the
    // reverse of what is needed. Resetting a pointer that was never filled does nothing.
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QString> error;
    std::unique_ptr<DatabaseSetup> setup;
    std::unique_ptr<QSplashScreen> splash;
    std::unique_ptr<QPixmap> pixmap;

    if (guard->failed()) {
        TlPrompt::critical(nullptr, QStringLiteral("Einzelinstanz-Prüfung fehlgeschlagen"), guard->failure());
        exitCode = 1;
    } else if (guard->isPrimary() &&
               !guardDataFolderAtStart(defaultDatabaseFolder(), restoreScriptPathBesideExecutable(),
                                       restoreLock.get())) {
        exitCode = 1;
    } else if (guard->isPrimary()) {
        pixmap = std::make_unique<QPixmap>(QStringLiteral(":/branding/intro.png"));
        if (pixmap->isNull())
            pixmap->load(QCoreApplication::applicationDirPath() + QStringLiteral("/intro.png"));
        const bool splashShown = !pixmap->isNull();
        // The image is fitted into 1100 × 619 with its proportions kept, so a 1000 × 1000 image
        // becomes 619 × 619.
        splash = std::make_unique<QSplashScreen>(
            splashShown ? pixmap->scaled(1100, 619, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        : QPixmap());
        const auto splashMessage = [&](const QString &text) {
            if (!splashShown)
                return;
            splash->showMessage(text, Qt::AlignHCenter | Qt::AlignBottom, Qt::white);
            // The event loop does not run before exec(), so pending events are handled here to get
            // the splash and its text painted.
            QCoreApplication::processEvents();
        };
        if (splashShown)
            splash->show();
        splashMessage(QStringLiteral("Lumetta  |  Datenbank öffnen ..."));

        setup = std::make_unique<DatabaseSetup>();
        error = std::make_unique<QString>();
        if (!setup->open(error.get())) {
            TlPrompt::critical(nullptr, QStringLiteral("Datenbankfehler"),
                               QStringLiteral("Die Datenbank konnte nicht initialisiert werden:\n") + *error,
                               QMessageBox::Ok, QMessageBox::NoButton);
            exitCode = 1;
        } else {
            splashMessage(QStringLiteral("Lumetta  |  Hauptfenster aufbauen ..."));
            // The window gets the path and opens a connection of its own; the one held by setup
            // stays open beside it until the tear-down.
            window = std::make_unique<MainWindow>(setup->databasePath());
            window->show();
            guard->publishWindow(window.get());
            if (splashShown)
                splash->finish(window.get());
            exitCode = QApplication::exec();
        }
    }

    // Tear-down in a fixed order: window (and its connection), bootstrap connection, restore lock,
    // splash, single-instance handles, application object.
    window.reset();
    error.reset();
    setup.reset();
    restoreLock.reset();
    splash.reset();
    pixmap.reset();
    guard.reset();
    // The application object goes last, after the widgets and the pixmap that depend on it.
    app.reset();
    return exitCode;
}
