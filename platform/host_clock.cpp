// The real clock. Tests and benchmarks link a manual clock in its place.
#include <cerrno>
#include <ctime>

#include <sched.h>

#include "host_clock.h"
#include "monotonic_clock.h"

uint32_t millis() { return static_cast<uint32_t>(desktopMonotonicMs()); }

void desktopSleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  struct timespec left;
  left.tv_sec = static_cast<time_t>(ms / 1000);
  left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // A signal (Ctrl+C) cuts the sleep short; the cycle then sees the stop at once.
  nanosleep(&left, &left);
}

void delay(uint32_t ms) { desktopSleepMs(ms); }
