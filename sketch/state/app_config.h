/*
 * Plain data with no logic. Each numeric key has a _DEFAULT used both by its AppConfig initialiser
 * and by applyConfigLoaderDefaults, next to _MIN and _MAX constants. The record clamps nothing, so
 * a field holds any value its type allows. The slot and profile counts fix the lengths of
 * AppConfig's arrays. There are two sets of defaults: the initialisers, which cfg holds until the
 * first load, and the loader's values, which replace them at each load. For some keys the two sets
 * differ.
 */
#pragma once
// Every setting of the display: the record, its one instance `cfg`, and the
// named defaults and limits of its keys.

#include <Arduino.h>

// The firmware version the about page, the web UI and the user agent name.
constexpr char QUORREL_VERSION_TEXT[] = "0.0.2.2";
// The call sign shown while none is configured.
constexpr char DEVICE_CALLSIGN[] = "42TUV17";
// Two separate paths, both at the root of the file system.
constexpr char CONFIG_FILE[] = "/config.json";
constexpr char IMPORT_CONFIG_TEMP_FILE[] = "/config-import.json";
// The initial timezoneTz. applyConfigLoaderDefaults also writes it back at each load, so a file
// without the key ends on this rule.
constexpr char DEFAULT_TZ_RULE[] = "CET-1CEST,M3.5.0/2,M10.5.0/3";

// These counts size the action arrays at the end of AppConfig and the label tables in
// applyConfigLoaderDefaults. Those tables list four texts each, so a change here has to be matched
// there.
constexpr int QUICK_ACTION_SLOT_COUNT = 4;
constexpr int SVXLINK_ACTION_SLOT_COUNT = 4;
constexpr int DVSWITCH_ACTION_SLOT_COUNT = 4;
// Sizes wifiProfiles. The loader defaults blank every profile and refill only slot 0.
constexpr int WIFI_PROFILE_COUNT = 5;

// Service defaults; the web UI shows them as placeholders and restores them
// for fields left empty.
constexpr char HAMQSL_SOLAR_XML_URL_DEFAULT[] = "https://www.hamqsl.com/solarxml.php";
constexpr char NINA_DASHBOARD_BASE_URL_DEFAULT[] = "https://warnung.bund.de/api31/dashboard/";
constexpr char METEOALARM_ATOM_BASE_URL_DEFAULT[] =
    "https://feeds.meteoalarm.org/feeds/meteoalarm-legacy-atom-";
constexpr char METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT[] =
    "https://api.meteoalarm.org/edr/v1/collections/warnings/locations/";
constexpr char NOAA_ALERTS_BASE_URL_DEFAULT[] = "https://api.weather.gov/alerts/active?zone=";
constexpr char RADIOID_USERS_API_BASE_DEFAULT[] = "https://radioid.net/api/users?callsign=";
constexpr char TARGET_LIST_BASE_URL_DEFAULT[] = "https://lists.quorrel.invalid/digital-radio-lists/";
constexpr char METEOALARM_EDR_QUERY_DEFAULT[] = "language=de";
constexpr char ADSB_AIRCRAFT_PATH_DEFAULT[] = "/dump1090-fa/data/aircraft.json";

