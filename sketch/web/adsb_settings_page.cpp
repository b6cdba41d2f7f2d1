#include "adsb_settings_page.h"

#include <Arduino.h>

#include "source_page_kit.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/watch_state.h"

namespace {

// Each answer is a title, a message and a hint; answerSave picks this one when saving succeeds,
// kNotSaved otherwise, and the over-length refusal also uses kNotSaved.
const SaveAnswer kSaved = {"ADSB settings saved", "ADSB WATCH source settings were saved.",
                           "Tap WATCH on the display and choose ADSB to view aircraft radar."};
const SaveAnswer kNotSaved = {"ADSB save failed", "The ADSB settings could not be saved.",
                              "Check storage and try again."};

}  // namespace

// Serves the ADS-B settings form and applies what it posts. handleAdsbPage builds the form from
// the source page kit, filled in from cfg, and sends it. handleSaveAdsb reads and normalises the
// posted fields and refuses the whole save if any text is too long. It then writes cfg, drops the
// shown aircraft when the receiver or area changed, calls leaveSourceIfSwitchedOff for WATCH_ADSB
// and answers with the result of saving.
void handleAdsbPage() {
  String page = sourcePageStart("&#9992; ADSB", "adsb",
                                "Configure a dump1090/readsb aircraft page as an optional WATCH "
                                "source.",
                                "adsb-form", "/app/adsb");
  page += sourceSectionStart("adsb-source", "&#9992; ADSB / dump1090 source",
                             "Enable an aircraft radar page using a dump1090, dump1090-fa or "
                             "readsb server on your local network.");
  // The form field names here, such as adsb_enabled and adsb_host, must match the names
  // handleSaveAdsb reads, or a posted value is silently ignored.
  page += checkboxRow("Enable ADSB WATCH", "adsb_enabled", cfg.adsbEnabled,
                      "Adds ADSB as a selectable WATCH/RADAR source on the display.");
  page += formRow("dump1090 Host/IP or full URL", "adsb_host", cfg.adsbHost, "text",
                  "192.168.1.70:8080 or http://adsb.local:8080");
  page += formRow("Aircraft JSON path", "adsb_path", cfg.adsbPath, "text", ADSB_AIRCRAFT_PATH_DEFAULT);
  page += formRow("Refresh interval seconds", "adsb_refresh_seconds", String(cfg.adsbRefreshSeconds),
                  "number", "10");
  page += formRow("Radar radius km", "adsb_range_km", String(cfg.adsbRangeKm), "number", "150");
  page += formRow("Radar center latitude", "adsb_center_lat", cfg.adsbCenterLat, "text",
                  "blank = Weather/APRS latitude");
  page += formRow("Radar center longitude", "adsb_center_lon", cfg.adsbCenterLon, "text",
                  "blank = Weather/APRS longitude");
  page += sourceSectionEnd(
      "Default radius is <strong>150 km</strong>. Common paths are <span class='mono'>"
      "/dump1090-fa/data/aircraft.json</span> and <span class='mono'>/data/aircraft.json</span>. "
      "Optional airline logos are loaded from <span class='mono'>/adsb</span> on the SD card using "
      "PNG names such as <span class='mono'>LH.png</span> or <span class='mono'>U2.png</span>. If "
      "<span class='mono'>/adsb/airlines.dat</span> is present, ICAO callsign prefixes like "
      "<span class='mono'>DLH</span> are mapped to IATA logo files like <span class='mono'>LH.png"
      "</span>; missing logos are simply skipped. The display accepts either a plain host/IP or a "
      "full URL and stores all values in <span class='mono'>config.json</span>.");
  page += sourcePageEnd("adsb-form");
  sendSourcePage(page);
}

void handleSaveAdsb() {
  const String host = postedTrimmed("adsb_host");
  // The path is normalised before the length check, so the cap applies to the form that is stored:
  // "data/aircraft.json" becomes "/data/aircraft.json", and a blank path becomes
  // ADSB_AIRCRAFT_PATH_DEFAULT.
  const String path = adsbNormalizePath(postedText("adsb_path"));
  const String lat = postedTrimmed("adsb_center_lat");
  const String lon = postedTrimmed("adsb_center_lon");

  OverLongTextCheck over;
  over.check("dump1090 Host/IP or full URL", "adsb_host", host);
  over.check("Aircraft JSON path", "adsb_path", path);
  over.check("Radar center latitude", "adsb_center_lat", lat);
  over.check("Radar center longitude", "adsb_center_lon", lon);
  // Every field is checked before anything is written, so a refused save leaves cfg exactly as it
  // was.
  if (refuseOverLongText(over, kNotSaved)) return;

  const bool enabled = postedFlag("adsb_enabled");
  // An out-of-range or missing radius is replaced by the default or clamped to the limits before
  // it is compared with the stored one, so two postings that clamp to the same value count as
  // unchanged.
  const uint16_t rangeKm =
      postedU16Defaulted("adsb_range_km", ADSB_RANGE_KM_DEFAULT, ADSB_RANGE_KM_MIN, ADSB_RANGE_KM_MAX);
  // The aircraft shown stay until their next poll unless they came from
  // another receiver or area.
  const bool otherAircraft = enabled != cfg.adsbEnabled || host != cfg.adsbHost || path != cfg.adsbPath ||
                             lat != cfg.adsbCenterLat || lon != cfg.adsbCenterLon || rangeKm != cfg.adsbRangeKm;
  // The comparison above reads the old cfg values, so it must run before these assignments. The
  // refresh interval is not part of it, so changing only the interval keeps the aircraft list.
  cfg.adsbEnabled = enabled;
  cfg.adsbHost = host;
  cfg.adsbPath = path;
  cfg.adsbRefreshSeconds = postedU16Defaulted("adsb_refresh_seconds", ADSB_REFRESH_SECONDS_DEFAULT,
                                              ADSB_REFRESH_SECONDS_MIN, ADSB_REFRESH_SECONDS_MAX);
  cfg.adsbRangeKm = rangeKm;
  cfg.adsbCenterLat = lat;
  cfg.adsbCenterLon = lon;
  if (otherAircraft) clearAdsbData();

  leaveSourceIfSwitchedOff(WATCH_ADSB);

  // The fields are already in cfg when saving is attempted, so a failed save still leaves the new
  // values in memory.
  answerSave(saveAndApplyConfig(), kSaved, kNotSaved);
}
