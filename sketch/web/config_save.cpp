#include "config_save.h"

#include <Arduino.h>

#include "form_kit.h"
#include "page_frame.h"
#include "sources/config_reload.h"
#include "state/canonical_values.h"
#include "state/config_apply.h"
#include "state/config_file.h"
#include "state/config_text_caps.h"
#include "state/globals.h"
#include "state/text_helpers.h"
#include "state/wifi_profiles.h"

namespace {

bool present(const char* name) { return server.hasArg(name); }
String text(const String& name) { return server.arg(name); }
String trimmed(const String& name) { return trimSafe(server.arg(name)); }
long number(const char* name) { return server.arg(name).toInt(); }

// The first posted text that is longer than its cap (state/config_text_caps.h),
// as "<label> is longer than N characters."; "" when every text fits. Each value
// is measured as the steps below would store it (trimmed where they trim), and
// labelled as the page labels its field.
String overLongTextMessage() {
  OverLongTextCheck over;
  auto check = [&over](const String& label, const char* key, const String& value) {
    over.check(label, key, value);
  };

  if (present("wifi_ssid_1") || present("wifi_ssid_2")) {
    for (int n = 1; n <= WIFI_PROFILE_COUNT; ++n) {
      const String suffix = String(n);
      check("WiFi SSID " + suffix, "wifi_profiles[].ssid", wifiFormArg("wifi_ssid_" + suffix));
      check("WiFi Password " + suffix, "wifi_profiles[].password", wifiFormArg("wifi_pass_" + suffix));
    }
  } else {
    check("WiFi SSID", "wifi_ssid", wifiFormArg("wifi_ssid"));
    check("WiFi Password", "wifi_pass", wifiFormArg("wifi_pass"));
  }
  check("Pi-Star / WPSD Host or IP", "pistar_host", trimmed("pistar_host"));
  check("Device callsign", "device_callsign", trimmed("device_callsign"));
  check("Theme base color", "theme_color", text("theme_color"));
  check("Time zone rule (POSIX TZ)", "timezone_tz", trimmed("timezone_tz"));
  check("Latitude", "weather_lat", trimmed("weather_lat"));
  check("Longitude", "weather_lon", trimmed("weather_lon"));
  check("OpenWeather API key", "weather_api_key", trimmed("weather_api_key"));
  check("HAMQSL XML URL", "hamqsl_url", trimmed("hamqsl_url"));
  check("Users API base URL", "radioid_users_api_base", trimmed("radioid_users_api_base"));
  check("SSH user", "pistar_ssh_user", trimmed("pistar_ssh_user"));
  check("SSH password", "pistar_ssh_pass", text("pistar_ssh_pass"));
  for (int n = 1; n <= QUICK_ACTION_SLOT_COUNT; ++n) {
    const String prefix = "quick_action_" + String(n) + "_";
    check("Preset " + String(n) + " button label", "quick_actions[].label", trimmed(prefix + "label"));
    check("Preset " + String(n) + " remote shell command", "quick_actions[].command",
          trimmed(prefix + "command"));
  }
  // The backend, the start page and the colours are stored only as one of
  // their fixed values, never as posted, so they need no cap here.
  return over.message();
}

// The posted rows of Wi-Fi profiles; an empty password keeps the one stored
// for the same SSID in the same slot (the page never shows stored passwords).
void readWifiProfiles() {
  WifiProfileConfig stored[WIFI_PROFILE_COUNT];
  for (int i = 0; i < WIFI_PROFILE_COUNT; ++i) stored[i] = cfg.wifiProfiles[i];
  auto addRow = [&](int slot, const String& ssid, String pass) {
    if (pass.isEmpty() && ssid == stored[slot].ssid) pass = stored[slot].pass;
    addWifiProfile(ssid, pass);
  };

  clearWifiProfiles();
  if (present("wifi_ssid_1") || present("wifi_ssid_2")) {
    for (int n = 1; n <= WIFI_PROFILE_COUNT; ++n) {
      addRow(n - 1, wifiFormArg("wifi_ssid_" + String(n)), wifiFormArg("wifi_pass_" + String(n)));
    }
  } else {
    addRow(0, wifiFormArg("wifi_ssid"), wifiFormArg("wifi_pass"));
  }
  syncLegacyWifiFieldsFromProfiles();
}

void readScreensaver() {
  if (!present("screensaver_enabled") && !present("wx_screensaver_enabled") &&
      !present("screensaver_timeout_ms") && !present("screensaver_dim_brightness"))
    return;
  cfg.screensaverEnabled = present("screensaver_enabled");
  cfg.wxscreensaverEnabled = present("wx_screensaver_enabled");
  const long timeout = number("screensaver_timeout_ms");
  cfg.screensaverTimeoutMs = static_cast<uint32_t>(timeout > 5000 ? timeout : 5000);
  cfg.screensaverDimBrightness =
      static_cast<uint8_t>(constrain(number("screensaver_dim_brightness"), 0L, 255L));
}

void readWeather() {
  cfg.weatherEnabled = present("weather_enabled");
  // Taken as 16 bits first, as the board stores it: -1 reads as 65535.
  const uint16_t minutes = static_cast<uint16_t>(number("weather_refresh_minutes"));
  cfg.weatherRefreshMinutes = static_cast<uint16_t>(constrain(minutes, 1, 1440));
  cfg.weatherLat = trimmed("weather_lat");
  cfg.weatherLon = trimmed("weather_lon");
  const String key = trimmed("weather_api_key");
  if (!key.isEmpty()) cfg.weatherApiKey = key;
}

void readHamqsl() {
  // The main page has no HamQSL fields; only a form that posts them changes the block.
  if (!present("hamqsl_enabled") && !present("hamqsl_refresh_minutes") && !present("hamqsl_url"))
    return;
  cfg.hamqslEnabled = present("hamqsl_enabled");
  const uint16_t minutes = static_cast<uint16_t>(number("hamqsl_refresh_minutes"));
  cfg.hamqslRefreshMinutes =
      static_cast<uint16_t>(constrain(minutes, HAMQSL_REFRESH_MINUTES_MIN, HAMQSL_REFRESH_MINUTES_MAX));
  cfg.hamqslUrl = trimmed("hamqsl_url");
  if (cfg.hamqslUrl.isEmpty()) cfg.hamqslUrl = HAMQSL_SOLAR_XML_URL_DEFAULT;
}

void readSsh() {
  cfg.touchModeSshEnabled = present("touch_mode_ssh_enabled");
  cfg.pistarSshUser = trimmed("pistar_ssh_user");
  if (cfg.pistarSshUser.isEmpty()) cfg.pistarSshUser = "pi-star";
  const String pass = text("pistar_ssh_pass");
  if (!pass.isEmpty()) cfg.pistarSshPass = pass;
  const long port = number("pistar_ssh_port");
  cfg.pistarSshPort = port <= 0 ? 22 : static_cast<uint16_t>(constrain(port, 1L, 65535L));
}

void readQuickActions() {
  for (int n = 1; n <= QUICK_ACTION_SLOT_COUNT; ++n) {
    QuickActionSlotConfig& slot = cfg.quickActions[n - 1];
    const String prefix = "quick_action_" + String(n) + "_";
    slot.enabled = server.hasArg(prefix + "enabled");
    slot.useSudo = server.hasArg(prefix + "use_sudo");
    slot.label = trimmed(prefix + "label");
    slot.command = trimmed(prefix + "command");
    if (slot.label.isEmpty() || slot.command.isEmpty()) slot.enabled = false;
  }
}

void readThemeColours() {
  const struct {
    const char* field;
    uint16_t* colour;
  } colours[] = {
      {"bg", &theme.bg},         {"panel", &theme.panel},   {"panel2", &theme.panel2},
      {"border", &theme.border}, {"text", &theme.text},     {"subtext", &theme.subtext},
      {"accent", &theme.accent}, {"good", &theme.good},     {"warn", &theme.warn},
      {"bad", &theme.bad},       {"live", &theme.live},     {"rx", &theme.rx},
      {"tx", &theme.tx},         {"tabIdle", &theme.tabIdle}, {"tabActive", &theme.tabActive},
  };
  for (const auto& entry : colours) {
    if (present(entry.field)) parseHexColor(server.arg(entry.field), *entry.colour);
  }
}

// Setup mode is news only while the display is in it or the saved settings
// still require it; this build leaves it at its next start.
String setupModeNote() {
  if (!configOkState || !configLooksValid()) {
    return "Setup is still required: a Wi-Fi profile, the dashboard host or a known backend is missing.";
  }
  if (setupRequired || apModeActive) {
    return "The display leaves setup mode at its next start: end the program and start it again.";
  }
  return "";
}

}  // namespace

