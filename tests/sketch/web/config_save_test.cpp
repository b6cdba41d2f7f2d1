/*
 * Tests the web UI's configuration save by posting forms to "/save" and reading back the global
 * config, the theme, the stored config file and the reply page. The fixture builds a complete
 * main-page form, and two helpers overlay or drop fields so each case states only what it changes.
 * Tests seed or reset the globals (cfg, theme, setupRequired, pendingConfigApply) before posting,
 * because the save reads and writes that shared state. Cases cover clamped and defaulted numbers,
 * trimmed texts, Wi-Fi rows with hex twins, kept secrets, length caps that refuse the whole save,
 * and failing writes. A second suite checks that the save does not wait for the weather and solar
 * fetches it starts.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

#include <sys/resource.h>

#include "dashboard_server.h"
#include "forked_child.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/weather_source.h"
#include "state/config_file.h"
#include "state/config_text_caps.h"
#include "state/theme.h"
#include "state/watch_state.h"
#include "turn_pump.h"
#include "web_ui_fixture.h"

namespace {

// Gives every test a baseline form and field-editing helpers on top of the web UI fixture; the
// helpers copy their inputs, so the baseline is rebuilt untouched for each case.
class ConfigSaveTest : public WebUiTest {
protected:
  // A complete main-page post; each case adds or overrides fields.
  static FormFields baseForm() {
    // Carries the backend, host and one Wi-Fi profile, so with no changes the save succeeds and
    // setup is not reported as still required.
    return {{"backend", "Pi-Star"},       {"pistar_host", "127.0.0.1"},
            {"wifi_ssid_1", "Home"},      {"wifi_pass_1", "secret1"},
            {"refresh_ms", "1500"},       {"callsign_hold_ms", "12000"},
            {"timezone_tz", "UTC0"},      {"brightness", "200"},
            {"screensaver_timeout_ms", "240000"}, {"screensaver_dim_brightness", "25"},
            {"weather_refresh_minutes", "10"}};
  }
  // Overlays changes in order: a name already present gets the new value, any other is appended.
  // Example: with({{a,1},{b,2}}, {{b,3},{c,4}}) gives {{a,1},{b,3},{c,4}}.
  static FormFields with(FormFields fields, const FormFields& changes) {
    for (const auto& change : changes) {
      // The inner loop does not stop at the first match, so every field of that name is
      // overwritten, not only the first.
      bool replaced = false;
      for (auto& field : fields) {
        if (field.first == change.first) {
          field.second = change.second;
          replaced = true;
        }
      }
      // Appending at the end matters: the cap test names each case by the form's last field.
      if (!replaced) fields.push_back(change);
    }
    return fields;
  }
  // Drops every field with that name and returns a new list, leaving the argument unchanged.
  static FormFields without(FormFields fields, const std::string& name) {
    FormFields out;
    for (auto& field : fields)
      if (field.first != name) out.push_back(field);
    return out;
  }
  // Asserts on status and the success text; a fatal assertion inside this helper returns only from
  // the helper, so the calling test goes on after it.
  void save(const FormFields& fields) {
    const HttpReply reply = postForm("/save", fields);
    ASSERT_EQ(reply.status, 200) << reply.body;
    ASSERT_NE(reply.body.find("Configuration saved"), std::string::npos);
  }
};

// The lead text is the same in all four cases; only the detail depends on setup mode and on
// whether setup is still needed.
TEST_F(ConfigSaveTest, TheAnswerSpeaksOfSetupModeOnlyWhenItApplies) {
  const struct {
    bool inSetupMode;
    FormFields changes;
    const char* detail;
  } cases[] = {
      {false, {}, ""},
      {true, {}, "The display leaves setup mode at its next start: end the program and start it again."},
      {false, {{"pistar_host", ""}},
       "Setup is still required: a Wi-Fi profile, the dashboard host or a known backend is missing."},
      {true, {{"wifi_ssid_1", ""}},
       "Setup is still required: a Wi-Fi profile, the dashboard host or a known backend is missing."},
  };
  for (const auto& c : cases) {
    // Setup mode is switched on only for the post and cleared straight after, before any check, so
    // later cases and tests start outside it.
    setupRequired = c.inSetupMode;
    apModeActive = c.inSetupMode;
    // postForm rather than save, because this test reads the message page itself.
    const HttpReply reply = postForm("/save", with(baseForm(), c.changes));
    setupRequired = false;
    apModeActive = false;
    const MessagePage page = messagePageOf(reply.body);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(page.lead, "The settings were written to the storage and are applied now.");
    EXPECT_EQ(page.detail, c.detail) << c.inSetupMode;
    // No variant of the answer mentions an access point.
    EXPECT_EQ(reply.body.find("access point"), std::string::npos);
  }
}

// Each case posts one changed number and reads back the member; e.g. "12abc" keeps its leading
// digits as 12 and "abc" gives 0.
TEST_F(ConfigSaveTest, NumbersAreClampedAndDefaultedAsTheFileReadsBack) {
  const struct {
    FormFields changes;
    // Members differ in type, so each is read through a lambda into a long for one comparison.
    std::function<long()> member;
    long expected;
  } cases[] = {
      {{{"brightness", "300"}}, [] { return cfg.brightness; }, 255},
      {{{"brightness", "-5"}}, [] { return cfg.brightness; }, 0},
      {{{"brightness", "abc"}}, [] { return cfg.brightness; }, 0},
      {{{"brightness", "12abc"}}, [] { return cfg.brightness; }, 12},
      {{{"screensaver_timeout_ms", "1000"}}, [] { return cfg.screensaverTimeoutMs; }, 5000},
      {{{"screensaver_timeout_ms", "-1"}}, [] { return cfg.screensaverTimeoutMs; }, 5000},
      {{{"screensaver_dim_brightness", "999"}}, [] { return cfg.screensaverDimBrightness; }, 255},
      {{{"wifi_retries_per_profile", "25"}}, [] { return cfg.wifiRetriesPerProfile; }, 10},
      {{{"wifi_retries_per_profile", "-3"}}, [] { return cfg.wifiRetriesPerProfile; }, 0},
      {{{"weather_refresh_minutes", "0"}}, [] { return cfg.weatherRefreshMinutes; }, 1},
      {{{"weather_refresh_minutes", "5000"}}, [] { return cfg.weatherRefreshMinutes; }, 1440},
      {{{"weather_refresh_minutes", "-1"}}, [] { return cfg.weatherRefreshMinutes; }, 1440},
      {{{"weather_refresh_minutes", "65537"}}, [] { return cfg.weatherRefreshMinutes; }, 1},
      {{{"pistar_ssh_port", "0"}}, [] { return cfg.pistarSshPort; }, 22},
      {{{"pistar_ssh_port", "-1"}}, [] { return cfg.pistarSshPort; }, 22},
      {{{"pistar_ssh_port", ""}}, [] { return cfg.pistarSshPort; }, 22},
      {{{"pistar_ssh_port", "70000"}}, [] { return cfg.pistarSshPort; }, 65535},
      {{{"pistar_ssh_port", "2222"}}, [] { return cfg.pistarSshPort; }, 2222},
      {{{"hamqsl_url", ""}}, [] { return cfg.hamqslRefreshMinutes; }, 60},
      {{{"hamqsl_refresh_minutes", "5000"}}, [] { return cfg.hamqslRefreshMinutes; }, 1440},
  };
  for (const auto& c : cases) {
    // A fresh config per case, so a clamped value from an earlier case cannot pass for this one.
    cfg = AppConfig();
    save(with(baseForm(), c.changes));
    // The message names the case by its first change; every case here has exactly one.
    EXPECT_EQ(c.member(), c.expected) << c.changes[0].first << "=" << c.changes[0].second;
  }
}

// Leading and trailing blanks go; blank texts fall back to their defaults, and the backend name is
// matched without regard to case.
TEST_F(ConfigSaveTest, TextsAreTrimmedAndBlankOnesDefaulted) {
  save(with(baseForm(), {{"backend", " wpsd "},
                         {"pistar_host", "  10.0.0.5 "},
                         {"device_callsign", " DL1ABC "},
                         {"timezone_tz", "   "},
                         {"pistar_ssh_user", " "},
                         {"radioid_users_api_base", " "}}));
  EXPECT_EQ(cfg.backend, "WPSD");
  EXPECT_EQ(cfg.pistarHost, "10.0.0.5");
  EXPECT_EQ(cfg.deviceCallsign, "DL1ABC");
  EXPECT_EQ(cfg.timezoneTz, DEFAULT_TZ_RULE);
  EXPECT_EQ(cfg.pistarSshUser, "pi-star");
  EXPECT_EQ(cfg.radioIdUsersApiBase, RADIOID_USERS_API_BASE_DEFAULT);

  // An unknown backend name falls back to "Pi-Star".
  save(with(baseForm(), {{"backend", "something else"}}));
  EXPECT_EQ(cfg.backend, "Pi-Star");
}

// The form carries only host and SSID: checkbox fields read as off, while blocks that are not
// posted at all keep their stored values.
TEST_F(ConfigSaveTest, MissingFieldsReadAsOffOrEmptyWhileOptionalBlocksStay) {
  cfg.wifiRetriesPerProfile = 4;
  cfg.hamqslEnabled = true;
  cfg.hamqslRefreshMinutes = 120;
  cfg.hamqslUrl = "http://127.0.0.1/solar.xml";
  cfg.screensaverEnabled = true;
  cfg.screensaverTimeoutMs = 60000;
  cfg.startPageAfterBoot = "mmdvm_last";
  cfg.flipScreen = true;
  cfg.radioIdLookupEnabled = true;
  theme.accent = 0x1234;
  // No backend field is posted, yet the backend reads back as "Pi-Star".
  FormFields form = {{"pistar_host", "127.0.0.1"}, {"wifi_ssid_1", "Home"}};
  save(form);
  EXPECT_EQ(cfg.wifiRetriesPerProfile, 4);
  EXPECT_TRUE(cfg.hamqslEnabled);
  EXPECT_EQ(cfg.hamqslRefreshMinutes, 120);
  EXPECT_EQ(cfg.hamqslUrl, "http://127.0.0.1/solar.xml");
  EXPECT_TRUE(cfg.screensaverEnabled);
  EXPECT_EQ(cfg.screensaverTimeoutMs, 60000u);
  EXPECT_EQ(cfg.startPageAfterBoot, "mmdvm_last");
  EXPECT_EQ(theme.accent, 0x1234);
  EXPECT_FALSE(cfg.flipScreen);
  EXPECT_FALSE(cfg.radioIdLookupEnabled);
  EXPECT_EQ(cfg.backend, "Pi-Star");

  // Only the URL of the HamQSL block, blank: the block is read, so it switches off.
  save(with(form, {{"hamqsl_url", " "}}));
  EXPECT_FALSE(cfg.hamqslEnabled);
  EXPECT_EQ(cfg.hamqslRefreshMinutes, 60);
  EXPECT_EQ(cfg.hamqslUrl, HAMQSL_SOLAR_XML_URL_DEFAULT);
}

// Each case lists the expected profiles as (SSID, password) in slot order, empty slots left out.
TEST_F(ConfigSaveTest, WifiRowsWithHexTwins) {
  const struct {
    FormFields rows;
    std::vector<std::pair<std::string, std::string>> profiles;
  } cases[] = {
      // The twin wins when it decodes, whatever the plain field says.
      {{{"wifi_ssid_1", "Caf?"}, {"wifi_ssid_1_hex", "436166c3a9"},
        {"wifi_pass_1", "p"}, {"wifi_pass_1_hex", "70263d31"}},
       {{"Caf\xC3\xA9", "p&=1"}}},
      // A twin that does not decode: the plain field.
      {{{"wifi_ssid_1", "Plain"}, {"wifi_ssid_1_hex", "41z"}, {"wifi_pass_1", "pw"},
        {"wifi_pass_1_hex", "zz"}},
       {{"Plain", "pw"}}},
      // An empty twin is an empty value: the password goes, the SSID row is dropped.
      {{{"wifi_ssid_1", "Open"}, {"wifi_pass_1", "ignored"}, {"wifi_pass_1_hex", ""},
        {"wifi_ssid_2", "Gone"}, {"wifi_ssid_2_hex", ""}},
       {{"Open", ""}}},
      // Repeated SSIDs keep one slot with the later password; placeholders drop out.
      {{{"wifi_ssid_1", "A"}, {"wifi_pass_1", "one"}, {"wifi_ssid_2", "your_WIFI"},
        {"wifi_ssid_3", "A"}, {"wifi_pass_3", "three"}, {"wifi_ssid_4", "B"}},
       {{"A", "three"}, {"B", ""}}},
      // Without rows 1 and 2 the legacy pair is read, rows 3 to 5 are not.
      {{{"wifi_ssid_3", "Three"}, {"wifi_ssid", "Legacy"}, {"wifi_pass", "lp"}},
       {{"Legacy", "lp"}}},
      {{{"wifi_ssid_4", "Four"}}, {}},
  };
  for (const auto& c : cases) {
    cfg = AppConfig();
    // Row 1 of the baseline is removed so that only the case's rows decide the profiles.
    save(with(without(without(baseForm(), "wifi_ssid_1"), "wifi_pass_1"), c.rows));
    std::vector<std::pair<std::string, std::string>> got;
    for (const WifiProfileConfig& p : cfg.wifiProfiles)
      if (!p.ssid.isEmpty()) got.emplace_back(p.ssid.str(), p.pass.str());
    EXPECT_EQ(got, c.profiles) << c.rows[0].first << "=" << c.rows[0].second;
    // The single-SSID field follows the first kept profile, and is empty when none is kept.
    EXPECT_EQ(cfg.wifiSsid.str(), c.profiles.empty() ? "" : c.profiles[0].first);
  }
}

// A secret posted empty keeps the stored one; a typed one replaces it.
TEST_F(ConfigSaveTest, EmptySecretFieldsKeepWhatIsStored) {
  save(with(baseForm(), {{"pistar_ssh_pass", " ssh pass "}, {"weather_api_key", " key1 "},
                         {"wifi_ssid_2", "Office"}, {"wifi_pass_2", "office-pw"}}));
  // The SSH password keeps its blanks while the API key is trimmed.
  EXPECT_EQ(cfg.pistarSshPass, " ssh pass ");  // passwords are taken as typed
  EXPECT_EQ(cfg.weatherApiKey, "key1");

  // The page posts the secrets empty: they stay, for the same SSID in the same row.
  save(with(baseForm(), {{"wifi_pass_1", ""}, {"wifi_ssid_2", "Office"}, {"wifi_pass_2", ""}}));
  EXPECT_EQ(cfg.pistarSshPass, " ssh pass ");
  EXPECT_EQ(cfg.weatherApiKey, "key1");
  EXPECT_EQ(cfg.wifiProfiles[0].pass, "secret1");
  EXPECT_EQ(cfg.wifiProfiles[1].pass, "office-pw");

  // A changed SSID beside an empty password saves no password.
  save(with(baseForm(), {{"wifi_pass_1", ""}, {"wifi_ssid_2", "Elsewhere"}, {"wifi_pass_2", ""}}));
  EXPECT_EQ(cfg.wifiProfiles[1].ssid, "Elsewhere");
  EXPECT_EQ(cfg.wifiProfiles[1].pass, "");

  save(with(baseForm(), {{"pistar_ssh_pass", "new"}, {"weather_api_key", "key2"}}));
  EXPECT_EQ(cfg.pistarSshPass, "new");
  EXPECT_EQ(cfg.weatherApiKey, "key2");
}

// Preset 2 is asked to be enabled but its command is blank, so it stays disabled while its label
// is still stored.
TEST_F(ConfigSaveTest, QuickActionsNeedALabelAndACommand) {
  save(with(baseForm(), {{"quick_action_1_enabled", "1"}, {"quick_action_1_use_sudo", "1"},
                         {"quick_action_1_label", " TG 91 "}, {"quick_action_1_command", " cmd "},
                         {"quick_action_2_enabled", "1"}, {"quick_action_2_label", "TG 262"},
                         {"quick_action_2_command", "  "}}));
  EXPECT_TRUE(cfg.quickActions[0].enabled);
  EXPECT_TRUE(cfg.quickActions[0].useSudo);
  EXPECT_EQ(cfg.quickActions[0].label, "TG 91");
  EXPECT_EQ(cfg.quickActions[0].command, "cmd");
  EXPECT_FALSE(cfg.quickActions[1].enabled);
  EXPECT_EQ(cfg.quickActions[1].label, "TG 262");
  EXPECT_FALSE(cfg.quickActions[2].enabled);
}

TEST_F(ConfigSaveTest, ThemeColoursAndStartPage) {
  theme.warn = 0x0F0F;
  save(with(baseForm(), {{"accent", "#ff8800"}, {"warn", "orange"}, {"bad", "0x00FF00"},
                         {"start_page_after_boot", "adsb_live"}}));
  // The colour is held in 16 bits, so the hex read back need not match the hex typed.
  EXPECT_EQ(color565ToHex(theme.accent), "#FF8900");
  // "orange" is not taken, so the warn colour seeded above stays.
  EXPECT_EQ(theme.warn, 0x0F0F);
  EXPECT_EQ(color565ToHex(theme.bad), "#00FF00");
  // An ADS-B start page is refused while ADS-B is off and becomes "mmdvm_live".
  EXPECT_EQ(cfg.startPageAfterBoot, "mmdvm_live");  // ADS-B is off

  cfg.adsbEnabled = true;
  save(with(baseForm(), {{"start_page_after_boot", "adsb_live"}}));
  EXPECT_EQ(cfg.startPageAfterBoot, "adsb_live");
}

// The callsign holds a quote and a backslash, so the file must show them JSON-escaped.
TEST_F(ConfigSaveTest, WhatIsSavedIsWhatTheFileHoldsAndPendingApplyIsSet) {
  pendingConfigApply = false;
  save(with(baseForm(), {{"device_callsign", "DL\"1\\X"}}));
  EXPECT_TRUE(pendingConfigApply);
  const std::string file = configFile();
  // Expected text: the quote as backslash-quote, the backslash doubled.
  EXPECT_NE(file.find("\"device_callsign\": \"DL\\\"1\\\\X\""), std::string::npos);
  // The baseline's Wi-Fi row appears in the file as an object with ssid and password.
  EXPECT_NE(file.find("{\"ssid\": \"Home\", \"password\": \"secret1\"}"), std::string::npos);
}

// Texts exactly at their cap are stored in full; the page that shows them escapes every angle
// bracket.
TEST_F(ConfigSaveTest, TextsAtTheirCapAreStoredWholeAndShownEscaped) {
  const std::string longHost(CONFIG_TEXT_CAP_NAME, '<');
  const std::string longLabel = std::string(CONFIG_TEXT_CAP_NAME - 9, 'x') + "</div><b>";
  save(with(baseForm(), {{"pistar_host", longHost}, {"quick_action_1_label", longLabel},
                         {"refresh_ms", std::string(500, '9')}}));
  EXPECT_EQ(cfg.pistarHost.str(), longHost);
  EXPECT_EQ(cfg.quickActions[0].label.str(), longLabel);
  const HttpReply page = get("/");
  ASSERT_EQ(page.status, 200);
  // Neither the raw host nor the label's markup may reach the page unescaped.
  EXPECT_EQ(page.body.find("<<"), std::string::npos);
  EXPECT_EQ(page.body.find("</div><b>"), std::string::npos);
  std::string escapedHost;
  for (size_t i = 0; i < longHost.size(); ++i) escapedHost += "&lt;";
  // The host must come back in a single-quoted value attribute, each "<" written as "&lt;".
  EXPECT_NE(page.body.find("value='" + escapedHost + "'"), std::string::npos);
}

// Joins times copies of piece; repeat("ab", 3) is "ababab".
std::string repeat(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Two lowercase hex digits per byte, high nibble first; "\xC3" gives "c3".
std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Caps count characters (state/config_text_caps.h): at the cap a text is
// stored whole, one more and the whole save is refused with 400, a page that
// names the field, and nothing changed in memory or in the file.
TEST_F(ConfigSaveTest, TextsLongerThanTheirCapRefuseTheWholeSave) {
  // Characters of two, three and four bytes, to show the caps count characters, not bytes.
  const std::string E = "\xC3\xA9";          // é, 2 bytes
  const std::string EURO = "\xE2\x82\xAC";   // €, 3 bytes
  const std::string SMILE = "\xF0\x9F\x98\x80";  // 4 bytes
  const std::string A32(32, 'A'), A256(256, 'h'), A512(512, 'u');
  // Without row 1 the legacy SSID field is read, so its own cap can be checked.
  const FormFields noRows = without(without(baseForm(), "wifi_ssid_1"), "wifi_pass_1");
  const struct {
    FormFields form;
    std::string refusal;  // "" when the save is accepted
    std::function<std::string()> member;
    std::string stored;
  } cases[] = {
      // Call sign, cap 32: at the cap, one byte over, multi-byte characters at the edge.
      {with(baseForm(), {{"device_callsign", A32}}), "", [] { return cfg.deviceCallsign.str(); }, A32},
      {with(baseForm(), {{"device_callsign", A32 + "B"}}), "Device callsign is longer than 32 characters.",
       nullptr, ""},
      {with(baseForm(), {{"device_callsign", A32.substr(1) + E}}), "",
       [] { return cfg.deviceCallsign.str(); }, A32.substr(1) + E},
      {with(baseForm(), {{"device_callsign", A32 + E}}), "Device callsign is longer than 32 characters.",
       nullptr, ""},
      {with(baseForm(), {{"device_callsign", repeat(E, 32)}}), "",
       [] { return cfg.deviceCallsign.str(); }, repeat(E, 32)},
      {with(baseForm(), {{"device_callsign", repeat(E, 31) + EURO}}), "",
       [] { return cfg.deviceCallsign.str(); }, repeat(E, 31) + EURO},
      {with(baseForm(), {{"device_callsign", repeat(SMILE, 32)}}), "",
       [] { return cfg.deviceCallsign.str(); }, repeat(SMILE, 32)},
      {with(baseForm(), {{"device_callsign", repeat(SMILE, 32) + "A"}}),
       "Device callsign is longer than 32 characters.", nullptr, ""},
      // Bytes that are no UTF-8 character count one each.
      {with(baseForm(), {{"device_callsign", std::string(33, '\x80')}}),
       "Device callsign is longer than 32 characters.", nullptr, ""},
      // Measured as stored: trimmed texts after the trim, passwords as typed.
      {with(baseForm(), {{"device_callsign", "  " + A32 + "  "}}), "",
       [] { return cfg.deviceCallsign.str(); }, A32},
      {with(baseForm(), {{"pistar_ssh_pass", " " + A256.substr(1) + " "}}),
       "SSH password is longer than 256 characters.", nullptr, ""},
      {with(baseForm(), {{"pistar_ssh_pass", " " + A256.substr(1)}}), "",
       [] { return cfg.pistarSshPass.str(); }, " " + A256.substr(1)},
      {with(baseForm(), {{"theme_color", A32 + " "}}), "Theme base color is longer than 32 characters.",
       nullptr, ""},
      // Hosts, names and labels: 256.
      {with(baseForm(), {{"pistar_host", A256}}), "", [] { return cfg.pistarHost.str(); }, A256},
      {with(baseForm(), {{"pistar_host", A256 + "h"}}),
       "Pi-Star / WPSD Host or IP is longer than 256 characters.", nullptr, ""},
      {with(baseForm(), {{"pistar_ssh_user", A256 + "h"}}), "SSH user is longer than 256 characters.",
       nullptr, ""},
      {with(baseForm(), {{"timezone_tz", A256 + "h"}}),
       "Time zone rule (POSIX TZ) is longer than 256 characters.", nullptr, ""},
      {with(baseForm(), {{"quick_action_2_label", A256 + "h"}}),
       "Preset 2 button label is longer than 256 characters.", nullptr, ""},
      {with(baseForm(), {{"weather_lat", A32 + "1"}}), "Latitude is longer than 32 characters.", nullptr, ""},
      {with(baseForm(), {{"weather_lon", A32 + "1"}}), "Longitude is longer than 32 characters.", nullptr, ""},
      // Wi-Fi names and passwords, as the hex twin decodes them.
      {with(baseForm(), {{"wifi_pass_1", A256 + "p"}}), "WiFi Password 1 is longer than 256 characters.",
       nullptr, ""},
      {with(baseForm(), {{"wifi_ssid_2", "x"}, {"wifi_ssid_2_hex", hexOf(repeat(E, 257))}}),
       "WiFi SSID 2 is longer than 256 characters.", nullptr, ""},
      {with(baseForm(), {{"wifi_ssid_2", "x"}, {"wifi_ssid_2_hex", hexOf(repeat(E, 256))}}), "",
       [] { return cfg.wifiProfiles[1].ssid.str(); }, repeat(E, 256)},
      {with(baseForm(), {{"wifi_ssid_2", std::string(20000, 'x')}, {"wifi_ssid_2_hex", hexOf("Short")}}), "",
       [] { return cfg.wifiProfiles[1].ssid.str(); }, "Short"},
      {with(noRows, {{"wifi_ssid", A256 + "s"}}), "WiFi SSID is longer than 256 characters.", nullptr, ""},
      // URLs, commands and keys: 512.
      {with(baseForm(), {{"quick_action_3_command", A512}}), "",
       [] { return cfg.quickActions[2].command.str(); }, A512},
      {with(baseForm(), {{"quick_action_3_command", A512 + "u"}}),
       "Preset 3 remote shell command is longer than 512 characters.", nullptr, ""},
      {with(baseForm(), {{"radioid_users_api_base", A512}}), "",
       [] { return cfg.radioIdUsersApiBase.str(); }, A512},
      {with(baseForm(), {{"radioid_users_api_base", A512 + "u"}}),
       "Users API base URL is longer than 512 characters.", nullptr, ""},
      {with(baseForm(), {{"hamqsl_url", A512 + "u"}}), "HAMQSL XML URL is longer than 512 characters.",
       nullptr, ""},
      {with(baseForm(), {{"weather_api_key", A512 + "k"}}),
       "OpenWeather API key is longer than 512 characters.", nullptr, ""},
  };
  // Each case starts from the same stored state and then posts its form.
  for (const auto& c : cases) {
    // The case's own field is the last one appended by with; for hex cases it is the twin.
    const std::string& field = c.form.back().first;
    cfg = AppConfig();
    // A known callsign and password, so a refused save can be shown to have left them.
    save(with(baseForm(), {{"device_callsign", "BEFORE"}, {"pistar_ssh_pass", "kept"}}));
    // File and memory snapshots, compared after a refusal to prove nothing changed.
    const std::string fileBefore = configFile();
    const std::string memoryBefore = desktopConfigSnapshotText().str();
    pendingConfigApply = false;

    // Every case also changes a number, so a refused save shows it kept that too.
    const HttpReply reply = postForm("/save", with(c.form, {{"brightness", "7"}}));
    // An accepted case checks the stored text, the number and that the change is flagged for
    // applying.
    if (c.refusal.empty()) {
      EXPECT_EQ(reply.status, 200) << field << ": " << reply.body.substr(0, 400);
      EXPECT_EQ(c.member(), c.stored) << field;
      EXPECT_EQ(cfg.brightness, 7) << field;
      EXPECT_TRUE(pendingConfigApply) << field;
      continue;
    }
    // A refusal is a 400 HTML page that names the field and says nothing was stored.
    EXPECT_EQ(reply.status, 400) << field;
    EXPECT_NE(reply.head.find("Content-Type: text/html"), std::string::npos) << field;
    EXPECT_NE(reply.body.find("Configuration not saved"), std::string::npos) << field;
    EXPECT_NE(reply.body.find(c.refusal), std::string::npos) << field << ": " << reply.body.substr(0, 400);
    EXPECT_NE(reply.body.find("Nothing was stored."), std::string::npos) << field;
    // Both the file and the in-memory config must equal their snapshots.
    EXPECT_EQ(configFile(), fileBefore) << field;
    EXPECT_EQ(desktopConfigSnapshotText().str(), memoryBefore) << field;
    EXPECT_EQ(cfg.deviceCallsign, "BEFORE") << field;
    // Nothing is flagged for applying after a refusal.
    EXPECT_FALSE(pendingConfigApply) << field;
  }
}

// The measured case: a 20 MiB call sign is refused, and the page stays small.
TEST_F(ConfigSaveTest, ATwentyMebibyteCallSignIsRefused) {
  const WideServerTimeLimits wide;
  // A first save, so a file exists to compare against.
  save(baseForm());
  const std::string fileBefore = configFile();
  const HttpReply reply =
      postForm("/save", with(baseForm(), {{"device_callsign", std::string(20u << 20, 'D')}}));
  EXPECT_EQ(reply.status, 400);
  EXPECT_NE(reply.body.find("Device callsign is longer than 32 characters."), std::string::npos);
  // The refusal stays under 64 KiB, so it cannot repeat the posted value.
  EXPECT_LT(reply.body.size(), 64u * 1024u);
  EXPECT_EQ(configFile(), fileBefore);
  // The main page is still served and small, since the long callsign was never stored.
  const HttpReply page = get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_LT(page.body.size(), 256u * 1024u);
}

TEST_F(ConfigSaveTest, AFailedWriteAnswers500AndKeepsTheOldFile) {
  const std::string old = "{\"device_callsign\": \"OLD\", \"pistar_host\": \"127.0.0.1\"}\n";
  // A small known file whose bytes are checked after the failed write.
  writeHostFile("sdcard/config.json", old);
  // Runs in a child process so the file-size limit set below does not reach the rest of the test
  // run.
  const int code = runInForkedChild([] {
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard file-size limits of 256 bytes.
    struct rlimit limit = {256, 256};
    // 10 means the limit could not be set, distinct from the check codes below.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    pendingConfigApply = false;
    const HttpReply reply = postForm("/save", baseForm());
    // Each failed check returns its own code, so the parent's mismatch shows which one failed.
    if (reply.status != 500) return 1;
    if (reply.body != "Failed to save config") return 2;
    if (reply.head.find("Content-Type: text/plain") == std::string::npos) return 3;
    if (pendingConfigApply) return 4;  // nothing re-applied
    // The in-memory config still holds the host and first SSID after the failure.
    if (cfg.pistarHost != "127.0.0.1" || cfg.wifiProfiles[0].ssid != "Home") return 5;
    return 0;
  });
  EXPECT_EQ(code, 0);
  // After the failed write the old file is still there, byte for byte.
  EXPECT_EQ(configFile(), old);

  // A folder where the file must go.
  unlink("sdcard/config.json");
  // A directory at the file's path makes the write fail without any process limit.
  mkdir("sdcard/config.json", 0700);
  const HttpReply reply = postForm("/save", baseForm());
  EXPECT_EQ(reply.status, 500);
  EXPECT_EQ(reply.body, "Failed to save config");
  struct stat st {};
  // The directory is still in place after the failed save.
  ASSERT_EQ(stat("sdcard/config.json", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace

namespace {

// The save answers at once although the weather and solar services it asks
// again answer late: their fetches run beside the cycle.
class ConfigSaveFetchTest : public DashboardServerTest<ConfigSaveTest> {
protected:
  // Both suites' set-ups: the web UI's and the fixture server's.
  static void SetUpTestSuite() {
    // The web UI set-up runs first, then the fixture server's.
    ConfigSaveTest::SetUpTestSuite();
    DashboardServerTest::SetUpTestSuite();
  }
};

TEST_F(ConfigSaveFetchTest, TheSaveDoesNotWaitForTheFetchesItStarts) {
  // The three services answer late, so a save that waited for them would be slow to return.
  DashboardServer::Options late;
  late.how = "late";
  ASSERT_TRUE(server_->serve("/data/2.5/weather", "services/weather/current.json", late));
  ASSERT_TRUE(server_->serve("/data/2.5/forecast", "services/weather/forecast.json", late));
  ASSERT_TRUE(server_->serve("/solar.xml", "services/hamqsl/solar.xml", late));
  // Points the weather requests at the fixture server; the solar URL comes with the form.
  setenv("QUORREL_DESKTOP_WEATHER_API_BASE", ("http://" + server_->host()).c_str(), 1);
  // Kept to be restored at the end, as these states are shared with other tests.
  const WeatherState savedWeather = weatherState;
  const HamqslState savedHamqsl = hamqslState;
  save(with(baseForm(), {{"weather_enabled", "1"},
                         {"weather_lat", "52.52"},
                         {"weather_lon", "13.405"},
                         {"weather_api_key", "k3y"},
                         {"hamqsl_enabled", "1"},
                         {"hamqsl_url", server_->url("/solar.xml")}}));
  // When the save returns, both fetches are still outstanding and no weather has been taken.
  EXPECT_TRUE(weatherFetchOutstanding()) << "asked for, not waited for";
  EXPECT_TRUE(hamqslFetchOutstanding());
  EXPECT_FALSE(weatherState.valid);
  // Later turns take the answers, the forecast after the reading.
  testing::internal::CaptureStdout();
  // Each turn services both fetches until neither is outstanding.
  EXPECT_TRUE(pumpTurnsUntil([] { serviceWeatherFetches(); serviceHamqslFetches(); },
                             [] { return !weatherFetchOutstanding() && !hamqslFetchOutstanding(); }));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(weatherState.valid);
  // The forecast arrives after the reading and gives three entries.
  EXPECT_EQ(weatherState.forecastCount, 3);
  EXPECT_TRUE(hamqslState.valid);
  // Environment and service states go back to what they were before this test.
  unsetenv("QUORREL_DESKTOP_WEATHER_API_BASE");
  weatherState = savedWeather;
  hamqslState = savedHamqsl;
}

}  // namespace
