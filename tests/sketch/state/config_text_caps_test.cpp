// The caps of the configuration's texts: characters counted and cut at UTF-8
// boundaries, a cap for every text of the record, and defaults that fit.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

#include "state/app_config.h"
#include "state/config_text_caps.h"

namespace {

const std::string E = "\xC3\xA9";              // é, 2 bytes
const std::string EURO = "\xE2\x82\xAC";       // €, 3 bytes
const std::string SMILE = "\xF0\x9F\x98\x80";  // 4 bytes

// True when no multi-byte sequence of the text is cut short or left open.
bool wellFormedUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

TEST(ConfigTextCapsTest, CharactersAreCountedAndCutAtTheirBoundaries) {
  const struct {
    std::string text;
    size_t cap;
    std::string kept;  // what a cut keeps; the text itself when it fits
  } cases[] = {
      {"", 0, ""},
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc"},
      {"abc", 0, ""},
      // Multi-byte characters at the edge are kept whole or left out whole.
      {"ab" + EURO, 3, "ab" + EURO},
      {"ab" + EURO + "d", 3, "ab" + EURO},
      {"abc" + EURO, 3, "abc"},
      {"a" + E, 1, "a"},
      {E + E, 1, E},
      {SMILE + SMILE, 1, SMILE},
      {SMILE + E + EURO + "x", 3, SMILE + E + EURO},
      // A byte that opens no character counts as one: stray continuation
      // bytes, C0/C1 and F5..FF, so no cap lets more than 4 bytes a character.
      {std::string(5, '\x80'), 2, std::string(2, '\x80')},
      {"\xC0\xAF\xFF", 2, "\xC0\xAF"},
      // A sequence cut short by the end or by another byte ends where it stops.
      {"\xE2\x82" "A", 1, "\xE2\x82"},
      {"\xE2\x82" "A", 2, "\xE2\x82" "A"},
      {"\xF0\x9F" + E, 1, "\xF0\x9F"},
      // A sequence never takes more continuation bytes than its lead opens.
      {E + "\xA9\xA9", 1, E},
  };
  for (const auto& c : cases) {
    const String text(c.text);
    EXPECT_EQ(cutTextToCap(text, c.cap).str(), c.kept) << c.text << " / " << c.cap;
    EXPECT_EQ(utf8PrefixBytes(text, c.cap), c.kept.size()) << c.text << " / " << c.cap;
    EXPECT_EQ(textFitsCap(text, c.cap), c.kept == c.text) << c.text << " / " << c.cap;
  }
}

TEST(ConfigTextCapsTest, ACutOfWellFormedTextIsWellFormedAndKeepsTheFirstCharacters) {
  const std::string pieces[] = {"a", "Z", " ", E, EURO, SMILE};
  std::mt19937 random(20260101);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    size_t characters = random() % 40;
    for (size_t i = 0; i < characters; ++i) text += pieces[random() % 6];
    for (size_t cap = 0; cap <= characters + 1; ++cap) {
      const std::string kept = cutTextToCap(String(text), cap).str();
      ASSERT_TRUE(wellFormedUtf8(kept)) << text << " / " << cap;
      ASSERT_EQ(text.compare(0, kept.size(), kept), 0);
      // One character more than kept would not fit; the whole text fits its length.
      ASSERT_TRUE(textFitsCap(String(kept), cap));
      ASSERT_EQ(textFitsCap(String(text), cap), cap >= characters) << text << " / " << cap;
      ASSERT_LE(kept.size(), 4 * cap);
    }
  }
}

TEST(ConfigTextCapsTest, EveryTextOfTheRecordHasItsOwnCap) {
  AppConfig config;
  std::set<std::string> visited;
  visitConfigTexts(config, [&](const char* key, String&) {
    visited.insert(key);
    EXPECT_NE(findConfigTextCap(key), nullptr) << key << " has no cap in config_text_caps.cpp";
  });
  // The scalars of the file that are texts are all visited.
  visitConfigFileScalars(config, [&](const char* key, auto& value) {
    if constexpr (std::is_same_v<std::decay_t<decltype(value)>, String>) {
      EXPECT_EQ(visited.count(key), 1u) << key;
    }
  });
  EXPECT_EQ(visited.size(), 58u);
  EXPECT_EQ(findConfigTextCap("brightness"), nullptr);
  EXPECT_EQ(findConfigTextCap(nullptr), nullptr);
  EXPECT_EQ(configTextCap("not_a_key"), CONFIG_TEXT_CAP_LONG);

  const struct {
    const char* key;
    size_t cap;
  } samples[] = {
      {"device_callsign", 32},     {"theme_color", 32},          {"weather_lat", 32},
      {"pistar_host", 256},        {"wifi_profiles[].ssid", 256}, {"pistar_ssh_pass", 256},
      {"quick_actions[].label", 256}, {"radioid_users_api_base", 512}, {"hamqsl_url", 512},
      {"quick_actions[].command", 512}, {"meteoalarm_api_token", 512}, {"adsb_path", 512},
  };
  for (const auto& s : samples) EXPECT_EQ(configTextCap(s.key), s.cap) << s.key;
}

// A default the save would refuse could never be saved back from the page.
TEST(ConfigTextCapsTest, EveryDefaultFitsItsCap) {
  AppConfig constructed;
  AppConfig loaderDefaults;
  applyConfigLoaderDefaults(loaderDefaults);
  for (AppConfig* config : {&constructed, &loaderDefaults}) {
    visitConfigTexts(*config, [](const char* key, String& text) {
      EXPECT_TRUE(textFitsCap(text, configTextCap(key))) << key << " = " << text.c_str();
    });
  }
  const char* defaults[] = {HAMQSL_SOLAR_XML_URL_DEFAULT,     NINA_DASHBOARD_BASE_URL_DEFAULT,
                            METEOALARM_ATOM_BASE_URL_DEFAULT, METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT,
                            NOAA_ALERTS_BASE_URL_DEFAULT,     RADIOID_USERS_API_BASE_DEFAULT,
                            TARGET_LIST_BASE_URL_DEFAULT,     ADSB_AIRCRAFT_PATH_DEFAULT};
  for (const char* text : defaults) EXPECT_TRUE(textFitsCap(String(text), CONFIG_TEXT_CAP_LONG)) << text;
  EXPECT_TRUE(textFitsCap(String(DEFAULT_TZ_RULE), configTextCap("timezone_tz")));
  EXPECT_TRUE(textFitsCap(String(DEVICE_CALLSIGN), configTextCap("device_callsign")));
}

}  // namespace
