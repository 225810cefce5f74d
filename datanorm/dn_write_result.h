#pragma once

// How a change of several rows in one transaction ended: the window names the step that failed.
enum class DnWriteResult {
    Written,
    NotBegun, // the transaction could not begin; nothing was tried
    Failed,   // a statement or the commit failed; everything was rolled back
};
