#pragma once
// The APRS watch source: the location lookup for the station on the air (and
// the heard ones) with its pacing and back-off, the area centre, and the
// reply applied to aprsState. Its data and reset live in state/watch_state.h.

#include <Arduino.h>

#include "sources/http_get.h"

constexpr uint32_t APRS_MIN_REQUEST_GAP_MS = 300000;  // between two request starts, forced ones too
constexpr uint32_t APRS_MIN_RETRY_MS = 300000;
constexpr uint32_t APRS_MAX_RETRY_MS = 7200000;
constexpr uint32_t APRS_RATE_LIMIT_BACKOFF_MS = 3600000;
// The service answers at most this many names per request.
constexpr int APRS_BATCH_MAX_NAMES = 20;
// The service's own address; QUORREL_DESKTOP_APRS_API_BASE (scheme, host and
// port) takes its place when set, so tests reach a local server.
constexpr char APRS_API_BASE_DEFAULT[] = "https://api.aprs.fi";

// One APRS location query for the heard call signs runs as a step of the poll
// beside the main cycle (sources/dashboard_poll.h). aprsLookupDue() runs the
// gates in order (force: ignore the refresh age, never the request gap or a
// back-off; false when no request may go now; *heldOut then says whether the
// data held is for the station looked up now), the planners mark the request
// started and give its URL, the applier takes the answer.
bool aprsLookupDue(bool force, bool* heldOut);
bool planAprsFetch(FetchPlan& plan);
bool planAprsForcedFetch(FetchPlan& plan);
bool applyAprsAnswer(const FetchPlan& plan, const HttpAnswer* answers);
// A started lookup whose answer will not be applied no longer counts as running.
void dropAprsLookup();
// As at the start: no lookup pending, nothing logged yet.
void resetAprsSource();
// A REFRESH tap's outcome in the footer: ok after a good reply or with the
// data held for the station; else the error, when there is one.
void noteAprsRefreshResult(bool ok);
// A REFRESH tap that sent nothing: the footer says why (when the next request
// may go, the back-off, no call sign), else as noteAprsRefreshResult(held).
void noteAprsRefreshRefused(bool held);

// A call sign as the APRS service names the station: normalised, with the
// SSID it was given kept ("oh7abc-9" gives "OH7ABC-9", "OH7ABC/P" "OH7ABC").
String aprsStationCallsign(const String& rawCall);
// The call sign whose position is wanted: the live one, else the newest heard
// one, else the device's own; with its SSID.
String aprsLookupCallsign();
// The names of one request, comma-separated: the looked-up call first, then
// the heard calls and the device's own, each with its SSID and its base call
// beside it, no repeats, at most APRS_BATCH_MAX_NAMES.
String aprsBuildBatchCallsigns();
void aprsAppendBatchCallsign(String& csv, const String& rawCall);
// An empty wanted call counts as contained.
bool aprsCsvContainsCallsign(const String& csv, const String& call);
// The request URL for a call sign or a comma-separated list of them (each
// item normalised on its own); "" without a name or an API key.
String aprsApiUrl(const String& callsigns);
// The scheme, host and port requests go to.
String aprsApiBase();

// 0 without a deadline or once it has passed (also across the clock's wrap).
uint32_t aprsMillisUntil(uint32_t now, uint32_t deadline);
// Rounded up: "45s" up to 119 s, then "5 min" up to 119 min, then "2 h".
String aprsFormatWait(uint32_t ms);
// The back-off after the failures in a row: 5 min doubling up to 2 h.
uint32_t aprsRetryDelayMs();
// Counts a failure, sets the back-off deadline, its reason (baseError, "APRS
// rate limited" or "APRS lookup failed") and the error text.
void aprsScheduleRetry(const String& failCode, const String& baseError);
// The back-off's text with the time left: its reason, then "; retry in 4 min".
String aprsRetryText(uint32_t waitMs);
// The data held is for this lookup call (with its SSID): fetched for it, or
// its station is that very station.
bool aprsDataIsForCall(const String& call);

// A reply for the lookup call sign applied to aprsState; true when a station
// was taken over. A failure leaves the station and the list as they were.
bool parseAprsLocationResponse(const String& payload, const String& sourceCallsign);
bool desktopParseAprsLocationResponseRaw(const String& payload, const String& sourceCallsign);

// The centre of the APRS area: the configured one, else the weather position,
// else the looked-up station itself; outputs written only when there is one.
bool aprsConfiguredAreaCenter(float& lat, float& lon);
// "configured", "weather", "current" or "unset", by the same rule.
String aprsAreaCenterLabel();
// Where the station with this call stands in the nearby list; -1 when it is not there.
int aprsNearbyIndexOf(const String& callsign);
