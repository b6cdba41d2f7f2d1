// The PNG decoder on arbitrary file bytes, read through its callbacks with and
// without seeking: it never crashes, delivers rows in order with the header's
// width, and closes every file it opened exactly once.
#include <Arduino.h>

#include <cstdint>
#include <cstdlib>

#include "png_memory_source.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

int expectedWidth = 0;
int nextRow = 0;

int onRow(PNGDRAW* draw) {
  check(draw->y == nextRow && draw->iWidth == expectedWidth && draw->pPixels != nullptr);
  ++nextRow;
  // Touch the whole row so a short buffer shows under the sanitizers.
  volatile uint8_t sum = 0;
  for (int i = 0; i < draw->iWidth * 4; ++i) sum = uint8_t(sum + draw->pPixels[i]);
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool seeking : {true, false}) {
    PngMemorySource::use(data, size);
    PNG png;
    const int opened = png.open("fuzz.png", PngMemorySource::open, PngMemorySource::close,
                                PngMemorySource::read, seeking ? PngMemorySource::seek : nullptr,
                                onRow);
    if (opened == 0) {
      check(png.getWidth() >= 1 && png.getHeight() >= 1);
      check(png.getPixelType() == (png.hasAlpha() ? 6 : 2));
      expectedWidth = png.getWidth();
      nextRow = 0;
      const int decoded = png.decode(nullptr, 0);
      check(decoded == -1 || nextRow == png.getHeight());
      png.close();
    } else {
      check(opened == -1 && png.getWidth() == 0);
    }
    check(PngMemorySource::current().closes == PngMemorySource::current().opens);
  }
  return 0;
}
