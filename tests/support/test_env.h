#pragma once

#include "core/ui/wheel_guard.h"
#include "core/value_helpers.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QtTest>

// Every test gets its own XDG folders, HOME and TMPDIR before the application object exists,
// so no test touches a real user's data.
namespace TlTest {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, HOME and TMPDIR into a fresh folder.
// Returns that folder (kept until the process ends).
QString setUpEnvironment();
// Under the offscreen platform (the default of tests) the one screen gets this size; without it
// that screen is 800 × 800, smaller than the desktop the dialogs' starting sizes are made for.
// setUpEnvironment() gives 1920 × 1080; call again before the application object for another.
void useOffscreenScreen(const QSize &size);
QString environmentRoot();

// A fresh database through the program's own bootstrap, on a file in the test folder.
// The connection stays open until the process ends or closeDatabase() is called.
QSqlDatabase openBootstrappedDatabase(const QString &fileName = QStringLiteral("test.sqlite"),
                                      QString *error = nullptr);
void closeDatabase(const QString &connectionName);

// Prompt seam in test mode; answers and shown boxes are reset.
void resetPrompts();
// Texts of every prompt shown so far, "kind|title|text" each.
QStringList shownPrompts();
// True when a prompt of that kind was shown whose title and text contain the given parts.
bool wasShown(const QString &kind, const QString &titlePart, const QString &textPart = QString());

// The first push button below root with exactly this text, or null.
QPushButton *buttonByText(QWidget *root, const QString &text);

// Presses Esc in the next modal window as soon as it is shown, as a user would (into its focus widget).
// When the window stays open, its button with the fallback text is clicked: a box that ignores Esc
// then fails its test instead of hanging it.
void pressEscapeInNextModal(const QString &fallbackButton);

// Types the text into a search field and runs its reload at once instead of after the pause.
void searchFor(QLineEdit *field, const QString &text);

// Runs a query and returns its first column of the first row (invalid QVariant on failure).
QVariant scalar(QSqlDatabase db, const QString &sql);

} // namespace TlTest

// QTEST_MAIN with the temporary environment set first, on an offscreen screen of that size; widgets
// behave under the wheel as in the program, whose start-up installs the same guard.
#define TL_TEST_MAIN_ON_SCREEN(TestClass, screenSize)                                                        \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        TlTest::setUpEnvironment();                                                                          \
        TlTest::useOffscreenScreen(screenSize);                                                              \
        QApplication app(argc, argv);                                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                             \
        useGermanLocaleByDefault();                                                                          \
        installWheelGuard();                                                                                 \
        TlTest::resetPrompts();                                                                              \
        TestClass tc;                                                                                        \
        QTEST_SET_MAIN_SOURCE_PATH                                                                           \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }

#define TL_TEST_MAIN(TestClass) TL_TEST_MAIN_ON_SCREEN(TestClass, QSize(1920, 1080))
