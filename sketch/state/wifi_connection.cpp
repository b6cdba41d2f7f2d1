/*
 * Runs Wi-Fi connection rounds over the saved profiles. beginWiFiConnectAttempt clears the round
 * and starts the first visible profile from wifiNextProfileIndex. beginWifiProfileConnection
 * starts the radio and records the profile and the attempt number. handleWiFiConnectProgress,
 * reached through runWifiStateCheckIfDue, then reports success or, after the attempt timeout,
 * retries the same profile, moves on to an untried visible one, or falls back to the round wait.
 * All of these share global flags (wifiOk, wifiConnectInProgress, setupRequired, apModeActive,
 * lastWifiRetryMillis). The setup access point is only simulated, and the time zone is set up
 * once.
 */
#include "wifi_connection.h"

#include "config_apply.h"
#include "globals.h"
#include "status_helpers.h"
#include "text_helpers.h"
#include "wifi_profiles.h"

namespace {

void postFooter(const String& text) { setFooterText(text, true); }

// The footer reads like "Connecting Wi-Fi: Home (2/3)", with no suffix when each profile gets a
// single attempt.
String connectingFooter(uint8_t profileIndex, uint8_t attemptNumber) {
  return "Connecting Wi-Fi: " + cfg.wifiProfiles[profileIndex].ssid +
         wifiAttemptSuffix(attemptNumber);
}

void markAttemptStarted() {
  wifiConnectInProgress = true;
  wifiConnectStartedAt = millis();
  lastWifiRetryMillis = wifiConnectStartedAt;
  postFooter(connectingFooter(static_cast<uint8_t>(wifiConnectProfileIndex),
                              wifiConnectAttemptNumber));
  requestRedraw();
}

// No attempt runs; the next round starts after the round wait.
void waitForNextRound(const char* footer) {
  wifiOk = false;
  wifiConnectInProgress = false;
  wifiConnectProfileIndex = -1;
  // Clearing setupRequired makes the state check retry rounds instead of opening the setup access
  // point.
  setupRequired = false;
  lastWifiRetryMillis = millis();
  postFooter(footer);
  requestRedraw();
}

void enterSetupMode() {
  wifiConnectInProgress = false;
  wifiOk = false;
  setupRequired = true;
  currentPage = PAGE_AP;
}

}  // namespace

bool beginWifiProfileConnection(uint8_t profileIndex, const String& logPrefix,
                                uint8_t attemptNumber) {
  (void)logPrefix;
  if (profileIndex >= WIFI_PROFILE_COUNT) return false;
  const WifiProfileConfig& profile = cfg.wifiProfiles[profileIndex];
  if (!wifiSsidLooksUsable(profile.ssid)) return false;
  // AP+STA keeps a running setup access point up while the station connects.
  WiFi.mode(apModeActive ? WIFI_AP_STA : WIFI_STA);
  WiFi.persistent(false);
  WiFi.setAutoReconnect(true);
  // This delay blocks the caller for the settle time before begin.
  delay(WIFI_CONNECT_SETTLE_MS);
  WiFi.begin(profile.ssid.c_str(), profile.pass.c_str());
  const uint8_t attempts = wifiAttemptsPerProfile();
  // The attempt number is clamped to the range 1 to the attempts per profile, so with 3 attempts a
  // requested 5 becomes 3.
  if (attemptNumber < 1) attemptNumber = 1;
  if (attemptNumber > attempts) attemptNumber = attempts;
  wifiConnectProfileIndex = static_cast<int8_t>(profileIndex);
  wifiConnectAttemptNumber = attemptNumber;
  // The next search starts at the following slot and wraps at WIFI_PROFILE_COUNT.
  wifiNextProfileIndex = static_cast<uint8_t>((profileIndex + 1) % WIFI_PROFILE_COUNT);
  return true;
}

void beginWiFiConnectAttempt(bool stopApFirst) {
  (void)stopApFirst;
  // With no usable profile there is nothing to try, so the code opens setup mode with the access
  // point.
  if (!hasConfiguredWifiProfiles()) {
    wifiOk = false;
    wifiConnectInProgress = false;
    wifiConnectProfileIndex = -1;
    setupRequired = true;
    currentPage = PAGE_AP;
    postFooter("Wi-Fi profile missing");
    startSetupAccessPoint();
    requestRedraw();
    return;
  }
  resetWifiConnectRound();
  // The tried marks were just cleared, so they are not consulted here.
  const int8_t idx = findNextVisibleWifiProfileIndex(wifiNextProfileIndex, -1, false);
  if (idx < 0) {
    waitForNextRound("Wi-Fi lost; retrying saved profiles...");
    return;
  }
  if (!beginWifiProfileConnection(static_cast<uint8_t>(idx), "", 1)) {
    waitForNextRound("Wi-Fi reconnect failed; retrying...");
    return;
  }
  wifiOk = false;
  markAttemptStarted();
}

