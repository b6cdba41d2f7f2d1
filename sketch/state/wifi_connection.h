#pragma once
// The Wi-Fi connection state machine over the saved profiles, the setup access
// point (simulated on the desktop) and the one-time time-zone setup.

#include <Arduino.h>

constexpr uint32_t WIFI_CONNECT_ATTEMPT_TIMEOUT_MS = 15000;
constexpr uint32_t WIFI_RETRY_ROUND_WAIT_MS = 30000;
constexpr uint32_t WIFI_STATE_CHECK_PERIOD_MS = 250;
constexpr uint32_t WIFI_CONNECT_SETTLE_MS = 100;
constexpr char SETUP_AP_SSID[] = "Quorrel-DESKTOP";
// Build settings; on the desktop configTzTime makes no request.
constexpr char NTP_SERVER_PRIMARY[] = "pool.ntp.org";
constexpr char NTP_SERVER_FALLBACK_1[] = "time.nist.gov";
constexpr char NTP_SERVER_FALLBACK_2[] = "time.cloudflare.com";

// Starts one attempt with a profile; false for an index past the list or an unusable SSID.
bool beginWifiProfileConnection(uint8_t profileIndex, const String& logPrefix,
                                uint8_t attemptNumber);
// A new round from wifiNextProfileIndex over the visible profiles.
void beginWiFiConnectAttempt(bool stopApFirst);
// Advances a running attempt: connected, next attempt, next profile, or wait.
void handleWiFiConnectProgress();
// The connection at start-up; the desktop is on its network at once.
bool connectWiFi(uint32_t timeoutMs);
bool startSetupAccessPoint();
void stopSetupAccessPoint();

// "Offline", "Connected" or the signal as "-57 dBm".
String getWifiSignalText();

// The trimmed timezone setting, or the default rule when it is blank.
String timeZoneRuleForSync();
// Once per run, on the first connection.
void syncTimeIfNeeded();

// Main-cycle steps. The check runs when more than 249 ms passed since the last
// one; the apply once pendingConfigApplyAt is reached. Each returns whether it ran.
bool runWifiStateCheckIfDue();
bool runPendingConfigApplyIfDue();
