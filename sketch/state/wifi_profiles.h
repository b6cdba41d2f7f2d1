#pragma once
// The up to five Wi-Fi networks of the configuration: which entries count,
// adding and clearing them, attempts per profile, and the search for the next
// profile whose network a scan can see.

#include <Arduino.h>

#include "desktop_json.h"

// Not blank and none of the placeholders "your_wifi", "wifi_ssid", "ssid" (any case).
bool wifiSsidLooksUsable(const String& ssid);

void clearWifiProfiles();
// Replaces the password of an entry with exactly this SSID, else fills the
// first empty entry; false for an unusable SSID or when all five are taken.
bool addWifiProfile(const String& ssid, const String& pass);

uint8_t configuredWifiProfileCount();
bool hasConfiguredWifiProfiles();

// Extra attempts per profile, 0 to 10; attempts are one more.
uint8_t effectiveWifiRetriesPerProfile();
uint8_t wifiAttemptsPerProfile();
// " (n/total)", or "" when a profile gets one attempt only.
String wifiAttemptSuffix(uint8_t attemptNumber);

void resetWifiConnectRound();
// The older single-network settings mirror the first configured profile.
void syncLegacyWifiFieldsFromProfiles();
// The next configured index after `currentIndex`, cyclic (from 0 when negative); -1 for none.
int8_t nextConfiguredWifiProfileAfter(int8_t currentIndex);

// A blocking scan including hidden networks: networks found, 0, or negative on failure.
int scanWifiNetworksForProfiles();
bool wifiSsidVisibleInScan(const String& ssid, int networkCount);
// The first configured profile from `startIndex` on (cyclic) whose network the
// scan sees; a failed scan counts every profile as visible. -1 for none.
int8_t findNextVisibleWifiProfileIndex(uint8_t startIndex, int8_t excludeIndex,
                                       bool skipTriedThisRound);

// JSON-document forms; over the null JSON layer they find and change nothing.
void loadWifiProfilesFromJsonArray(JsonArray profiles);
bool jsonArrayHasUsableWifiProfile(JsonArray profiles);
bool configDocumentHasUsableWifiProfile(DynamicJsonDocument& doc);
void writeWifiProfilesToJson(DynamicJsonDocument& doc);
