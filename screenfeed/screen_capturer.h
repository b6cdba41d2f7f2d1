#pragma once
// One monitor of the X screen: JPEG captures of it and pointer moves on it.

#include "frame_source.h"
#include "geometry.h"
#include "x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <vector>

// The monitors RandR reports, in the server's order (empty without RandR 1.5).
std::vector<MonitorRect> list_monitors(Display* display);

class ScreenCapturer : public FrameSource {
public:
  // Chooses the monitor (fixed from then on) and prints the start line.
  // use_shm false skips MIT-SHM and copies each image through the X connection.
  ScreenCapturer(XSession& session, int monitor_number, bool use_shm = true);
  ~ScreenCapturer() override;
  ScreenCapturer(const ScreenCapturer&) = delete;
  ScreenCapturer& operator=(const ScreenCapturer&) = delete;

  std::vector<uint8_t> capture_jpeg(int output_width, int output_height,
                                    int jpeg_quality) override;
  void move_mouse_from_touch(int touch_x, int touch_y, int touch_width,
                             int touch_height) override;

  const MonitorRect& rect() const { return rect_; }
  // The capture and the scale alone (RGB, output size), for the benchmark's split.
  XImage* grab();
  void scale(XImage* image, int output_width, int output_height, uint8_t* rgb);
  void release(XImage* image);

private:
  bool attach_shm();

  Display* display_;
  Window root_;
  int monitor_number_;
  MonitorRect rect_;
  XImage* shm_image_ = nullptr;
  XShmSegmentInfo shm_info_{};
  bool have_xtest_ = false;
};
