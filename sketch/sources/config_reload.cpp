#include "config_reload.h"

#include "sources/dashboard_poll.h"
#include "sources/dmr_user_lookup.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/screen_mirror.h"
#include "sources/watch/weather_source.h"
#include "state/canonical_values.h"
#include "state/config_apply.h"
#include "state/config_file.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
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
  if (!file) return fail("Uploaded config could not be opened.");
  DynamicJsonDocument doc(32768);
  DeserializationError error = deserializeJson(doc, file);
  file.close();
  // The JSON document layer of this build fails every parse, so an import
  // always ends here and changes nothing.
  if (error) return fail(String("JSON parse failed: ") + error.c_str());
  if (!doc.is<JsonObject>()) return fail("Config file must contain a JSON object.");

  String rawBackend = doc["backend"] | "";
  String backend = canonicalBackendValue(rawBackend);
  String rawKey = trimSafe(rawBackend);
  rawKey.toLowerCase();
  if (backend.length() == 0 && rawKey.indexOf("svxlink") >= 0) {
    backend = "Pi-Star";
    doc["svxlink_enabled"] = true;
    doc["svxlink_source"] = rawKey.indexOf("api") >= 0 ? "api" : "url";
  }
  String host = trimSafe(String(doc["pistar_host"] | ""));
  if (backend.length() > 0) doc["backend"] = backend.c_str();
  if (backend.length() == 0 || !configDocumentHasUsableWifiProfile(doc) || host.length() == 0) {
    return fail(
        "Config is missing required fields (backend, wifi_ssid or wifi_profiles, and "
        "pistar_host).");
  }
  if (!persistConfigDocument(doc, CONFIG_FILE)) return fail("Imported config could not be saved.");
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
