/*
 * Reads the configuration file text with the desktop JSON scanner instead of a document. Each key
 * that is found overrides the value already in `cfg` or `theme`, so absent keys keep the loader
 * defaults. desktopApplyConfigText handles the backend, Wi-Fi, the plain keys, the action arrays
 * and the text caps, then the theme. loadDesktopDefaultConfig runs these steps in order: defaults,
 * file, finalising, caps again, then resetting the watch state.
 */
#include <desktop_trace.h>
#include <storage_fs.h>

#include "canonical_values.h"
#include "config_apply.h"
#include "config_fields.h"
#include "config_file.h"
#include "config_text_caps.h"
#include "globals.h"
#include "state/theme_palette.h"
#include "text_helpers.h"
#include "theme.h"
#include "wifi_profiles.h"

namespace {

// One overload per member type in visitConfigFileScalars; it holds a reference to the text, so it
// must not outlive `json`.
struct ScalarReader {
  const std::string& json;
  void operator()(const char* key, String& v) const { desktopApplyJsonString(json, key, v); }
  void operator()(const char* key, bool& v) const { desktopApplyJsonBool(json, key, v); }
  void operator()(const char* key, uint8_t& v) const { desktopApplyJsonU8(json, key, v); }
  void operator()(const char* key, uint16_t& v) const { desktopApplyJsonU16(json, key, v); }
  void operator()(const char* key, uint32_t& v) const { desktopApplyJsonU32(json, key, v); }
};

// A text longer than its cap is cut to it, at a character boundary; the file
// is not refused for it (config_text_caps.h). Only the key is traced, never the text.
void cutToCap(const char* key, String& text, bool trace) {
  // Each key has its own cap from configTextCap; a text within it is left untouched.
  const size_t cap = configTextCap(key);
  if (textFitsCap(text, cap)) return;
  text = cutTextToCap(text, cap);
  if (trace) {
    desktopTrace("[DESKTOP][WARN] Config: %s is longer than %zu characters; cut to fit.\n", key, cap);
  }
}

void cutConfigTextsToCaps(bool trace) {
  visitConfigTexts(cfg, [trace](const char* key, String& text) { cutToCap(key, text, trace); });
}

void readWifiProfiles(const std::string& json) {
  std::string array;
  // Without a "wifi_profiles" array only the legacy pair added by the caller remains.
  if (!desktopJsonGetArray(json, "wifi_profiles", array)) return;
  std::string object;
  size_t pos = 1;
  while (desktopJsonNextObject(array, pos, object)) {
    String ssid;
    String pass;
    desktopJsonGetString(object, "ssid", ssid);
    desktopJsonGetString(object, "password", pass);
    // Cut before adding, so that two profiles are told apart by what is kept.
    cutToCap("wifi_profiles[].ssid", ssid, true);
    cutToCap("wifi_profiles[].password", pass, true);
    addWifiProfile(ssid, pass);
  }
}

}  // namespace

void desktopApplyConfigText(const std::string& json) {
  // Starts from the current value, so a file without "backend" keeps it.
  String backend = cfg.backend;
  desktopApplyJsonString(json, "backend", backend);
  String backendKey = trimSafe(backend);
  backendKey.toLowerCase();
  // Tested on the raw spelling because canonicalBackendValue has no SvxLink value: "SvxLink" sets
  // this flag, comes back empty and is stored as "Pi-Star".
  const bool backendNamesSvxlink = backendKey.indexOf("svxlink") >= 0;
  cfg.backend = canonicalBackendValue(backend);
  if (cfg.backend.isEmpty()) cfg.backend = "Pi-Star";

  desktopApplyJsonString(json, "wifi_ssid", cfg.wifiSsid);
  desktopApplyJsonString(json, "wifi_pass", cfg.wifiPass);
  cutToCap("wifi_ssid", cfg.wifiSsid, true);
  cutToCap("wifi_pass", cfg.wifiPass, true);
  // The legacy ssid and password pair goes in first, then the array's profiles follow it.
  clearWifiProfiles();
  addWifiProfile(cfg.wifiSsid, cfg.wifiPass);
  readWifiProfiles(json);
  desktopApplyJsonU8(json, "wifi_retries_per_profile", cfg.wifiRetriesPerProfile);

  visitConfigFileScalars(cfg, ScalarReader{json});
  // An old file named the SvxLink backend; it now runs as a watch source.
  if (backendNamesSvxlink) cfg.svxlinkEnabled = true;

  desktopParseActionArray(json, "quick_actions", cfg.quickActions, QUICK_ACTION_SLOT_COUNT);
  desktopParseActionArray(json, "svxlink_actions", cfg.svxlinkActions, SVXLINK_ACTION_SLOT_COUNT);
  desktopParseActionArray(json, "dvswitch_actions", cfg.dvswitchActions, DVSWITCH_ACTION_SLOT_COUNT);
  // Before the finalising trims, so a cut text is trimmed like any other.
  cutConfigTextsToCaps(true);

  // The base colour from theme_color first; the "theme" object's colours then override it one by
  // one.
  applyBaseThemeColor(cfg.themeColor);
  desktopLoadThemeOverrides(json);
}

