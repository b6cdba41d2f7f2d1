// The settings pages of the optional sources (DVSwitch, SvxLink, APRS, HamQSL,
// screen mirror, ADS-B, alerts): what each page shows, and how each save
// stores, defaults and clamps what was posted, keeps secrets and drops stale
// runtime data.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "state/canonical_values.h"
#include "state/config_file.h"
#include "state/watch_state.h"
#include "web_ui_fixture.h"

namespace {

class SourcePagesTest : public WebUiTest {
protected:
  void SetUp() override {
    WebUiTest::SetUp();
    resetAprsState();
    clearAdsbData();
    clearHamqslData();
    alertToastState = AlertToastState();
  }
  void TearDown() override {
    resetAprsState();
    clearAdsbData();
    clearHamqslData();
    alertToastState = AlertToastState();
    WebUiTest::TearDown();
  }
  // A save reloads the file, which traces what it loaded.
  static HttpReply quietly(const std::string& path, const FormFields& fields) {
    testing::internal::CaptureStdout();
    const HttpReply reply = postForm(path, fields);
    testing::internal::GetCapturedStdout();
    return reply;
  }
  // The text of a key in the file as written: a number or a quoted string.
  std::string fileValue(const std::string& key) const {
    const std::string file = configFile();
    const std::string open = "\"" + key + "\": ";
    const size_t at = file.find(open);
    if (at == std::string::npos) return "<missing>";
    const size_t from = at + open.size();
    return file.substr(from, file.find_first_of(",\n", from) - from);
  }
  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

using Member = std::function<std::string()>;

std::string text(const String& s) { return s.c_str(); }
std::string number(long n) { return std::to_string(n); }

TEST_F(SourcePagesTest, EachPageShowsItsFormSectionsAndSidebarEntry) {
  // The host holds markup so that the DVSwitch row below can prove the stored value is
  // HTML-escaped inside the value attribute rather than written raw.
  cfg.dvswitchHost = "<b>host</b>";
  // One row per source page: its path, the exact h1 text, the form id, the section ids in the
  // order they must appear, and one snippet that must appear verbatim somewhere on the page.
  const struct {
    const char* path;
    const char* title;
    const char* formId;
    std::vector<std::string> sections;
    std::string row;
  } pages[] = {
      {"/app/dvswitch",
       "&#128225; DVSwitch",
       "dvswitch-form",
       {"dvswitch-source", "dvswitch-ssh", "dvswitch-actions"},
       "value='&lt;b&gt;host&lt;/b&gt;' placeholder='192.168.1.60 or http://dvswitch.local'>"},
      {"/app/svxlink",
       "&#128199; SVXLink",
       "svxlink-form",
       {"svxlink-source", "svxlink-ssh", "svxlink-actions"},
       "<select id='svxlink_source' name='svxlink_source'><option value='url' selected>URL / "
       "dashboard HTML</option><option value='api'>API / JSON bridge</option></select></div>"},
      {"/app/aprs",
       "&#128205; APRS",
       "aprs-form",
       {"aprs-source"},
       "<input type='number' id='aprs_refresh_minutes' name='aprs_refresh_minutes' value='30' "
       "placeholder='30'>"},
      {"/app/hamqsl",
       "&#9728; HAMQSL",
       "hamqsl-form",
       {"hamqsl-source"},
       "Default source: <span class='mono'>https://www.hamqsl.com/solarxml.php</span>."},
      {"/app/screen-mirror",
       "&#128250; Screen Mirror",
       "screen-mirror-form",
       {"screen-mirror-source"},
       "This build has no receiver URL"},
      {"/app/adsb",
       "&#9992; ADSB",
       "adsb-form",
       {"adsb-source"},
       "value='/dump1090-fa/data/aircraft.json' placeholder='/dump1090-fa/data/aircraft.json'>"},
      {"/app/alerts",
       "&#9888; Alerts",
       "alerts-form",
       {"katwarn-source", "meteoalarm-source", "noaa-source", "alert-url-source"},
       "<input type='url' id='noaa_alerts_base_url' name='noaa_alerts_base_url' "
       "value='https://api.weather.gov/alerts/active?zone=' "
       "placeholder='https://api.weather.gov/alerts/active?zone='>"},
  };
  // Every page gets the same checks: no-cache headers, its title, exactly one active sidebar link
  // pointing at itself, its form, its sections in order, its sample row, and the save button
  // closing the form.
  for (const auto& p : pages) {
    SCOPED_TRACE(p.path);
    const HttpReply reply = get(p.path);
    ASSERT_EQ(reply.status, 200);
    const std::string& page = reply.body;
    // Each settings page must be sent with this exact Cache-Control header, so a reload after a
    // save shows the stored values and not a cached copy.
    EXPECT_NE(reply.head.find("Cache-Control: no-store, no-cache, must-revalidate, max-age=0"),
              std::string::npos);
    EXPECT_EQ(textBetween(page, "<h1>", "</h1>"), p.title);
    // Exactly one sidebar entry may be marked active; a second match would mean another page's
    // link was highlighted as well.
    EXPECT_EQ(count(page, "side-link active"), 1u);
    EXPECT_NE(page.find(std::string("<a class='side-link active' href='") + p.path + "'>"),
              std::string::npos);
    const std::string form =
        std::string("<form id='") + p.formId + "' method='POST' action='" + p.path + "'>";
    // Sections are searched only after the opening form tag, so a section placed before the form
    // fails the check below.
    size_t at = page.find(form);
    ASSERT_NE(at, std::string::npos);
    for (const std::string& id : p.sections) {
      // Each search starts at the previous section found, so the ids must appear in the listed
      // order; a missing one leaves the start point where it was, and the following sections are
      // still checked.
      const size_t next = page.find("<section class='section' id='" + id + "'>", at);
      EXPECT_NE(next, std::string::npos) << id << " after the form and the sections before it";
      at = next == std::string::npos ? at : next;
    }
    // The page must hold no sections beyond those listed. For example, alerts must have exactly
    // four, and APRS exactly one.
    EXPECT_EQ(count(page, "<section class='section'"), p.sections.size());
    EXPECT_NE(page.find(p.row), std::string::npos) << p.row;
    // The submit button names its form through the form attribute and must sit right before the
    // closing form, main and outer div tags. This pins the end of each page to a single fixed
    // sequence.
    const std::string end = std::string("<div class='footer-actions' style='margin-top:18px'>") +
                            "<button class='btn btn-secondary' type='submit' form='" + p.formId +
                            "'>&#128190; Save configuration</button></div></form></main></div>";
    EXPECT_NE(page.find(end), std::string::npos);
  }
}

TEST_F(SourcePagesTest, SectionsHaveTheirHeadGridAndNote) {
  const std::string page = get("/app/dvswitch").body;
  // The SSH section must have the full head (title and description) followed by a body that opens
  // straight into a form grid, with no markup in between.
  EXPECT_NE(page.find("<section class='section' id='dvswitch-ssh'><div class='section-head'><h2>"
                      "&#128272; DVSwitch SSH login</h2><p>Dedicated credentials used for DVSwitch "
                      "mode switching and target presets.</p></div><div class='section-body'>"
                      "<div class='form-grid'><div class='form-row'>"),
            std::string::npos);
  // The action cards sit in a grid of their own; the note follows the grid.
  EXPECT_NE(page.find("<div class='section-body'><div class='quick-grid'><div class='quick-card'>"
                      "<h3>Slot 1</h3>"),
            std::string::npos);
  // The last field's placeholder shows that apostrophes in placeholders are escaped as &#39;. The
  // mini-note must follow straight after the closing tags of the grid.
  EXPECT_NE(page.find("placeholder='/opt/MMDVM_Bridge/dvswitch.sh DMR 262 262 &#39;DMR TG "
                      "262&#39;'></div></div></div><div class='mini-note'>Each enabled slot becomes "
                      "one saved target preset."),
            std::string::npos);
}

TEST_F(SourcePagesTest, ScreenMirrorPageSaysThisBuildHasNoReceiver) {
  // Connected or not, enabled or not: no address to point a sender at, and no server to start.
  for (const bool connected : {true, false}) {
    for (const bool enabled : {true, false}) {
      cfg.screenMirrorPort = 8181;
      cfg.screenMirrorEnabled = enabled;
      wifiOk = connected;
      // Access-point mode stays off, so the only network state that varies is wifiOk.
      apModeActive = false;
      const std::string body = get("/app/screen-mirror").body;
      // The two loop values are streamed into the failure message so a failing combination can be
      // identified.
      EXPECT_EQ(body.find("ws://"), std::string::npos) << connected << enabled;
      EXPECT_EQ(body.find("starts only when"), std::string::npos) << connected << enabled;
      EXPECT_NE(body.find("The WebSocket/JPEG receiver is disabled in the desktop build: no server starts here"),
                std::string::npos)
          << connected << enabled;
    }
  }
}

// With the api source selected, the stored '/index.php' is still shown as the value, but the
// placeholder switches to the JSON path. A save with the api source replaces that path, as the
// text cases further down expect.
TEST_F(SourcePagesTest, SvxlinkPathPlaceholderFollowsTheSource) {
  cfg.svxlinkSource = "api";
  const std::string page = get("/app/svxlink").body;
  EXPECT_NE(page.find("<option value='api' selected>"), std::string::npos);
  EXPECT_NE(page.find("name='svxlink_api_path' value='/index.php' placeholder='/api/display-json.php'>"),
            std::string::npos);
}

// Each case plants a known secret and checks that the page does not show it and renders an empty
// password field. It then saves with the posted text and checks both memory and the file.
TEST_F(SourcePagesTest, StoredSecretsNeverReachThePageAndABlankFieldKeepsThem) {
  const struct {
    const char* path;
    const char* field;
    // A pointer to a String member of AppConfig, so one loop can plant and read back a different
    // secret per case.
    String AppConfig::*member;
    const char* posted;
    // The blank rows keep the planted secret. The DVSwitch and SVXLink passwords are stored
    // exactly as posted, spaces included, and a whitespace-only SVXLink password replaces the old
    // one. The APRS key and MeteoAlarm token are trimmed, so '   ' keeps the old key and ' key-2 '
    // becomes key-2.
    const char* stored;  // after the save
  } cases[] = {
      {"/app/dvswitch", "dvswitch_ssh_pass", &AppConfig::dvswitchSshPass, "", "st0red-secret"},
      {"/app/dvswitch", "dvswitch_ssh_pass", &AppConfig::dvswitchSshPass, " new pass ", " new pass "},
      {"/app/svxlink", "svxlink_ssh_pass", &AppConfig::svxlinkSshPass, "", "st0red-secret"},
      {"/app/svxlink", "svxlink_ssh_pass", &AppConfig::svxlinkSshPass, "  ", "  "},
      {"/app/aprs", "aprs_api_key", &AppConfig::aprsApiKey, "", "st0red-secret"},
      {"/app/aprs", "aprs_api_key", &AppConfig::aprsApiKey, "   ", "st0red-secret"},
      {"/app/aprs", "aprs_api_key", &AppConfig::aprsApiKey, " key-2 ", "key-2"},
      {"/app/alerts", "meteoalarm_api_token", &AppConfig::meteoalarmApiToken, "", "st0red-secret"},
      {"/app/alerts", "meteoalarm_api_token", &AppConfig::meteoalarmApiToken, " tok ", "tok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "='" + c.posted + "'");
    // The secret is set on the live config before the GET, so the page is rendered from a config
    // that really holds it.
    cfg.*c.member = "st0red-secret";
    const std::string page = get(c.path).body;
    // The secret must not appear anywhere in the body, hidden fields and scripts included.
    EXPECT_EQ(page.find("st0red-secret"), std::string::npos);
    EXPECT_NE(page.find(std::string("<input type='password' id='") + c.field + "' name='" + c.field +
                        "' value=''"),
              std::string::npos);
    // Only the secret field is posted; every other field on the page is absent from this save.
    const HttpReply saved = quietly(c.path, {{c.field, c.posted}});
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(text(cfg.*c.member), c.stored);
    // The file must hold the same text as memory, written as a quoted JSON string.
    EXPECT_EQ(fileValue(c.field), std::string("\"") + c.stored + "\"");
  }
}

// Each row posts one number field alone and expects one stored value. That value must be the same
// in memory, unquoted in the file, and in the field's value attribute when the page is fetched
// again.
TEST_F(SourcePagesTest, NumbersAreDefaultedTakenAsSixteenBitsAndClamped) {
  const struct {
    const char* path;
    const char* field;
    const char* posted;
    // A pointer to a uint16_t member, so the posted text ends up in a sixteen-bit field.
    uint16_t AppConfig::*member;
    long expected;
  } cases[] = {
      {"/app/dvswitch", "dvswitch_ssh_port", "0", &AppConfig::dvswitchSshPort, 22},
      {"/app/dvswitch", "dvswitch_ssh_port", "", &AppConfig::dvswitchSshPort, 22},
      {"/app/dvswitch", "dvswitch_ssh_port", "-1", &AppConfig::dvswitchSshPort, 22},
      {"/app/dvswitch", "dvswitch_ssh_port", "ssh", &AppConfig::dvswitchSshPort, 22},
      {"/app/dvswitch", "dvswitch_ssh_port", "70000", &AppConfig::dvswitchSshPort, 65535},
      {"/app/dvswitch", "dvswitch_ssh_port", "2222", &AppConfig::dvswitchSshPort, 2222},
      {"/app/svxlink", "svxlink_ssh_port", "", &AppConfig::svxlinkSshPort, 22},
      {"/app/svxlink", "svxlink_ssh_port", "70000", &AppConfig::svxlinkSshPort, 65535},
      {"/app/adsb", "adsb_refresh_seconds", "", &AppConfig::adsbRefreshSeconds, 10},
      {"/app/adsb", "adsb_refresh_seconds", "0", &AppConfig::adsbRefreshSeconds, 10},
      {"/app/adsb", "adsb_refresh_seconds", "-3", &AppConfig::adsbRefreshSeconds, 10},
      {"/app/adsb", "adsb_refresh_seconds", "3", &AppConfig::adsbRefreshSeconds, 5},
      {"/app/adsb", "adsb_refresh_seconds", "601", &AppConfig::adsbRefreshSeconds, 600},
      {"/app/adsb", "adsb_refresh_seconds", "65541", &AppConfig::adsbRefreshSeconds, 5},
      {"/app/adsb", "adsb_range_km", "", &AppConfig::adsbRangeKm, 150},
      {"/app/adsb", "adsb_range_km", "0", &AppConfig::adsbRangeKm, 150},
      {"/app/adsb", "adsb_range_km", "1000", &AppConfig::adsbRangeKm, 999},
      {"/app/aprs", "aprs_refresh_minutes", "", &AppConfig::aprsRefreshMinutes, 10},
      {"/app/aprs", "aprs_refresh_minutes", "0", &AppConfig::aprsRefreshMinutes, 10},
      {"/app/aprs", "aprs_refresh_minutes", "5", &AppConfig::aprsRefreshMinutes, 10},
      {"/app/aprs", "aprs_refresh_minutes", "2000", &AppConfig::aprsRefreshMinutes, 1440},
      {"/app/aprs", "aprs_refresh_minutes", "-1", &AppConfig::aprsRefreshMinutes, 1440},
      {"/app/aprs", "aprs_range_km", "", &AppConfig::aprsRangeKm, 50},
      {"/app/aprs", "aprs_range_km", "0", &AppConfig::aprsRangeKm, 50},
      {"/app/aprs", "aprs_range_km", "1000", &AppConfig::aprsRangeKm, 999},
      {"/app/aprs", "aprs_range_km", "65537", &AppConfig::aprsRangeKm, 1},
      {"/app/hamqsl", "hamqsl_refresh_minutes", "", &AppConfig::hamqslRefreshMinutes, 60},
      {"/app/hamqsl", "hamqsl_refresh_minutes", "30", &AppConfig::hamqslRefreshMinutes, 60},
      {"/app/hamqsl", "hamqsl_refresh_minutes", "5000", &AppConfig::hamqslRefreshMinutes, 1440},
      {"/app/hamqsl", "hamqsl_refresh_minutes", "-1", &AppConfig::hamqslRefreshMinutes, 1440},
      {"/app/hamqsl", "hamqsl_refresh_minutes", "65596", &AppConfig::hamqslRefreshMinutes, 60},
      {"/app/screen-mirror", "screen_mirror_port", "80", &AppConfig::screenMirrorPort, 81},
      {"/app/screen-mirror", "screen_mirror_port", "0", &AppConfig::screenMirrorPort, 1},
      {"/app/screen-mirror", "screen_mirror_port", "", &AppConfig::screenMirrorPort, 1},
      {"/app/screen-mirror", "screen_mirror_port", "65536", &AppConfig::screenMirrorPort, 1},
      {"/app/screen-mirror", "screen_mirror_port", "-1", &AppConfig::screenMirrorPort, 65535},
      {"/app/screen-mirror", "screen_mirror_port", "8080", &AppConfig::screenMirrorPort, 8080},
      {"/app/screen-mirror", "screen_mirror_frame_width", "40", &AppConfig::screenMirrorFrameWidth, 80},
      {"/app/screen-mirror", "screen_mirror_frame_width", "2000", &AppConfig::screenMirrorFrameWidth, 1024},
      {"/app/screen-mirror", "screen_mirror_frame_height", "0", &AppConfig::screenMirrorFrameHeight, 60},
      {"/app/screen-mirror", "screen_mirror_frame_height", "1000", &AppConfig::screenMirrorFrameHeight, 768},
      {"/app/screen-mirror", "screen_mirror_max_jpeg_kb", "10", &AppConfig::screenMirrorMaxJpegKb, 32},
      {"/app/screen-mirror", "screen_mirror_max_jpeg_kb", "1000", &AppConfig::screenMirrorMaxJpegKb, 768},
      {"/app/screen-mirror", "screen_mirror_refresh_ms", "100", &AppConfig::screenMirrorRefreshMs, 250},
      {"/app/screen-mirror", "screen_mirror_refresh_ms", "20000", &AppConfig::screenMirrorRefreshMs, 10000},
      {"/app/alerts", "alert_refresh_minutes", "", &AppConfig::alertRefreshMinutes, 60},
      {"/app/alerts", "alert_refresh_minutes", "0", &AppConfig::alertRefreshMinutes, 60},
      {"/app/alerts", "alert_refresh_minutes", "-5", &AppConfig::alertRefreshMinutes, 60},
      {"/app/alerts", "alert_refresh_minutes", "30", &AppConfig::alertRefreshMinutes, 60},
      {"/app/alerts", "alert_refresh_minutes", "2000", &AppConfig::alertRefreshMinutes, 1440},
      {"/app/alerts", "alert_refresh_minutes", "65596", &AppConfig::alertRefreshMinutes, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + "='" + c.posted + "'");
    const HttpReply saved = quietly(c.path, {{c.field, c.posted}});
    ASSERT_EQ(saved.status, 200) << saved.body;
    // ADS-B refresh: empty, 0 and -3 give the default 10, and 3 rises to the minimum 5. 601 falls
    // to 600, while 65541 taken as sixteen bits leaves 5. APRS range 65537 likewise leaves 1, and
    // HamQSL and alert refresh 65596 leave 60. A screen-mirror port of -1 comes out as 65535.
    EXPECT_EQ(cfg.*c.member, c.expected);
    EXPECT_EQ(fileValue(c.field), number(c.expected));
    // Fetching the page again proves the clamped value, not the posted text, is what the form
    // shows.
    EXPECT_NE(get(c.path).body.find("name='" + std::string(c.field) + "' value='" +
                                    number(c.expected) + "'"),
              std::string::npos);
  }
}

// Each case resets the config, posts only the listed fields (sometimes none), and checks the
// resulting string in memory and quoted in the file. This covers trimming, a leading slash added
// to paths, keyword mapping, case folding and defaults for blank or missing fields.
TEST_F(SourcePagesTest, TextsAreTrimmedNormalisedAndDefaulted) {
  const struct {
    const char* path;
    FormFields posted;
    const char* key;
    // A lambda that reads the member under test, since the string fields are not all reached the
    // same way and the table needs one type.
    Member member;
    const char* expected;
  } cases[] = {
      {"/app/dvswitch", {{"dvswitch_host", "  10.0.0.5  "}}, "dvswitch_host",
       [] { return text(cfg.dvswitchHost); }, "10.0.0.5"},
      {"/app/dvswitch", {{"dvswitch_last_heard_path", " include/lh2.php "}},
       "dvswitch_last_heard_path", [] { return text(cfg.dvswitchLastHeardPath); }, "/include/lh2.php"},
      {"/app/dvswitch", {{"dvswitch_last_heard_path", "  "}}, "dvswitch_last_heard_path",
       [] { return text(cfg.dvswitchLastHeardPath); }, "/include/lh.php"},
      {"/app/dvswitch", {}, "dvswitch_status_path", [] { return text(cfg.dvswitchStatusPath); },
       "/include/status.php"},
      {"/app/dvswitch", {}, "dvswitch_ssh_user", [] { return text(cfg.dvswitchSshUser); }, "root"},
      {"/app/dvswitch", {{"dvswitch_switch_script", " "}}, "dvswitch_switch_script",
       [] { return text(cfg.dvswitchSwitchScript); }, "/opt/MMDVM_Bridge/dvswitch.sh"},
      {"/app/svxlink", {{"svxlink_source", "JSON"}}, "svxlink_source",
       [] { return text(cfg.svxlinkSource); }, "api"},
      {"/app/svxlink", {{"svxlink_source", "dashboard"}}, "svxlink_source",
       [] { return text(cfg.svxlinkSource); }, "url"},
      {"/app/svxlink", {{"svxlink_source", "foo"}}, "svxlink_source",
       [] { return text(cfg.svxlinkSource); }, "url"},
      {"/app/svxlink", {{"svxlink_source", "api"}, {"svxlink_api_path", "/index.php"}},
       "svxlink_api_path", [] { return text(cfg.svxlinkApiPath); }, "/api/display-json.php"},
      {"/app/svxlink", {{"svxlink_source", "api"}}, "svxlink_api_path",
       [] { return text(cfg.svxlinkApiPath); }, "/api/display-json.php"},
      {"/app/svxlink", {{"svxlink_api_path", "svx/status.php"}}, "svxlink_api_path",
       [] { return text(cfg.svxlinkApiPath); }, "/svx/status.php"},
      {"/app/svxlink", {{"svxlink_ssh_user", " "}}, "svxlink_ssh_user",
       [] { return text(cfg.svxlinkSshUser); }, "svxlink"},
      {"/app/adsb", {{"adsb_path", "data/aircraft.json"}}, "adsb_path",
       [] { return text(cfg.adsbPath); }, "/data/aircraft.json"},
      {"/app/adsb", {{"adsb_path", " "}}, "adsb_path", [] { return text(cfg.adsbPath); },
       "/dump1090-fa/data/aircraft.json"},
      {"/app/adsb", {{"adsb_center_lat", " 48.1 "}}, "adsb_center_lat",
       [] { return text(cfg.adsbCenterLat); }, "48.1"},
      {"/app/aprs", {{"aprs_center_lon", " not checked "}}, "aprs_center_lon",
       [] { return text(cfg.aprsCenterLon); }, "not checked"},
      {"/app/hamqsl", {{"hamqsl_url", "  "}}, "hamqsl_url", [] { return text(cfg.hamqslUrl); },
       "https://www.hamqsl.com/solarxml.php"},
      {"/app/alerts", {{"meteoalarm_mode", "ATOM"}}, "meteoalarm_mode",
       [] { return text(cfg.meteoalarmMode); }, "atom"},
      {"/app/alerts", {{"meteoalarm_mode", " Edr "}}, "meteoalarm_mode",
       [] { return text(cfg.meteoalarmMode); }, "edr"},
      {"/app/alerts", {{"meteoalarm_mode", "json"}}, "meteoalarm_mode",
       [] { return text(cfg.meteoalarmMode); }, "edr"},
      {"/app/alerts", {{"meteoalarm_country_code", " at "}}, "meteoalarm_country_code",
       [] { return text(cfg.meteoalarmCountryCode); }, "AT"},
      {"/app/alerts", {}, "meteoalarm_country_code", [] { return text(cfg.meteoalarmCountryCode); },
       "DE"},
      {"/app/alerts", {}, "meteoalarm_edr_query", [] { return text(cfg.meteoalarmEdrQuery); },
       "language=de"},
      {"/app/alerts", {}, "meteoalarm_feed", [] { return text(cfg.meteoalarmFeed); }, "germany"},
      {"/app/alerts", {{"noaa_zone", " caz006 "}}, "noaa_zone", [] { return text(cfg.noaaZone); },
       "caz006"},
      {"/app/alerts", {{"nina_dashboard_base_url", " "}}, "nina_dashboard_base_url",
       [] { return text(cfg.ninaDashboardBaseUrl); }, NINA_DASHBOARD_BASE_URL_DEFAULT},
      {"/app/alerts", {}, "noaa_alerts_base_url", [] { return text(cfg.noaaAlertsBaseUrl); },
       NOAA_ALERTS_BASE_URL_DEFAULT},
      {"/app/alerts", {}, "meteoalarm_atom_base_url", [] { return text(cfg.meteoalarmAtomBaseUrl); },
       METEOALARM_ATOM_BASE_URL_DEFAULT},
      {"/app/alerts", {{"meteoalarm_edr_base_url", " http://127.0.0.1/edr/ "}},
       "meteoalarm_edr_base_url", [] { return text(cfg.meteoalarmEdrBaseUrl); },
       "http://127.0.0.1/edr/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.key);
    // Resetting before each case means the fields that are not posted start from the AppConfig
    // defaults, so the default rows test the save and not an earlier case.
    cfg = AppConfig();
    const HttpReply saved = quietly(c.path, c.posted);
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(c.member(), c.expected);
    EXPECT_EQ(fileValue(c.key), std::string("\"") + c.expected + "\"");
  }
}

// A checkbox counts as set whenever its field is present, whatever its value, including 0 and
// empty. An action card stays disabled without a command, but its label is still stored.
TEST_F(SourcePagesTest, CheckBoxesCountByPresenceAndActionCardsAreStored) {
  const HttpReply saved = quietly("/app/dvswitch", {{"dvswitch_enabled", "0"},
                                                     {"dvswitch_host", "127.0.0.1"},
                                                     {"dvswitch_action_2_enabled", "0"},
                                                     {"dvswitch_action_2_label", "TG 91"},
                                                     {"dvswitch_action_2_command", "tune 91"},
                                                     {"dvswitch_action_3_enabled", "1"},
                                                     {"dvswitch_action_3_label", "No command"}});
  ASSERT_EQ(saved.status, 200);
  EXPECT_EQ(messagePageOf(saved.body).title, "&#10003; DVSwitch saved");
  // dvswitch_enabled was posted as 0 yet reads true; the SSH switch was not posted and is false.
  EXPECT_TRUE(cfg.dvswitchEnabled);
  EXPECT_FALSE(cfg.dvswitchSshEnabled);
  // Slot numbers in field names start at 1 while the arrays start at 0, so dvswitch_action_2 is
  // dvswitchActions[1].
  EXPECT_TRUE(cfg.dvswitchActions[1].enabled);
  EXPECT_EQ(cfg.dvswitchActions[1].command, "tune 91");
  // Slot 3 was posted enabled but without a command, so it is stored disabled, while its label No
  // command is kept.
  EXPECT_FALSE(cfg.dvswitchActions[2].enabled);
  EXPECT_EQ(cfg.dvswitchActions[2].label, "No command");
  // The action card is written as one inline JSON object with its keys in this order and use_sudo
  // false, because no sudo field was posted.
  EXPECT_NE(configFile().find("{\"enabled\": true, \"use_sudo\": false, \"label\": \"TG 91\", "
                              "\"command\": \"tune 91\"}"),
            std::string::npos);

  // An empty value still turns on the SVXLink SSH switch. The main SVXLink switch is absent and
  // turns off.
  ASSERT_EQ(quietly("/app/svxlink", {{"svxlink_ssh_enabled", ""},
                                     {"svxlink_action_1_enabled", "1"},
                                     {"svxlink_action_1_sudo", "1"},
                                     {"svxlink_action_1_label", "Link"},
                                     {"svxlink_action_1_command", "dtmf 9#"}})
                .status,
            200);
  EXPECT_TRUE(cfg.svxlinkSshEnabled);
  EXPECT_FALSE(cfg.svxlinkEnabled);
  EXPECT_TRUE(cfg.svxlinkActions[0].enabled);
  EXPECT_TRUE(cfg.svxlinkActions[0].useSudo);
  // The page shows the stored command unescaped, since '#' needs no HTML escaping.
  EXPECT_NE(get("/app/svxlink").body.find("name='svxlink_action_1_command' value='dtmf 9#'"),
            std::string::npos);
}

// For each source, runtime data is planted and a save is posted that keeps the source enabled. The
// runtime data must then be cleared. The alerts save must also close the visible toast but keep
// the id of the warning last shown.
TEST_F(SourcePagesTest, SavesDropTheirSourcesRuntimeDataAndCloseTheToast) {
  // A loopback base URL on a port from freeLoopbackPort. It keeps the HamQSL and alert URLs
  // pointing at this machine instead of a public service.
  const std::string closedPort = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/";
  const struct {
    const char* path;
    FormFields posted;  // the source stays usable, so only the save can drop its data
    std::function<void()> arrange;
    std::function<void()> check;
  } cases[] = {
      {"/app/aprs",
       {{"aprs_enabled", "1"}, {"aprs_api_key", "k"}},
       [] {
         aprsState.valid = true;
         aprsState.consecutiveFailures = 3;
         aprsState.nextAllowedAttemptMillis = 123456;
         aprsState.nearbyCount = 2;
       },
       [] {
         EXPECT_FALSE(aprsState.valid);
         EXPECT_EQ(aprsState.consecutiveFailures, 0);
         // The failure count and the next allowed attempt time both return to zero, so the next
         // fetch is not held back by earlier failures.
         EXPECT_EQ(aprsState.nextAllowedAttemptMillis, 0u);  // the back-off ends
         EXPECT_EQ(aprsState.nearbyCount, 0);
       }},
      {"/app/adsb",
       {{"adsb_enabled", "1"}, {"adsb_host", "127.0.0.1"}},
       [] {
         adsbState.valid = true;
         adsbState.aircraftCount = 4;
         adsbState.messages = 99;
       },
       [] {
         EXPECT_FALSE(adsbState.valid);
         EXPECT_EQ(adsbState.aircraftCount, 0);
         EXPECT_EQ(adsbState.messages, 0u);
       }},
      {"/app/hamqsl",
       {{"hamqsl_enabled", "1"}, {"hamqsl_url", closedPort + "solar.xml"}},
       [] {
         hamqslState.valid = true;
         // A non-empty value, so an empty value after the save proves the string was cleared and
         // did not just keep a default.
         hamqslState.solarFlux = "142";
       },
       [] {
         EXPECT_FALSE(hamqslState.valid);
         EXPECT_EQ(hamqslState.solarFlux, "");
       }},
      {"/app/alerts",
       {{"katwarn_enabled", "1"},
        {"katwarn_location_id", "064350000000"},
        {"nina_dashboard_base_url", closedPort}},
       [] {
         alertToastState.visible = true;
         alertToastState.id = "w1";
         alertToastState.lastShownId = "w1";
       },
       [] {
         // alertToastVisible() must report false after the save, not only the visible field of
         // alertToastState.
         EXPECT_FALSE(alertToastVisible());
         EXPECT_EQ(alertToastState.lastShownId, "w1");  // the same warning does not reopen
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case's state is arranged right before its own save, and the fixture clears it again
    // after the test.
    c.arrange();
    const HttpReply saved = quietly(c.path, c.posted);
    ASSERT_EQ(saved.status, 200) << saved.body;
    c.check();
  }
}

// The display starts on PAGE_LAST with the source's watch view. A save that leaves the source
// disabled must send the display back to WATCH_MMDVM and PAGE_LIVE, while a save that keeps it
// enabled and usable leaves both as they were.
TEST_F(SourcePagesTest, AfterASaveTheDisplayKeepsItsPageUnlessTheSaveSwitchedItsSourceOff) {
  const struct {
    const char* path;
    WatchSource source;
    bool AppConfig::*enabled;
    // Checkboxes count by presence, so leaving the enabled field out of the post is what switches
    // the source off.
    FormFields posted;  // switches the source off, except where said
    bool kept;
  } cases[] = {
      {"/app/dvswitch", WATCH_DVSWITCH, &AppConfig::dvswitchEnabled, {{"dvswitch_host", "127.0.0.1"}}, false},
      {"/app/svxlink", WATCH_SVXLINK, &AppConfig::svxlinkEnabled, {{"svxlink_host", "127.0.0.1"}}, false},
      {"/app/aprs", WATCH_APRS, &AppConfig::aprsEnabled, {{"aprs_api_key", "k"}}, false},
      {"/app/hamqsl", WATCH_HAMQSL, &AppConfig::hamqslEnabled, {}, false},
      {"/app/screen-mirror", WATCH_SCREEN_MIRROR, &AppConfig::screenMirrorEnabled, {}, false},
      {"/app/adsb", WATCH_ADSB, &AppConfig::adsbEnabled, {{"adsb_host", "127.0.0.1"}}, false},
      // Switched on and still usable: the page stays.
      {"/app/adsb", WATCH_ADSB, &AppConfig::adsbEnabled, {{"adsb_enabled", "1"}, {"adsb_host", "127.0.0.1"}}, true},
      {"/app/hamqsl", WATCH_HAMQSL, &AppConfig::hamqslEnabled, {{"hamqsl_enabled", "1"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + std::string(c.kept ? " kept on" : " switched off"));
    // Fresh defaults each round, then only the source under test is enabled, so no earlier case
    // decides the outcome.
    cfg = AppConfig();
    cfg.*c.enabled = true;
    currentWatchSource = c.source;
    currentPage = PAGE_LAST;
    ASSERT_EQ(quietly(c.path, c.posted).status, 200);
    EXPECT_EQ(currentWatchSource, c.kept ? c.source : WATCH_MMDVM);
    // PAGE_LAST is set before the save, so any other page afterwards shows the save moved the
    // display.
    EXPECT_EQ(currentPage, c.kept ? PAGE_LAST : PAGE_LIVE);
  }
}

// A value above its cap turns the whole save into a 400 with a fixed message. Neither the file nor
// the in-memory config may change. Values exactly at the cap, or within it after trimming, are
// saved.
TEST_F(SourcePagesTest, ATextPastItsCapRefusesTheWholeSave) {
  const std::string name257(257, 'n');
  const std::string long512(512, 'p');
  const struct {
    const char* path;
    FormFields posted;
    const char* title;
    // The status path posted as 512 characters becomes 513 once the leading slash is added, so it
    // exceeds the 512 cap. The ADS-B path case fails the same way.
    std::string lead;  // "" when the save goes through
  } cases[] = {
      {"/app/dvswitch", {{"dvswitch_host", name257}}, "DVSwitch save failed",
       "DVSwitch host/IP or base URL is longer than 256 characters."},
      // Measured as stored: the "/" put in front counts.
      {"/app/dvswitch", {{"dvswitch_status_path", long512}}, "DVSwitch save failed",
       "Status path is longer than 512 characters."},
      {"/app/dvswitch", {{"dvswitch_action_2_command", long512 + "x"}}, "DVSwitch save failed",
       "Slot 2 SSH command / target command is longer than 512 characters."},
      {"/app/dvswitch", {{"dvswitch_ssh_pass", std::string(256, 's')}}, "DVSwitch saved", ""},
      {"/app/svxlink", {{"svxlink_ssh_pass", " " + std::string(256, 's')}},
       "SVXLink configuration not saved", "SVXLink SSH password is longer than 256 characters."},
      {"/app/svxlink", {{"svxlink_action_4_label", name257}}, "SVXLink configuration not saved",
       "Slot 4 Button label is longer than 256 characters."},
      {"/app/aprs", {{"aprs_center_lat", std::string(33, '5')}}, "APRS save failed",
       "Area center latitude is longer than 32 characters."},
      {"/app/aprs", {{"aprs_api_key", "  " + long512 + "  "}}, "APRS settings saved", ""},
      {"/app/hamqsl", {{"hamqsl_url", "http://127.0.0.1/" + long512}}, "HAMQSL save failed",
       "HAMQSL XML URL is longer than 512 characters."},
      {"/app/adsb", {{"adsb_path", long512}}, "ADSB save failed",
       "Aircraft JSON path is longer than 512 characters."},
      {"/app/alerts", {{"meteoalarm_country_code", std::string(33, 'd')}}, "Alert save failed",
       "MeteoAlarm country code is longer than 32 characters."},
      {"/app/alerts", {{"meteoalarm_api_token", long512 + "t"}}, "Alert save failed",
       "MeteoAlarm API token is longer than 512 characters."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (" " + c.lead));
    // A blank save first, so the file exists and holds this page's values before the snapshots are
    // taken.
    ASSERT_EQ(quietly(c.path, {}).status, 200);
    const std::string before = configFile();
    // desktopConfigSnapshotText gives the in-memory config as text, so a refused save can be shown
    // to leave memory as it was, not just the file.
    const std::string held = desktopConfigSnapshotText().c_str();
    const HttpReply reply = quietly(c.path, c.posted);
    const MessagePage page = messagePageOf(reply.body);
    // Saves that go through only need the success title; the checks below apply only to refusals.
    if (c.lead.empty()) {
      EXPECT_EQ(reply.status, 200);
      EXPECT_EQ(page.title, std::string("&#10003; ") + c.title);
      continue;
    }
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(page.title, std::string("&#9888; ") + c.title);
    EXPECT_EQ(page.lead, c.lead);
    // Every refusal shares this one detail line; only the title and lead differ per page.
    EXPECT_EQ(page.detail, "Nothing was stored. Shorten that value and save again.");
    EXPECT_EQ(configFile(), before);
    EXPECT_EQ(desktopConfigSnapshotText().c_str(), held);  // nothing changed in memory either
  }
}

// A directory sits where the settings file must be written, so each save fails to write. Every
// page must answer 400 with its own title, lead and detail. The posted values must still be in
// memory afterwards, with clamping applied, such as aprs_refresh_minutes 5 becoming 10 and a
// screen-mirror port of 80 becoming 81.
TEST_F(SourcePagesTest, AWriteThatFailsAnswersThePagesFailureTextsAndKeepsTheValues) {
  const struct {
    const char* path;
    FormFields posted;
    const char* title;
    const char* lead;
    const char* detail;
    std::function<bool()> kept;
  } cases[] = {
      {"/app/dvswitch", {{"dvswitch_enabled", "1"}}, "DVSwitch save failed",
       "The DVSwitch settings could not be written.", "Check storage availability and try again.",
       [] { return cfg.dvswitchEnabled; }},
      {"/app/svxlink", {{"svxlink_enabled", "1"}}, "SVXLink configuration not saved",
       "The settings could not be written to storage.",
       "Check that the SD card is mounted and writable, then try again.",
       [] { return cfg.svxlinkEnabled; }},
      {"/app/aprs", {{"aprs_refresh_minutes", "5"}}, "APRS save failed",
       "The APRS settings could not be saved.", "Check storage and try again.",
       [] { return cfg.aprsRefreshMinutes == 10; }},
      {"/app/hamqsl", {{"hamqsl_enabled", "1"}}, "HAMQSL save failed",
       "The HAMQSL settings could not be saved.", "Check storage and try again.",
       [] { return cfg.hamqslEnabled; }},
      {"/app/screen-mirror", {{"screen_mirror_port", "80"}}, "Screen Mirror save failed",
       "The Screen Mirror settings could not be saved.", "Check storage and try again.",
       [] { return cfg.screenMirrorPort == 81; }},
      {"/app/adsb", {{"adsb_enabled", "1"}}, "ADSB save failed",
       "The ADSB settings could not be saved.", "Check storage and try again.",
       [] { return cfg.adsbEnabled; }},
      {"/app/alerts", {{"noaa_enabled", "1"}}, "Alert save failed",
       "The alert settings could not be saved.", "Check storage and try again.",
       [] { return cfg.noaaEnabled; }},
  };
  // A folder where the settings file must go.
  mkdir("sdcard/config.json", 0755);
  // Every case runs against the same blocking directory, created once before the loop.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const HttpReply reply = quietly(c.path, c.posted);
    EXPECT_EQ(reply.status, 400);
    const MessagePage page = messagePageOf(reply.body);
    EXPECT_EQ(page.title, std::string("&#9888; ") + c.title);
    EXPECT_EQ(page.lead, c.lead);
    EXPECT_EQ(page.detail, c.detail);
    // Besides its own texts, each failure page carries the shared "Action failed." notice.
    EXPECT_NE(reply.body.find("<strong>Action failed.</strong>"), std::string::npos);
    // The in-memory config keeps what was posted even though nothing reached the file.
    EXPECT_TRUE(c.kept());
  }
  // The directory is removed after the loop so later tests can write the settings file again.
  rmdir("sdcard/config.json");
}

// An empty post to each page must give status 200 and that page's fixed success title, lead and
// detail.
TEST_F(SourcePagesTest, EverySaveAnswersItsSuccessTexts) {
  const struct {
    const char* path;
    const char* title;
    const char* lead;
    const char* detail;
  } cases[] = {
      {"/app/dvswitch", "DVSwitch saved", "The DVSwitch application settings were saved.",
       "DVSwitch now has its own Application page and independent save action."},
      {"/app/svxlink", "SVXLink configuration saved", "The SVXLink settings were written to the device.",
       "The WATCH source and SSH action settings are active now."},
      {"/app/aprs", "APRS settings saved", "APRS WATCH source settings were saved.",
       "Tap WATCH on the display and choose APRS after a callsign appears on LIVE."},
      {"/app/hamqsl", "HAMQSL settings saved", "HAMQSL WATCH source settings were saved.",
       "Tap WATCH on the display and choose HAMQSL to view propagation conditions."},
      {"/app/screen-mirror", "Screen Mirror settings saved", "Screen Mirror WATCH source settings were saved.",
       "Tap WATCH on the display and choose MIRROR. The WebSocket/JPEG receiver is disabled in the "
       "desktop build, so point the PC sender at a board display."},
      {"/app/adsb", "ADSB settings saved", "ADSB WATCH source settings were saved.",
       "Tap WATCH on the display and choose ADSB to view aircraft radar."},
      {"/app/alerts", "Alert settings saved", "Civil warning popup settings were saved.",
       "The display checks enabled alert sources hourly or at the configured interval."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // An empty form is enough to trigger a save; with no fields posted, checkboxes turn off and
    // the other values fall back to their defaults.
    const HttpReply reply = quietly(c.path, {});
    EXPECT_EQ(reply.status, 200);
    const MessagePage page = messagePageOf(reply.body);
    EXPECT_EQ(page.title, std::string("&#10003; ") + c.title);
    EXPECT_EQ(page.lead, c.lead);
    EXPECT_EQ(page.detail, c.detail);
  }
}

}  // namespace
