#include "arduino_helpers.h"

#include <cctype>
#include <cstring>

namespace {

using Wide = __int128;
using WideMagnitude = unsigned __int128;

long saturateToBoardLong(Wide value) {
  if (value < INT32_MIN) return INT32_MIN;
  if (value > INT32_MAX) return INT32_MAX;
  return static_cast<long>(value);
}

WideMagnitude magnitude(Wide value) {
  return value < 0 ? static_cast<WideMagnitude>(-value) : static_cast<WideMagnitude>(value);
}

}  // namespace

long map(long x, long inMin, long inMax, long outMin, long outMax) {
  if (inMax == inMin) return saturateToBoardLong(outMin);
  Wide offset = static_cast<Wide>(x) - inMin;
  Wide span = static_cast<Wide>(outMax) - outMin;
  Wide range = static_cast<Wide>(inMax) - inMin;
  // Each difference of two longs is below 2^64 in size, so the product of two fits the
  // unsigned 128 bits, and dividing the sizes truncates toward zero.
  WideMagnitude quotient = magnitude(offset) * magnitude(span) / magnitude(range);
  bool negative = ((offset < 0) != (span < 0)) != (range < 0);
  // Past 2^64 no outMin (below 2^63 in size) brings the sum back into range.
  if (quotient > (static_cast<WideMagnitude>(1) << 64)) return negative ? INT32_MIN : INT32_MAX;
  Wide step = negative ? -static_cast<Wide>(quotient) : static_cast<Wide>(quotient);
  return saturateToBoardLong(outMin + step);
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
