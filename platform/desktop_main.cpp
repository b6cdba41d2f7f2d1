// The process entry: sets up the host, then hands the sketch to the host cycle.
#include <curl/curl.h>

#include <clocale>

#include "desktop_cycle.h"
#include "desktop_process.h"
#include "desktop_trace.h"
#include "sketch_hooks.h"
#include "web_server.h"

int main(int, char**) {
  // First of all: a stop (SIGTERM, Ctrl+C) from the first moment on ends the
  // run in order, and a fatal signal is reported, whatever set-up is doing.
  desktopInstallSignalHandlers();
  // Number parsing, case mapping and dates follow the "C" rules everywhere.
  std::setlocale(LC_ALL, "C");
  curl_global_init(CURL_GLOBAL_DEFAULT);
  desktopInitLog();
  desktopTrace("[DESKTOP] process started.\n");
  desktopTrace(
      "[DESKTOP] host platform: Linux desktop build (SDL2 window, POSIX sockets, libcurl).\n");

  DesktopSketchHooks hooks;
  hooks.setup = setup;
  hooks.loop = loop;
  hooks.drawBootReadyPage = drawDesktopBootReadyPage;
  hooks.handleWebClient = handleWebUiTurn;
  hooks.appendWaitFds = [](DesktopWaitFds& fds) { server.appendWaitFds(fds); };
  hooks.takeWaitAnswer = [](const DesktopWaitFds& answer) { server.takeWaitAnswer(answer); };
  hooks.transferOpen = []() { return server.transferOpen(); };
  hooks.transferMoving = []() { return server.transferMoving(); };
  hooks.idleWaitMs = mainCycleIdleMs;
  hooks.setupRequired = &setupRequired;
  hooks.apModeActive = &apModeActive;
  hooks.uiDirty = &uiDirty;
  hooks.footerDirty = &footerDirty;
  hooks.headerClockDirty = &headerClockDirty;
  hooks.scrollingTextDirty = &scrollingTextDirty;
  return desktopRunProgram(hooks);
}
