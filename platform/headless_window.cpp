// Window stand-in: no window; the one event is a close a test asks for.
// Drawing still lands in the frame, and what a present would show is kept for tests.
#include "headless_window.h"

#include <vector>

#include "desktop_process.h"
#include "desktop_window.h"
#include "display_compat.h"

namespace {
bool gOpen = false;
bool gRepaintRequested = false;
bool gFailNextPresent = false;
int gPresents = 0;
int gPumps = 0;
int gCloseAtPump = 0;
std::vector<uint32_t> gPicture;
DesktopFrameRect gLastSent = {0, 0, 0, 0};
long long gSentArea = 0;

// One pump of the events the stand-in has: only the close a test asked for.
void pump() {
  if (!gOpen) return;
  ++gPumps;
  if (gPumps == gCloseAtPump) gDesktopRunning = false;
}

}  // namespace

void desktopPollEventsOnly() { pump(); }

int desktopWindowEventFd() { return -1; }

bool desktopWindowEventsQueued() { return false; }

bool desktopPumpWindowMessages() {
  pump();
  return desktopRunning();
}

bool desktopWindowOpen() {
  gOpen = true;
  return true;
}

bool desktopWindowExists() { return gOpen; }

bool desktopWindowFailed() { return false; }

bool desktopWindowPresent(const uint32_t* frame, bool rotate180, const DesktopFrameRect& changed) {
  if (!gOpen) return false;
  if (gFailNextPresent) {
    gFailNextPresent = false;
    gRepaintRequested = true;
    return false;
  }
  ++gPresents;
  if (!frame) {
    gLastSent = {0, 0, DisplayCompat::kWidth, DisplayCompat::kHeight};
    gSentArea += static_cast<long long>(gLastSent.w) * gLastSent.h;
    return true;
  }
  // Like the software renderer's window, the picture stays between presents
  // and only the changed part is sent.
  gPicture.resize(static_cast<size_t>(DisplayCompat::kWidth) * DisplayCompat::kHeight, 0);
  gLastSent = desktopWindowRectOf(changed, rotate180);
  gSentArea += static_cast<long long>(gLastSent.w) * gLastSent.h;
  desktopCopyFrameRect(
      frame, rotate180, changed,
      gPicture.data() + static_cast<size_t>(gLastSent.y) * DisplayCompat::kWidth + gLastSent.x,
      DisplayCompat::kWidth * static_cast<int>(sizeof(uint32_t)));
  return true;
}

bool desktopWindowTakeRepaintRequest() {
  const bool requested = gRepaintRequested;
  gRepaintRequested = false;
  return requested;
}

void desktopWindowShutdown() { gOpen = false; }

int headlessWindowPresentCount() { return gPresents; }

int headlessWindowPumpCount() { return gPumps; }

void headlessWindowCloseAtPump(int pumps) { gCloseAtPump = pumps; }

const uint32_t* headlessWindowPicture() { return gPicture.empty() ? nullptr : gPicture.data(); }

long long headlessWindowSentArea() { return gSentArea; }

DesktopFrameRect headlessWindowLastSent() { return gLastSent; }

void headlessWindowRequestRepaint() { gRepaintRequested = true; }

void headlessWindowFailNextPresent() { gFailNextPresent = true; }

void headlessWindowReset() {
  gOpen = false;
  gRepaintRequested = false;
  gFailNextPresent = false;
  gPresents = 0;
  gPumps = 0;
  gCloseAtPump = 0;
  gPicture.clear();
  gLastSent = {0, 0, 0, 0};
  gSentArea = 0;
}
