/*
 * Defines the one AppConfig instance and the reset a configuration load applies to a record before
 * it reads the file. applyConfigLoaderDefaults assigns a fixed value to each key it names, then
 * hands the hotspot and svxlink action arrays to setSlotLabels, which clears each slot and labels
 * it from a static table. Members it does not name keep whatever the passed record held.
 */
#include "app_config.h"

AppConfig cfg;

namespace {

// Each slot is first replaced by a default-constructed QuickActionSlotConfig, so enabled and
// useSudo go false and the command empties before the label is set. Exactly count entries are
// read, so labels must hold at least that many.
void setSlotLabels(QuickActionSlotConfig* slots, int count, const char* const* labels) {
  for (int i = 0; i < count; ++i) {
    slots[i] = QuickActionSlotConfig();
    slots[i].label = labels[i];
  }
}

}  // namespace

void applyConfigLoaderDefaults(AppConfig& config) {
  config.backend = "Pi-Star";
  config.wifiSsid = "DESKTOP";
  config.wifiPass = "";
  // 0 here, while the AppConfig initialiser is 2, so a fresh record and one after this reset
  // differ until the file supplies the key.
  config.wifiRetriesPerProfile = 0;
  // Every profile is emptied before slot 0 is filled from wifiSsid and wifiPass, which are
  // assigned just above. After the reset, slot 0 mirrors them and the other slots are blank.
  // Running the loop after the slot 0 assignments would leave slot 0 empty.
  for (WifiProfileConfig& profile : config.wifiProfiles) profile = WifiProfileConfig();
  config.wifiProfiles[0].ssid = config.wifiSsid;
  config.wifiProfiles[0].pass = config.wifiPass;
  config.pistarHost = "127.0.0.1";
  config.svxlinkEnabled = false;
  config.svxlinkSource = "url";
  config.svxlinkHost = "127.0.0.1";
  config.svxlinkApiPath = "/index.php";
  config.aprsEnabled = false;
  config.aprsApiKey = "";
  config.aprsRefreshMinutes = APRS_REFRESH_MINUTES_DEFAULT;
  config.aprsRangeKm = APRS_RANGE_KM_DEFAULT;
  config.aprsCenterLat = "";
  config.aprsCenterLon = "";
  config.startPageAfterBoot = "mmdvm_live";
  config.deviceCallsign = "DESKTOP";
  config.themeColor = "#35C2FF";
  config.refreshMs = 1500;
  config.callsignHoldMs = 12000;
  config.scrollingTextEnabled = true;
  config.apiUtcToLocalTime = true;
  config.timezoneTz = DEFAULT_TZ_RULE;
  config.brightness = 220;
  config.flipScreen = false;
  // These three differ from the AppConfig initialisers (true, 240000, 25). A file lacking them
  // ends with the screensaver disabled, a 60000 ms timeout and a dim level of 20.
  config.screensaverEnabled = false;
  config.screensaverTimeoutMs = 60000;
  config.screensaverDimBrightness = 20;
  config.weatherEnabled = false;
  config.weatherRefreshMinutes = 10;
  config.weatherLat = "";
  config.weatherLon = "";
  config.weatherApiKey = "";
  config.hamqslEnabled = false;
  config.hamqslRefreshMinutes = HAMQSL_REFRESH_MINUTES_DEFAULT;
  config.hamqslUrl = HAMQSL_SOLAR_XML_URL_DEFAULT;
  config.screenMirrorEnabled = false;
  config.screenMirrorPort = SCREEN_MIRROR_PORT_DEFAULT;
  config.screenMirrorFrameWidth = SCREEN_MIRROR_FRAME_WIDTH_DEFAULT;
  config.screenMirrorFrameHeight = SCREEN_MIRROR_FRAME_HEIGHT_DEFAULT;
  config.screenMirrorMaxJpegKb = SCREEN_MIRROR_MAX_JPEG_KB_DEFAULT;
  config.screenMirrorRefreshMs = SCREEN_MIRROR_REFRESH_MS_DEFAULT;
  config.adsbEnabled = false;
  config.adsbHost = "";
  config.adsbPath = ADSB_AIRCRAFT_PATH_DEFAULT;
  config.adsbRefreshSeconds = ADSB_REFRESH_SECONDS_DEFAULT;
  config.adsbRangeKm = ADSB_RANGE_KM_DEFAULT;
  config.adsbCenterLat = "";
  config.adsbCenterLon = "";
  config.katwarnEnabled = false;
  config.katwarnLocationId = "";
  config.ninaDashboardBaseUrl = NINA_DASHBOARD_BASE_URL_DEFAULT;
  config.meteoalarmEnabled = false;
  config.meteoalarmFeed = "germany";
  config.meteoalarmAtomBaseUrl = METEOALARM_ATOM_BASE_URL_DEFAULT;
  config.meteoalarmMode = "edr";
  config.meteoalarmCountryCode = "DE";
  config.meteoalarmEdrBaseUrl = METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT;
  config.meteoalarmEdrQuery = METEOALARM_EDR_QUERY_DEFAULT;
  config.meteoalarmApiToken = "";
  config.meteoalarmFilterByCoordinates = true;
  config.noaaEnabled = false;
  config.noaaZone = "";
  config.noaaAlertsBaseUrl = NOAA_ALERTS_BASE_URL_DEFAULT;
  config.alertRefreshMinutes = ALERT_REFRESH_MINUTES_DEFAULT;
  // Both this lookup and targetListLookupEnabled start off here, while a fresh AppConfig has them
  // on.
  config.radioIdLookupEnabled = false;
  config.radioIdUsersApiBase = RADIOID_USERS_API_BASE_DEFAULT;
  config.targetListLookupEnabled = false;
  config.targetListBaseUrl = TARGET_LIST_BASE_URL_DEFAULT;
  config.targetListDmrUrl = "";
  config.targetListDstarUrl = "";
  config.targetListYsfUrl = "";
  config.targetListP25Url = "";
  config.targetListNxdnUrl = "";
  config.touchModeSshEnabled = false;
  config.pistarSshUser = "pi-star";
  config.pistarSshPass = "";
  config.pistarSshPort = 22;
  config.svxlinkSshEnabled = false;
  config.svxlinkSshUser = "svxlink";
  config.svxlinkSshPass = "";
  config.svxlinkSshPort = 22;
  // Each table is sized by its slot count and lists four texts, one per slot at the current
  // counts. setSlotLabels reads them index for index, so the first text labels slot 0.
  static const char* const kHotspotLabels[QUICK_ACTION_SLOT_COUNT] = {"DMR TG91", "DMR TG263",
                                                                      "REF001C", "Disconnect"};
  static const char* const kSvxlinkLabels[SVXLINK_ACTION_SLOT_COUNT] = {"DTMF 1", "DTMF 2",
                                                                        "DTMF 3", "Disconnect"};
  setSlotLabels(config.quickActions, QUICK_ACTION_SLOT_COUNT, kHotspotLabels);
  setSlotLabels(config.svxlinkActions, SVXLINK_ACTION_SLOT_COUNT, kSvxlinkLabels);
}
