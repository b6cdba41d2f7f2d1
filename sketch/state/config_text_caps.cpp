/*
 * Holds the length cap of each configuration text by key, and measures texts in UTF-8 characters
 * rather than bytes. Lookups scan kCaps linearly by exact key, falling back to the long cap for
 * keys it lacks. utf8PrefixBytes walks sequences from their lead bytes, and textFitsCap and
 * cutTextToCap both build on it, so all three agree on what one character is.
 */
#include "config_text_caps.h"

#include <cstring>
#include <string>

namespace {

// Short aliases so each table row stays on one line.
constexpr size_t CODE = CONFIG_TEXT_CAP_CODE;
constexpr size_t NAME = CONFIG_TEXT_CAP_NAME;
constexpr size_t LONG = CONFIG_TEXT_CAP_LONG;

// Every text of AppConfig, in the order visitConfigTexts walks them.
const ConfigTextCap kCaps[] = {
    {"backend", CODE},
    {"wifi_ssid", NAME},
    {"wifi_pass", NAME},
    {"wifi_profiles[].ssid", NAME},
    {"wifi_profiles[].password", NAME},
    {"pistar_host", NAME},
    {"dvswitch_host", NAME},
    {"dvswitch_last_heard_path", LONG},
    {"dvswitch_status_path", LONG},
    {"svxlink_source", CODE},
    {"svxlink_host", NAME},
    {"svxlink_api_path", LONG},
    {"aprs_api_key", LONG},
    {"aprs_center_lat", CODE},
    {"aprs_center_lon", CODE},
    {"start_page_after_boot", CODE},
    {"device_callsign", CODE},
    {"theme_color", CODE},
    {"timezone_tz", NAME},
    {"weather_lat", CODE},
    {"weather_lon", CODE},
    {"weather_api_key", LONG},
    {"hamqsl_url", LONG},
    {"adsb_host", NAME},
    {"adsb_path", LONG},
    {"adsb_center_lat", CODE},
    {"adsb_center_lon", CODE},
    {"katwarn_location_id", NAME},
    {"nina_dashboard_base_url", LONG},
    {"meteoalarm_feed", NAME},
    {"meteoalarm_atom_base_url", LONG},
    {"meteoalarm_mode", CODE},
    {"meteoalarm_country_code", CODE},
    {"meteoalarm_edr_base_url", LONG},
    {"meteoalarm_edr_query", LONG},
    {"meteoalarm_api_token", LONG},
    {"noaa_zone", NAME},
    {"noaa_alerts_base_url", LONG},
    {"radioid_users_api_base", LONG},
    {"target_list_base_url", LONG},
    {"target_list_dmr_url", LONG},
    {"target_list_dstar_url", LONG},
    {"target_list_ysf_url", LONG},
    {"target_list_p25_url", LONG},
    {"target_list_nxdn_url", LONG},
    {"pistar_ssh_user", NAME},
    {"pistar_ssh_pass", NAME},
    {"svxlink_ssh_user", NAME},
    {"svxlink_ssh_pass", NAME},
    {"dvswitch_ssh_user", NAME},
    {"dvswitch_ssh_pass", NAME},
    {"dvswitch_switch_script", LONG},
    {"quick_actions[].label", NAME},
    {"quick_actions[].command", LONG},
    {"svxlink_actions[].label", NAME},
    {"svxlink_actions[].command", LONG},
    {"dvswitch_actions[].label", NAME},
    {"dvswitch_actions[].command", LONG},
};

// Bytes of the UTF-8 sequence a lead byte opens; 1 for a byte that opens none
// (ASCII, a stray continuation byte, C0, C1, F5 to FF).
size_t sequenceLength(unsigned char lead) {
  if (lead < 0xC2) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF5) return 4;
  return 1;
}

}  // namespace

const ConfigTextCap* findConfigTextCap(const char* key) {
  if (!key) return nullptr;
  // A linear scan with an exact, case-sensitive match; the first entry with the key wins.
  for (const ConfigTextCap& entry : kCaps) {
    if (std::strcmp(entry.key, key) == 0) return &entry;
  }
  return nullptr;
}

size_t configTextCap(const char* key) {
  const ConfigTextCap* entry = findConfigTextCap(key);
  return entry ? entry->cap : CONFIG_TEXT_CAP_LONG;
}

size_t utf8PrefixBytes(const String& text, size_t maxChars) {
  const std::string& s = text.str();
  const size_t n = s.size();
  size_t i = 0;
  // E.g. "héllo" with maxChars 2 counts "h" as one byte and "é" as two, giving 3; maxChars 0 gives
  // 0.
  for (size_t chars = 0; i < n && chars < maxChars; ++chars) {
    const size_t want = sequenceLength(static_cast<unsigned char>(s[i]));
    size_t len = 1;
    // A sequence cut short by the end or by a byte that does not continue it
    // ends where it stops; that byte starts the next character.
    while (len < want && i + len < n && (static_cast<unsigned char>(s[i + len]) & 0xC0) == 0x80) ++len;
    // len is at least 1, so i always advances and the loop ends.
    i += len;
  }
  return i;
}

bool textFitsCap(const String& text, size_t cap) {
  if (text.length() <= cap) return true;  // never more characters than bytes
  // Otherwise it fits only when cap characters already cover every byte; e.g. 40 bytes of two-byte
  // characters are 20 characters and fit a cap of 32.
  return utf8PrefixBytes(text, cap) == text.length();
}

String cutTextToCap(const String& text, size_t cap) {
  const size_t bytes = utf8PrefixBytes(text, cap);
  // When nothing would be cut, the text is returned as it is, without building a substring.
  if (bytes == text.length()) return text;
  return String(text.str().substr(0, bytes));
}
