#pragma once
// Monitor choice and the touch-to-pointer mapping: plain arithmetic, no X.

#include <vector>

struct MonitorRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct PointerPosition {
  int x = 0;
  int y = 0;
};

// The 1-based monitor_number of monitors (the server's order); a number past the
// end picks the last one; no monitor at all gives fallback (the whole screen).
MonitorRect choose_monitor(const std::vector<MonitorRect>& monitors, int monitor_number,
                           const MonitorRect& fallback);

// The point of the monitor under a touch on the touch_width x touch_height image.
PointerPosition pointer_for_touch(const MonitorRect& monitor, int touch_x, int touch_y,
                                  int touch_width, int touch_height);
