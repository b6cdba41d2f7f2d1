#include <benchmark/benchmark.h>

#include "jpeg_encode.h"
#include "scale.h"
#include "screen_capturer.h"
#include "x_session.h"

#include <cstdlib>
#include <memory>
#include <vector>

// One frame of the sender, 1920 x 1080 to a 320 x 240 JPEG at quality 35, in its
// three steps and whole. The capture needs an X screen of 1920 x 1080, e.g.
// xvfb-run -s "-screen 0 1920x1080x24" build-rel/bench/screenfeed_bench
namespace {

constexpr int SCREEN_W = 1920, SCREEN_H = 1080, OUT_W = 320, OUT_H = 240, QUALITY = 35;

// A busy picture: JPEG and scale cost depend on content, flat colour would flatter both.
std::vector<uint32_t> screenPixels() {
  std::vector<uint32_t> px(size_t(SCREEN_W) * SCREEN_H);
  uint32_t seed = 12345;
  for (size_t i = 0; i < px.size(); i++) {
    seed = seed * 1103515245u + 12345u;
    size_t x = i % SCREEN_W, y = i / SCREEN_W;
    px[i] = uint32_t((x * 255 / SCREEN_W) << 16 | (y * 255 / SCREEN_H) << 8) | ((seed >> 16) & 0x3F);
  }
  return px;
}

void BM_ScaleFullHdTo320x240(benchmark::State& state) {
  std::vector<uint32_t> px = screenPixels();
  std::vector<uint8_t> rgb(size_t(OUT_W) * OUT_H * 3);
  for (auto _ : state) {
    scale_box(reinterpret_cast<const uint8_t*>(px.data()), SCREEN_W, SCREEN_H, SCREEN_W * 4,
              PixelLayout(), OUT_W, OUT_H, rgb.data());
    benchmark::DoNotOptimize(rgb.data());
  }
}
BENCHMARK(BM_ScaleFullHdTo320x240)->Unit(benchmark::kMillisecond);

void BM_Encode320x240(benchmark::State& state) {
  std::vector<uint32_t> px = screenPixels();
  std::vector<uint8_t> rgb(size_t(OUT_W) * OUT_H * 3);
  scale_box(reinterpret_cast<const uint8_t*>(px.data()), SCREEN_W, SCREEN_H, SCREEN_W * 4,
            PixelLayout(), OUT_W, OUT_H, rgb.data());
  size_t bytes = 0;
  for (auto _ : state) bytes = encode_jpeg(rgb.data(), OUT_W, OUT_H, QUALITY).size();
  state.counters["jpeg_bytes"] = double(bytes);
}
BENCHMARK(BM_Encode320x240)->Unit(benchmark::kMillisecond);

// The X parts share one connection; they are skipped without a screen.
std::unique_ptr<XSession>& session() {
  static std::unique_ptr<XSession> s;
  if (!s && std::getenv("DISPLAY") != nullptr) {
    try {
      s = std::make_unique<XSession>();
    } catch (...) {
    }
  }
  return s;
}

std::unique_ptr<ScreenCapturer> capturer(benchmark::State& state, bool shm) {
  if (!session()) {
    state.SkipWithError("needs an X screen (DISPLAY)");
    return nullptr;
  }
  auto c = std::make_unique<ScreenCapturer>(*session(), 1, shm);
  if (c->rect().width != SCREEN_W || c->rect().height != SCREEN_H) {
    state.SkipWithError("needs a 1920 x 1080 screen");
    return nullptr;
  }
  return c;
}

void BM_Capture(benchmark::State& state) {
  auto c = capturer(state, state.range(0) != 0);
  if (!c) return;
  for (auto _ : state) c->release(c->grab());
  state.SetLabel(state.range(0) ? "XShm" : "XGetImage");
}
BENCHMARK(BM_Capture)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_WholeFrame(benchmark::State& state) {
  auto c = capturer(state, state.range(0) != 0);
  if (!c) return;
  for (auto _ : state) benchmark::DoNotOptimize(c->capture_jpeg(OUT_W, OUT_H, QUALITY));
  state.SetLabel(state.range(0) ? "XShm" : "XGetImage");
}
BENCHMARK(BM_WholeFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
