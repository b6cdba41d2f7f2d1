#pragma once
// How old a watch source's data is, and why a fetch failed, as its pages show it.

#include <Arduino.h>

// "Never" for 0, "Just now" within a second, else whole seconds, minutes,
// hours or days followed by "s ago", "m ago", "h ago" or "d ago".
// The web UI's formatMillisAgoBrief gives the same texts; this one serves the
// layers below it.
String watchMillisAgoText(uint32_t sinceMs);
// A failed fetch in the words every watch page, panel and footer uses:
// "Request not started", "No answer", "Network busy", "Reply too large", or "HTTP 401" followed
// by ": " and the service's first sentence when it said one.
String watchFailureText(int httpCode, const String& serviceWords = String());
// A watch page's "last updated" text after lead: "Fetching..." while a fetch is
// out, the age of the last success, else the failure's words (or "Failed"
// without a code) once an attempt was made, else "Waiting".
String watchLastUpdatedText(bool fetching, uint32_t lastSuccessMs, uint32_t lastAttemptMs, int lastHttpCode,
                            const char* lead = "");
