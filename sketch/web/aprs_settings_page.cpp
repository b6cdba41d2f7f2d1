/*
 * Renders and saves the settings of the APRS watch source. handleAprsPage builds the whole page as
 * one String from the shared source-page helpers, filling each field from cfg, and sends it.
 * handleSaveAprs refuses the whole save if any posted text is over its cap. Otherwise it writes
 * the posted values into cfg and resets the APRS state only when the stations asked for may
 * differ. It then stores the config and answers with one of the two SaveAnswer texts.
 */
#include "aprs_settings_page.h"

#include <Arduino.h>

#include "source_page_kit.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/watch_state.h"

namespace {

// Sent after a successful store; kNotSaved serves both a failed store and a refusal for an
// over-long text.
const SaveAnswer kSaved = {"APRS settings saved", "APRS WATCH source settings were saved.",
                           "Tap WATCH on the display and choose APRS after a callsign appears on "
                           "LIVE."};
const SaveAnswer kNotSaved = {"APRS save failed", "The APRS settings could not be saved.",
                              "Check storage and try again."};

}  // namespace

void handleAprsPage() {
  String page = sourcePageStart("&#128205; APRS", "aprs",
                                "Configure the APRS location service as an optional WATCH screen "
                                "using the last seen LIVE callsign.",
                                "aprs-form", "/app/aprs");
  page += sourceSectionStart("aprs-source", "&#128205; APRS watch source",
                             "Enable APRS as a WATCH button beside MMDVM/SVXLink. The query "
                             "callsign is taken from the current LIVE/last-heard callsign.");
  page += checkboxRow("Enable APRS", "aprs_enabled", cfg.aprsEnabled,
                      "Adds APRS as a selectable WATCH source.");
  // The stored key is never written into the page, so the field always starts empty; the save
  // keeps the stored key when it comes back empty.
  page += formRow("APRS API key", "aprs_api_key", "", "password", "Paste your APRS API key");
  page += formRow("Refresh interval minutes", "aprs_refresh_minutes", String(cfg.aprsRefreshMinutes),
                  "number", "30");
  page += formRow("Area radius km", "aprs_range_km", String(cfg.aprsRangeKm), "number", "50");
  page += formRow("Area center latitude", "aprs_center_lat", cfg.aprsCenterLat, "text",
                  "blank = current/APRS/weather position");
  page += formRow("Area center longitude", "aprs_center_lon", cfg.aprsCenterLon, "text",
                  "blank = current/APRS/weather position");
  page += sourceSectionEnd(
      "The display builds the API request as <span class='mono'>name=&lt;last LIVE callsign&gt;,"
      "&lt;last-heard callsigns&gt;&amp;what=loc&amp;format=json</span>, then shows only APRS "
      "positions inside the configured radius. APRS data is requested only while the APRS WATCH "
      "screen is selected. Minimum refresh is 10 minutes, requests are spaced at least 5 minutes "
      "apart, and rate-limit responses trigger a 60-minute backoff. The screen shows a visible "
      "credit of the APRS location service.");
  page += sourcePageEnd("aprs-form");
  sendSourcePage(page);
}

void handleSaveAprs() {
  const String apiKey = postedTrimmed("aprs_api_key");
  const String lat = postedTrimmed("aprs_center_lat");
  const String lon = postedTrimmed("aprs_center_lon");

  OverLongTextCheck over;
  over.check("APRS API key", "aprs_api_key", apiKey);
  over.check("Area center latitude", "aprs_center_lat", lat);
  over.check("Area center longitude", "aprs_center_lon", lon);
  // Checked before cfg is touched, so a refused save leaves every APRS setting as it was.
  if (refuseOverLongText(over, kNotSaved)) return;

  const bool enabled = postedFlag("aprs_enabled");
  const String key = apiKey.isEmpty() ? cfg.aprsApiKey : apiKey;  // an empty secret field keeps the key
  const uint16_t rangeKm =
      postedU16Defaulted("aprs_range_km", APRS_RANGE_KM_DEFAULT, APRS_RANGE_KM_MIN, APRS_RANGE_KM_MAX);
  // The stations shown, and the service's minimum gap, stay unless they were
  // asked for with another key or area.
  const bool otherStations = enabled != cfg.aprsEnabled || key != cfg.aprsApiKey || lat != cfg.aprsCenterLat ||
                             lon != cfg.aprsCenterLon || rangeKm != cfg.aprsRangeKm;
  // otherStations has to be computed before these assignments, because it compares the posted
  // values with the still-old cfg. The refresh interval is not part of it: changing only 30 to 60
  // minutes keeps the collected stations and any back-off.
  cfg.aprsEnabled = enabled;
  keepSecretUnlessPosted(cfg.aprsApiKey, apiKey);
  cfg.aprsRefreshMinutes =
      postedU16Clamped("aprs_refresh_minutes", APRS_REFRESH_MINUTES_MIN, APRS_REFRESH_MINUTES_MAX);
  cfg.aprsRangeKm = rangeKm;
  cfg.aprsCenterLat = lat;
  cfg.aprsCenterLon = lon;
  if (otherStations) resetAprsState();

  // Runs after cfg.aprsEnabled holds the posted flag, so it sees a switch that was just cleared.
  leaveSourceIfSwitchedOff(WATCH_APRS);

  // The result of saveAndApplyConfig picks between kSaved and kNotSaved; cfg in memory already
  // holds the posted values whichever answer is sent.
  answerSave(saveAndApplyConfig(), kSaved, kNotSaved);
}
