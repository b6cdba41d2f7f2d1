#pragma once
// libpng decoding a PNG in memory to rows of 8-bit RGBA, as our decoder delivers
// them: palette and low depths expanded, keys turned into alpha, 16 bits cut to
// their high byte, grey spread to RGB, opaque alpha added where none exists.
// CRCs are ignored, as our decoder ignores them.

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

struct LibpngImage {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // height rows of width x 4 bytes
};

namespace libpng_oracle_detail {
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};
inline void readBytes(png_structp png, png_bytep out, png_size_t n) {
  Reader* r = static_cast<Reader*>(png_get_io_ptr(png));
  if (n > r->size - r->pos) png_error(png, "short");
  std::memcpy(out, r->data + r->pos, n);
  r->pos += n;
}
inline void quiet(png_structp, png_const_charp) {}
inline void fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
}  // namespace libpng_oracle_detail

inline LibpngImage libpngDecodeRgba(const uint8_t* data, size_t size) {
  using namespace libpng_oracle_detail;
  LibpngImage image;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, quiet);
  if (!png) return image;
  png_infop info = png_create_info_struct(png);
  Reader reader{data, size, 0};
  std::vector<png_bytep> rows;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    image.ok = false;
    return image;
  }
  png_set_read_fn(png, &reader, readBytes);
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  image.width = png_get_image_width(png, info);
  image.height = png_get_image_height(png, info);
  if (png_get_rowbytes(png, info) != size_t(image.width) * 4) png_error(png, "not rgba8");
  image.rgba.assign(size_t(image.width) * 4 * image.height, 0);
  rows.resize(image.height);
  for (uint32_t y = 0; y < image.height; ++y) rows[y] = image.rgba.data() + size_t(y) * image.width * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  image.ok = true;
  return image;
}
