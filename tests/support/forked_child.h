#pragma once
// Runs a piece of a test in a forked child, for limits (RLIMIT_FSIZE, signal
// dispositions) that must not touch the test process itself.

#include <functional>

// The child's exit code (body's result, 0-255); -1 when it died by a signal
// or could not be started.
int runInForkedChild(const std::function<int()>& body);
