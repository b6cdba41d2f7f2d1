#pragma once
// PNG decoder callbacks over bytes in memory, for tests, benchmarks and fuzzing.
// The callbacks are plain functions, so the bytes sit in one shared source.

#include <png_decoder.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

struct PngMemorySource {
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t maxRead = 0x7FFFFFFF;  // a smaller value makes every read short
  int opens = 0;
  int closes = 0;
  int reads = 0;

  static PngMemorySource& current() {
    static PngMemorySource source;
    return source;
  }
  static void use(const uint8_t* bytes, size_t n) {
    PngMemorySource& s = current();
    s = PngMemorySource();
    s.data = bytes;
    s.size = n;
  }

  static void* open(const char*, int32_t* size) {
    PngMemorySource& s = current();
    ++s.opens;
    *size = int32_t(std::min<size_t>(s.size, 0x7FFFFFFF));
    return &s;
  }
  static void close(void*) { ++current().closes; }
  static int32_t read(PNGFILE* file, uint8_t* buf, int32_t len) {
    PngMemorySource& s = current();
    ++s.reads;
    const size_t pos = size_t(file->iPos);
    if (pos >= s.size || len < 1) return 0;
    const size_t n = std::min({size_t(len), s.size - pos, size_t(s.maxRead)});
    std::memcpy(buf, s.data + pos, n);
    return int32_t(n);
  }
  static int32_t seek(PNGFILE* file, int32_t position) {
    if (position < 0) return 0;
    file->iPos = position;
    return position;
  }
};
