#pragma once
// Canonical setting values, feature predicates and the start page.

#include <Arduino.h>

#include "heard_model.h"

// Free-text settings read as one of a few values. Each spelling is matched on
// a key: trimmed, lower case, "_" read as "-", runs of blanks as one blank.
String canonicalBackendValue(const String& raw);  // "Pi-Star", "WPSD" or ""
bool isValidBackendValue(const String& raw);
// "wpsd" or "pistar" (also for a backend that is not valid): picks dashboard paths.
String normalizedBackend();
String canonicalSvxlinkSourceValue(const String& raw);  // "api", "url" or ""
String normalizedSvxlinkSource();                       // "url" when not valid
// One of the eleven start pages; anything unknown is "mmdvm_live".
String canonicalStartPageAfterBootValue(const String& rawValue);

// Whether an optional source is switched on and has what it needs to run.
bool dvswitchFeatureEnabled();
bool svxlinkFeatureEnabled();
bool aprsFeatureEnabled();
bool weatherFeatureEnabled();
bool hamqslFeatureEnabled();
bool adsbFeatureEnabled();
bool screenMirrorFeatureEnabled();
bool alertFeatureEnabled();

// MMDVM always; every other source when its feature is switched on.
bool watchSourceEnabled(WatchSource source);
// A source whose feature is off falls back to WATCH_MMDVM.
void setCurrentWatchSource(WatchSource source);
void applyStartPageAfterBoot();

// The source is the one being watched and its feature is usable.
bool isCurrentWatchDvswitch();
bool isCurrentWatchSvxlink();
bool isCurrentWatchAprs();
bool isCurrentWatchWeather();
bool isCurrentWatchHamqsl();
bool isCurrentWatchScreenMirror();
bool isCurrentWatchAdsb();
// The names the pages and the redraw code use for the same tests.
bool isDvswitchBackend();
bool isSvxlinkBackend();
bool isAprsBackend();
bool isWeatherBackend();
bool isHamqslBackend();
bool isScreenMirrorBackend();
bool isAdsbBackend();

// The weather and solar sources' own stricter tests: switched on and every value they need set.
// weatherConfigured() first takes over the SvxLink node's position when it
// moved by 0.04 degrees or more (the first one silently).
bool weatherConfigured();
bool hamqslConfigured();
// A coordinate as typed: optional sign, digits with at most one decimal point,
// within +-limit degrees; nothing else around or inside it but outer blanks.
bool weatherCoordinateUsable(const String& text, float limit);
// Forgets the node position taken over last, as at start-up.
void resetWeatherPositionTakeover();

// Any optional source switched on (flags only): the web UI offers the choice then.
bool startPageAfterBootOptionsAvailable();
// At boot (requireRuntimeReady) a page needs its source usable; when storing
// or showing the user's choice its switch is enough.
bool startPageAfterBootChoiceAvailable(const String& value, bool requireRuntimeReady);
// The configured start page when its source is available, else "mmdvm_live".
String normalizedStartPageAfterBoot(bool requireRuntimeReady);
// The watch source and page a canonical start-page value opens; the MMDVM
// live page for "mmdvm_live" and anything unknown.
void startPageAfterBootTarget(const String& value, WatchSource& source, Page& page);
String startPageAfterBootLabel(const String& value);
