/*
 * Serves the civil-alert settings form and applies what it posts. handleAlertsPage builds four
 * sections (Germany, MeteoAlarm, NOAA and base URLs), filled in from cfg, and sends them as one
 * form. handleSaveAlerts reads and normalises every posted field first and refuses the whole save
 * if any text is too long. It then writes all fields into cfg, hides the current alert toast and
 * answers with the result of saving. Blank URL, query, feed and country fields fall back to
 * defaults through trimmedOr; a blank location id or zone is stored blank.
 */
#include "alerts_settings_page.h"

#include <Arduino.h>

#include "source_page_kit.h"
#include "state/globals.h"
#include "state/watch_state.h"

namespace {

const SaveAnswer kSaved = {"Alert settings saved", "Civil warning popup settings were saved.",
                           "The display checks enabled alert sources hourly or at the configured "
                           "interval."};
const SaveAnswer kNotSaved = {"Alert save failed", "The alert settings could not be saved.",
                              "Check storage and try again."};

// The posted field trimmed, or the fallback when nothing is left: "  " and "" both give the
// fallback, while " x " gives "x".
String trimmedOr(const char* field, const char* fallback) {
  const String text = postedTrimmed(field);
  return text.isEmpty() ? String(fallback) : text;
}

// Only two modes come out, matched without regard to case: "ATOM" gives "atom", while "Edr", "" or
// any unknown word gives "edr".
String meteoalarmModeOf(String mode) {
  mode.toLowerCase();
  return mode == "atom" ? mode : String("edr");
}

}  // namespace

