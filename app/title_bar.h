#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>

class QMainWindow;
class QToolButton;

namespace TlCompactTitle0959 {

// Slim title bar of the frameless main window: icon, caption, minimise, maximise/restore, close.
// Dragging it moves the window, a double click maximises or restores it.
class Bar : public QFrame
{
public:
    explicit Bar(QWidget *window);
    ~Bar() override;

    QPointer<QWidget> targetWindow;
    QToolButton *maximizeButton = nullptr;
    bool dragging = false;
    QPoint dragOffset;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};

void toggleMaximized(Bar *bar);
void updateMaximizeButton(Bar *bar);

} // namespace TlCompactTitle0959

// Replaces the system frame of the window by the compact bar and hides the sidebar's brand
// header. Runs once per window.
void installCompactTitleBar(QMainWindow *window);
