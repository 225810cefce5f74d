#pragma once

// Busy windows are part of the prompt seam: logic runs its work and reports progress through this
// interface, the window itself lives behind it. Logic includes no widget header for it.

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QWidget;

struct TlBusyRequest
{
    QString title;
    QString label;
    QString cancelText; // empty: no cancel button
    int maximum = 0;    // 0: no known progress (a moving bar)
    int minimumDurationMs = 0;
    bool windowModal = true;
    // When false, Escape and the close button do nothing: the window goes when the work has ended.
    bool userClosable = false;
    // When true, a cancel request leaves the window up (the work still has to roll back).
    bool keepOpenOnCancel = false;
    QString objectName;
    // With windowModal and no parent: modal to the whole application instead of to no window.
    bool applicationModalWithoutParent = false;
};

class TlBusyWindow
{
public:
    virtual ~TlBusyWindow() = default;
    virtual void setLabel(const QString &text) = 0;
    virtual void setValue(int value) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Lives as long as the window: queued calls from a worker use it as their context.
    virtual QObject *context() = 0;
    virtual bool cancelRequested() const = 0;
    // Called on the window's thread when the user asks to cancel.
    std::function<void()> onCancel;
};

namespace TlPrompt {
std::unique_ptr<TlBusyWindow> busyWindow(QWidget *parent, const TlBusyRequest &request);
} // namespace TlPrompt
