#pragma once

#include <cstdint>

// The host's monotonic clock in milliseconds, never replaced by a test clock;
// the platform's socket deadlines use it.
uint64_t desktopMonotonicMs();
