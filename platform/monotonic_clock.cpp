/*
 * Reads CLOCK_MONOTONIC and folds seconds and nanoseconds into whole milliseconds.
 */
#include "monotonic_clock.h"

#include <time.h>

uint64_t desktopMonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}
