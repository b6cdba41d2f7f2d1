/*
 * Alternates turns with short waits on the HTTP wake descriptor until done holds or sixty seconds
 * pass.
 */
#include "turn_pump.h"

#include <poll.h>

#include <chrono>

#include "http_async.h"

bool pumpTurnsUntil(const std::function<void()>& turn, const std::function<bool()>& done) {
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    turn();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > guard) return false;
    pollfd wake{desktopHttpWakeFd(), POLLIN, 0};
    // Draining the wake stops the next poll from returning at once.
    if (poll(&wake, 1, 5) > 0) desktopHttpDrainWake();
  }
}
