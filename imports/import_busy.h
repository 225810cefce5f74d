#pragma once

#include <QString>

#include <atomic>
#include <functional>

class QWidget;

// Runs work on a worker thread while a window-modal busy window keeps the program painting and takes
// the input; the caller continues when the work has ended. work must not touch widgets or the GUI
// connection. With limitMs > 0 the stop flag is raised when that time has passed; the result is then
// false (the work still ran to its end, which it should reach quickly once stop is set).
bool runBusy(QWidget *parent, const QString &text, int limitMs,
             const std::function<void(const std::atomic_bool &stop)> &work);
