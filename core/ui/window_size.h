#pragma once

#include <QSize>

class QWidget;

// Starting sizes of the program's dialogs. A dialog keeps the size it is designed for where the
// screen has room for it; on a small screen (a 1366 × 768 laptop) it starts as large as the
// screen's free area leaves beside the window frame, so its buttons are not below the edge.
namespace TlWindowSize {

// Room for a window's contents: the free area of the screen it opens on (its parent's screen,
// else its own) less the window frame.
QSize roomFor(const QWidget *window);

// `wanted`, shrunk in each direction to the room of the window's screen.
QSize fitted(const QWidget *window, const QSize &wanted);

// window->resize() to the fitted size.
void resizeWithin(QWidget *window, int width, int height);

} // namespace TlWindowSize
