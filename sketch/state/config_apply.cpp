/*
 * Cleans up the configuration the reader has just put into the global `cfg`. Text fields are
 * trimmed, empty ones get their defaults, numbers are clamped into their ranges and choice fields
 * made canonical. Then the data of watch sources that can no longer run is cleared. Several steps
 * depend on earlier ones: the SvxLink source comes before its path, and the whole clean-up comes
 * before the feature tests in clearUnusableWatchData. configLooksValid only reads the result.
 */
#include "config_apply.h"

#include "backend_urls.h"
#include "canonical_values.h"
#include "config_file.h"
#include "globals.h"
#include "text_helpers.h"
#include "wifi_profiles.h"

namespace {

constexpr uint32_t SCREENSAVER_TIMEOUT_MIN_MS = 5000;
constexpr uint16_t WEATHER_REFRESH_MINUTES_MIN = 1;
constexpr uint16_t WEATHER_REFRESH_MINUTES_MAX = 1440;
// Leaves the web UI's usual port free for the web UI itself.
constexpr uint16_t SCREEN_MIRROR_PORT_TAKEN = 80;
constexpr uint16_t SSH_PORT_DEFAULT = 22;

// Clamps in place, e.g. limit(v, 1, 1440) turns 0 into 1 and 2000 into 1440; if low were above
// high, a value below low would end up at high.
void limit(uint16_t& value, uint16_t low, uint16_t high) {
  if (value < low) value = low;
  if (value > high) value = high;
}

void trimIn(String& text) { text = trimSafe(text); }

// A text that is empty after trimming takes the fallback, so "   " becomes the fallback while " x
// " becomes "x".
void trimOrDefault(String& text, const char* fallback) {
  text = trimSafe(text);
  if (text.length() == 0) text = fallback;
}

// Hotspot and SvxLink actions only: the DVSwitch slots are kept as written.
void finalizeActionSlots(QuickActionSlotConfig* slots, int count) {
  for (int i = 0; i < count; ++i) {
    QuickActionSlotConfig& slot = slots[i];
    trimIn(slot.label);
    trimIn(slot.command);
    if (slot.label.length() == 0 || slot.command.length() == 0) slot.enabled = false;
  }
}

// Mode is lower-cased and anything but "edr" or "atom" becomes "edr", e.g. " ATOM " gives "atom"
// and "rss" gives "edr"; the token is only trimmed and may stay empty.
void finalizeMeteoalarm() {
  trimOrDefault(cfg.meteoalarmFeed, "germany");
  trimOrDefault(cfg.meteoalarmAtomBaseUrl, METEOALARM_ATOM_BASE_URL_DEFAULT);
  cfg.meteoalarmMode = trimSafe(cfg.meteoalarmMode);
  cfg.meteoalarmMode.toLowerCase();
  if (cfg.meteoalarmMode != "edr" && cfg.meteoalarmMode != "atom") cfg.meteoalarmMode = "edr";
  cfg.meteoalarmCountryCode = trimSafe(cfg.meteoalarmCountryCode);
  cfg.meteoalarmCountryCode.toUpperCase();
  if (cfg.meteoalarmCountryCode.length() == 0) cfg.meteoalarmCountryCode = "DE";
  trimOrDefault(cfg.meteoalarmEdrBaseUrl, METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT);
  trimOrDefault(cfg.meteoalarmEdrQuery, METEOALARM_EDR_QUERY_DEFAULT);
  trimIn(cfg.meteoalarmApiToken);
}

// Weather and solar use their stricter configured tests, so a switched-on source missing a value
// loses its data too; weatherConfigured may also take over the SvxLink node position here.
void clearUnusableWatchData() {
  if (!weatherConfigured()) clearWeatherData();
  if (!hamqslConfigured()) clearHamqslData();
  if (!adsbFeatureEnabled()) clearAdsbData();
  if (!alertFeatureEnabled()) clearAlertToast();
}

}  // namespace

