// Window stand-in: no window, no events. Drawing still lands in the frame.
#include "desktop_process.h"
#include "desktop_trace.h"
#include "desktop_window.h"

void desktopPollEventsOnly() {}

bool desktopSdlEventPollingEnabled() { return desktopEnvIs("QUORREL_DESKTOP_SDL_EVENTS", "1"); }

bool desktopPumpWindowMessages() { return desktopRunning(); }

void desktopWindowShutdown() {}