// Each group is default, minimum, maximum, and in every group here the default lies within [MIN,
// MAX]. For the hamqsl and alert refresh, the default equals the minimum, 60.
constexpr uint16_t APRS_REFRESH_MINUTES_DEFAULT = 30;
constexpr uint16_t APRS_REFRESH_MINUTES_MIN = 10;
constexpr uint16_t APRS_REFRESH_MINUTES_MAX = 1440;
constexpr uint16_t APRS_RANGE_KM_DEFAULT = 50;
constexpr uint16_t APRS_RANGE_KM_MIN = 1;
constexpr uint16_t APRS_RANGE_KM_MAX = 999;
constexpr uint16_t HAMQSL_REFRESH_MINUTES_DEFAULT = 60;
constexpr uint16_t HAMQSL_REFRESH_MINUTES_MIN = 60;
constexpr uint16_t HAMQSL_REFRESH_MINUTES_MAX = 1440;
constexpr uint16_t SCREEN_MIRROR_PORT_DEFAULT = 81;
constexpr uint16_t SCREEN_MIRROR_PORT_MIN = 1;
// 65535 is the largest uint16_t, so screenMirrorPort can never exceed it and only the lower bound
// can reject a value.
constexpr uint16_t SCREEN_MIRROR_PORT_MAX = 65535;
constexpr uint16_t SCREEN_MIRROR_FRAME_WIDTH_DEFAULT = 320;
constexpr uint16_t SCREEN_MIRROR_FRAME_WIDTH_MIN = 80;
constexpr uint16_t SCREEN_MIRROR_FRAME_WIDTH_MAX = 1024;
constexpr uint16_t SCREEN_MIRROR_FRAME_HEIGHT_DEFAULT = 240;
constexpr uint16_t SCREEN_MIRROR_FRAME_HEIGHT_MIN = 60;
constexpr uint16_t SCREEN_MIRROR_FRAME_HEIGHT_MAX = 768;
constexpr uint16_t SCREEN_MIRROR_MAX_JPEG_KB_DEFAULT = 300;
constexpr uint16_t SCREEN_MIRROR_MAX_JPEG_KB_MIN = 32;
constexpr uint16_t SCREEN_MIRROR_MAX_JPEG_KB_MAX = 768;
constexpr uint16_t SCREEN_MIRROR_REFRESH_MS_DEFAULT = 1000;
constexpr uint16_t SCREEN_MIRROR_REFRESH_MS_MIN = 250;
constexpr uint16_t SCREEN_MIRROR_REFRESH_MS_MAX = 10000;
constexpr uint16_t ADSB_REFRESH_SECONDS_DEFAULT = 10;
constexpr uint16_t ADSB_REFRESH_SECONDS_MIN = 5;
constexpr uint16_t ADSB_REFRESH_SECONDS_MAX = 600;
constexpr uint16_t ADSB_RANGE_KM_DEFAULT = 150;
constexpr uint16_t ADSB_RANGE_KM_MIN = 1;
constexpr uint16_t ADSB_RANGE_KM_MAX = 999;
constexpr uint16_t ALERT_REFRESH_MINUTES_DEFAULT = 60;
constexpr uint16_t ALERT_REFRESH_MINUTES_MIN = 60;
constexpr uint16_t ALERT_REFRESH_MINUTES_MAX = 1440;

// Both texts are empty when default-constructed, and the loader defaults reset every profile to
// this state.
struct WifiProfileConfig {
  String ssid;
  String pass;
};

// A default slot is disabled, with an empty label and command. setSlotLabels starts each slot from
// this state and sets only the label.
struct QuickActionSlotConfig {
  bool enabled = false;
  bool useSudo = false;
  String label;
  String command;
};

