#include "core/ui/wheel_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace {

const char *const kGuardName = "tl_wheel_guard";
// The one bit that Qt::WheelFocus adds to Qt::StrongFocus.
constexpr int kWheelBit = Qt::WheelFocus & ~Qt::StrongFocus;

bool holdsValue(QObject *object)
{
    return qobject_cast<QAbstractSpinBox *>(object) || qobject_cast<QComboBox *>(object);
}

class WheelGuard : public QObject
{
public:
    explicit WheelGuard(QObject *parent) : QObject(parent) { setObjectName(QLatin1String(kGuardName)); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Runs for every event of the application: leave at once for all but these two.
        const QEvent::Type type = event->type();
        if (type != QEvent::Polish && type != QEvent::Wheel)
            return QObject::eventFilter(watched, event);
        if (!holdsValue(watched))
            return QObject::eventFilter(watched, event);
        auto *widget = static_cast<QWidget *>(watched);
        if (type == QEvent::Polish) {
            if (widget->focusPolicy() & kWheelBit)
                widget->setFocusPolicy(Qt::FocusPolicy(widget->focusPolicy() & ~kWheelBit));
            return QObject::eventFilter(watched, event);
        }
        if (widget->hasFocus())
            return QObject::eventFilter(watched, event);
        // Consumed but left ignored: Qt then offers the wheel to the parents, up to the scroll area.
        event->ignore();
        return true;
    }
};

} // namespace

void installWheelGuard()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<QObject *>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new WheelGuard(app));
}