void handleAlertsPage() {
  String page = sourcePageStart("&#9888; Alerts", "alerts",
                                "Configure hourly civil-warning popup notifications for Germany, "
                                "Europe and the US.",
                                "alerts-form", "/app/alerts");

  page += sourceSectionStart("katwarn-source", "&#9888; Germany alerts",
                             "Use the public NINA warning feed as the German civil warning source "
                             "for KATWARN-style popup notifications.");
  // The checkbox and text field names here must match those handleSaveAlerts reads, or the posted
  // value is lost and the stored one is overwritten with a blank or a default.
  page += checkboxRow("Enable Germany alerts", "katwarn_enabled", cfg.katwarnEnabled,
                      "Checks the German NINA dashboard feed and shows new warnings as a scrollable "
                      "popup.");
  page += formRow("NINA / KATWARN location id", "katwarn_location_id", cfg.katwarnLocationId, "text",
                  "ARS such as 064350000000");
  page += sourceSectionEnd(
      "For Germany, enter the regional ARS key used by the German federal warning service / NINA. "
      "This implementation labels the display popup as KATWARN/NINA because KATWARN events are "
      "distributed through the German warning ecosystem, while the stable HTTP source is the NINA "
      "feed.");

  page += sourceSectionStart("meteoalarm-source", "&#127757; MeteoAlarm Europe alerts",
                             "Optional European weather warning source. EDR mode uses the token "
                             "based GeoJSON API and filters warnings against your configured "
                             "coordinates.");
  page += checkboxRow("Enable MeteoAlarm alerts", "meteoalarm_enabled", cfg.meteoalarmEnabled,
                      "Checks MeteoAlarm and shows new European weather warnings as a scrollable "
                      "popup.");
  page += formRow("MeteoAlarm mode", "meteoalarm_mode", cfg.meteoalarmMode, "text", "edr or atom");
  page += formRow("MeteoAlarm country code", "meteoalarm_country_code", cfg.meteoalarmCountryCode,
                  "text", "DE, AT, CH, FR...");
  // The token field is always sent empty, so the stored token never appears in the page; the save
  // therefore treats a blank token differently from the other fields.
  page += formRow("MeteoAlarm API token", "meteoalarm_api_token", "", "password",
                  "token for the MeteoAlarm API");
  page += formRow("MeteoAlarm EDR query", "meteoalarm_edr_query", cfg.meteoalarmEdrQuery, "text",
                  METEOALARM_EDR_QUERY_DEFAULT);
  page += checkboxRow("Filter MeteoAlarm by configured coordinates",
                      "meteoalarm_filter_by_coordinates", cfg.meteoalarmFilterByCoordinates,
                      "Uses weather_lat/weather_lon first, then APRS or ADS-B center coordinates. "
                      "Disable this to show the first country-level EDR warning.");
  page += formRow("MeteoAlarm Atom country/feed fallback", "meteoalarm_feed", cfg.meteoalarmFeed,
                  "text", "germany or full Atom feed URL");
  page += sourceSectionEnd(
      "Mode <span class='mono'>edr</span> uses <span class='mono'>/edr/v1/collections/warnings/"
      "locations/&lt;country&gt;</span> with <span class='mono'>token=...</span>. Without a token "
      "use <span class='mono'>atom</span>. The popup appears only when a warning exists in the "
      "selected source feed.");

  page += sourceSectionStart("noaa-source", "&#127482;&#127480; US NOAA alerts",
                             "Optional US National Weather Service alert polling for a configured "
                             "weather zone.");
  page += checkboxRow("Enable NOAA alerts", "noaa_enabled", cfg.noaaEnabled,
                      "Checks NOAA/NWS active alerts and shows new alerts as a scrollable popup.");
  // The zone has no default: a blank zone posts and is stored as blank.
  page += formRow("NOAA zone id", "noaa_zone", cfg.noaaZone, "text", "CAZ006, TXC201, etc.");
  // The number shown is the stored value; the save clamps whatever is posted to the
  // ALERT_REFRESH_MINUTES limits.
  page += formRow("Alert refresh minutes", "alert_refresh_minutes", String(cfg.alertRefreshMinutes),
                  "number", "60");
  page += sourceSectionEnd(
      "Minimum refresh is 60 minutes for all alert sources, so the display does not stress public "
      "alert servers. Alerts are stored in <span class='mono'>config.json</span> and new warnings "
      "appear as a scrollable popup.");

  page += sourceSectionStart("alert-url-source", "&#128279; Advanced alert source URLs",
                             "Change these only when an upstream API endpoint moves or you need to "
                             "point to a proxy/cache.");
  // The placeholders show the defaults, and handleSaveAlerts stores those same defaults when a
  // field is left blank, so clearing a URL restores it.
  page += formRow("NINA dashboard base URL", "nina_dashboard_base_url", cfg.ninaDashboardBaseUrl,
                  "url", NINA_DASHBOARD_BASE_URL_DEFAULT);
  page += formRow("NOAA alerts base URL", "noaa_alerts_base_url", cfg.noaaAlertsBaseUrl, "url",
                  NOAA_ALERTS_BASE_URL_DEFAULT);
  page += formRow("MeteoAlarm Atom base URL", "meteoalarm_atom_base_url", cfg.meteoalarmAtomBaseUrl,
                  "url", METEOALARM_ATOM_BASE_URL_DEFAULT);
  page += formRow("MeteoAlarm EDR locations base URL", "meteoalarm_edr_base_url",
                  cfg.meteoalarmEdrBaseUrl, "url", METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT);
  page += sourceSectionEnd(
      "The firmware appends the configured location/zone/country to these base URLs. Defaults are "
      "restored automatically if a field is empty.");

  page += sourcePageEnd("alerts-form");
  sendSourcePage(page);
}

