#pragma once
// Time: the 32-bit millisecond clock, sleeping and local calendar time.

#include <cstdint>
#include <ctime>

#include "host_clock.h"

// Elapsed time since a stamp, right across the wrap.
inline uint32_t millisSince(uint32_t stamp) { return static_cast<uint32_t>(millis() - stamp); }
// True once the deadline has come (signed difference, right across the wrap).
inline bool millisReached(uint32_t deadline) {
  return static_cast<int32_t>(millis() - deadline) >= 0;
}

bool getLocalTime(struct tm* info, uint32_t waitMs = 5000);
void configTzTime(const char* tz, const char* server1, const char* server2 = nullptr,
                  const char* server3 = nullptr);
struct tm* desktop_localtime_r(const time_t* seconds, struct tm* out);
struct tm* desktop_gmtime_r(const time_t* seconds, struct tm* out);
int rtc_get_reset_reason(int core);
