// Drawing a full page into the frame, against simply writing the frame once,
// and showing it in the real window.
#include <benchmark/benchmark.h>

#include <Arduino.h>

#include <vector>

#include "desktop_process.h"

namespace {

std::vector<uint16_t> makeImage(uint16_t seed) {
  std::vector<uint16_t> image(64 * 64);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint16_t>(seed + i * 37);
  return image;
}

// fillScreen, 40 strings in fonts 2 and 4, four 64 x 64 images, two discs of
// radius 60 and 20 lines.
void drawPage(DisplayCompat& d, const std::vector<uint16_t>& image) {
  d.fillScreen(color565(16, 24, 40));
  d.setTextDatum(0);
  for (int i = 0; i < 40; ++i) {
    d.setTextFont(i % 2 == 0 ? 2 : 4);
    d.setTextColor(0xFFFF, color565(32, 48, 80));
    d.drawString("DL1ABC DMR TG 26200 #" + String(i), 10 + (i % 2) * 400, 10 + (i / 2) * 23);
  }
  for (int i = 0; i < 4; ++i) d.pushImage(static_cast<int16_t>(20 + i * 80), 400, 64, 64, image.data());
  d.fillCircle(520, 410, 60, color565(0, 180, 255));
  d.fillCircle(680, 410, 60, color565(255, 80, 0));
  for (int i = 0; i < 20; ++i) {
    d.drawLine(0, static_cast<int16_t>(i * 24), 799, static_cast<int16_t>(479 - i * 24), 0x07E0);
  }
}

void BM_WriteFrameOnce(benchmark::State& state) {
  std::vector<uint32_t> frame(800 * 480);
  uint32_t value = 0xFF000000u;
  for (auto _ : state) {
    for (uint32_t& p : frame) p = value;
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
    ++value;
  }
}
BENCHMARK(BM_WriteFrameOnce)->Unit(benchmark::kMicrosecond);

void BM_DrawFullPage(benchmark::State& state) {
  DisplayCompat d;
  const std::vector<uint16_t> image = makeImage(0x1234);
  for (auto _ : state) {
    drawPage(d, image);
    benchmark::DoNotOptimize(d.frameData());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DrawFullPage)->Unit(benchmark::kMicrosecond);

// Upload, copy and present in the real window (needs a display, e.g. Xvfb).
void BM_FlushFullPage(benchmark::State& state) {
  tft.init();
  if (!desktopRunning()) {
    state.SkipWithError("the window could not be opened");
    return;
  }
  drawPage(tft, makeImage(0x4321));
  for (auto _ : state) {
    tft.drawPixel(0, 0, static_cast<uint16_t>(state.iterations()));  // something to upload
    tft.flush();
  }
}
BENCHMARK(BM_FlushFullPage)->Unit(benchmark::kMicrosecond);

}  // namespace
