#pragma once

#include <functional>

// What runs once the restore script has started: by default all windows close and the event loop
// quits. Tests put their own action here so the test process keeps running.
void setRestoreQuitAction(std::function<void()> action);
void runRestoreQuitAction();
