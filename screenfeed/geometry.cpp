#include "geometry.h"

#include <cstddef>

MonitorRect choose_monitor(const std::vector<MonitorRect>& monitors, int monitor_number,
                           const MonitorRect& fallback) {
  if (monitors.empty()) return fallback;
  size_t index = monitor_number < 1 ? 0 : static_cast<size_t>(monitor_number - 1);
  if (index >= monitors.size()) index = monitors.size() - 1;
  return monitors[index];
}

namespace {

// Truncated toward zero, then held on the monitor: a touch outside the picture
// must not send the pointer onto another monitor.
int along(int origin, int extent, int touch, int touch_extent) {
  double offset = extent * (static_cast<double>(touch) / touch_extent);
  if (offset < 0) offset = 0;
  if (offset > extent - 1) offset = extent - 1;
  return origin + static_cast<int>(offset);
}

}  // namespace

PointerPosition pointer_for_touch(const MonitorRect& monitor, int touch_x, int touch_y,
                                  int touch_width, int touch_height) {
  PointerPosition p;
  p.x = along(monitor.x, monitor.width, touch_x, touch_width);
  p.y = along(monitor.y, monitor.height, touch_y, touch_height);
  return p;
}
