/*
 * Runs the APRS lookup: it decides whether a request is due, builds the batch of call signs and
 * the request URL, plans a single GET, and applies the answer to aprsState. Planning sets
 * fetchInProgress and remembers the lookup call. applyAprsAnswer or dropAprsLookup must follow to
 * clear the flag; until then aprsLookupDue refuses. Every failure increases consecutiveFailures
 * and sets nextAllowedAttemptMillis, using either doubling backoff or a fixed rate-limit wait. A
 * successful parse clears both, fills the station fields and rebuilds the nearby list around a
 * centre chosen from the settings or the station itself.
 */
#include "aprs_source.h"

#include <cstdlib>

#include "sources/dmr_user_lookup.h"  // urlEncodeComponent
#include "sources/svxlink_source.h"
#include "sources/watch/aprs_parse.h"
#include "sources/watch/geodesy.h"
#include "sources/watch/watch_age.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"

namespace {

// The call sign the request in flight was made for; its reply belongs to it.
String pendingLookupCall;
// Each told once per run in the log.
bool configLogged = false;
// resetAprsSource clears both flags, so each message can appear again.
bool wifiLogged = false;

// The number of names in a batch.
int batchNameCount(const String& csv) {
  // Counts commas plus one: "A,B" gives 2, and an empty list gives 0.
  if (csv.length() == 0) return 0;
  int count = 1;
  for (char c : csv.str())
    if (c == ',') ++count;
  return count;
}

// Returns false without touching the plan whenever no request is made.
bool planLookup(bool force, FetchPlan& plan) {
  if (!aprsLookupDue(force, nullptr)) return false;
  const String call = aprsLookupCallsign();
  const String url = aprsApiUrl(aprsBuildBatchCallsigns());
  // An empty URL means a blank API key or no usable name; no retry is scheduled, so the next due
  // check tries again after the request gap.
  if (url.length() == 0) {
    aprsState.error = "APRS API key/callsign missing";
    return false;
  }
  aprsState.fetchInProgress = true;
  // lastAttemptMillis feeds the minimum-gap check in aprsLookupDue.
  aprsState.lastAttemptMillis = millis();
  // A reply without a "code" leaves failCode alone, so clearing it here keeps an old "ratelimit"
  // from steering the next backoff.
  aprsState.failCode = "";
  pendingLookupCall = call;
  plan = FetchPlan();
  plan.startMs = millis();
  plan.add(url, "application/json", REPLY_LIMIT_APRS);
  return true;
}

// A GET that brought no reply, in the words of every watch page.
String aprsHttpFailureText(const HttpAnswer& answer) { return "APRS: " + watchFailureText(answer.code); }

// After new data: a popup showing a nearby station that left the list closes
// and says so, rather than showing another station in its place.
void closePopupWhenStationLeft() {
  if (!aprsCommentPopupOpen || selectedAprsNearbyCall.length() == 0) return;
  if (aprsNearbyIndexOf(selectedAprsNearbyCall) >= 0) return;
  const String call = selectedAprsNearbyCall;
  clearSvxlinkAprsCommentAlert();
  setSourceFooterText(WATCH_APRS, "APRS station " + call + " left the area list", false);
}

}  // namespace

String aprsApiBase() {
  const char* env = getenv("QUORREL_DESKTOP_APRS_API_BASE");
  // The environment variable wins only when it is set and non-empty.
  String base = trimSafe(String(env && *env ? env : APRS_API_BASE_DEFAULT));
  while (base.endsWith("/")) base.remove(base.length() - 1);
  return base;
}

// Keeps an SSID only when it follows the normalised base call: 1 or 2 characters from 0-9 and A-Z,
// cut at the first '/'. If the base is OH7ABC, "oh7abc-9/p" gives "OH7ABC-9", while "OH7ABC-123"
// gives plain "OH7ABC".
String aprsStationCallsign(const String& rawCall) {
  const String base = normalizeHamCallsign(rawCall);
  if (base.length() == 0) return base;
  String text = trimSafe(rawCall);
  text.toUpperCase();
  text.replace(" ", "");
  const int at = text.indexOf(base + "-");
  if (at < 0) return base;
  String ssid = text.substring(at + static_cast<int>(base.length()) + 1);
  const int slash = ssid.indexOf('/');
  if (slash >= 0) ssid = ssid.substring(0, slash);
  if (ssid.length() == 0 || ssid.length() > 2) return base;
  for (char c : ssid.str()) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return base;
  }
  return base + "-" + ssid;
}

