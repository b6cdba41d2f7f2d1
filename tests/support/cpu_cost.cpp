/*
 * Times a callable by the calling thread's processor clock and keeps the fastest of its runs.
 */
#include "cpu_cost.h"

#include <time.h>

#include <algorithm>

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double bestCpuSeconds(const std::function<void()>& run, int runs) {
  double best = 0;
  for (int i = 0; i < runs; ++i) {
    const double start = threadCpuSeconds();
    run();
    const double spent = threadCpuSeconds() - start;
    // The first run seeds the minimum; with runs at zero or below the result stays 0.
    best = i == 0 ? spent : std::min(best, spent);
  }
  return best;
}
