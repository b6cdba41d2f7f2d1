#include "config_reload.h"

#include "sources/dashboard_poll.h"
#include "sources/dmr_user_lookup.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/screen_mirror.h"
#include "sources/watch/weather_source.h"
#include "state/canonical_values.h"
#include "state/config_apply.h"
#include "state/config_file.h"
#include "state/config_scanner.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/theme.h"
#include "state/theme_palette.h"
#include "state/wifi_profiles.h"

namespace {

constexpr uint32_t PENDING_APPLY_DELAY_MS = 350;

}  // namespace

bool applyConfigFromFile(const char* path, String* errMsg) {
  auto fail = [errMsg](const String& message) {
    if (errMsg) *errMsg = message;
    return false;
  };
  fs::File file;
  if (path) file = storageOpen(path, "rb");
  if (!file || file.isDirectory()) return fail("Uploaded config could not be opened.");
  if (file.size() > IMPORT_CONFIG_MAX_BYTES) {
    file.close();
    return fail("JSON parse failed: larger than " + String(IMPORT_CONFIG_MAX_BYTES) + " bytes");
  }
  const String content = file.readString();
  file.close();
  const std::string json(content.c_str(), content.length());
  const String syntax = desktopJsonSyntaxError(json);
  if (!syntax.isEmpty()) return fail("JSON parse failed: " + syntax);
  if (json[desktopJsonSkipWs(json, 0)] != '{') return fail("Config file must contain a JSON object.");

  String rawBackend;
  desktopJsonGetString(json, "backend", rawBackend);
  String rawKey = trimSafe(rawBackend);
  rawKey.toLowerCase();
  // An old file that named the SvxLink backend runs on Pi-Star with SvxLink on.
  const bool hasBackend = canonicalBackendValue(rawBackend).length() > 0 || rawKey.indexOf("svxlink") >= 0;
  String host;
  desktopJsonGetString(json, "pistar_host", host);

  // Read by the reader of the start, over the loader defaults, into the
  // configuration in use; put back as it was when the file is refused.
  const AppConfig keptConfig = cfg;
  const Theme keptTheme = theme;
  setDefaultTheme();
  applyConfigLoaderDefaults(cfg);
  // Only the file's own networks count: the loader's stand-in network is no backup's.
  cfg.wifiSsid = "";
  cfg.wifiPass = "";
  desktopApplyConfigText(json);
  const bool complete = hasBackend && hasConfiguredWifiProfiles() && trimSafe(host).length() > 0;
  if (!complete || !saveConfigToFile()) {
    cfg = keptConfig;
    theme = keptTheme;
    return fail(complete ? "Imported config could not be saved."
                         : "Config is missing required fields (backend, wifi_ssid or wifi_profiles, and "
                           "pistar_host).");
  }
  applyConfigAfterLoad();
  return true;
}

void applyConfigAfterLoad() {
  const WatchSource shownSource = currentWatchSource;
  const Page shownPage = currentPage;
  const Page shownPreviousPage = previousPage;
  // The load puts the display back on MMDVM without swapping lists: the list
  // in memory stays the shown source's.
  configOkState = loadConfig();
  if (shownSource != WATCH_MMDVM) {
    currentWatchSource = shownSource;
    // The page stays unless the save switched its source off; then through
    // the caches, so its list stays out of MMDVM's.
    if (watchSourceEnabled(shownSource)) {
      currentPage = shownPage;
      previousPage = shownPreviousPage;
    } else {
      setCurrentWatchSource(WATCH_MMDVM);
    }
  } else {
    currentPage = shownPage;
    previousPage = shownPreviousPage;
  }
  // Another backend or host: the live page waits for its own answer.
  forgetOtherSourceValues();
  timeConfigured = false;
  applyDisplaySettings();
  // Only a source whose own settings changed, or whose data is due, is asked
  // now; the others keep their schedules. Beside the cycle: the web request
  // that saved the settings answers at once.
  if (weatherConfigured()) {
    startWeatherFetchIfStale();
  } else {
    clearWeatherData();
  }
  if (hamqslConfigured()) {
    startHamqslFetchIfStale();
  } else {
    clearHamqslData();
  }
  if (screenMirrorFeatureEnabled()) {
    screenMirrorBeginIfNeeded();
  } else {
    screenMirrorStop();
  }
  if (!aprsFeatureEnabled()) resetAprsState();
  if (cfg.radioIdLookupEnabled && heardCount > 0) {
    applyRadioIdCacheToActiveData();
    liveRecord = heardList[0];
  }
  requestRedraw();
  noteUserInteraction(false);
  lastLiveActiveState = isLiveActive();
  pendingConfigApply = true;
  pendingConfigApplyAt = millis() + PENDING_APPLY_DELAY_MS;
}
