/*
 * Delays a search field's reload until typing pauses. The state is a single-shot timer stored as a
 * named child of the field, which connect() creates and the other two functions look up, so no
 * separate bookkeeping is needed.
 */
#include "core/ui/search_debounce.h"

#include <QLineEdit>
#include <QTimer>

namespace {

const char *const kTimerName = "tl_search_debounce";

QTimer *timerOf(QLineEdit *field)
{
    return field ? field->findChild<QTimer *>(QLatin1String(kTimerName), Qt::FindDirectChildrenOnly)
                 : nullptr;
}

} // namespace

namespace TlSearchDebounce {

void connect(QLineEdit *field, QObject *context, std::function<void()> reload, int delayMs)
{
    if (!field || !context || !reload)
        return;
    // A further call for the same field shares its timer: the new delay replaces the old one, and
    // the new reload runs beside the earlier ones.
    QTimer *timer = timerOf(field);
    if (!timer) {
        timer = new QTimer(field);
        timer->setObjectName(QLatin1String(kTimerName));
        timer->setSingleShot(true);
    }
    // With 150 ms, keys at 0 and 100 ms lead to one reload at about 250 ms.
    timer->setInterval(delayMs);
    // Each key restarts the pause.
    QObject::connect(field, &QLineEdit::textChanged, timer, qOverload<>(&QTimer::start));
    QObject::connect(timer, &QTimer::timeout, context, std::move(reload));
}

bool isPending(QLineEdit *field)
{
    const QTimer *timer = timerOf(field);
    return timer && timer->isActive();
}

bool runPending(QLineEdit *field)
{
    QTimer *timer = timerOf(field);
    if (!timer || !timer->isActive())
        return false;
    // Stopped first, so the same wait does not fire a second time after the direct call.
    timer->stop();
    // timeout() is a private signal: raised through the meta-object, directly.
    return QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

} // namespace TlSearchDebounce
