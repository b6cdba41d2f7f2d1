/*
 * Manages the fixed table cfg.wifiProfiles. Blank or placeholder SSIDs count as empty slots.
 * Adding an SSID updates its password if the SSID is already stored, or else fills the first empty
 * slot. The searches walk the table circularly from a start index, and the visible-profile search
 * checks a fresh scan. Profiles are read from and written to the JSON configuration, and the
 * legacy single-network fields mirror the first usable profile.
 */
#include "wifi_profiles.h"

#include "globals.h"
#include "text_helpers.h"

// The comparison uses trimmed, lower-case text, so " SSID " is rejected the same as "ssid".
bool wifiSsidLooksUsable(const String& ssid) {
  String s = trimSafe(ssid);
  if (s.length() == 0) return false;
  s.toLowerCase();
  return s != "your_wifi" && s != "wifi_ssid" && s != "ssid";
}

void clearWifiProfiles() {
  for (WifiProfileConfig& profile : cfg.wifiProfiles) {
    profile.ssid = "";
    profile.pass = "";
  }
}

bool addWifiProfile(const String& ssid, const String& pass) {
  if (!wifiSsidLooksUsable(ssid)) return false;
  for (WifiProfileConfig& profile : cfg.wifiProfiles) {
    // Matching is exact and untrimmed; a duplicate SSID only replaces its password and does not
    // take a second slot.
    if (profile.ssid == ssid) {
      profile.pass = pass;
      return true;
    }
  }
  for (WifiProfileConfig& profile : cfg.wifiProfiles) {
    // A slot is free only when its SSID is empty, and a full table returns false.
    if (profile.ssid.length() == 0) {
      profile.ssid = ssid;
      profile.pass = pass;
      return true;
    }
  }
  return false;
}

uint8_t configuredWifiProfileCount() {
  uint8_t count = 0;
  for (const WifiProfileConfig& profile : cfg.wifiProfiles) {
    if (wifiSsidLooksUsable(profile.ssid)) ++count;
  }
  return count;
}

bool hasConfiguredWifiProfiles() { return configuredWifiProfileCount() != 0; }

uint8_t effectiveWifiRetriesPerProfile() {
  // Retries are capped at 10, so a profile gets at most 11 attempts.
  return cfg.wifiRetriesPerProfile > 10 ? 10 : cfg.wifiRetriesPerProfile;
}

uint8_t wifiAttemptsPerProfile() { return effectiveWifiRetriesPerProfile() + 1; }

String wifiAttemptSuffix(uint8_t attemptNumber) {
  const uint8_t total = wifiAttemptsPerProfile();
  // For example, 2 retries and attempt 2 give " (2/3)", while 0 retries give "".
  if (total <= 1) return String();
  uint8_t n = attemptNumber < 1 ? 1 : attemptNumber;
  if (n > total) n = total;
  return String(" (") + String(n) + "/" + String(total) + ")";
}

void resetWifiConnectRound() {
  for (bool& tried : wifiProfileTriedThisRound) tried = false;
}

void syncLegacyWifiFieldsFromProfiles() {
  cfg.wifiSsid = "";
  cfg.wifiPass = "";
  for (const WifiProfileConfig& profile : cfg.wifiProfiles) {
    // The first usable profile wins, and with none both legacy fields stay empty.
    if (wifiSsidLooksUsable(profile.ssid)) {
      cfg.wifiSsid = profile.ssid;
      cfg.wifiPass = profile.pass;
      return;
    }
  }
}

int8_t nextConfiguredWifiProfileAfter(int8_t currentIndex) {
  if (!hasConfiguredWifiProfiles()) return -1;
  // A negative index starts at slot 0, and the search reaches the current slot last, so a single
  // usable profile returns itself.
  const int start = currentIndex < 0 ? 0 : (currentIndex + 1) % WIFI_PROFILE_COUNT;
  for (int offset = 0; offset < WIFI_PROFILE_COUNT; ++offset) {
    const int idx = (start + offset) % WIFI_PROFILE_COUNT;
    if (wifiSsidLooksUsable(cfg.wifiProfiles[idx].ssid)) return static_cast<int8_t>(idx);
  }
  return -1;
}

