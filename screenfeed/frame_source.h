#pragma once
// What the request loop needs of the screen: a JPEG per request, a pointer move per touch.

#include <cstdint>
#include <vector>

class FrameSource {
public:
  virtual ~FrameSource() = default;
  // Throws std::runtime_error with the failure text when no frame can be made.
  virtual std::vector<uint8_t> capture_jpeg(int output_width, int output_height,
                                            int jpeg_quality) = 0;
  virtual void move_mouse_from_touch(int touch_x, int touch_y, int touch_width,
                                     int touch_height) = 0;
};
