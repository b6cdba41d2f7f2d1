#pragma once
// The weather-alert sources: NINA, MeteoAlarm (EDR, or its Atom feed) and
// NOAA. Their URLs, the toast's open rule and the hourly poll. The toast's
// state lives in state/watch_state.h; the replies are read in alert_parse.h.

#include <Arduino.h>

#include "sources/watch/alert_parse.h"

// Test seams: scheme, host and port (e.g. "http://127.0.0.1:8765") that take
// the place of a service's built-in host in its requests.
constexpr char ALERTS_NINA_BASE_ENV[] = "QUORREL_DESKTOP_ALERTS_NINA_BASE";
constexpr char ALERTS_NOAA_BASE_ENV[] = "QUORREL_DESKTOP_ALERTS_NOAA_BASE";
constexpr char ALERTS_METEOALARM_BASE_ENV[] = "QUORREL_DESKTOP_ALERTS_METEOALARM_BASE";

// Display labels of the services, as the toast's header shows them.
constexpr char ALERT_SOURCE_NINA[] = "KATWARN/NINA";
constexpr char ALERT_SOURCE_NOAA[] = "NOAA";
constexpr char ALERT_SOURCE_METEOALARM[] = "MeteoAlarm";
constexpr char ALERT_SOURCE_METEOALARM_EDR[] = "MeteoAlarm EDR";

// The trimmed base URL settings, each the built-in default when blank.
String configuredNinaDashboardBaseUrl();
String configuredNoaaAlertsBaseUrl();
String configuredMeteoAlarmAtomBaseUrl();
String configuredMeteoAlarmEdrBaseUrl();

// The requests: base + region key + ".json"; base + zone; the EDR location
// with the query and the token ("" without a token); the Atom feed.
String ninaDashboardAlertUrl();
String noaaAlertsUrl();
String meteoalarmEdrLocationUrl();
String meteoalarmAtomFeedUrl();

// A country name (English or German, any case) as its two-letter EDR code;
// any other two-letter text upper-cased; anything else "DE".
String meteoalarmCountrySlugToCode(const String& slug);
// The set country code, else the feed setting's; upper-case, "DE" when blank.
String meteoalarmCountryCodeForRequest();
// A country code or German name as the Atom feed's name; anything else
// lower-cased with blanks as "-".
String meteoalarmAtomFeedSlugForRequest(const String& feed);

// Appends the trimmed query without its leading "?" and "&" (no encoding).
String appendRawQueryToUrl(const String& url, const String& rawQuery);
// Appends key=value, both encoded; the URL unchanged for a blank key.
String appendEncodedQueryParam(const String& url, const String& key, const String& value);

// The EDR filter point: the weather position, else the APRS centre, else the
// ADS-B centre (the first pair with both texts set). False without a pair
// (outputs untouched) or when the point is off the globe.
bool meteoalarmConfiguredCoordinates(float& lat, float& lon);
// The description, then "Instruction: " and the instruction on a line of its own.
String combineAlertDetailParts(const String& description, const String& instruction);

// Stores a warning and opens the toast unless its id is the one that opened
// it last. Texts go through readableAsciiText; a blank title reads "Civil
// alert", a blank id is title + "|" + source.
void showAlertToast(const String& source, const String& id, const String& title, const String& detail,
                    const String& severity);

// A reply read and handed to the toast; true when it held a warning.
bool parseNinaAlertResponse(const String& body);
bool parseNoaaAlertResponse(const String& body);
// Sets alertToastState.error to the missing-coordinates text when filtering
// has no position to filter by.
bool parseMeteoAlarmEdrResponse(const String& body);
bool parseMeteoAlarmAtomResponse(const String& body);

// At most once a second: starts a fetch run when one is due (at most hourly):
// NINA, then MeteoAlarm, then NOAA, up to the first warning. Every call first
// takes the answer of the run's request in flight, so a run asks its services
// one after the other without ever holding the main cycle. True when a run
// ended on this call and showed a warning.
bool pollAlertDataIfDue();
// A run's request is in flight.
bool alertFetchOutstanding();
// As at the start: no run under way (alertToastState is left as it is).
void resetAlertRun();
