#include "watch_age.h"

String watchMillisAgoText(uint32_t sinceMs) {
  if (sinceMs == 0) return "Never";
  const uint32_t age = millisSince(sinceMs);
  if (age <= 999) return "Just now";
  if (age <= 59999) return String(static_cast<unsigned long>(age / 1000)) + "s ago";
  if (age <= 3599999) return String(static_cast<unsigned long>(age / 60000)) + "m ago";
  if (age <= 86399999) return String(static_cast<unsigned long>(age / 3600000)) + "h ago";
  return String(static_cast<unsigned long>(age / 86400000)) + "d ago";
}

String watchLastUpdatedText(bool fetching, uint32_t lastSuccessMs, uint32_t lastAttemptMs, int lastHttpCode,
                            const char* lead) {
  if (fetching) return String(lead) + "Fetching...";
  if (lastSuccessMs != 0) return lead + watchMillisAgoText(lastSuccessMs);
  if (lastAttemptMs != 0) return String(lead) + (lastHttpCode != 0 ? "HTTP " + String(lastHttpCode) : String("Failed"));
  return String(lead) + "Waiting";
}
