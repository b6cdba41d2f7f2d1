// The area-average scale, the JPEG encoder (checked with libjpeg's own decoder),
// the monitor choice and the touch-to-pointer mapping.
#include "geometry.h"
#include "jpeg_encode.h"
#include "scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace {

// A w x h source of native pixels 0x00RRGGBB from a colour function.
template <typename F>
std::vector<uint32_t> source(int w, int h, F colour) {
  // Pixels are stored row-major at y * w + x; size_t keeps 1920 x 1080 products and larger ones
  // out of int arithmetic.
  std::vector<uint32_t> px(size_t(w) * size_t(h));
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) px[size_t(y) * size_t(w) + size_t(x)] = colour(x, y);
  }
  return px;
}

std::vector<uint8_t> scaled(const std::vector<uint32_t>& px, int sw, int sh, int dw, int dh) {
  // Output is prefilled with 0xEE, so any byte scale_box fails to write shows up as 0xEE rather
  // than passing as black.
  std::vector<uint8_t> out(size_t(dw) * size_t(dh) * 3, 0xEE);
  // Source rows are packed, so the stride is sw * 4 bytes. The default PixelLayout reads
  // 0x00RRGGBB values, as the 1 x 1 copy below shows.
  scale_box(reinterpret_cast<const uint8_t*>(px.data()), sw, sh, size_t(sw) * 4, PixelLayout(),
            dw, dh, out.data());
  return out;
}

TEST(ScreenfeedScale, AreaAverages) {
  // 4 x 2 -> 2 x 1: each output pixel is the mean of a 2 x 2 block.
  auto px = source(4, 2, [](int x, int y) { return uint32_t((x * 40 + y * 20) << 16 | 0x0000FF); });
  // Red is x*40 + y*20. The left block holds 0, 40, 20 and 60, mean 30; the right block holds 80,
  // 120, 100 and 140, mean 110. Blue is 255 in every pixel.
  EXPECT_EQ(scaled(px, 4, 2, 2, 1), std::vector<uint8_t>({30, 0, 255, 110, 0, 255}));

  // 3 -> 2 across: the middle source pixel is shared half and half.
  auto row = source(3, 1, [](int x, int) { return uint32_t(x == 1 ? 0x00FFFFFF : 0); });
  // Output 0 takes all of source 0 (weight 2) and half of source 1 (weight 1). That gives (0*2 +
  // 255*1) / 3 = 85; output 1 is the mirror image.
  EXPECT_EQ(scaled(row, 3, 1, 2, 1), std::vector<uint8_t>({85, 85, 85, 85, 85, 85}));

  // Growing 2 -> 4 repeats and blends at the seam.
  auto two = source(2, 1, [](int x, int) { return uint32_t(x ? 0x00C80000 : 0x00000000); });
  // At an exact 2x each output pixel lies wholly inside one source pixel, so the values copy
  // across as 0, 0, 200, 200.
  EXPECT_EQ(scaled(two, 2, 1, 4, 1),
            std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 200, 0, 0, 200, 0, 0}));

  // Same size is a copy; channels come out as R G B.
  auto one = source(1, 1, [](int, int) { return uint32_t(0x00123456); });
  EXPECT_EQ(scaled(one, 1, 1, 1, 1), std::vector<uint8_t>({0x12, 0x34, 0x56}));
}

