#pragma once
// Area-average scaling of a 32-bit screen image to an RGB picture of exactly the
// asked size (the aspect ratio is not kept). Works for shrinking and growing.

#include <cstddef>
#include <cstdint>

// Where the 8-bit red, green and blue sit in a native 32-bit pixel.
struct PixelLayout {
  int red_shift = 16;
  int green_shift = 8;
  int blue_shift = 0;
};

// src: src_height rows of src_width native uint32 pixels, rows src_stride bytes
// apart. dst: dst_width * dst_height * 3 bytes, R G B, rows packed.
void scale_box(const uint8_t* src, int src_width, int src_height, size_t src_stride,
               const PixelLayout& layout, int dst_width, int dst_height, uint8_t* dst);
