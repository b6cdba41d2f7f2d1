// The process entry: runs the sketch's setup() once, then its main cycle.
#include <curl/curl.h>

#include <clocale>
#include <exception>

#include "desktop_process.h"
#include "desktop_time.h"
#include "desktop_trace.h"
#include "desktop_window.h"
#include "sketch_hooks.h"

namespace {

constexpr uint32_t kTurnSleepMs = 10;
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

bool anyRedrawFlag() { return uiDirty || footerDirty || headerClockDirty || scrollingTextDirty; }

void clearRedrawFlags() {
  uiDirty = false;
  footerDirty = false;
  headerClockDirty = false;
  scrollingTextDirty = false;
}

int runSketch() {
  static bool firstFirmwareLoopReturned = false;

  desktopTrace("[DESKTOP] calling setup().\n");
  setup();
  if (desktopWindowFailed()) {
    // The window could not be opened (the fatal line says why): no cycle runs.
    desktopShutdown();
    return 1;
  }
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

  while (desktopRunning()) {
    desktopPollEventsOnly();
    if (setupRequired || apModeActive) {
      // Setup mode: only the boot-ready page and the web UI, never loop().
      previousTurnWasSetup = true;
      desktopPollEventsOnly();
      if (anyRedrawFlag()) {
        if (verbose() && safeRedraws < 3) desktopTrace("[DESKTOP] main: safe redraw requested.\n");
        ++safeRedraws;
        if (verbose()) desktopTrace("[DESKTOP] main: redraw enter.\n");
        drawDesktopBootReadyPage();
        if (verbose()) desktopTrace("[DESKTOP] main: redraw leave.\n");
        clearRedrawFlags();
      }
      if (static_cast<uint32_t>(millis() - lastSafeLoopTrace) > 4999) {
        lastSafeLoopTrace = millis();
        if (verbose()) desktopTrace("[DESKTOP] main: safe setup/AP loop active.\n");
      }
      handleWebClientSafely(0);
      heartbeat();
      desktopSleepMs(kTurnSleepMs);
      continue;
    }

    if (previousTurnWasSetup || static_cast<uint32_t>(millis() - lastLoopTrace) > 999) {
      previousTurnWasSetup = false;
      lastLoopTrace = millis();
      if (verbose()) desktopTrace("[DESKTOP] main: calling Arduino loop().\n");
    }
    loop();
    if (!firstFirmwareLoopReturned) {
      firstFirmwareLoopReturned = true;
      desktopTrace("[DESKTOP] main: first loop() returned.\n");
    }
    heartbeat();
    desktopSleepMs(kTurnSleepMs);
  }

  desktopTrace("[DESKTOP] window closed; exiting normally.\n");
  desktopShutdown();
  return 0;
}

}  // namespace

int main(int, char**) {
  // Number parsing, case mapping and dates follow the "C" rules everywhere.
  std::setlocale(LC_ALL, "C");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  desktopInitLog();
  desktopTrace("[DESKTOP] process started.\n");
  desktopTrace("[DESKTOP] host platform: Linux desktop build (SDL2 window, POSIX sockets, libcurl).\n");
  desktopInstallSignalHandlers();

  try {
    return runSketch();
  } catch (const std::exception& e) {
    desktopTrace("[DESKTOP][FATAL] exception: %s\n", e.what());
  } catch (...) {
    desktopTrace("[DESKTOP][FATAL] unknown exception.\n");
  }
  desktopShutdown();
  return 1;
}