// Order of preference: the live record, then the first heard-list entry, then the device's own
// call.
String aprsLookupCallsign() {
  String call = aprsStationCallsign(liveRecord.callsign);
  if (call.length() > 0) return call;
  if (heardCount > 0) {
    call = aprsStationCallsign(heardList[0].callsign);
    if (call.length() > 0) return call;
  }
  return aprsStationCallsign(getDeviceCallsign());
}

bool aprsCsvContainsCallsign(const String& csv, const String& call) {
  const String wanted = aprsStationCallsign(call);
  // A blank call counts as present, so nothing blank is ever added.
  if (wanted.length() == 0) return true;
  int start = 0;
  const int len = static_cast<int>(csv.length());
  // The <= makes the item after the last comma count too; an empty csv yields one empty item,
  // which matches nothing.
  while (start <= len) {
    int comma = csv.indexOf(',', start);
    if (comma < 0) comma = len;
    if (aprsStationCallsign(csv.substring(start, comma)) == wanted) return true;
    start = comma + 1;
  }
  return false;
}

namespace {

void appendBatchName(String& csv, const String& name) {
  if (name.length() == 0 || aprsCsvContainsCallsign(csv, name)) return;
  // Names beyond APRS_BATCH_MAX_NAMES are dropped without notice.
  if (batchNameCount(csv) >= APRS_BATCH_MAX_NAMES) return;
  if (csv.length() > 0) csv += ",";
  csv += name;
}

}  // namespace

void aprsAppendBatchCallsign(String& csv, const String& rawCall) {
  // The service matches exact names: the station as given ("OH7ABC-9"), then
  // the base call beside it, which names the home station.
  appendBatchName(csv, aprsStationCallsign(rawCall));
  // For a call without an SSID both forms are equal, and the duplicate check skips the second.
  appendBatchName(csv, normalizeHamCallsign(rawCall));
}

String aprsBuildBatchCallsigns() {
  String csv;
  csv.reserve(128);
  // The lookup call goes first so the cap can never drop it; the device call comes last and is the
  // first to fall when heard calls fill the batch.
  aprsAppendBatchCallsign(csv, aprsLookupCallsign());
  for (int i = 0; i < heardCount && i < MAX_HEARD; ++i) aprsAppendBatchCallsign(csv, heardList[i].callsign);
  aprsAppendBatchCallsign(csv, getDeviceCallsign());
  return csv;
}

String aprsApiUrl(const String& callsigns) {
  // Item by item: normalising the whole list as one call sign would cut it at
  // the first item that keeps a "-" or "/". Each item is asked for as it
  // stands: the batch already holds the base calls it wants.
  String names;
  int start = 0;
  const int len = static_cast<int>(callsigns.length());
  while (start <= len) {
    int comma = callsigns.indexOf(',', start);
    if (comma < 0) comma = len;
    // Passing each item through appendBatchName again applies the duplicate check and the cap to
    // any list handed in.
    appendBatchName(names, aprsStationCallsign(callsigns.substring(start, comma)));
    start = comma + 1;
  }
  const String key = trimSafe(cfg.aprsApiKey);
  // An empty result is what planLookup reports as a missing key or call sign.
  if (names.length() == 0 || key.length() == 0) return String();
  return aprsApiBase() + "/api/get?name=" + urlEncodeComponent(names) + "&what=loc&apikey=" +
         urlEncodeComponent(key) + "&format=json";
}

// Deadline 0 means none. The signed difference survives millis() wrapping: with now 0xFFFFFF00 and
// deadline 0x100, it yields 512 ms left; a past deadline yields 0.
uint32_t aprsMillisUntil(uint32_t now, uint32_t deadline) {
  if (deadline == 0) return 0;
  const int32_t left = static_cast<int32_t>(deadline - now);
  return left > 0 ? static_cast<uint32_t>(left) : 0;
}