void handleSave() {
  // Refused whole before anything changes: no text is ever stored cut.
  const String overLong = overLongTextMessage();
  if (!overLong.isEmpty()) {
    sendWebMessagePage("Configuration not saved", overLong,
                       "Nothing was stored. Shorten that value and save again.", true);
    return;
  }

  cfg.backend = canonicalBackendValue(text("backend"));
  if (cfg.backend.isEmpty()) cfg.backend = "Pi-Star";

  readWifiProfiles();
  const long retries =
      present("wifi_retries_per_profile") ? number("wifi_retries_per_profile") : cfg.wifiRetriesPerProfile;
  cfg.wifiRetriesPerProfile = static_cast<uint8_t>(constrain(retries, 0L, 10L));

  cfg.pistarHost = trimmed("pistar_host");
  cfg.deviceCallsign = trimmed("device_callsign");
  cfg.themeColor = text("theme_color");  // the loader trims it when the file is read back
  cfg.refreshMs = static_cast<uint32_t>(number("refresh_ms"));
  cfg.callsignHoldMs = static_cast<uint32_t>(number("callsign_hold_ms"));
  cfg.apiUtcToLocalTime = present("api_utc_to_local_time");
  cfg.timezoneTz = trimmed("timezone_tz");
  if (cfg.timezoneTz.isEmpty()) cfg.timezoneTz = DEFAULT_TZ_RULE;
  cfg.brightness = static_cast<uint8_t>(constrain(number("brightness"), 0L, 255L));
  cfg.flipScreen = present("flip_screen");
  cfg.scrollingTextEnabled = present("scrolling_text_enabled");

  readScreensaver();
  readWeather();
  readHamqsl();

  cfg.radioIdLookupEnabled = present("radioid_lookup_enabled");
  cfg.radioIdUsersApiBase = trimmed("radioid_users_api_base");
  readStartPageAfterBootFromForm();
  readSsh();
  readQuickActions();
  if (cfg.radioIdUsersApiBase.isEmpty()) cfg.radioIdUsersApiBase = RADIOID_USERS_API_BASE_DEFAULT;
  syncLegacyWifiFieldsFromProfiles();
  readThemeColours();

  if (!saveConfigToFile()) {
    server.send(500, "text/plain", "Failed to save config");
    return;
  }
  applyConfigAfterLoad();
  sendWebMessagePage("Configuration saved", "The settings were written to the storage and are applied now.",
                     setupModeNote(), false);
}
