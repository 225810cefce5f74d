/*
 * Gives the main window a title bar of its own in place of the system frame.
 * installCompactTitleBar() wraps the former central widget and a new Bar in one column, then
 * switches the frame off. The Bar turns clicks and drags into calls on targetWindow, a guarded
 * pointer that is tested before use because it turns null with the window. Button and double click
 * share toggleMaximized(), which ends in updateMaximizeButton() so that symbol and window state
 * agree.
 */
#include "app/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace TlCompactTitle0959 {

namespace {

// The order of the calls is the order from left to right. The name matters: the style sheet finds
// the close button by it.
QToolButton *titleButton(Bar *bar, QHBoxLayout *layout, const QString &name, const QString &text,
                         const QString &toolTip)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(toolTip);
    button->setFixedSize(44, 36);
    layout->addWidget(button);
    return button;
}

} // namespace

Bar::Bar(QWidget *window) : QFrame(window), targetWindow(window)
{
    // The style sheet below, the once-check in installCompactTitleBar() and applyTitleOrder() all
    // look the bar up by this name, so it has to change in all of them together.
    setObjectName(QStringLiteral("tl_compact_title_0959"));
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The two background entries keep this exact form: the title shell later replaces them by text.
    setStyleSheet(QStringLiteral(
        "QFrame#tl_compact_title_0959 { background:#16263c; border:none; } "
        "QLabel#tl_compact_title_caption_0959 { color:white; background:transparent; font-size:12px; "
        "font-weight:600; } "
        "QLabel#tl_compact_title_icon_0959 { background:transparent; border:none; } "
        "QToolButton { background:transparent; color:white; border:none; border-radius:2px; font-size:16px; "
        "min-width:42px; min-height:30px; } "
        "QToolButton:hover { background:#365574; } "
        "QToolButton#tl_compact_close_0959:hover { background:#b43d3d; }"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 0, 0);
    layout->setSpacing(6);

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("tl_compact_title_icon_0959"));
    icon->setFixedSize(30, 30);
    icon->setAlignment(Qt::AlignCenter);
    // Read once, here: the window needs its icon before the bar is built, or the bar keeps the
    // letters.
    const QIcon windowIcon = window ? window->windowIcon() : QIcon();
    if (windowIcon.isNull())
        icon->setText(QStringLiteral("TL"));
    else
        icon->setPixmap(windowIcon.pixmap(29, 29));
    // Presses on the labels reach the bar, so they start a drag too.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);

    auto *caption = new QLabel(QStringLiteral("Lumetta\nVersion 0.9.68"), this);
    caption->setObjectName(QStringLiteral("tl_compact_title_caption_0959"));
    caption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(caption);
    layout->addStretch(1);

    QToolButton *minimize = titleButton(this, layout, QStringLiteral("tl_compact_min_0959"),
                                        QStringLiteral("\u2013"), QStringLiteral("Minimieren"));
    maximizeButton = titleButton(this, layout, QStringLiteral("tl_compact_max_0959"),
                                 QStringLiteral("\u25A1"), QStringLiteral("Maximieren / Wiederherstellen"));
    QToolButton *close = titleButton(this, layout, QStringLiteral("tl_compact_close_0959"),
                                     QStringLiteral("\u00D7"), QStringLiteral("Schließen"));

    connect(minimize, &QToolButton::clicked, this, [this] {
        if (targetWindow)
            targetWindow->showMinimized();
    });
    connect(maximizeButton, &QToolButton::clicked, this, [this] { toggleMaximized(this); });
    connect(close, &QToolButton::clicked, this, [this] {
        if (targetWindow)
            targetWindow->close();
    });
}

Bar::~Bar()
{
    // Drops the reference only; the bar does not own the window.
    targetWindow.clear();
}

void Bar::mousePressEvent(QMouseEvent *event)
{
    // A maximised window is not dragged; the press goes on to QFrame.
    if (event->button() == Qt::LeftButton && targetWindow && !targetWindow->isMaximized()) {
        QWindow *handle = targetWindow->windowHandle();
        // The platform moves the window itself where it can. dragging then stays false, and
        // mouseMoveEvent() keeps out of it.
        if (handle && handle->startSystemMove()) {
            event->accept();
            return;
        }
        // Fallback: remember where inside the frame the pointer grabbed. Frame at (400,300) and
        // press at (500,310) give (100,10); with the pointer at (520,330) the window goes to
        // (420,320).
        dragOffset = event->globalPosition().toPoint() - targetWindow->frameGeometry().topLeft();
        dragging = true;
        event->accept();
        return;
    }
    QFrame::mousePressEvent(event);
}

void Bar::mouseMoveEvent(QMouseEvent *event)
{
    // buttons() holds what is pressed during the move, so a drag whose release never arrived here
    // does not pull the window along.
    if (dragging && (event->buttons() & Qt::LeftButton) && targetWindow) {
        targetWindow->move(event->globalPosition().toPoint() - dragOffset);
        event->accept();
        return;
    }
    QFrame::mouseMoveEvent(event);
}

void Bar::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    QFrame::mouseReleaseEvent(event);
}

void Bar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // Returns before the base class, whose default treats a double click as another press and
        // could start a drag.
        toggleMaximized(this);
        event->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

void toggleMaximized(Bar *bar)
{
    if (!bar || !bar->targetWindow)
        return;
    if (bar->targetWindow->isMaximized())
        bar->targetWindow->showNormal();
    else
        bar->targetWindow->showMaximized();
    updateMaximizeButton(bar);
}

void updateMaximizeButton(Bar *bar)
{
    if (!bar || !bar->maximizeButton)
        return;
    // Without a window the button shows the state for "not maximised".
    const bool maximized = bar->targetWindow && bar->targetWindow->isMaximized();
    bar->maximizeButton->setText(maximized ? QStringLiteral("\u2750") : QStringLiteral("\u25A1"));
    bar->maximizeButton->setToolTip(maximized ? QStringLiteral("Wiederherstellen")
                                              : QStringLiteral("Maximieren"));
}

} // namespace TlCompactTitle0959

void installCompactTitleBar(QMainWindow *window)
{
    // The search covers all descendants, so it still finds the bar after applyTitleOrder() has
    // moved it into the shell.
    if (!window || window->findChild<QWidget *>(QStringLiteral("tl_compact_title_0959")))
        return;
    // Taken out first, so that setCentralWidget() below finds no old central widget to delete.
    // Without one the window stays as it is.
    QWidget *central = window->takeCentralWidget();
    if (!central)
        return;
    // The bar shows logo and product name now.
    if (auto *brandHeader = central->findChild<QWidget *>(QStringLiteral("brandHeader"))) {
        brandHeader->hide();
        // Keeps the header from taking up room even if it is shown again.
        brandHeader->setFixedHeight(0);
    }
    auto *wrapper = new QWidget(window);
    wrapper->setObjectName(QStringLiteral("tl_compact_wrapper_0959"));
    auto *layout = new QVBoxLayout(wrapper);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new TlCompactTitle0959::Bar(window), 0);
    layout->addWidget(central, 1);
    window->setCentralWidget(wrapper);
    // Changing the flags hides a window that is already visible, so it has to be shown after this.
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
    // Without a frame the lower right corner is the only place left to resize from.
    if (auto *statusBar = window->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly))
        statusBar->setSizeGripEnabled(true);
}
