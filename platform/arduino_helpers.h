#pragma once
// The Arduino free helpers: clamping, min/max, range mapping and byte classes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename X, typename L, typename H>
constexpr std::common_type_t<X, L, H> constrain(X x, L lo, H hi) {
  using T = std::common_type_t<X, L, H>;
  // Written with < and > only, so a NaN x comes back unchanged.
  return static_cast<T>(x) < static_cast<T>(lo)   ? static_cast<T>(lo)
         : static_cast<T>(x) > static_cast<T>(hi) ? static_cast<T>(hi)
                                                  : static_cast<T>(x);
}

template <typename A, typename B>
constexpr std::common_type_t<A, B> min(A a, B b) {
  using T = std::common_type_t<A, B>;
  return static_cast<T>(a) < static_cast<T>(b) ? static_cast<T>(a) : static_cast<T>(b);
}

template <typename A, typename B>
constexpr std::common_type_t<A, B> max(A a, B b) {
  using T = std::common_type_t<A, B>;
  return static_cast<T>(a) > static_cast<T>(b) ? static_cast<T>(a) : static_cast<T>(b);
}

// outMin + (x - inMin) * (outMax - outMin) / (inMax - inMin), or outMin when inMax
// equals inMin, computed exactly for any inputs and saturated to the board's 32-bit
// long: a result wrapped to the opposite sign would be wrong for every caller.
long map(long x, long inMin, long inMax, long outMin, long outMax);

// Newer C libraries declare their own strlcpy, which must not get a null source;
// the sketch's calls land on this one (<cstring> is already included above).
size_t desktopStrlcpy(char* dst, const char* src, size_t size);
#define strlcpy desktopStrlcpy

inline bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isAlpha(int c);
bool isSpace(int c);
