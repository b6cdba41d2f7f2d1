// The host cycle: setup() once, then turns until the window closes or a stop is asked for.
#include "desktop_cycle.h"

#include <algorithm>
#include <climits>
#include <exception>

#include <poll.h>

#include "desktop_process.h"
#include "desktop_touch_input.h"
#include "desktop_trace.h"
#include "desktop_window.h"
#include "host_clock.h"
#include "http_async.h"
#include "monotonic_clock.h"

namespace {

constexpr uint32_t kHoldSleepMs = 100;

bool verbose() { return desktopVerboseTraceEnabled(); }

int runHoldLoop() {
  desktopTrace("[DESKTOP] main: hold loop active by QUORREL_DESKTOP_HOLD_LOOP=1.\n");
  desktopTrace("[DESKTOP] main: press Ctrl+C in this terminal to exit.\n");
  unsigned turns = 0;
  while (desktopPumpWindowMessages()) {
    ++turns;
    if (verbose()) {
      desktopTrace("[DESKTOP] heartbeat: running.\n");
      if (turns % 5 == 0) desktopTrace("[DESKTOP] main: desktop display hold mode is idle.\n");
    }
    for (int i = 0; i < 10 && desktopPumpWindowMessages(); ++i) desktopSleepMs(kHoldSleepMs);
  }
  desktopTrace("[DESKTOP] main: native window close requested. Exiting hold loop.\n");
  desktopTrace("[DESKTOP] main: hold loop ended; exiting normally.\n");
  desktopShutdown();
  return 0;
}

bool anyRedrawFlag(const DesktopSketchHooks& hooks) {
  return *hooks.uiDirty || *hooks.footerDirty || *hooks.headerClockDirty ||
         *hooks.scrollingTextDirty;
}

void clearRedrawFlags(const DesktopSketchHooks& hooks) {
  *hooks.uiDirty = false;
  *hooks.footerDirty = false;
  *hooks.headerClockDirty = false;
  *hooks.scrollingTextDirty = false;
}

// Waits for work until the turn that began at turnStart (real clock) is over.
// answer: what the wait found, for the next turn; empty when it did not wait.
void waitForNextTurn(const DesktopSketchHooks& hooks, uint64_t turnStart, DesktopTurnWait& waiter,
                     DesktopWaitFds& fds, DesktopWaitFds& answer) {
  answer.clear();
  if (!desktopRunning()) return;
  // Bytes of a transfer wait already: reading them is this turn's work.
  if (hooks.transferMoving && hooks.transferMoving()) return;
  const uint64_t elapsed = desktopMonotonicMs() - turnStart;
  uint64_t wait = elapsed >= hooks.turnMs ? 0 : hooks.turnMs - elapsed;
  // A held button needs turns at the regular pace (repeats, drags): the X
  // connection says nothing while the pointer rests.
  if (hooks.idleWaitMs && !gMouseDown) {
    // Asked now, so it counts from now: counted from the turn's start, every
    // due step would wake a turn early and then take a second one.
    const uint64_t idle = std::min<uint64_t>(hooks.idleWaitMs(), DesktopSketchHooks::kMaxIdleWaitMs);
    wait = std::max<uint64_t>(wait, idle);
  }
  if (wait == 0) return;
  fds.clear();
  if (hooks.appendWaitFds) hooks.appendWaitFds(fds);
  const bool transfer = hooks.transferOpen && hooks.transferOpen();
  waiter.wait(fds, static_cast<uint32_t>(wait), transfer);
  answer = waiter.answer();
}

// True when the answer has fd and found nothing waiting on it.
bool foundQuiet(const DesktopWaitFds& answer, int fd) {
  if (fd < 0) return false;
  for (const auto& [answered, revents] : answer) {
    if (answered == fd) return revents == 0;
  }
  return false;
}

// Window events are read once at the start of a turn; the turn is over even
// when the sketch throws.
struct TurnEvents {
  explicit TurnEvents(bool windowQuiet) { desktopBeginTurnEvents(windowQuiet); }
  ~TurnEvents() { desktopEndTurnEvents(); }
  TurnEvents(const TurnEvents&) = delete;
  TurnEvents& operator=(const TurnEvents&) = delete;
};

int endInOrder() {
  desktopTrace("[DESKTOP] window closed; exiting normally.\n");
  desktopShutdown();
  return 0;
}

int runCycle(const DesktopSketchHooks& hooks) {
  bool firstLoopReturned = false;

  // A stop asked for before or during setup() (setup() gives way between its
  // steps) ends the run in order without a turn.
  if (!desktopRunning()) return endInOrder();
  desktopTrace("[DESKTOP] calling setup().\n");
  hooks.setup();
  if (desktopWindowFailed()) {
    // The window could not be opened (the fatal line says why): no cycle runs.
    desktopShutdown();
    return 1;
  }
  if (!desktopRunning()) return endInOrder();
  desktopTrace(
      "[DESKTOP] setup() complete; entering desktop main loop. Close the SDL window to exit.\n");

  uint32_t lastHeartbeat = millis();
  uint32_t lastLoopTrace = lastHeartbeat;
  uint32_t lastSafeLoopTrace = lastHeartbeat;
  unsigned safeRedraws = 0;
  bool previousTurnWasSetup = false;
  desktopTrace("[DESKTOP] main: timers initialized.\n");
  if (desktopSdlEventPollingEnabled()) {
    desktopTrace("[DESKTOP] main: SDL event polling enabled by QUORREL_DESKTOP_SDL_EVENTS=1.\n");
  } else {
    desktopTrace(
        "[DESKTOP] main: SDL event polling disabled; native mouse pump is active. Close the window "
        "or press Ctrl+C to exit.\n");
  }
  desktopTrace("[DESKTOP] main: entering while loop.\n");

  if (desktopEnvIs("QUORREL_DESKTOP_HOLD_LOOP", "1")) return runHoldLoop();

  desktopTrace(
      "[DESKTOP] main: desktop UI loop enabled; mouse maps to touch. Network polling is enabled by "
      "default; set QUORREL_DESKTOP_NETWORK=0 for UI-only mode.\n");

  auto heartbeat = [&]() {
    if (static_cast<uint32_t>(millis() - lastHeartbeat) > 999) {
      lastHeartbeat = millis();
      if (verbose()) desktopTrace("[DESKTOP] heartbeat: running.\n");
    }
  };

  // One turn: the setup/AP branch or loop().
  auto turn = [&]() {
    if (*hooks.setupRequired || *hooks.apModeActive) {
      // Setup mode: only the boot-ready page and the web UI, never loop().
      previousTurnWasSetup = true;
      if (anyRedrawFlag(hooks)) {
        if (verbose() && safeRedraws < 3) desktopTrace("[DESKTOP] main: safe redraw requested.\n");
        ++safeRedraws;
        if (verbose()) desktopTrace("[DESKTOP] main: redraw enter.\n");
        hooks.drawBootReadyPage();
        if (verbose()) desktopTrace("[DESKTOP] main: redraw leave.\n");
        clearRedrawFlags(hooks);
      }
      if (static_cast<uint32_t>(millis() - lastSafeLoopTrace) > 4999) {
        lastSafeLoopTrace = millis();
        if (verbose()) desktopTrace("[DESKTOP] main: safe setup/AP loop active.\n");
      }
      hooks.handleWebClient(0);
      return;
    }

    if (previousTurnWasSetup || static_cast<uint32_t>(millis() - lastLoopTrace) > 999) {
      previousTurnWasSetup = false;
      lastLoopTrace = millis();
      if (verbose()) desktopTrace("[DESKTOP] main: calling Arduino loop().\n");
    }
    hooks.loop();
    if (!firstLoopReturned) {
      firstLoopReturned = true;
      desktopTrace("[DESKTOP] main: first loop() returned.\n");
    }
  };

  DesktopTurnWait waiter;
  DesktopWaitFds waitFds;
  DesktopWaitFds answer;  // none before the first turn
  while (desktopRunning()) {
    const uint64_t turnStart = desktopMonotonicMs();
    // What the wait found needs no asking again: a listening socket nobody
    // waits on, a window connection that has said nothing.
    if (hooks.takeWaitAnswer) hooks.takeWaitAnswer(answer);
    {
      TurnEvents events(foundQuiet(answer, desktopWindowEventFd()));
      turn();
    }
    heartbeat();
    waitForNextTurn(hooks, turnStart, waiter, waitFds, answer);
  }

  return endInOrder();
}

}  // namespace

