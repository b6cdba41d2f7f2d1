/*
 * Times the PNG class's decode of a fixture held in memory against libpng's RGBA decode of the
 * same bytes, each alone and then both in turns within one loop. Each benchmark reads its fixture
 * once. PngMemorySource::use must point at the bytes before every open. sumRow, the row callback,
 * folds two bytes of each decoded row into a global, so the decode's output is used.
 */
#include <benchmark/benchmark.h>

#include <Arduino.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libpng_oracle.h"
#include "png_memory_source.h"

// Our decoder against libpng on the same bytes, both from memory: a 64 x 64 RGBA
// flag and a 512 x 512 palette image. "speed_vs_libpng" above 1 means ours is faster.
namespace {

std::vector<uint8_t> fixture(const char* name) {
  std::ifstream in(std::string(QUORREL_SOURCE_DIR "/tests/platform/png_fixtures/") + name,
                   std::ios::binary);
  // A missing file reads as an empty vector, with no error raised here.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t rowSum = 0;

int sumRow(PNGDRAW* draw) {
  // Byte iWidth*4-1 is the last of a row of four bytes per pixel; a width of 64 gives byte 255.
  rowSum += draw->pPixels[0] + draw->pPixels[draw->iWidth * 4 - 1];
  return 1;
}

bool decodeOurs(PNG& png, const std::vector<uint8_t>& bytes) {
  PngMemorySource::use(bytes.data(), bytes.size());
  // Both open and decode must return 0; close runs either way, so the same PNG object can be
  // reopened next iteration.
  const bool ok = png.open("bench.png", PngMemorySource::open, PngMemorySource::close,
                           PngMemorySource::read, PngMemorySource::seek, sumRow) == 0 &&
                  png.decode(nullptr, 0) == 0;
  png.close();
  return ok;
}

bool decodeLibpng(const std::vector<uint8_t>& bytes) {
  const LibpngImage image = libpngDecodeRgba(bytes.data(), bytes.size());
  benchmark::DoNotOptimize(image.rgba.data());
  return image.ok;
}

void BM_PngOurs(benchmark::State& state, const char* name) {
  const std::vector<uint8_t> bytes = fixture(name);
  PNG png;
  for (auto _ : state) {
    if (!decodeOurs(png, bytes)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(rowSum);
  }
}

void BM_PngLibpng(benchmark::State& state, const char* name) {
  const std::vector<uint8_t> bytes = fixture(name);
  for (auto _ : state) {
    if (!decodeLibpng(bytes)) state.SkipWithError("decode failed");
  }
}

// Both decoders take turns in every iteration, so a busy machine slows both alike.
void BM_PngSpeedVsLibpng(benchmark::State& state, const char* name) {
  const std::vector<uint8_t> bytes = fixture(name);
  PNG png;
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, theirs{};
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!decodeOurs(png, bytes)) state.SkipWithError("decode failed");
    const auto t1 = Clock::now();
    if (!decodeLibpng(bytes)) state.SkipWithError("libpng failed");
    ours += t1 - t0;
    theirs += Clock::now() - t1;
  }
  // libpng's time over ours, for example 30 ms against 20 ms gives 1.5; the check keeps a zero
  // total from dividing.
  if (ours.count() > 0)
    state.counters["speed_vs_libpng"] = double(theirs.count()) / double(ours.count());
}

}  // namespace

BENCHMARK_CAPTURE(BM_PngOurs, flag64_rgba, "ok_flag64_rgba.png");
BENCHMARK_CAPTURE(BM_PngLibpng, flag64_rgba, "ok_flag64_rgba.png");
BENCHMARK_CAPTURE(BM_PngSpeedVsLibpng, flag64_rgba, "ok_flag64_rgba.png");
BENCHMARK_CAPTURE(BM_PngOurs, palette512, "ok_palette512.png");
BENCHMARK_CAPTURE(BM_PngLibpng, palette512, "ok_palette512.png");
BENCHMARK_CAPTURE(BM_PngSpeedVsLibpng, palette512, "ok_palette512.png");
