// The BMP readers and drawers on arbitrary file bytes: they never crash, never
// read outside the file, and a size they report is one a drawer accepts.
#include <Arduino.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ui/flags.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

char scratch[] = "/tmp/quorrel-bmp-fuzz-XXXXXX";

void removeScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

// The storage lives in "sdcard" of the working folder: work in a fresh one.
void enterScratchFolder() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  check(mkdtemp(scratch) != nullptr);
  std::atexit(removeScratchFolder);
  std::filesystem::current_path(scratch);
  std::filesystem::create_directory("sdcard");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  enterScratchFolder();
  {
    std::ofstream out("sdcard/f.bmp", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  int16_t w = 0, h = 0;
  const bool sized = bmp24DimensionsFromSD("/f.bmp", w, h);
  check(sized ? (w >= 1 && w <= 512 && h >= 1 && h <= 512) : (w == 0 && h == 0));
  const bool plain = drawBmp24FromSD("/f.bmp", 3, 5, 512, 512);
  if (sized) check(plain);
  const bool scaled = drawBmp24ScaledFromSD("/f.bmp", -7, 400, 97, 33);
  if (sized) check(scaled);
  drawFlagFileCentered("/f.bmp", 10, 10, 64, 40, 0);
  return 0;
}
