/*
 * Checks the compact title bar on real main windows: how it is built in, what its icon and buttons
 * show, and how it reacts to the mouse. Tests build a small window, install the bar, find its
 * parts by object name and then compare the state of the window with that of the bar. Those object
 * names, and the members of Bar used here, have to stay in step with the title bar's code. Tests
 * that send mouse events through the window's handle first show the window and wait until it is
 * exposed, since the handle exists only from then on.
 */
#include "app/title_bar.h"
#include "tests/support/test_env.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace {

// A window shaped like the main window where the bar cares: central widget with a brand header.
std::unique_ptr<QMainWindow> makeWindow()
{
    // Layout and header belong to the central widget, and setCentralWidget() hands that to the
    // window, so the returned pointer frees them all.
    auto window = std::make_unique<QMainWindow>();
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *brandHeader = new QWidget(central);
    brandHeader->setObjectName(QStringLiteral("brandHeader"));
    brandHeader->setMinimumHeight(70);
    layout->addWidget(brandHeader);
    layout->addStretch();
    window->setCentralWidget(central);
    window->resize(800, 500);
    return window;
}

// Null when the window has no bar, which install() relies on for the window without a central
// widget.
TlCompactTitle0959::Bar *barOf(QWidget *window)
{
    return window->findChild<TlCompactTitle0959::Bar *>(QStringLiteral("tl_compact_title_0959"));
}

QToolButton *toolButton(QWidget *window, const char *name)
{
    return window->findChild<QToolButton *>(QLatin1String(name));
}

} // namespace

class TestTitleBar : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and data row. A window without an icon of its own falls back
    // to the application's, so a leftover there would replace the initials that iconOrInitials()
    // expects.
    void init() { QApplication::setWindowIcon(QIcon()); }
    void install();
    void iconOrInitials();
    void maximizeButton();
    void doubleClick_data();
    void doubleClick();
    void dragMovesWindow_data();
    void dragMovesWindow();
    void buttonsAfterWindowIsGone();
};

void TestTitleBar::install()
{
    auto window = makeWindow();
    // Switched off first, so that the check further down proves the installation switched it on.
    window->statusBar()->setSizeGripEnabled(false);
    // Remembered now, because the installation puts a wrapper in its place and moves it below the
    // bar.
    QWidget *formerCentral = window->centralWidget();
    installCompactTitleBar(window.get());
    // The second call must change nothing: still one bar, and a wrapper that holds the former
    // central widget rather than another wrapper.
    installCompactTitleBar(window.get());
    QCOMPARE(window->findChildren<QWidget *>(QStringLiteral("tl_compact_title_0959")).size(), 1);

    QWidget *wrapper = window->centralWidget();
    QCOMPARE(wrapper->objectName(), QStringLiteral("tl_compact_wrapper_0959"));
    auto *layout = wrapper->layout();
    QCOMPARE(layout->count(), 2);
    QCOMPARE(layout->itemAt(0)->widget(), barOf(window.get()));
    QCOMPARE(layout->itemAt(1)->widget(), formerCentral);

    auto *brandHeader = window->findChild<QWidget *>(QStringLiteral("brandHeader"));
    QVERIFY(brandHeader->isHidden());
    QCOMPARE(brandHeader->maximumHeight(), 0);
    // Compares the complete set of flags, so an additional one fails as well as a missing one.
    QCOMPARE(window->windowFlags(), Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    QVERIFY(window->statusBar()->isSizeGripEnabled());

    auto *caption = window->findChild<QLabel *>(QStringLiteral("tl_compact_title_caption_0959"));
    // The version is spelled out here, so this line has to follow whenever the caption's version
    // changes.
    QCOMPARE(caption->text(), QStringLiteral("Lumetta\nVersion 0.9.68"));
    QCOMPARE(toolButton(window.get(), "tl_compact_min_0959")->text(), QStringLiteral("\u2013"));
    QCOMPARE(toolButton(window.get(), "tl_compact_close_0959")->toolTip(), QStringLiteral("Schließen"));
    QVERIFY(barOf(window.get())->styleSheet().contains(QStringLiteral("background:#16263c")));
    QVERIFY(barOf(window.get())->styleSheet().contains(QStringLiteral("background:#365574")));

    // A window without a central widget gets no bar.
    QMainWindow empty;
    installCompactTitleBar(&empty);
    QVERIFY(!barOf(&empty));
}

void TestTitleBar::iconOrInitials()
{
    // Neither this window nor the application has an icon, so the label must fall back to text.
    auto plain = makeWindow();
    installCompactTitleBar(plain.get());
    auto *icon = plain->findChild<QLabel *>(QStringLiteral("tl_compact_title_icon_0959"));
    QCOMPARE(icon->text(), QStringLiteral("TL"));

    auto withIcon = makeWindow();
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    // Set before the installation; an icon changed afterwards is not covered here.
    withIcon->setWindowIcon(QIcon(pixmap));
    installCompactTitleBar(withIcon.get());
    icon = withIcon->findChild<QLabel *>(QStringLiteral("tl_compact_title_icon_0959"));
    // A QLabel shows either text or a pixmap, so both are checked to prove that the icon replaced
    // the initials.
    QVERIFY(icon->text().isEmpty());
    QVERIFY(!icon->pixmap().isNull());
}

void TestTitleBar::maximizeButton()
{
    auto window = makeWindow();
    installCompactTitleBar(window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QToolButton *maximize = toolButton(window.get(), "tl_compact_max_0959");
    QCOMPARE(maximize->text(), QStringLiteral("\u25A1"));
    // The tool tip names both directions only until the first change of state. After that it names
    // just the next action, which is why the text at the end differs from this one although the
    // window is back to normal.
    QCOMPARE(maximize->toolTip(), QStringLiteral("Maximieren / Wiederherstellen"));

    maximize->click();
    // The window system may apply the new state later, so the check repeats while events are
    // processed. Symbol and tool tip must already match once the state has changed.
    QTRY_VERIFY(window->isMaximized());
    QCOMPARE(maximize->text(), QStringLiteral("\u2750"));
    QCOMPARE(maximize->toolTip(), QStringLiteral("Wiederherstellen"));

    maximize->click();
    QTRY_VERIFY(!window->isMaximized());
    QCOMPARE(maximize->text(), QStringLiteral("\u25A1"));
    QCOMPARE(maximize->toolTip(), QStringLiteral("Maximieren"));

    toolButton(window.get(), "tl_compact_close_0959")->click();
    QTRY_VERIFY(!window->isVisible());
}

void TestTitleBar::doubleClick_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("left") << Qt::LeftButton << true;
    QTest::newRow("right") << Qt::RightButton << false;
}

void TestTitleBar::doubleClick()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, toggles);
    auto window = makeWindow();
    installCompactTitleBar(window.get());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto *caption = window->findChild<QLabel *>(QStringLiteral("tl_compact_title_caption_0959"));
    // Sent to the window's handle rather than to the bar, so Qt itself finds the widget under the
    // cursor. The position therefore has to be in window coordinates.
    QTest::mouseDClick(window->windowHandle(), button, Qt::NoModifier,
                       caption->mapTo(window.get(), caption->rect().center()));
    // For the right button there is no change to wait for, so a short pause gives a wrong toggle
    // time to show.
    QTest::qWait(20);
    QCOMPARE(window->isMaximized(), toggles);
}