int scanWifiNetworksForProfiles() {
  WiFi.mode(apModeActive ? WIFI_AP_STA : WIFI_STA);
  WiFi.persistent(false);
  // The scan blocks until it ends and includes hidden networks.
  return WiFi.scanNetworks(false, true);
}

bool wifiSsidVisibleInScan(const String& ssid, int networkCount) {
  for (int i = 0; i < networkCount; ++i) {
    if (WiFi.SSID(i) == ssid) return true;
  }
  return false;
}

int8_t findNextVisibleWifiProfileIndex(uint8_t startIndex, int8_t excludeIndex,
                                       bool skipTriedThisRound) {
  if (!hasConfiguredWifiProfiles()) return -1;
  const int networks = scanWifiNetworksForProfiles();
  // No networks found means nothing can be visible, while a negative count (a failed scan) goes on
  // to accept any usable profile.
  if (networks == 0) return -1;
  for (int offset = 0; offset < WIFI_PROFILE_COUNT; ++offset) {
    const int idx = (startIndex + offset) % WIFI_PROFILE_COUNT;
    // An excludeIndex of -1 matches no slot, so nothing is excluded.
    if (idx == excludeIndex) continue;
    if (skipTriedThisRound && wifiProfileTriedThisRound[idx]) continue;
    const String& ssid = cfg.wifiProfiles[idx].ssid;
    if (!wifiSsidLooksUsable(ssid)) continue;
    // A failed scan cannot rule a network out.
    if (networks < 0 || wifiSsidVisibleInScan(ssid, networks)) return static_cast<int8_t>(idx);
  }
  return -1;
}

void loadWifiProfilesFromJsonArray(JsonArray profiles) {
  for (JsonVariant item : profiles) {
    JsonObject entry = item.as<JsonObject>();
    String ssid = entry["ssid"] | "";
    String pass = entry["password"] | "";
    // "pass" is read only when "password" is missing or empty.
    if (pass.length() == 0 && entry.containsKey("pass")) pass = entry["pass"] | "";
    // Unusable SSIDs, and entries that arrive after the table is full, are dropped without notice.
    addWifiProfile(ssid, pass);
  }
}

bool jsonArrayHasUsableWifiProfile(JsonArray profiles) {
  for (JsonVariant item : profiles) {
    JsonObject entry = item.as<JsonObject>();
    if (wifiSsidLooksUsable(String(entry["ssid"] | ""))) return true;
  }
  return false;
}

bool configDocumentHasUsableWifiProfile(DynamicJsonDocument& doc) {
  // The legacy single-network field alone is enough to count.
  if (wifiSsidLooksUsable(String(doc["wifi_ssid"] | ""))) return true;
  if (doc["wifi_profiles"].is<JsonArray>()) {
    return jsonArrayHasUsableWifiProfile(doc["wifi_profiles"].as<JsonArray>());
  }
  // Without "wifi_profiles" the "wifi" array is checked; if that key is absent the array is empty
  // and the result is false.
  return jsonArrayHasUsableWifiProfile(doc["wifi"].as<JsonArray>());
}

void writeWifiProfilesToJson(DynamicJsonDocument& doc) {
  // The capped value is what gets saved, so a stored 15 is written back as 10.
  doc["wifi_retries_per_profile"] = effectiveWifiRetriesPerProfile();
  JsonArray profiles = doc.createNestedArray("wifi_profiles");
  for (const WifiProfileConfig& profile : cfg.wifiProfiles) {
    if (!wifiSsidLooksUsable(profile.ssid)) continue;
    JsonObject entry = profiles.createNestedObject();
    entry["ssid"] = profile.ssid;
    entry["password"] = profile.pass;
  }
}