void handleSaveAlerts() {
  const String locationId = postedTrimmed("katwarn_location_id");
  const String ninaBase = trimmedOr("nina_dashboard_base_url", NINA_DASHBOARD_BASE_URL_DEFAULT);
  const String mode = meteoalarmModeOf(postedTrimmed("meteoalarm_mode"));
  // The default comes first and the upper-casing second, so a blank field gives "DE" and "at"
  // gives "AT"; the length check then sees the stored form.
  String country = trimmedOr("meteoalarm_country_code", "DE");
  country.toUpperCase();
  // The token is checked for length like the others, but it is handed to keepSecretUnlessPosted
  // instead of being assigned directly.
  const String token = postedTrimmed("meteoalarm_api_token");
  const String edrQuery = trimmedOr("meteoalarm_edr_query", METEOALARM_EDR_QUERY_DEFAULT);
  const String feed = trimmedOr("meteoalarm_feed", "germany");
  const String atomBase = trimmedOr("meteoalarm_atom_base_url", METEOALARM_ATOM_BASE_URL_DEFAULT);
  const String edrBase =
      trimmedOr("meteoalarm_edr_base_url", METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT);
  const String zone = postedTrimmed("noaa_zone");
  const String noaaBase = trimmedOr("noaa_alerts_base_url", NOAA_ALERTS_BASE_URL_DEFAULT);

  // All values are computed before any check, so each check measures exactly what would be stored,
  // defaults included.
  OverLongTextCheck over;
  over.check("NINA / KATWARN location id", "katwarn_location_id", locationId);
  over.check("MeteoAlarm country code", "meteoalarm_country_code", country);
  over.check("MeteoAlarm API token", "meteoalarm_api_token", token);
  over.check("MeteoAlarm EDR query", "meteoalarm_edr_query", edrQuery);
  over.check("MeteoAlarm Atom country/feed fallback", "meteoalarm_feed", feed);
  over.check("NOAA zone id", "noaa_zone", zone);
  over.check("NINA dashboard base URL", "nina_dashboard_base_url", ninaBase);
  over.check("NOAA alerts base URL", "noaa_alerts_base_url", noaaBase);
  over.check("MeteoAlarm Atom base URL", "meteoalarm_atom_base_url", atomBase);
  over.check("MeteoAlarm EDR locations base URL", "meteoalarm_edr_base_url", edrBase);
  // The mode is stored only as "edr" or "atom", so it needs no cap.
  if (refuseOverLongText(over, kNotSaved)) return;

  // The checkbox flags are read here, after the refusal check, so a refused save does not touch
  // them either.
  cfg.katwarnEnabled = postedFlag("katwarn_enabled");
  cfg.katwarnLocationId = locationId;
  cfg.ninaDashboardBaseUrl = ninaBase;
  cfg.meteoalarmEnabled = postedFlag("meteoalarm_enabled");
  cfg.meteoalarmMode = mode;
  cfg.meteoalarmCountryCode = country;
  // The form always shows the token field empty, so the stored token goes through
  // keepSecretUnlessPosted together with the posted one rather than being overwritten by it.
  keepSecretUnlessPosted(cfg.meteoalarmApiToken, token);
  cfg.meteoalarmEdrQuery = edrQuery;
  cfg.meteoalarmFilterByCoordinates = postedFlag("meteoalarm_filter_by_coordinates");
  cfg.meteoalarmFeed = feed;
  cfg.meteoalarmAtomBaseUrl = atomBase;
  cfg.meteoalarmEdrBaseUrl = edrBase;
  cfg.noaaEnabled = postedFlag("noaa_enabled");
  cfg.noaaZone = zone;
  cfg.noaaAlertsBaseUrl = noaaBase;
  // A missing or out-of-range value becomes ALERT_REFRESH_MINUTES_DEFAULT or is clamped to the MIN
  // and MAX limits.
  cfg.alertRefreshMinutes =
      postedU16Defaulted("alert_refresh_minutes", ALERT_REFRESH_MINUTES_DEFAULT,
                         ALERT_REFRESH_MINUTES_MIN, ALERT_REFRESH_MINUTES_MAX);
  // Any toast on screen is hidden once the alert settings change.
  clearAlertToast();

  // The new values are already in cfg here, so a failed save leaves them in memory and only the
  // answer differs.
  answerSave(saveAndApplyConfig(), kSaved, kNotSaved);
}
