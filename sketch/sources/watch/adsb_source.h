#pragma once
// The ADS-B watch source: the receiver's aircraft document polled at the
// configured pace, its URL, the area centre, and the document applied to
// adsbState. Its data and reset live in state/watch_state.h.

#include <Arduino.h>

#include "sources/http_get.h"

// The shortest time between two polls.
constexpr uint32_t ADSB_MIN_POLL_INTERVAL_MS = 5000;

// The receiver's aircraft list is polled beside the main cycle
// (sources/dashboard_poll.h): adsbPollDue() (force: ignore the refresh
// interval; false when no request may go now; *heldOut then says whether the
// data held is valid), the planners mark the poll started and give its URL,
// the applier takes the answer.
bool adsbPollDue(bool force, bool* heldOut);
bool planAdsbFetch(FetchPlan& plan);
bool planAdsbForcedFetch(FetchPlan& plan);
bool applyAdsbAnswer(const FetchPlan& plan, const HttpAnswer* answers);
// A started poll whose answer will not be applied no longer counts as running.
void dropAdsbPoll();
// A REFRESH tap's outcome in the footer: ok after a parsed list or with valid
// data held; else the error, when there is one.
void noteAdsbRefreshResult(bool ok);

// "http://" + host + path for a bare host, a URL's own path when it names a
// ".json" document, else the URL with the path setting; "" without a host.
String adsbAircraftUrl();
// The document applied to adsbState; true when the list was read.
bool parseAdsbAircraftResponse(const String& payload);

// The centre of the ADS-B area: the ADS-B setting, else the weather position,
// else the APRS centre setting; outputs written only when there is one.
bool adsbConfiguredAreaCenter(float& lat, float& lon);
// "configured", "weather", "APRS" or "missing", by the same rule.
String adsbAreaCenterLabel();
// Where the aircraft with this key (adsbAircraftKey) stands in the list; -1 when it is not there.
int adsbAircraftIndexOf(const String& key);