void desktopFinalizeLoadedConfig() {
  syncLegacyWifiFieldsFromProfiles();
  cfg.wifiRetriesPerProfile = effectiveWifiRetriesPerProfile();
  trimIn(cfg.pistarHost);
  trimIn(cfg.dvswitchHost);
  cfg.dvswitchLastHeardPath = ensureLeadingSlash(cfg.dvswitchLastHeardPath);
  cfg.dvswitchStatusPath = ensureLeadingSlash(cfg.dvswitchStatusPath);
  // An unknown spelling comes back empty and is stored as "url", the same fallback
  // normalizedSvxlinkSource uses.
  cfg.svxlinkSource = canonicalSvxlinkSourceValue(cfg.svxlinkSource);
  if (cfg.svxlinkSource.length() == 0) cfg.svxlinkSource = "url";
  trimIn(cfg.svxlinkHost);
  // After the source: the default path depends on it.
  cfg.svxlinkApiPath = normalizedSvxlinkPathForBackend(cfg.svxlinkApiPath);

  trimIn(cfg.aprsApiKey);
  limit(cfg.aprsRefreshMinutes, APRS_REFRESH_MINUTES_MIN, APRS_REFRESH_MINUTES_MAX);
  limit(cfg.aprsRangeKm, APRS_RANGE_KM_MIN, APRS_RANGE_KM_MAX);
  trimIn(cfg.aprsCenterLat);
  trimIn(cfg.aprsCenterLon);
  // With false, the stored choice needs only its source's switch, so a page whose source is not
  // yet usable at run time is kept.
  cfg.startPageAfterBoot = normalizedStartPageAfterBoot(false);
  trimIn(cfg.deviceCallsign);
  trimOrDefault(cfg.timezoneTz, DEFAULT_TZ_RULE);
  trimIn(cfg.themeColor);
  trimIn(cfg.weatherLat);
  trimIn(cfg.weatherLon);
  trimIn(cfg.weatherApiKey);
  trimOrDefault(cfg.hamqslUrl, HAMQSL_SOLAR_XML_URL_DEFAULT);

  limit(cfg.screenMirrorPort, SCREEN_MIRROR_PORT_MIN, SCREEN_MIRROR_PORT_MAX);
  // After clamping, so a configured 80 ends up at SCREEN_MIRROR_PORT_DEFAULT rather than being
  // kept.
  if (cfg.screenMirrorPort == SCREEN_MIRROR_PORT_TAKEN) cfg.screenMirrorPort = SCREEN_MIRROR_PORT_DEFAULT;
  limit(cfg.screenMirrorFrameWidth, SCREEN_MIRROR_FRAME_WIDTH_MIN, SCREEN_MIRROR_FRAME_WIDTH_MAX);
  limit(cfg.screenMirrorFrameHeight, SCREEN_MIRROR_FRAME_HEIGHT_MIN,
        SCREEN_MIRROR_FRAME_HEIGHT_MAX);
  limit(cfg.screenMirrorMaxJpegKb, SCREEN_MIRROR_MAX_JPEG_KB_MIN, SCREEN_MIRROR_MAX_JPEG_KB_MAX);
  limit(cfg.screenMirrorRefreshMs, SCREEN_MIRROR_REFRESH_MS_MIN, SCREEN_MIRROR_REFRESH_MS_MAX);

  trimIn(cfg.adsbHost);
  cfg.adsbPath = adsbNormalizePath(cfg.adsbPath);
  limit(cfg.adsbRefreshSeconds, ADSB_REFRESH_SECONDS_MIN, ADSB_REFRESH_SECONDS_MAX);
  limit(cfg.adsbRangeKm, ADSB_RANGE_KM_MIN, ADSB_RANGE_KM_MAX);
  trimIn(cfg.adsbCenterLat);
  trimIn(cfg.adsbCenterLon);
  trimIn(cfg.katwarnLocationId);
  trimOrDefault(cfg.ninaDashboardBaseUrl, NINA_DASHBOARD_BASE_URL_DEFAULT);
  finalizeMeteoalarm();
  trimIn(cfg.noaaZone);
  trimOrDefault(cfg.noaaAlertsBaseUrl, NOAA_ALERTS_BASE_URL_DEFAULT);
  limit(cfg.alertRefreshMinutes, ALERT_REFRESH_MINUTES_MIN, ALERT_REFRESH_MINUTES_MAX);
  trimOrDefault(cfg.radioIdUsersApiBase, RADIOID_USERS_API_BASE_DEFAULT);

  // The DVSwitch login is left exactly as written.
  trimOrDefault(cfg.pistarSshUser, "pi-star");
  trimOrDefault(cfg.svxlinkSshUser, "svxlink");
  // Port 0 counts as not set and becomes 22; any other port is kept as written.
  if (cfg.pistarSshPort == 0) cfg.pistarSshPort = SSH_PORT_DEFAULT;
  if (cfg.svxlinkSshPort == 0) cfg.svxlinkSshPort = SSH_PORT_DEFAULT;
  finalizeActionSlots(cfg.quickActions, QUICK_ACTION_SLOT_COUNT);
  finalizeActionSlots(cfg.svxlinkActions, SVXLINK_ACTION_SLOT_COUNT);

  // The two brightness members are 8-bit: their whole range is the limit.
  limit(cfg.weatherRefreshMinutes, WEATHER_REFRESH_MINUTES_MIN, WEATHER_REFRESH_MINUTES_MAX);
  limit(cfg.hamqslRefreshMinutes, HAMQSL_REFRESH_MINUTES_MIN, HAMQSL_REFRESH_MINUTES_MAX);
  // Timeouts under 5000 ms are raised to 5000; there is no upper bound.
  if (cfg.screensaverTimeoutMs < SCREENSAVER_TIMEOUT_MIN_MS) {
    cfg.screensaverTimeoutMs = SCREENSAVER_TIMEOUT_MIN_MS;
  }

  // Last, so the feature tests see the trimmed coordinates and keys.
  clearUnusableWatchData();
}

// The same three tests loadDesktopDefaultConfig returns, applied to `cfg` as it stands now.
bool configLooksValid() {
  return isValidBackendValue(cfg.backend) && cfg.pistarHost.length() > 0 &&
         hasConfiguredWifiProfiles();
}
