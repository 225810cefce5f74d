#pragma once

// What runs once the restore script has started: all windows close and the event loop quits, unless a
// test has put its own action in core/test_seams.h.
void runRestoreQuitAction();
