/*
 * Polls the receiver's aircraft document and applies it to adsbState. adsbPollDue gates a poll,
 * planPoll marks it running and queues one JSON request, and applyAdsbAnswer parses the answer,
 * posts the footer and clears the running flag. These share fetchInProgress and lastAttemptMillis;
 * dropAdsbPoll is the other way the flag clears. The URL and the area centre come from cfg, each
 * with its fallbacks.
 */
#include "adsb_source.h"

#include "sources/watch/adsb_parse.h"
#include "sources/watch/geodesy.h"
#include "sources/watch/watch_age.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"

namespace {

bool planPoll(bool force, FetchPlan& plan) {
  // A missing URL returns before any state changes, so without a host nothing is marked as
  // running.
  if (!adsbPollDue(force, nullptr)) return false;
  const String url = adsbAircraftUrl();
  if (url.length() == 0) return false;
  // The flag makes adsbPollDue refuse further polls until applyAdsbAnswer or dropAdsbPoll clears
  // it, and the attempt time starts the next interval.
  adsbState.fetchInProgress = true;
  adsbState.lastAttemptMillis = millis();
  adsbState.error = "";
  plan = FetchPlan();
  plan.startMs = millis();
  plan.add(url, "application/json", REPLY_LIMIT_AIRCRAFT);
  return true;
}

// After a new list: a popup whose aircraft left it closes and says so, rather
// than showing another aircraft in its place.
void closePopupWhenAircraftLeft() {
  if (!adsbInfoPopupOpen || adsbAircraftIndexOf(selectedAdsbAircraftHex) >= 0) return;
  // The key is copied before the close, so the footer text does not depend on what closing does to
  // the selection.
  const String key = selectedAdsbAircraftHex;
  closeAdsbInfoPopup();
  setSourceFooterText(WATCH_ADSB, "ADSB: " + key + " left the radar list", false);
}

}  // namespace

String adsbAircraftUrl() {
  String host = trimSafe(cfg.adsbHost);
  if (host.length() == 0) return String();
  String lower = host;
  lower.toLowerCase();
  while (host.endsWith("/") && host.length() > 1) host.remove(host.length() - 1);
  if (lower.startsWith("http://") || lower.startsWith("https://")) {
    const int slash = lower.indexOf('/', lower.indexOf("://") + 3);
    if (slash >= 0 && lower.endsWith(".json")) return host;
  } else {
    host = "http://" + host;
  }
  return host + adsbNormalizePath(cfg.adsbPath);
}

bool adsbConfiguredAreaCenter(float& lat, float& lon) {
  // The short-circuit order sets the precedence: ADS-B setting, then weather position, then APRS
  // centre.
  return aprsCoordinatePair(cfg.adsbCenterLat, cfg.adsbCenterLon, lat, lon) ||
         aprsCoordinatePair(cfg.weatherLat, cfg.weatherLon, lat, lon) ||
         aprsCoordinatePair(cfg.aprsCenterLat, cfg.aprsCenterLon, lat, lon);
}

String adsbAreaCenterLabel() {
  float lat = 0;
  float lon = 0;
  if (aprsCoordinatePair(cfg.adsbCenterLat, cfg.adsbCenterLon, lat, lon)) return "configured";
  if (aprsCoordinatePair(cfg.weatherLat, cfg.weatherLon, lat, lon)) return "weather";
  if (aprsCoordinatePair(cfg.aprsCenterLat, cfg.aprsCenterLon, lat, lon)) return "APRS";
  return "missing";
}

int adsbAircraftIndexOf(const String& key) {
  // An empty key never matches, so a popup with no selection finds no aircraft.
  if (key.length() == 0) return -1;
  for (int i = 0; i < adsbState.aircraftCount && i < ADSB_AIRCRAFT_MAX; ++i) {
    if (adsbState.aircraft[i].valid && adsbAircraftKey(adsbState.aircraft[i]) == key) return i;
  }
  return -1;
}

bool parseAdsbAircraftResponse(const String& payload) {
  AdsbArea area;
  area.centerSet = adsbConfiguredAreaCenter(area.lat, area.lon);
  area.rangeKm = static_cast<float>(cfg.adsbRangeKm);
  if (!desktopParseAdsbAircraftResponseRaw(payload.str(), area, adsbState)) return false;
  // Set only on success: the raw parser leaves it to this caller, and a failed parse keeps the old
  // time.
  adsbState.lastSuccessMillis = millis();
  return true;
}

bool adsbPollDue(bool force, bool* heldOut) {
  if (heldOut) *heldOut = false;
  if (!adsbFeatureEnabled() || WiFi.status() != WL_CONNECTED || adsbState.fetchInProgress) return false;
  // The refresh setting is floored at the minimum: 2 s gives 5000 ms, and 30 s gives 30000 ms.
  const uint32_t interval = max<uint32_t>(ADSB_MIN_POLL_INTERVAL_MS, cfg.adsbRefreshSeconds * 1000u);
  // An attempt time of 0 means no poll yet, so the first poll is always due.
  if (!force && adsbState.lastAttemptMillis != 0 && millisSince(adsbState.lastAttemptMillis) < interval) {
    if (heldOut) *heldOut = adsbState.valid;
    return false;
  }
  return true;
}

bool planAdsbFetch(FetchPlan& plan) { return planPoll(false, plan); }

bool planAdsbForcedFetch(FetchPlan& plan) { return planPoll(true, plan); }

bool applyAdsbAnswer(const FetchPlan& plan, const HttpAnswer* answers) {
  // Only the first answer is read, since planPoll queues a single request.
  const HttpAnswer& answer = answers[0];
  const int code = answer.code;
  adsbState.lastHttpCode = code;
  const uint32_t elapsed = millisSince(plan.startMs);
  // On a failed request the list and its success time stay as they were; only the error and the
  // footer change.
  if (!answer.ok) {
    adsbState.fetchInProgress = false;
    adsbState.error = "ADSB: " + watchFailureText(code);
    noteApiFetchResult(false, code, elapsed);
    setSourceFooterText(WATCH_ADSB, adsbState.error, false);
    requestRedraw();
    return false;
  }
  const bool parsed = parseAdsbAircraftResponse(answer.payload);
  adsbState.fetchInProgress = false;
  noteApiFetchResult(parsed, code, elapsed);
  if (parsed) {
    setSourceFooterText(WATCH_ADSB,
                        "ADSB: " + String(static_cast<unsigned>(adsbState.aircraftCount)) + " aircraft in range",
                        true);
    // This runs after the count footer, so a "left the radar list" message replaces the count.
    closePopupWhenAircraftLeft();
  } else {
    setSourceFooterText(WATCH_ADSB, adsbState.error.length() > 0 ? adsbState.error : String("ADSB parse failed"),
                        false);
  }
  requestRedraw();
  return parsed;
}

// lastAttemptMillis is kept, so the interval still counts from the dropped attempt.
void dropAdsbPoll() { adsbState.fetchInProgress = false; }

void noteAdsbRefreshResult(bool ok) {
  if (ok) {
    setSourceFooterText(WATCH_ADSB, "ADSB refresh requested", true);
  } else if (adsbState.error.length() > 0) {
    setSourceFooterText(WATCH_ADSB, adsbState.error, false);
  }
  requestRedraw();
}