// Always rounds up: 120500 ms is 121 s, too many for seconds, so minutes = (121 + 59) / 60 = 3,
// giving "3 min". The 64-bit sum keeps ms + 999 from overflowing.
String aprsFormatWait(uint32_t ms) {
  const uint32_t seconds = static_cast<uint32_t>((static_cast<uint64_t>(ms) + 999) / 1000);
  if (seconds <= 119) return String(seconds) + "s";
  const uint32_t minutes = (seconds + 59) / 60;
  if (minutes <= 119) return String(minutes) + " min";
  return String((minutes + 59) / 60) + " h";
}

// The delay is APRS_MIN_RETRY_MS times 2^(failures - 1), with failures capped at 8: zero or one
// failure gives the minimum, three give four times it. The result never exceeds APRS_MAX_RETRY_MS.
uint32_t aprsRetryDelayMs() {
  const uint8_t failures = aprsState.consecutiveFailures < 8 ? aprsState.consecutiveFailures : 8;
  uint32_t delayMs = APRS_MIN_RETRY_MS;
  for (uint8_t i = 1; i < failures; ++i) {
    // Above 3599999 ms the method stops doubling and returns the maximum, so the multiplication
    // cannot overflow.
    if (delayMs > 3599999) return APRS_MAX_RETRY_MS;
    delayMs *= 2;
  }
  return delayMs < APRS_MAX_RETRY_MS ? delayMs : APRS_MAX_RETRY_MS;
}

void aprsScheduleRetry(const String& failCode, const String& baseError) {
  // The counter stops at 250; aprsRetryDelayMs only looks at the first 8 steps anyway.
  if (aprsState.consecutiveFailures < 250) ++aprsState.consecutiveFailures;
  const bool rateLimited = trimSafe(failCode).equalsIgnoreCase("ratelimit");
  // A "ratelimit" code, in any letter case, waits a fixed time, although the failure is still
  // counted.
  const uint32_t delayMs = rateLimited ? APRS_RATE_LIMIT_BACKOFF_MS : aprsRetryDelayMs();
  aprsState.nextAllowedAttemptMillis = millis() + delayMs;
  const String base = trimSafe(baseError);
  aprsState.retryReason = rateLimited          ? String("APRS rate limited")
                          : base.length() > 0 ? base
                                              : String("APRS lookup failed");
  aprsState.error = aprsRetryText(delayMs);
}

String aprsRetryText(uint32_t waitMs) {
  if (aprsState.retryReason.length() == 0) return "APRS backoff: " + aprsFormatWait(waitMs);
  return aprsState.retryReason + "; retry in " + aprsFormatWait(waitMs);
}

bool aprsDataIsForCall(const String& call) {
  // Matches either the call that was requested or the station's reply call reduced to base plus
  // SSID.
  return aprsState.valid && (call == aprsState.sourceCallsign || call == aprsStationCallsign(aprsState.callsign));
}

// The gates run in order: feature, network, request in flight, call sign, backoff deadline,
// refresh interval, request gap. `force` skips only the refresh interval. *heldOut becomes true
// when the lookup is refused but the data shown already belongs to the current call.
bool aprsLookupDue(bool force, bool* heldOut) {
  bool held = false;
  if (heldOut) *heldOut = false;
  if (!aprsFeatureEnabled()) {
    if (!configLogged) {
      configLogged = true;
      desktopTrace(
          "[DESKTOP][APRS] disabled or missing API key. Set aprs_enabled=true and aprs_api_key in config.json.\n");
    }
    return false;
  }
  if (WiFi.status() != WL_CONNECTED) {
    if (!wifiLogged) {
      wifiLogged = true;
      desktopTrace("[DESKTOP][APRS] WiFi/network status is not connected in desktop simulation.\n");
    }
    return false;
  }
  // Refused while a request is in flight, with no error text and held left false.
  if (aprsState.fetchInProgress) return false;
  const String call = aprsLookupCallsign();
  if (call.length() == 0) {
    aprsState.error = "Waiting for LIVE callsign";
    return false;
  }
  const uint32_t now = millis();
  const bool hasDataForCall = aprsDataIsForCall(call);
  const uint32_t wait = aprsMillisUntil(now, aprsState.nextAllowedAttemptMillis);
  if (wait > 0) {
    aprsState.error = aprsRetryText(wait);
    held = hasDataForCall;
  } else if (!force && hasDataForCall && aprsState.lastSuccessMillis != 0 &&
             static_cast<uint32_t>(now - aprsState.lastSuccessMillis) <
                 static_cast<uint32_t>(cfg.aprsRefreshMinutes) * 60000u) {
    held = true;
  } else if (aprsState.lastAttemptMillis != 0 &&
             static_cast<uint32_t>(now - aprsState.lastAttemptMillis) < APRS_MIN_REQUEST_GAP_MS) {
    const uint32_t gap = static_cast<uint32_t>(now - aprsState.lastAttemptMillis);
    // The message shows the time left in the gap, not the gap itself.
    aprsState.error = "APRS next request in " + aprsFormatWait(APRS_MIN_REQUEST_GAP_MS - gap);
    held = hasDataForCall;
  } else {
    return true;
  }
  if (heldOut) *heldOut = held;
  return false;
}

