/*
 * Turns a watch source's timestamps and fetch outcomes into the short texts its pages show.
 * watchLastUpdatedText picks one state in a fixed order (fetching, then the age of a success, then
 * a failure, then waiting) and hands the age and failure cases to the other two functions.
 */
#include "watch_age.h"

#include "sources/http_get.h"
#include "state/text_helpers.h"

String watchMillisAgoText(uint32_t sinceMs) {
  if (sinceMs == 0) return "Never";
  const uint32_t age = millisSince(sinceMs);
  if (age <= 999) return "Just now";
  if (age <= 59999) return String(static_cast<unsigned long>(age / 1000)) + "s ago";
  // Whole units round down, so an age of 125000 ms gives 125000 / 60000 = 2, "2m ago". Each bound
  // is one millisecond short of the next unit.
  if (age <= 3599999) return String(static_cast<unsigned long>(age / 60000)) + "m ago";
  if (age <= 86399999) return String(static_cast<unsigned long>(age / 3600000)) + "h ago";
  return String(static_cast<unsigned long>(age / 86400000)) + "d ago";
}

String watchFailureText(int httpCode, const String& serviceWords) {
  if (httpCode == HTTP_CODE_NOT_STARTED) return "Request not started";
  if (httpCode == HTTP_CODE_NETWORK_BUSY) return "Network busy";
  if (httpCode == HTTP_CODE_TOO_LARGE) return HTTP_TOO_LARGE_TEXT;
  // The named negative codes are checked first, so only the other codes up to zero read as no
  // answer.
  if (httpCode <= 0) return "No answer";
  String text = "HTTP " + String(httpCode);
  // The first sentence: the rest of a service's message points to its help pages.
  const int stop = serviceWords.indexOf(". ");
  const String said = trimSafe(stop > 0 ? serviceWords.substring(0, stop) : serviceWords);
  if (said.length() > 0) text += ": " + said;
  return text;
}

String watchLastUpdatedText(bool fetching, uint32_t lastSuccessMs, uint32_t lastAttemptMs, int lastHttpCode,
                            const char* lead) {
  if (fetching) return String(lead) + "Fetching...";
  if (lastSuccessMs != 0) return lead + watchMillisAgoText(lastSuccessMs);
  if (lastAttemptMs != 0) return String(lead) + (lastHttpCode != 0 ? watchFailureText(lastHttpCode) : String("Failed"));
  return String(lead) + "Waiting";
}