TEST(ScreenfeedScale, BandsOfAScreenLandInTheirPlace) {
  // 1920 x 1080 in four vertical bands -> 320 x 240: 80 columns per band, no blending.
  const uint32_t bands[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
  // Each band is 1920 / 4 = 480 source columns. Each output column covers 1920 / 320 = 6 of them,
  // so a band fills exactly 80 output columns and no output pixel straddles two bands.
  auto px = source(1920, 1080, [&](int x, int) { return bands[x / 480]; });
  auto out = scaled(px, 1920, 1080, 320, 240);
  for (int y : {0, 119, 239}) {
    for (int x = 0; x < 320; x++) {
      uint32_t c = bands[x / 80];
      const uint8_t* p = &out[(size_t(y) * 320 + size_t(x)) * 3];
      // ASSERT ends the test at the first wrong pixel instead of reporting a whole bad row.
      ASSERT_EQ(p[0], (c >> 16) & 0xFF) << x << "," << y;
      ASSERT_EQ(p[1], (c >> 8) & 0xFF) << x << "," << y;
      ASSERT_EQ(p[2], c & 0xFF) << x << "," << y;
    }
  }
}

// Straight from the definition: every source pixel weighed by the area it shares
// with the output pixel, over every pair, rounded half up.
std::vector<uint8_t> referenceScale(const std::vector<uint32_t>& px, int sw, int sh, int dw, int dh) {
  // Coordinates are multiplied onto a shared integer grid. Output pixel ox spans [ox*sw,
  // (ox+1)*sw) and source pixel sx spans [sx*dw, (sx+1)*dw), so every overlap is an exact integer
  // with no floating-point error.
  std::vector<uint8_t> out(size_t(dw) * size_t(dh) * 3);
  auto overlap = [](int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
    return std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
  };
  for (int oy = 0; oy < dh; oy++) {
    for (int ox = 0; ox < dw; ox++) {
      uint64_t sum[3] = {0, 0, 0};
      for (int sy = 0; sy < sh; sy++) {
        int64_t wy = overlap(int64_t(oy) * sh, int64_t(oy + 1) * sh, int64_t(sy) * dh, int64_t(sy + 1) * dh);
        if (wy == 0) continue;
        for (int sx = 0; sx < sw; sx++) {
          int64_t wx = overlap(int64_t(ox) * sw, int64_t(ox + 1) * sw, int64_t(sx) * dw, int64_t(sx + 1) * dw);
          uint32_t p = px[size_t(sy) * size_t(sw) + size_t(sx)];
          // For c = 0, 1, 2 the shift is 16, 8, 0, giving red, green and blue of 0x00RRGGBB.
          for (int c = 0; c < 3; c++) sum[c] += uint64_t((p >> (16 - 8 * c)) & 0xFF) * uint64_t(wx * wy);
        }
      }
      // An output pixel spans sw units along x and sh along y.
      uint64_t total = uint64_t(sw) * uint64_t(sh);
      // The weights wx*wy of one output pixel add up to sw*sh, and adding half of that total
      // rounds half up. In the 3 -> 2 case, (255 + 1) / 3 = 85.
      for (int c = 0; c < 3; c++) out[(size_t(oy) * size_t(dw) + size_t(ox)) * 3 + size_t(c)] = uint8_t((sum[c] + total / 2) / total);
    }
  }
  return out;
}

TEST(ScreenfeedScale, MatchesTheDefinitionForAnyRatio) {
  uint32_t seed = 7;
  auto noise = [&](int, int) {
    // A fixed linear congruential sequence from seed 7 makes every run see the same pixels. The
    // seed is shared across the loop, so each size gets different noise.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 4) & 0x00FFFFFFu;
  };
  // Each row is {sw, sh, dw, dh}. The rows mix shrinking, growing, equal sizes, single rows and
  // ratios that do not divide.
  const int sizes[][4] = {{7, 5, 3, 2}, {10, 10, 3, 7}, {640, 3, 7, 2}, {300, 1, 1, 1},
                          {5, 4, 11, 9}, {3, 3, 3, 3}, {1000, 2, 2, 2}, {17, 13, 16, 12}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(::testing::PrintToString(std::vector<int>(s, s + 4)));
    auto px = source(s[0], s[1], noise);
    EXPECT_EQ(scaled(px, s[0], s[1], s[2], s[3]), referenceScale(px, s[0], s[1], s[2], s[3]));
  }
}

TEST(ScreenfeedScale, OtherChannelOrderAndRowPadding) {
  // Blue in the high byte, rows padded to 3 pixels: the padding is never read into the picture.
  std::vector<uint32_t> px = {0x11000000, 0x11000000, 0xFFFFFFFF,
                              0x33000000, 0x33000000, 0xFFFFFFFF};
  PixelLayout bgr;
  bgr.red_shift = 0;
  bgr.green_shift = 8;
  bgr.blue_shift = 24;
  std::vector<uint8_t> out(3);
  // The stride of 12 bytes is three pixels, but the width is 2. Reading the 0xFFFFFFFF padding
  // would put red and green into the result. Blue is the mean of 0x11 and 0x33, which is 0x22.
  scale_box(reinterpret_cast<const uint8_t*>(px.data()), 2, 2, 12, bgr, 1, 1, out.data());
  EXPECT_EQ(out, std::vector<uint8_t>({0, 0, 0x22}));
}

struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// `pub` comes first, so the jpeg_error_mgr pointer that libjpeg passes back can be cast to
// DecodeError to reach `jump`.
struct DecodeError {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

Decoded decode(const std::vector<uint8_t>& jpeg) {
  Decoded d;
  jpeg_decompress_struct info;
  DecodeError err;
  info.err = jpeg_std_error(&err.pub);
  // The capture-free lambda converts to the function pointer libjpeg expects. It replaces the
  // default error exit, which ends the process, with a jump back to the setjmp below.
  err.pub.error_exit = [](j_common_ptr i) { longjmp(reinterpret_cast<DecodeError*>(i->err)->jump, 1); };
  // setjmp returns nonzero only when an error longjmps here; the decoder is then destroyed and the
  // failure becomes an exception.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("not a JPEG");
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, jpeg.data(), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  d.width = int(info.output_width);
  d.height = int(info.output_height);
  d.rgb.resize(size_t(d.width) * size_t(d.height) * 3);
  while (info.output_scanline < info.output_height) {
    // Each scanline is decoded straight into its own row of d.rgb.
    JSAMPROW row = &d.rgb[size_t(info.output_scanline) * size_t(d.width) * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return d;
}

TEST(ScreenfeedJpeg, DecodesToTheSizeAndColoursGiven) {
  const int w = 320, h = 240;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  const uint8_t bands[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      for (int c = 0; c < 3; c++) rgb[(size_t(y) * w + x) * 3 + c] = bands[x / 80][c];
    }
  }
  // Qualities 1 and 100 are the ends of the configured range, and 35 is the default.
  for (int quality : {1, 35, 100}) {
    SCOPED_TRACE(quality);
    std::vector<uint8_t> jpeg = encode_jpeg(rgb.data(), w, h, quality);
    ASSERT_GE(jpeg.size(), 4u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    Decoded d = decode(jpeg);
    ASSERT_EQ(d.width, w);
    ASSERT_EQ(d.height, h);
    for (int band = 0; band < 4; band++) {
      // Row 120 at x = 40, 120, 200 and 280 is the middle of each band, away from the edges where
      // lossy coding smears colours; 40 is the tolerance allowed for that loss.
      const uint8_t* p = &d.rgb[(size_t(120) * w + size_t(band * 80 + 40)) * 3];
      for (int c = 0; c < 3; c++) EXPECT_NEAR(p[c], bands[band][c], 40) << band << "/" << c;
    }
  }
  // Quality changes the size: a higher one keeps more.
  EXPECT_LT(encode_jpeg(rgb.data(), w, h, 5).size(), encode_jpeg(rgb.data(), w, h, 95).size());
  // One pixel is still a picture.
  EXPECT_EQ(decode(encode_jpeg(rgb.data(), 1, 1, 35)).width, 1);
}

TEST(ScreenfeedJpeg, SizesBeyondTheFormatFailWithTheText) {
  std::vector<uint8_t> rgb(70000 * 3);
  try {
    // 70000 is past the largest width a JPEG header can hold (65535), so the encoder must throw
    // runtime_error with exactly this text.
    encode_jpeg(rgb.data(), 70000, 1, 35);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "JPEG encoding failed");
  }
}

TEST(ScreenfeedGeometry, MonitorChoice) {
  MonitorRect whole{0, 0, 1024, 768};
  std::vector<MonitorRect> three = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {-800, 0, 800, 600}};
  // With no monitors the whole-screen rectangle is used, and a single monitor is used whatever
  // number is asked for. Numbers count from 1, so 2 picks the second entry. Here 5 of 3 falls back
  // to the last entry.
  EXPECT_EQ(choose_monitor({}, 2, whole).width, 1024);
  EXPECT_EQ(choose_monitor({three[0]}, 2, whole).width, 1920);
  EXPECT_EQ(choose_monitor(three, 2, whole).x, 1920);
  EXPECT_EQ(choose_monitor(three, 5, whole).x, -800);
  EXPECT_EQ(choose_monitor(three, 1, whole).x, 0);
}

// Each point scales by monitor size over picture size, then adds the monitor origin. For example,
// 319 * 1920 / 320 = 1914 and 239 * 1080 / 240 = 1075.5, which is cut to 1075.
TEST(ScreenfeedGeometry, TouchToPointerStaysOnTheMonitor) {
  MonitorRect full{0, 0, 1920, 1080};
  MonitorRect left{-1920, 0, 1920, 1080};
  struct {
    MonitorRect m;
    int tx, ty, tw, th;
    int x, y;
  } cases[] = {
      {full, 160, 120, 320, 240, 960, 540},
      {full, 0, 0, 320, 240, 0, 0},
      {full, 319, 239, 320, 240, 1914, 1075},
      {left, 0, 0, 320, 240, -1920, 0},
      {left, 160, 0, 320, 240, -960, 0},
      // Outside the picture: held on the monitor's last pixel.
      {full, 320, 240, 320, 240, 1919, 1079},
      {full, -10, 0, 320, 240, 0, 0},
      {full, 2147483647, -2147483647 - 1, 320, 240, 1919, 0},
      {left, 400, 10, 320, 240, -1, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tx) + "," + std::to_string(c.ty));
    // Out-of-picture and extreme touches are clamped to the monitor's last pixel. On `left`, x 400
    // gives -1920 + 1919 = -1, and y 10 maps to 10 * 1080 / 240 = 45.
    PointerPosition p = pointer_for_touch(c.m, c.tx, c.ty, c.tw, c.th);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
}

}  // namespace
