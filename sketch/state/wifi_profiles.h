#pragma once
// The Wi-Fi network profiles kept in the configuration.

#include <Arduino.h>
#include <desktop_json.h>

bool wifiSsidLooksUsable(const String& ssid);
bool hasConfiguredWifiProfiles();
// wifiRetriesPerProfile limited to 0 .. 10.
uint8_t effectiveWifiRetriesPerProfile();
// wifiSsid and wifiPass become the first configured profile (empty without one).
void syncLegacyWifiFieldsFromProfiles();
bool configDocumentHasUsableWifiProfile(DynamicJsonDocument& doc);