void TestTitleBar::dragMovesWindow_data()
{
    QTest::addColumn<bool>("maximized");
    QTest::newRow("normal window follows") << false;
    QTest::newRow("maximised window stays") << true;
}

void TestTitleBar::dragMovesWindow()
{
    QFETCH(bool, maximized);
    auto window = makeWindow();
    installCompactTitleBar(window.get());
    window->move(100, 80);
    if (maximized)
        window->showMaximized();
    else
        window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Read only after the window is shown, because a maximised window need not be at the position
    // set above.
    const QPoint start = window->pos();

    // Pressed on the caption through the window, so the press finds its widget as a user's would:
    // the label lets it through to the bar.
    TlCompactTitle0959::Bar *bar = barOf(window.get());
    auto *caption = window->findChild<QLabel *>(QStringLiteral("tl_compact_title_caption_0959"));
    QWindow *handle = window->windowHandle();
    const QPoint pressAt = caption->mapTo(window.get(), caption->rect().center());
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, pressAt);
    // A press starts a drag only on a normal window; on a maximised one the flag must stay off.
    QCOMPARE(bar->dragging, !maximized);
    QTest::mouseMove(handle, pressAt + QPoint(60, 40));
    // The window moved with the cursor, so the cursor sits on the caption again.
    const QPoint releaseAt = maximized ? pressAt + QPoint(60, 40) : pressAt;
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, releaseAt);
    QVERIFY(!bar->dragging);

    if (maximized)
        QCOMPARE(window->pos(), start);
    else
        QCOMPARE(window->pos(), start + QPoint(60, 40));
}

void TestTitleBar::buttonsAfterWindowIsGone()
{
    auto window = makeWindow();
    installCompactTitleBar(window.get());
    TlCompactTitle0959::Bar *bar = barOf(window.get());
    // Keep the bar while its window goes.
    bar->setParent(nullptr);
    // Without a parent the bar is no longer deleted along with the window, so this pointer has to
    // own it.
    std::unique_ptr<TlCompactTitle0959::Bar> keeper(bar);
    window.reset();
    // The bar's reference must have become null by itself; the calls below then have to cope
    // without a window and leave the button on the symbol for the normal state.
    QVERIFY(!bar->targetWindow);
    TlCompactTitle0959::toggleMaximized(bar);
    TlCompactTitle0959::updateMaximizeButton(bar);
    QCOMPARE(bar->maximizeButton->text(), QStringLiteral("\u25A1"));
    // Sent to the bar directly, as the window and its handle are gone. With nothing to move, no
    // drag may begin.
    QTest::mousePress(bar, Qt::LeftButton);
    QVERIFY(!bar->dragging);
}

TL_TEST_MAIN(TestTitleBar)
#include "tst_title_bar.moc"
