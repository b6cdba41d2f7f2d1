#pragma once
// Runs a piece of a test in a forked child, for limits (RLIMIT_FSIZE, signal
// dispositions) that must not touch the test process itself.

#include <sys/types.h>

#include <functional>

// fork() once the request workers that have finished are joined: a child that
// ends counts every finished thread never joined as leaked under
// ThreadSanitizer, and would exit with its report instead of its own code.
pid_t forkWithWorkersJoined();

// The child's exit code (body's result, 0-255); -1 when it died by a signal
// or could not be started.
int runInForkedChild(const std::function<int()>& body);
