#include "core/ui/window_size.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace TlWindowSize {

namespace {

QScreen *screenOf(const QWidget *window)
{
    // A dialog opens centred on its parent, so it shares the parent's screen.
    const QWidget *parent = window->parentWidget();
    if (QScreen *screen = parent ? parent->window()->screen() : window->screen())
        return screen;
    return QGuiApplication::primaryScreen();
}

QMargins frameOf(const QWidget *window)
{
    if (const QWindow *handle = window->windowHandle()) {
        const QMargins margins = handle->frameMargins();
        if (!margins.isNull())
            return margins;
    }
    // Before a window is shown its frame is unknown; this is what QDialog assumes for a title bar.
    return QMargins(10, 40, 10, 10);
}

} // namespace

QSize roomFor(const QWidget *window)
{
    const QScreen *screen = screenOf(window);
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QMargins frame = frameOf(window);
    const QSize free = screen->availableGeometry().size();
    return QSize(free.width() - frame.left() - frame.right(), free.height() - frame.top() - frame.bottom());
}

QSize fitted(const QWidget *window, const QSize &wanted)
{
    return wanted.boundedTo(roomFor(window));
}

void resizeWithin(QWidget *window, int width, int height)
{
    window->resize(fitted(window, QSize(width, height)));
}

} // namespace TlWindowSize