bool planAprsFetch(FetchPlan& plan) { return planLookup(false, plan); }

bool planAprsForcedFetch(FetchPlan& plan) { return planLookup(true, plan); }

bool applyAprsAnswer(const FetchPlan& plan, const HttpAnswer* answers) {
  // A plan holds a single request, so only the first answer is read.
  const HttpAnswer& answer = answers[0];
  const int code = answer.code;
  aprsState.lastHttpCode = code;
  if (!answer.ok) {
    aprsState.fetchInProgress = false;
    // A transport failure has no service code, so it always takes the doubling backoff.
    aprsScheduleRetry("", aprsHttpFailureText(answer));
    noteApiFetchResult(false, code, millisSince(plan.startMs));
    setSourceFooterText(WATCH_APRS, aprsState.error, false);
    requestRedraw();
    return false;
  }
  // pendingLookupCall lets the parser pick the requested station out of a batch reply.
  const bool ok = parseAprsLocationResponse(answer.payload, pendingLookupCall);
  aprsState.fetchInProgress = false;
  // Parse failures pass the service's code, so a "ratelimit" reply gets the fixed backoff.
  if (!ok) aprsScheduleRetry(aprsState.failCode, aprsState.error);
  noteApiFetchResult(ok, code, millisSince(plan.startMs));
  // A good reply is news worth waking the screen for; a failure is not.
  setSourceFooterText(WATCH_APRS, ok ? "APRS updated for " + aprsState.callsign : aprsState.error, ok);
  if (ok) closePopupWhenStationLeft();
  requestRedraw();
  return ok;
}

// Clears only the in-flight flag: no failure is counted, and lastAttemptMillis still enforces the
// request gap.
void dropAprsLookup() { aprsState.fetchInProgress = false; }

void noteAprsRefreshResult(bool ok) {
  if (ok) {
    setSourceFooterText(WATCH_APRS, "APRS refresh requested", true);
  } else if (aprsState.error.length() > 0) {
    setSourceFooterText(WATCH_APRS, aprsState.error, false);
  }
  requestRedraw();
}

void noteAprsRefreshRefused(bool held) {
  if (aprsState.error.length() == 0) {
    // With no error text, a refusal that holds current data reads as "refresh requested";
    // otherwise only a redraw follows.
    noteAprsRefreshResult(held);
    return;
  }
  // Counted as activity: it answers a tap, whatever the page held before.
  setSourceFooterText(WATCH_APRS, aprsState.error, true);
  requestRedraw();
}

bool parseAprsLocationResponse(const String& payload, const String& sourceCallsign) {
  return desktopParseAprsLocationResponseRaw(payload, sourceCallsign);
}