int desktopRunProgram(const DesktopSketchHooks& hooks) {
  try {
    return runCycle(hooks);
  } catch (const std::exception& e) {
    desktopTraceFatal("[DESKTOP][FATAL] exception: %s\n", e.what());
  } catch (...) {
    desktopTraceFatal("[DESKTOP][FATAL] unknown exception.\n");
  }
  desktopShutdown();
  return 1;
}

bool DesktopTurnWait::wait(const DesktopWaitFds& fds, uint32_t timeoutMs, bool keepReady) {
  answer_.clear();
  std::vector<struct pollfd> polled;
  polled.reserve(fds.size() + 1);
  for (const auto& [fd, events] : fds) {
    if (fd >= 0) polled.push_back(pollfd{fd, events, 0});
  }
  const int windowFd = desktopWindowEventFd();
  if (windowFd >= 0) polled.push_back(pollfd{windowFd, POLLIN, 0});
  // An answer that came in ends the wait; the next turn takes it.
  const int httpFd = desktopHttpWakeFd();
  if (httpFd >= 0) polled.push_back(pollfd{httpFd, POLLIN, 0});
  // A stop asked for while the turn ran, or on another thread, ends the wait at once.
  const int stopFd = desktopStopWakeFd();
  if (stopFd >= 0) polled.push_back(pollfd{stopFd, POLLIN, 0});
  auto drainHttp = [&polled, httpFd]() {
    for (const pollfd& p : polled) {
      if (p.fd == httpFd && (p.revents & POLLIN)) {
        desktopHttpDrainWake();
        return true;
      }
    }
    return false;
  };

  // Keeps what a poll found as the answer the next turn goes by.
  auto pollAndKeep = [this, &polled](int timeout) {
    const int ready = poll(polled.data(), static_cast<nfds_t>(polled.size()), timeout);
    answer_.clear();
    if (ready >= 0) {
      for (const pollfd& p : polled) answer_.emplace_back(p.fd, p.revents);
    }
    return ready > 0;
  };

  auto stopAsked = [&polled, stopFd]() {
    for (const pollfd& p : polled) {
      if (p.fd == stopFd && p.revents != 0) return true;
    }
    return false;
  };
  const int timeout =
      timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);

  const bool queued = desktopWindowEventsQueued();
  if (!queued && !keepReady && turnsAtOnce_ == 0) {
    // The last wait found nothing at once, so one poll both looks and waits.
    // Work that ends it counts as found at once: work nobody takes still sits
    // out after a few turns.
    const bool ready = pollAndKeep(timeout);
    if (drainHttp()) return true;
    if (stopAsked()) return false;
    if (ready) turnsAtOnce_ = 1;
    return ready;
  }
  const bool readyNow = queued || pollAndKeep(0);
  // Drained here, an answer can wake only one turn: it never keeps the cycle busy.
  if (!queued && drainHttp()) return true;
  if (stopAsked()) return false;
  if (keepReady) turnsAtOnce_ = 0;
  if (readyNow && (keepReady || turnsAtOnce_ < kMaxTurnsAtOnce)) {
    ++turnsAtOnce_;
    return true;
  }
  turnsAtOnce_ = 0;
  if (readyNow && !queued) {
    // Still waiting after several turns: nobody takes it now, so it sits out one wait.
    polled.erase(std::remove_if(polled.begin(), polled.end(),
                                [](const pollfd& p) { return p.revents != 0; }),
                 polled.end());
  }
  // Ctrl+C and SIGTERM end the wait (EINTR or the stop descriptor); the cycle then sees the stop.
  for (pollfd& p : polled) p.revents = 0;
  const bool ready = pollAndKeep(timeout);
  drainHttp();
  return ready;
}
