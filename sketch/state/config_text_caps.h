#pragma once
// How long each text setting may be. The web UI's save refuses a longer value
// and stores nothing (web/config_save.cpp); the loader cuts a longer value from
// the configuration file to its cap (config_reader.cpp).
//
// A cap counts characters: a well-formed UTF-8 sequence is one character, and
// any other byte is one character of its own. So a text within a cap of N
// holds at most 4 * N bytes, and a cut never splits a UTF-8 character. (A
// browser's maxlength counts UTF-16 units, never fewer than these characters.)
//
//   cap | texts
//   ----+--------------------------------------------------------------------
//    32 | codes: call sign, coordinates, colour, country code, and the choice
//       | words (backend, SvxLink source, MeteoAlarm mode, start page)
//   256 | names: hosts, user names, Wi-Fi SSIDs and passwords, SSH passwords,
//       | button labels, time-zone rule, MeteoAlarm feed, alert zone and place ids
//   512 | URLs, paths, shell commands and queries; API keys and tokens
//
// The key of each text is its key in the file; members of the array entries
// are written "wifi_profiles[].ssid", "quick_actions[].label" and so on.

#include <Arduino.h>

#include <cstddef>
#include <type_traits>

#include "app_config.h"
#include "config_fields.h"

constexpr size_t CONFIG_TEXT_CAP_CODE = 32;
constexpr size_t CONFIG_TEXT_CAP_NAME = 256;
constexpr size_t CONFIG_TEXT_CAP_LONG = 512;

struct ConfigTextCap {
  const char* key;
  size_t cap;
};

// The table entry of a key; nullptr when the key is no text of the table.
const ConfigTextCap* findConfigTextCap(const char* key);
// The cap of a key; a key the table lacks gets CONFIG_TEXT_CAP_LONG, so no
// text is ever without a bound.
size_t configTextCap(const char* key);

// The byte length of the first `maxChars` characters of the text (the whole
// length when it has no more). Reads no further than 4 * maxChars bytes.
size_t utf8PrefixBytes(const String& text, size_t maxChars);
// True when the text has at most `cap` characters.
bool textFitsCap(const String& text, size_t cap);
// The first `cap` characters of the text; the text itself when it fits.
String cutTextToCap(const String& text, size_t cap);

// Every text member of the record with its key, in file order.
template <class Visit>
void visitConfigTexts(AppConfig& c, Visit&& visit) {
  visit("backend", c.backend);
  visit("wifi_ssid", c.wifiSsid);
  visit("wifi_pass", c.wifiPass);
  for (WifiProfileConfig& profile : c.wifiProfiles) {
    visit("wifi_profiles[].ssid", profile.ssid);
    visit("wifi_profiles[].password", profile.pass);
  }
  visitConfigFileScalars(c, [&](const char* key, auto& value) {
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, String>) visit(key, value);
  });
  for (QuickActionSlotConfig& slot : c.quickActions) {
    visit("quick_actions[].label", slot.label);
    visit("quick_actions[].command", slot.command);
  }
  for (QuickActionSlotConfig& slot : c.svxlinkActions) {
    visit("svxlink_actions[].label", slot.label);
    visit("svxlink_actions[].command", slot.command);
  }
  for (QuickActionSlotConfig& slot : c.dvswitchActions) {
    visit("dvswitch_actions[].label", slot.label);
    visit("dvswitch_actions[].command", slot.command);
  }
}