void handleWiFiConnectProgress() {
  if (!wifiConnectInProgress) return;
  if (WiFi.status() == WL_CONNECTED) {
    wifiConnectInProgress = false;
    wifiOk = true;
    setupRequired = false;
    resetWifiConnectRound();
    syncTimeIfNeeded();
    if (apModeActive) stopSetupAccessPoint();
    postFooter("Wi-Fi OK: " + WiFi.localIP().toString());
    requestRedraw();
    return;
  }
  // The attempt keeps running until WIFI_CONNECT_ATTEMPT_TIMEOUT_MS has passed since
  // markAttemptStarted.
  if (millisSince(wifiConnectStartedAt) < WIFI_CONNECT_ATTEMPT_TIMEOUT_MS) return;

  const int8_t profile = wifiConnectProfileIndex;
  const uint8_t attempt = wifiConnectAttemptNumber;
  wifiConnectInProgress = false;
  wifiOk = false;
  // The failed attempt is dropped before another begin or the round wait.
  WiFi.disconnect(false, false);
  if (configLooksValid()) {
    const bool known = profile >= 0 && profile < WIFI_PROFILE_COUNT;
    // For example, 2 retries give 3 attempts: attempts 1 and 2 retry here, and after attempt 3
    // fails the profile is marked as tried.
    if (known && attempt < wifiAttemptsPerProfile() &&
        beginWifiProfileConnection(static_cast<uint8_t>(profile), "", attempt + 1)) {
      markAttemptStarted();
      return;
    }
    if (known) wifiProfileTriedThisRound[profile] = true;
    // The search starts after the failed profile and skips tried ones. Each call runs a fresh
    // scan.
    const int8_t idx = findNextVisibleWifiProfileIndex(wifiNextProfileIndex, -1, true);
    if (idx >= 0 && beginWifiProfileConnection(static_cast<uint8_t>(idx), "", 1)) {
      markAttemptStarted();
      return;
    }
  }
  // No attempt runs now, so once WIFI_RETRY_ROUND_WAIT_MS has passed from here the state check
  // starts a new round.
  setupRequired = false;
  lastWifiRetryMillis = millis();
  postFooter("Wi-Fi failed; retrying saved profiles...");
  requestRedraw();
}

bool connectWiFi(uint32_t timeoutMs) {
  (void)timeoutMs;
  // The desktop counts as connected at once, and the timeout is not used.
  wifiOk = true;
  wifiConnectInProgress = false;
  wifiConnectProfileIndex = -1;
  WiFi.mode(WIFI_STA);
  WiFi.persistent(false);
  WiFi.begin(cfg.wifiSsid.c_str(), cfg.wifiPass.c_str());
  syncTimeIfNeeded();
  postFooter("Desktop network: " + WiFi.localIP().toString());
  return true;
}

bool startSetupAccessPoint() {
  // The access point is simulated: the web UI is reached at the server's own address.
  const String footer = "Desktop setup: " + server.localUrl();
  // A repeated call only posts the footer again.
  if (apModeActive) {
    postFooter(footer);
    return true;
  }
  apSsid = SETUP_AP_SSID;
  apModeActive = true;
  postFooter(footer);
  desktopTrace("[DESKTOP] Setup AP simulated at %s.\n", WiFi.softAPIP().toString().c_str());
  return true;
}

void stopSetupAccessPoint() {
  if (!apModeActive) return;
  WiFi.softAPdisconnect(true);
  apModeActive = false;
}

String timeZoneRuleForSync() {
  const String rule = trimSafe(cfg.timezoneTz);
  return rule.length() > 0 ? rule : String(DEFAULT_TZ_RULE);
}

void syncTimeIfNeeded() {
  // Once timeConfigured is set, later calls return without touching the time zone.
  if (timeConfigured) return;
  const String rule = timeZoneRuleForSync();
  configTzTime(rule.c_str(), NTP_SERVER_PRIMARY, NTP_SERVER_FALLBACK_1, NTP_SERVER_FALLBACK_2);
  timeConfigured = true;
}

bool runWifiStateCheckIfDue() {
  if (millisSince(lastWifiStateCheck) < WIFI_STATE_CHECK_PERIOD_MS) return false;
  lastWifiStateCheck = millis();
  // An invalid configuration overrides everything else: setup mode opens and connection is not
  // tried.
  if (!configLooksValid()) {
    enterSetupMode();
    if (!apModeActive) startSetupAccessPoint();
    return true;
  }
  // The progress step runs first, so an attempt that has just connected is counted as connected
  // below.
  if (wifiConnectInProgress) handleWiFiConnectProgress();
  if (WiFi.status() == WL_CONNECTED) {
    wifiOk = true;
    setupRequired = false;
    syncTimeIfNeeded();
    if (apModeActive) stopSetupAccessPoint();
    return true;
  }
  wifiOk = false;
  if (setupRequired) {
    if (!apModeActive) startSetupAccessPoint();
  } else if (!wifiConnectInProgress &&
             millisSince(lastWifiRetryMillis) >= WIFI_RETRY_ROUND_WAIT_MS) {
    beginWiFiConnectAttempt(false);
  }
  return true;
}

bool runPendingConfigApplyIfDue() {
  // This runs only once, at or after pendingConfigApplyAt, because the flag is cleared before
  // acting.
  if (!pendingConfigApply || !millisReached(pendingConfigApplyAt)) return false;
  pendingConfigApply = false;
  if (configOkState && configLooksValid()) {
    setupRequired = false;
    beginWiFiConnectAttempt(true);
    return true;
  }
  enterSetupMode();
  startSetupAccessPoint();
  postFooter(apModeActive ? "Setup required: " + apSsid + " / " + server.localUrl()
                          : String("Config saved from web"));
  requestRedraw();
  return true;
}

String getWifiSignalText() {
  if (!wifiOk) return "Offline";
  const int rssi = WiFi.RSSI();
  // A reading of 0 is treated as no reading while connected.
  if (rssi == 0) return "Connected";
  return String(rssi) + " dBm";
}
