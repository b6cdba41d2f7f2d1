/*
 * Turns window pointer events into touch panel reads. desktopPointerMotion and
 * desktopPointerButton store the pointer in shared globals, clamped to panel pixels unless raw,
 * and touched() and getPoint() read them. A press released before any read saw it is latched, so
 * the following reads still report it pressed once, at the press position. A latched tap moves
 * from Pending to a Shown state on its first read, and the next touched() clears it.
 */
#include "touch_compat.h"

#include <algorithm>

#include "desktop_touch_input.h"
#include "desktop_trace.h"
#include "desktop_window.h"
#include "display_compat.h"

TouchCompat ts;

bool gMouseDown = false;
int gMouseX = 0;
int gMouseY = 0;

namespace {

// A press that no read has seen yet; when it is released before the next read
// it becomes a latched tap, shown as pressed by the reads of one turn.
bool gPressSeen = true;
int gPressX = 0;
int gPressY = 0;

// ShownByTouched and ShownByPoint record which read showed the tap, so getPoint() clears only its
// own showing.
enum class Latch { None, Pending, ShownByTouched, ShownByPoint };
Latch gLatch = Latch::None;

bool insideSurface(int x, int y) {
  return x >= 0 && y >= 0 && x < DisplayCompat::kWidth && y < DisplayCompat::kHeight;
}

void storePosition(int x, int y, bool raw) {
  if (raw) {
    gMouseX = x;
    gMouseY = y;
    return;
  }
  // Clamping example: x = -5 stores 0, and x = kWidth + 3 stores kWidth - 1.
  gMouseX = std::clamp(x, 0, DisplayCompat::kWidth - 1);
  gMouseY = std::clamp(y, 0, DisplayCompat::kHeight - 1);
}

TS_Point pointOf(int x, int y, bool pressed) {
  return TS_Point(static_cast<int16_t>(x), static_cast<int16_t>(y), pressed ? 1 : 0);
}

}  // namespace

bool desktopSdlEventPollingEnabled() { return desktopEnvIs("QUORREL_DESKTOP_SDL_EVENTS", "1"); }

void desktopPointerMotion(int x, int y, bool raw) {
  // A held drag outside the surface stores nothing, so the last inside position stays.
  if (!raw && gMouseDown && !insideSurface(x, y)) return;
  storePosition(x, y, raw);
}

void desktopPointerButton(bool down, bool leftButton, int x, int y, bool raw) {
  if (!raw && !leftButton) return;
  storePosition(x, y, raw);
  if (down) {
    gMouseDown = true;
    gPressSeen = false;
    gPressX = gMouseX;
    gPressY = gMouseY;
    gLatch = Latch::None;
    return;
  }
  // Only a release of a press that no read has seen yet becomes a pending tap.
  if (gMouseDown && !gPressSeen) gLatch = Latch::Pending;
  gMouseDown = false;
}

void desktopTouchReset() {
  gMouseDown = false;
  gMouseX = 0;
  gMouseY = 0;
  gPressSeen = true;
  gPressX = 0;
  gPressY = 0;
  gLatch = Latch::None;
}

bool TouchCompat::touched() {
  desktopPollEventsOutsideTurn();
  // A latched tap lasts until the next touched() after a read showed it.
  if (gLatch == Latch::ShownByTouched || gLatch == Latch::ShownByPoint) gLatch = Latch::None;
  if (gMouseDown) {
    gPressSeen = true;
    return true;
  }
  if (gLatch == Latch::Pending) {
    gLatch = Latch::ShownByTouched;
    return true;
  }
  return false;
}

TS_Point TouchCompat::getPoint() {
  desktopPollEventsOutsideTurn();
  if (gLatch == Latch::ShownByPoint) gLatch = Latch::None;
  if (gMouseDown) {
    gPressSeen = true;
    return pointOf(gMouseX, gMouseY, true);
  }
  // After touched() showed the tap, this still returns the press point, so a touched() and
  // getPoint() pair both see it.
  if (gLatch != Latch::None) {
    gLatch = Latch::ShownByPoint;
    return pointOf(gPressX, gPressY, true);
  }
  return pointOf(gMouseX, gMouseY, false);
}