// Members run in the order of the keys in the file. The initialisers are the
// defaults `cfg` holds until the first load.
struct AppConfig {
  String backend;
  String wifiSsid;
  String wifiPass;
  // Holds 2 only until the first load; applyConfigLoaderDefaults sets 0 before the file is read.
  uint8_t wifiRetriesPerProfile = 2;
  // The loader defaults fill slot 0 from wifiSsid and wifiPass.
  WifiProfileConfig wifiProfiles[WIFI_PROFILE_COUNT];
  String pistarHost;
  bool dvswitchEnabled = false;
  String dvswitchHost;
  String dvswitchLastHeardPath = "/include/lh.php";
  String dvswitchStatusPath = "/include/status.php";
  bool svxlinkEnabled = false;
  String svxlinkSource = "url";
  String svxlinkHost;
  String svxlinkApiPath = "/index.php";
  bool aprsEnabled = false;
  String aprsApiKey;
  uint16_t aprsRefreshMinutes = APRS_REFRESH_MINUTES_DEFAULT;
  uint16_t aprsRangeKm = APRS_RANGE_KM_DEFAULT;
  String aprsCenterLat;
  String aprsCenterLon;
  // Free text. canonicalStartPageAfterBootValue maps its spellings onto the canonical row values
  // and anything unknown onto "mmdvm_live".
  String startPageAfterBoot = "mmdvm_live";
  String deviceCallsign;
  String themeColor = "#35C2FF";
  uint32_t refreshMs = 1500;
  uint32_t callsignHoldMs = 12000;
  bool scrollingTextEnabled = true;
  bool apiUtcToLocalTime = true;
  String timezoneTz = DEFAULT_TZ_RULE;
  uint8_t brightness = 220;
  bool flipScreen = false;
  // These values (true, 240000, 25) hold only until the first load; the loader defaults set false,
  // 60000 and 20.
  bool screensaverEnabled = true;
  bool wxscreensaverEnabled = false;
  uint32_t screensaverTimeoutMs = 240000;
  uint8_t screensaverDimBrightness = 25;
  bool weatherEnabled = false;
  uint16_t weatherRefreshMinutes = 10;
  String weatherLat;
  String weatherLon;
  String weatherApiKey;
  bool hamqslEnabled = false;
  uint16_t hamqslRefreshMinutes = HAMQSL_REFRESH_MINUTES_DEFAULT;
  String hamqslUrl = HAMQSL_SOLAR_XML_URL_DEFAULT;
  bool screenMirrorEnabled = false;
  uint16_t screenMirrorPort = SCREEN_MIRROR_PORT_DEFAULT;
  uint16_t screenMirrorFrameWidth = SCREEN_MIRROR_FRAME_WIDTH_DEFAULT;
  uint16_t screenMirrorFrameHeight = SCREEN_MIRROR_FRAME_HEIGHT_DEFAULT;
  uint16_t screenMirrorMaxJpegKb = SCREEN_MIRROR_MAX_JPEG_KB_DEFAULT;
  uint16_t screenMirrorRefreshMs = SCREEN_MIRROR_REFRESH_MS_DEFAULT;
  bool adsbEnabled = false;
  String adsbHost;
  String adsbPath = ADSB_AIRCRAFT_PATH_DEFAULT;
  uint16_t adsbRefreshSeconds = ADSB_REFRESH_SECONDS_DEFAULT;
  uint16_t adsbRangeKm = ADSB_RANGE_KM_DEFAULT;
  String adsbCenterLat;
  String adsbCenterLon;
  bool katwarnEnabled = false;
  String katwarnLocationId;
  String ninaDashboardBaseUrl = NINA_DASHBOARD_BASE_URL_DEFAULT;
  bool meteoalarmEnabled = false;
  String meteoalarmFeed = "germany";
  String meteoalarmAtomBaseUrl = METEOALARM_ATOM_BASE_URL_DEFAULT;
  String meteoalarmMode = "edr";
  String meteoalarmCountryCode = "DE";
  String meteoalarmEdrBaseUrl = METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT;
  String meteoalarmEdrQuery = METEOALARM_EDR_QUERY_DEFAULT;
  String meteoalarmApiToken;
  bool meteoalarmFilterByCoordinates = true;
  bool noaaEnabled = false;
  String noaaZone;
  String noaaAlertsBaseUrl = NOAA_ALERTS_BASE_URL_DEFAULT;
  uint16_t alertRefreshMinutes = ALERT_REFRESH_MINUTES_DEFAULT;
  // On until the first load; the loader defaults turn this and targetListLookupEnabled off.
  bool radioIdLookupEnabled = true;
  String radioIdUsersApiBase = RADIOID_USERS_API_BASE_DEFAULT;
  bool targetListLookupEnabled = true;
  String targetListBaseUrl = TARGET_LIST_BASE_URL_DEFAULT;
  String targetListDmrUrl;
  String targetListDstarUrl;
  String targetListYsfUrl;
  String targetListP25Url;
  String targetListNxdnUrl;
  bool touchModeSshEnabled = false;
  String pistarSshUser = "pi-star";
  String pistarSshPass;
  uint16_t pistarSshPort = 22;
  bool svxlinkSshEnabled = false;
  String svxlinkSshUser = "svxlink";
  String svxlinkSshPass;
  uint16_t svxlinkSshPort = 22;
  bool dvswitchSshEnabled = false;
  String dvswitchSshUser = "root";
  String dvswitchSshPass;
  uint16_t dvswitchSshPort = 22;
  String dvswitchSwitchScript = "/opt/MMDVM_Bridge/dvswitch.sh";
  QuickActionSlotConfig quickActions[QUICK_ACTION_SLOT_COUNT];
  QuickActionSlotConfig svxlinkActions[SVXLINK_ACTION_SLOT_COUNT];
  QuickActionSlotConfig dvswitchActions[DVSWITCH_ACTION_SLOT_COUNT];
};

// Defined in app_config.cpp. The helpers in canonical_values.cpp and backend_urls.cpp read it
// directly, and takeOverNodePosition writes its weather coordinates.
extern AppConfig cfg;

// The values a load starts from before it reads the file. The DVSwitch group,
// wxscreensaverEnabled and dvswitchActions are left as they are, so a file
// without them keeps what the display had.
void applyConfigLoaderDefaults(AppConfig& config);
