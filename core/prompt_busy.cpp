/*
 * Shows a running job in a progress dialog and passes the user's wish to cancel on to the job's
 * owner. busyWindow() returns a WidgetBusyWindow, which holds a BusyDialog as a member and points
 * it back at itself. A cancel request from the button, a key or the close button arrives as the
 * dialog's canceled() signal, whose handler records it and calls onCancel. The dialog keeps its
 * own copy of the request, because its event handlers read it long after construction.
 */
#include "core/prompt_busy.h"

#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QProgressDialog>

namespace {

class BusyDialog final : public QProgressDialog
{
public:
    BusyDialog(QWidget *parent, const TlBusyRequest &request) : QProgressDialog(parent), m_request(request)
    {
        setWindowTitle(request.title);
        setLabelText(request.label);
        setRange(0, request.maximum);
        setMinimumDuration(request.minimumDurationMs);
        setObjectName(request.objectName);
        if (request.windowModal && !parent && request.applicationModalWithoutParent)
            setWindowModality(Qt::ApplicationModal);
        else
            setWindowModality(request.windowModal ? Qt::WindowModal : Qt::NonModal);
        // Reaching the maximum would otherwise reset and hide the dialog, but here the owner
        // decides when it goes.
        setAutoClose(false);
        setAutoReset(false);
        if (request.cancelText.isEmpty()) {
            setCancelButton(nullptr);
        } else {
            setCancelButtonText(request.cancelText);
        }
        if (request.keepOpenOnCancel || !request.userClosable) {
            // QProgressDialog's own cancel() hides the window; it must stay until the work has ended.
            disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
        }
        connect(this, &QProgressDialog::canceled, this, [this] {
            if (m_cancelRequested)
                return;
            // Set before the callback and never cleared, so a second click, or a cancel raised
            // while onCancel runs, does not call it again.
            m_cancelRequested = true;
            if (m_window && m_window->onCancel)
                m_window->onCancel();
        });
    }

    void setOwner(TlBusyWindow *window) { m_window = window; }
    bool cancelRequestedFlag() const { return m_cancelRequested; }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QDialog would reject itself on Escape. Here the key is swallowed, and it becomes a
        // cancel request only if a cancel text was given.
        if (event->key() == Qt::Key_Escape && !m_request.userClosable) {
            if (!m_request.cancelText.isEmpty())
                Q_EMIT canceled();
            event->accept();
            return;
        }
        QProgressDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        if (m_closing) {
            // The program closes the window once the work has ended: that is no cancel request.
            QDialog::closeEvent(event);
            return;
        }
        // The window stays up because the event is ignored. With a cancel text the attempt still
        // counts as a cancel request, without one it has no effect.
        if (!m_request.userClosable) {
            if (!m_request.cancelText.isEmpty())
                Q_EMIT canceled();
            event->ignore();
            return;
        }
        QProgressDialog::closeEvent(event);
    }

public:
    bool m_closing = false;

private:
    TlBusyRequest m_request;
    TlBusyWindow *m_window = nullptr;
    bool m_cancelRequested = false;
};

class WidgetBusyWindow final : public TlBusyWindow
{
public:
    WidgetBusyWindow(QWidget *parent, const TlBusyRequest &request) : m_dialog(parent, request)
    {
        m_dialog.setOwner(this);
        m_dialog.setValue(0);
    }
    ~WidgetBusyWindow() override
    {
        // Must come before close(), so that closeEvent() takes the path without canceled() and
        // onCancel is not called during destruction.
        m_dialog.m_closing = true;
        m_dialog.close();
    }
    void setLabel(const QString &text) override { m_dialog.setLabelText(text); }
    void setValue(int value) override { m_dialog.setValue(value); }
    void show() override { m_dialog.show(); }
    void hide() override
    {
        m_dialog.m_closing = true;
        m_dialog.hide();
        // Cleared again so that a user's close after the next show() is handled as the user's own.
        m_dialog.m_closing = false;
    }
    QObject *context() override { return &m_dialog; }
    bool cancelRequested() const override { return m_dialog.cancelRequestedFlag(); }

private:
    // A member, yet also a Qt child of the parent widget: this object has to be destroyed before
    // that parent.
    BusyDialog m_dialog;
};

} // namespace

std::unique_ptr<TlBusyWindow> TlPrompt::busyWindow(QWidget *parent, const TlBusyRequest &request)
{
    return std::make_unique<WidgetBusyWindow>(parent, request);
}
