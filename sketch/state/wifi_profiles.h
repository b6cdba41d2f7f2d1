#pragma once
// The saved Wi-Fi networks in `cfg.wifiProfiles` and the legacy single-network
// fields that mirror the first of them.

#include <Arduino.h>

// Not blank and none of the placeholders "your_wifi", "wifi_ssid", "ssid".
bool wifiSsidLooksUsable(const String& ssid);
void clearWifiProfiles();
// False for an unusable SSID or when all five slots are taken; a stored SSID
// gets the new password.
bool addWifiProfile(const String& ssid, const String& pass);
bool hasConfiguredWifiProfiles();
// wifiSsid and wifiPass become the first usable profile (both empty when none).
void syncLegacyWifiFieldsFromProfiles();
// wifiRetriesPerProfile limited to 0..10.
uint8_t effectiveWifiRetriesPerProfile();
