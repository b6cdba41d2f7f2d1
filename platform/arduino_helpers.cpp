#include "arduino_helpers.h"

#include <cctype>
#include <cstring>

long map(long x, long inMin, long inMax, long outMin, long outMax) {
  if (inMax == inMin) return outMin;
  int64_t span = static_cast<int64_t>(outMax) - outMin;
  int64_t value = static_cast<int64_t>(outMin) +
                  (static_cast<int64_t>(x) - inMin) * span / (static_cast<int64_t>(inMax) - inMin);
  return static_cast<long>(static_cast<int32_t>(value));
}

size_t desktopStrlcpy(char* dst, const char* src, size_t size) {
  size_t length = src ? std::strlen(src) : 0;
  if (dst && size != 0) {
    size_t n = length < size - 1 ? length : size - 1;
    if (n) std::memcpy(dst, src, n);
    dst[n] = '\0';
  }
  return length;
}

bool isAlpha(int c) { return c >= 0 && c <= 255 && std::isalpha(c) != 0; }
bool isSpace(int c) { return c >= 0 && c <= 255 && std::isspace(c) != 0; }
