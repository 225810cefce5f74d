#pragma once

#include <QObject>

#include <functional>

class QLineEdit;

// Search fields reload their list once after a short pause instead of on every key: a burst of
// keystrokes runs one reload, and since the reload reads the field itself the final text wins.
// Used by the invoice, offer, partner and item pages.
namespace TlSearchDebounce {

constexpr int kDelayMs = 150;

// Runs `reload` once, `delayMs` after the last text change of `field`. The pending reload ends
// with `context` (normally the page that owns the list) or with the field.
void connect(QLineEdit *field, QObject *context, std::function<void()> reload, int delayMs = kDelayMs);

// True while a reload of the field waits for its pause.
bool isPending(QLineEdit *field);
// Runs a waiting reload at once (tools and tests that must not wait); false when none waited.
bool runPending(QLineEdit *field);

} // namespace TlSearchDebounce