namespace {

const char* yesNo(bool value) { return value ? "true" : "false"; }
const char* setOrMissing(const String& value) { return value.isEmpty() ? "missing" : "set"; }

}  // namespace

void desktopParseActionArray(const std::string& json, const char* key, QuickActionSlotConfig* slots,
                             uint8_t count) {
  std::string array;
  // With null slots or no such array, nothing changes.
  if (!slots || !desktopJsonGetArray(json, key, array)) return;
  std::string object;
  size_t pos = 1;
  // With count 4 and six objects, the fifth and sixth are never read.
  for (uint8_t slot = 0; slot < count && desktopJsonNextObject(array, pos, object); ++slot) {
    desktopApplyJsonBool(object, "enabled", slots[slot].enabled);
    desktopApplyJsonBool(object, "use_sudo", slots[slot].useSudo);
    desktopApplyJsonString(object, "label", slots[slot].label);
    desktopApplyJsonString(object, "command", slots[slot].command);
  }
}

void desktopLoadThemeOverrides(const std::string& json) {
  std::string object;
  if (!desktopJsonGetObject(json, "theme", object)) return;
  visitThemeColours(theme, [&](const char* key, uint16_t& colour) {
    String text;
    if (desktopJsonGetString(object, key, text)) parseHexColor(text, colour);
  });
}

bool loadDesktopDefaultConfig() {
  setDefaultTheme();
  applyConfigLoaderDefaults(cfg);

  const std::string storagePath = SD.mapPath(CONFIG_FILE);
  std::string source = storagePath;
  bool opened = false;
  // An empty mapped path skips the storage read and leaves `opened` false, so the working-folder
  // file is tried.
  std::string json = storagePath.empty() ? std::string() : desktopReadWholeFile(storagePath, &opened);
  if (!opened) {
    source = "config.json";
    json = desktopReadWholeFile(source, &opened);
  }

  // A file that opens but is empty is treated like a missing one: the loader defaults stay and
  // only the base theme colour is applied.
  if (opened && !json.empty()) {
    desktopApplyConfigText(json);
    desktopTrace("[DESKTOP] Loaded config from %s without ArduinoJson.\n", source.c_str());
    desktopTrace("[DESKTOP] Config: backend=%s, pistar_host=%s, callsign=%s, quick1=%s, touch_ssh=%s.\n",
                 cfg.backend.c_str(), cfg.pistarHost.c_str(), cfg.deviceCallsign.c_str(),
                 cfg.quickActions[0].label.c_str(), yesNo(cfg.touchModeSshEnabled));
    desktopTrace(
        "[DESKTOP] Config: weather=%s lat=%s lon=%s key=%s; aprs=%s key=%s refresh=%u min; "
        "hamqsl=%s refresh=%u min.\n",
        yesNo(cfg.weatherEnabled), cfg.weatherLat.c_str(), cfg.weatherLon.c_str(),
        setOrMissing(cfg.weatherApiKey), yesNo(cfg.aprsEnabled), setOrMissing(cfg.aprsApiKey),
        static_cast<unsigned>(cfg.aprsRefreshMinutes), yesNo(cfg.hamqslEnabled),
        static_cast<unsigned>(cfg.hamqslRefreshMinutes));
  } else {
    applyBaseThemeColor(cfg.themeColor);
    desktopTrace("[DESKTOP][WARN] config.json not found; using built-in desktop defaults.\n");
  }

  desktopFinalizeLoadedConfig();
  // Finalising may put a "/" before a path; the caps hold after it as well.
  cutConfigTextsToCaps(false);
  clearRadioIdLookupCache();
  // Every load starts on the MMDVM live page with the generation counter bumped, whatever start
  // page is configured.
  currentWatchSource = WATCH_MMDVM;
  ++dataSourceGeneration;
  currentPage = PAGE_LIVE;
  previousPage = PAGE_LIVE;
  // The same tests as configLooksValid, on the finalised values.
  return hasConfiguredWifiProfiles() && !cfg.pistarHost.isEmpty() && isValidBackendValue(cfg.backend);
}

// Puts the default theme in place, then runs the whole load and returns its result.
bool loadConfig() {
  setDefaultTheme();
  return loadDesktopDefaultConfig();
}
