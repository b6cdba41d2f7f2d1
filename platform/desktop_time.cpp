/*
 * Serves the ESP-style time calls on the host from the system clock and its local time zone.
 */
#include "desktop_time.h"

#include <time.h>

// The wait argument is ignored; the answer comes from time() at once and is false only for a null
// pointer or a failed conversion.
bool getLocalTime(struct tm* info, uint32_t) {
  if (!info) return false;
  time_t now = time(nullptr);
  return desktop_localtime_r(&now, info) != nullptr;
}

void configTzTime(const char*, const char*, const char*, const char*) {
  // The host's own time zone and clock are used; no NTP request is made.
}

// Converts into a local tm first and copies it out only on success, so out stays untouched when
// conversion fails.
struct tm* desktop_localtime_r(const time_t* seconds, struct tm* out) {
  if (!seconds || !out) return nullptr;
  struct tm result;
  if (!localtime_r(seconds, &result)) return nullptr;
  *out = result;
  return out;
}

struct tm* desktop_gmtime_r(const time_t* seconds, struct tm* out) {
  if (!seconds || !out) return nullptr;
  struct tm result;
  if (!gmtime_r(seconds, &result)) return nullptr;
  *out = result;
  return out;
}

// Always reports reason 0, whatever core is asked about.
int rtc_get_reset_reason(int) { return 0; }