bool desktopParseAprsLocationResponseRaw(const String& payload, const String& sourceCallsign) {
  const AprsReply reply = readAprsLocationReply(payload.str(), cfg.apiUtcToLocalTime, sourceCallsign);
  // failCode is copied only when the reply carries a code, which is why planLookup clears it
  // first.
  if (reply.hasCode) aprsState.failCode = reply.code;
  switch (reply.outcome) {
    case APRS_REPLY_NOT_OK:
      // The service's own words say why (a wrong key, say); a page that is no
      // reply of the service says nothing.
      aprsState.error = aprsState.failCode.equalsIgnoreCase("ratelimit") ? String("APRS rate limited")
                        : reply.description.length() > 0                 ? "APRS: " + reply.description
                                                                          : String("APRS lookup failed");
      desktopTrace("[DESKTOP][APRS] API result not ok: %s / %s.\n", reply.result.c_str(), aprsState.error.c_str());
      return false;
    case APRS_REPLY_NO_ENTRIES:
      aprsState.error = "No APRS entries array";
      desktopTrace("[DESKTOP][APRS] JSON parse failed: entries array missing.\n");
      return false;
    case APRS_REPLY_EMPTY_ENTRIES: {
      // The service knows none of the names asked for.
      const String call = aprsStationCallsign(sourceCallsign);
      aprsState.error = "APRS: " + (call.length() > 0 ? call : String("station")) + " not found";
      desktopTrace("[DESKTOP][APRS] entries array is empty.\n");
      return false;
    }
    case APRS_REPLY_NO_COORDINATES:
      aprsState.error = "APRS entry has no coordinates";
      desktopTrace("[DESKTOP][APRS] JSON parse failed: coordinates missing.\n");
      return false;
    case APRS_REPLY_OK:
      break;
  }
  AprsState& s = aprsState;
  const AprsNearbyRecord& station = reply.station;
  // A success ends any backoff: the failure count, the deadline, the reason and the code are all
  // reset.
  s.valid = true;
  s.error = "";
  s.failCode = "";
  s.retryReason = "";
  s.consecutiveFailures = 0;
  s.nextAllowedAttemptMillis = 0;
  s.sourceCallsign = sourceCallsign;
  // The reply may give no name; the requested call, reduced to base plus SSID, stands in.
  s.callsign = station.callsign.length() > 0 ? station.callsign : aprsStationCallsign(sourceCallsign);
  s.dstCallsign = reply.dstCallsign;
  s.symbol = station.symbol;
  s.lat = station.lat;
  s.lng = station.lng;
  s.speedValid = station.speedValid;
  s.speedKmh = station.speedKmh;
  s.courseValid = station.courseValid;
  s.courseDeg = station.courseDeg;
  s.altitudeValid = station.altitudeValid;
  s.altitudeM = station.altitudeM;
  s.comment = station.comment;
  s.status = station.status;
  s.path = station.path;
  s.lastSeenText = station.lastSeenText;
  s.lastSuccessMillis = millis();
  // The centre may be the station just taken over.
  AprsAreaCenter centre;
  centre.set = aprsConfiguredAreaCenter(centre.lat, centre.lon);
  desktopPopulateAprsNearbyFromEntries(s, reply.entries, centre, static_cast<float>(cfg.aprsRangeKm),
                                       cfg.apiUtcToLocalTime);
  updateSvxlinkAprsCommentAlertFromState();
  desktopTrace("[DESKTOP][APRS] parsed APRS for %s at %.5f %.5f.\n", s.callsign.c_str(), s.lat, s.lng);
  return true;
}

// Order: configured centre, weather position, then the last valid station position; outputs are
// only written on success.
bool aprsConfiguredAreaCenter(float& lat, float& lon) {
  if (aprsCoordinatePair(cfg.aprsCenterLat, cfg.aprsCenterLon, lat, lon)) return true;
  if (aprsCoordinatePair(cfg.weatherLat, cfg.weatherLon, lat, lon)) return true;
  if (aprsState.valid && aprsLatLonValid(aprsState.lat, aprsState.lng)) {
    lat = aprsState.lat;
    lon = aprsState.lng;
    return true;
  }
  return false;
}

// Must keep the same order as aprsConfiguredAreaCenter so that the label names the centre actually
// used.
String aprsAreaCenterLabel() {
  float lat = 0;
  float lon = 0;
  if (aprsCoordinatePair(cfg.aprsCenterLat, cfg.aprsCenterLon, lat, lon)) return "configured";
  if (aprsCoordinatePair(cfg.weatherLat, cfg.weatherLon, lat, lon)) return "weather";
  if (aprsState.valid && aprsLatLonValid(aprsState.lat, aprsState.lng)) return "current";
  return "unset";
}

// Exact, case-sensitive match on the stored call; -1 when the station is not listed.
int aprsNearbyIndexOf(const String& callsign) {
  for (int i = 0; i < aprsState.nearbyCount && i < APRS_NEARBY_MAX; ++i) {
    if (aprsState.nearby[i].valid && aprsState.nearby[i].callsign == callsign) return i;
  }
  return -1;
}

// Leaves aprsState untouched; only this file's own variables go back to their start.
void resetAprsSource() {
  pendingLookupCall = String();
  configLogged = false;
  wifiLogged = false;
}
