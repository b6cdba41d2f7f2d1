// Stand-ins for functions whose real definitions live elsewhere and have not
// landed yet. Each keeps the documented fallback; delete a line when its real
// definition arrives.
#include "canonical_values.h"
#include "config_apply.h"
#include "globals.h"
#include "status_helpers.h"
#include "text_helpers.h"
#include "ui/last_heard_page.h"
#include "ui/redraw.h"
#include "wifi_profiles.h"

bool weatherConfigured() { return cfg.weatherEnabled && trimSafe(cfg.weatherLat).length() > 0 && trimSafe(cfg.weatherLon).length() > 0 && trimSafe(cfg.weatherApiKey).length() > 0; }
bool hamqslConfigured() { return cfg.hamqslEnabled && trimSafe(cfg.hamqslUrl).length() > 0; }

String normalizeHamCallsign(const String& input) { String s = trimSafe(input); s.toUpperCase(); return s; }
void redrawCurrentPage(bool) {}
void normalizeLastHeardBrowseState() { if (lastHeardPageIndex < 0) lastHeardPageIndex = 0; }

void desktopFinalizeLoadedConfig() {}
void clearRadioIdLookupCache() { for (RadioIdLookupCacheEntry& e : radioIdLookupCache) e = RadioIdLookupCacheEntry(); radioIdLookupCacheWriteIndex = 0; }
bool wifiSsidLooksUsable(const String& ssid) { String s = trimSafe(ssid); s.toLowerCase(); return !s.isEmpty() && s != "your_wifi" && s != "wifi_ssid" && s != "ssid"; }
void clearWifiProfiles() { for (WifiProfileConfig& p : cfg.wifiProfiles) p = WifiProfileConfig(); }
bool addWifiProfile(const String& ssid, const String& pass) { if (!wifiSsidLooksUsable(ssid)) return false; for (WifiProfileConfig& p : cfg.wifiProfiles) if (p.ssid == ssid) { p.pass = pass; return true; } for (WifiProfileConfig& p : cfg.wifiProfiles) if (p.ssid.isEmpty()) { p.ssid = ssid; p.pass = pass; return true; } return false; }
bool hasConfiguredWifiProfiles() { for (const WifiProfileConfig& p : cfg.wifiProfiles) if (wifiSsidLooksUsable(p.ssid)) return true; return false; }
void syncLegacyWifiFieldsFromProfiles() { cfg.wifiSsid = ""; cfg.wifiPass = ""; for (const WifiProfileConfig& p : cfg.wifiProfiles) if (wifiSsidLooksUsable(p.ssid)) { cfg.wifiSsid = p.ssid; cfg.wifiPass = p.pass; return; } }
uint8_t effectiveWifiRetriesPerProfile() { return cfg.wifiRetriesPerProfile > 10 ? 10 : cfg.wifiRetriesPerProfile; }
