#pragma once

// Spin boxes, date and time edits and combo boxes hold values nobody means to change by scrolling
// past them. Once installed, every such widget of the application takes keyboard focus from a click
// or Tab but no longer from the wheel, and without focus it leaves the wheel to the form or table
// around it, which then scrolls.
//
// Qt hands focus to a widget with Qt::WheelFocus before any event filter sees the wheel event, so
// the guard drops the wheel bit from the focus policy when a widget is polished, and refuses the
// wheel event of a widget without focus, leaving it ignored so that Qt passes it to the parent.

// Installs the one guard on the application object; a second call does nothing. The program's
// start-up calls it before the first window is built.
void installWheelGuard();
