#pragma once
// The host cycle around the sketch: setup() once, then one turn at a time
// until the window closes or a stop is asked for. Between turns it waits for
// work (a window event, a web UI socket) for at most the rest of the turn.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// A descriptor and the poll() events it is waited for.
using DesktopWaitFds = std::vector<std::pair<int, short>>;

// What the cycle calls and reads of the sketch; main() fills it from
// sketch_hooks.h, tests with stand-ins.
struct DesktopSketchHooks {
  std::function<void()> setup;
  std::function<void()> loop;
  std::function<void()> drawBootReadyPage;
  std::function<void(uint32_t timeoutMs)> handleWebClient;
  // Descriptors whose readiness starts the next turn at once (the web UI's sockets).
  std::function<void(DesktopWaitFds&)> appendWaitFds;
  // Told before each turn what the wait before it found of those descriptors
  // (fd and poll() revents, 0: nothing waits), so that the turn does not ask
  // them again; empty when no wait preceded the turn.
  std::function<void(const DesktopWaitFds& answer)> takeWaitAnswer;
  // A web transfer is under way (its descriptors are never sat out), and it
  // has bytes waiting that the last turn had no time for (the next turn
  // follows at once).
  std::function<bool()> transferOpen;
  std::function<bool()> transferMoving;
  // Setup or access-point mode: only the boot-ready page and the web UI run.
  bool* setupRequired = nullptr;
  bool* apModeActive = nullptr;
  // Redraw requests; the cycle clears them after drawing the boot-ready page.
  bool* uiDirty = nullptr;
  bool* footerDirty = nullptr;
  bool* headerClockDirty = nullptr;
  bool* scrollingTextDirty = nullptr;
  // Longest time from one turn's start to the next when nothing happens.
  uint32_t turnMs = 10;
  // How long the sketch has nothing due (ms); while no mouse button is held the
  // wait stretches up to it (at most kMaxIdleWaitMs), since a window event or
  // a web UI socket still ends the wait at once. Unset: every turn is turnMs.
  std::function<uint32_t()> idleWaitMs;
  static constexpr uint32_t kMaxIdleWaitMs = 1000;
};

// Runs setup() and the cycle (or the hold loop) and shuts down. Returns the
// exit code: 0 after an orderly end, 1 when the window could not be opened or
// an exception left the sketch (one "[DESKTOP][FATAL]" line says which).
int desktopRunProgram(const DesktopSketchHooks& hooks);

// The wait between two turns: until one of the descriptors or the window's
// connection has something, at most timeoutMs on the real clock. Work found
// waiting at once in kMaxTurnsAtOnce waits in a row (a connection nobody
// serves, as in UI-only mode) is left out of the next wait, so it cannot keep
// the cycle from ever resting.
class DesktopTurnWait {
public:
  static constexpr int kMaxTurnsAtOnce = 4;
  // True when work ended the wait; false after the time-out, a signal
  // (Ctrl+C, SIGTERM) or an error. keepReady: every turn serves the
  // descriptors (a transfer is under way), so none sits out.
  bool wait(const DesktopWaitFds& fds, uint32_t timeoutMs, bool keepReady = false);
  // What the poll that ended the last wait found, descriptor by descriptor
  // (poll() revents; 0: nothing waits), the window's connection included; it
  // stands for the turn that follows. Empty when that wait polled nothing (the
  // window had events queued) or the poll failed.
  const DesktopWaitFds& answer() const { return answer_; }

private:
  int turnsAtOnce_ = 0;
  DesktopWaitFds answer_;
};
