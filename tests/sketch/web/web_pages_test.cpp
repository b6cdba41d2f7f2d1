/*
 * Exercises the main configuration page and the shared page parts through the real web server. It
 * covers routing by exact method and path, keeping stored passwords off the page, HTML escaping of
 * stored text, the status box and theme accent, the setup alert, quick-action cards, result pages,
 * chunked sending and the sidebar. Each test sets cfg fields and state flags directly, then
 * fetches pages with the fixture's get and postForm helpers. It then searches the returned HTML
 * for exact fragments, so a change in markup order or quoting breaks these checks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "state/config_file.h"
#include "web/page_frame.h"
#include "web/sidebar.h"
#include "web/web_style.h"
#include "web_ui_fixture.h"

namespace {

class WebPagesTest : public WebUiTest {};

// The search restarts one character past each hit, so overlapping matches count: count("aaa",
// "aa") is 2.
int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each miss differs from a served route only by method, letter case or trailing slash, or is a
// POST path fetched with GET. Each gets 404 with its path echoed.
TEST_F(WebPagesTest, OnlyTheRegisteredMethodAndExactPathMatch) {
  const struct {
    const char* method;
    const char* path;
  } misses[] = {{"GET", "/save"},   {"POST", "/"},        {"GET", "/import"},
                {"POST", "/export"}, {"GET", "/Export"},  {"GET", "/export/"},
                {"GET", "/app/target-lists/save"}, {"GET", "/api/files/save"}, {"PUT", "/"}};
  for (const auto& m : misses) {
    const HttpReply reply =
        request(std::string(m.method) + " " + m.path +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(reply.status, 404) << m.method << " " << m.path;
    EXPECT_EQ(reply.body, std::string("Not found: ") + m.path);
  }
  // The query string is not part of the match, so /?x=1 serves the main page. That page sends no
  // Cache-Control header, unlike the target-lists page's no-store.
  const HttpReply root = get("/?x=1");
  EXPECT_EQ(root.status, 200);
  EXPECT_NE(root.head.find("Content-Type: text/html"), std::string::npos);
  EXPECT_EQ(root.head.find("Cache-Control"), std::string::npos);
}

// A secret is stored in each place the page has a matching field, including two Wi-Fi profiles;
// every password input must come out with an empty value.
TEST_F(WebPagesTest, StoredSecretsNeverReachThePage) {
  cfg.pistarSshPass = "SSH-SECRET";
  cfg.weatherApiKey = "WEATHER-SECRET";
  cfg.wifiProfiles[0] = {"Home", "WIFI-SECRET-1"};
  cfg.wifiProfiles[4] = {"Far", "WIFI-SECRET-5"};
  cfg.wifiPass = "WIFI-SECRET-1";
  const std::string page = get("/").body;
  for (const char* secret : {"SSH-SECRET", "WEATHER-SECRET", "WIFI-SECRET"})
    EXPECT_EQ(page.find(secret), std::string::npos) << secret;
  for (const char* field : {"pistar_ssh_pass", "weather_api_key", "wifi_pass_1", "wifi_pass_5"}) {
    const std::string input = std::string("<input type='password' id='") + field + "' name='" +
                              field + "' value=''>";
    EXPECT_NE(page.find(input), std::string::npos) << field;
  }
  // The same profile's SSID is not secret and still appears with its value.
  EXPECT_NE(page.find("id='wifi_ssid_5' name='wifi_ssid_5' value='Far' placeholder='Optional WiFi'"),
            std::string::npos);
}

// The same hostile text goes into every stored field the page displays, and its single escaped
// form is counted wherever it shows up.
TEST_F(WebPagesTest, StoredTextIsEscapedWhereverItAppears) {
  const String evil = "x'\"><script>alert(1)</script>&";
  cfg.deviceCallsign = evil;
  cfg.pistarHost = evil;
  cfg.dvswitchHost = evil;
  cfg.svxlinkHost = evil;
  cfg.timezoneTz = evil;
  cfg.weatherLat = evil;
  cfg.wifiProfiles[0].ssid = evil;
  cfg.quickActions[0] = {true, false, evil, "cmd"};
  cfg.quickActions[1] = {false, false, evil, evil};
  cfg.radioIdUsersApiBase = evil;
  // The theme colour gets its own payload because it is validated rather than escaped.
  cfg.themeColor = "#123456;}</style><script>alert(2)</script>";
  cfg.backend = evil;
  const std::string page = get("/").body;
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("x'\""), std::string::npos);
  const std::string escaped = "x&#39;&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;&amp;";
  // Status box (MMDVM, DVSwitch, SVXLink host, call sign), hero pill, and the
  // inputs of call sign, host, time zone, latitude, SSID, two labels, one
  // command and the lookup URL.
  EXPECT_EQ(count(page, escaped), 15) << page;
  EXPECT_NE(page.find("Ready: " + escaped), std::string::npos);
  // An invalid theme colour never reaches the style element.
  EXPECT_NE(page.find("--accent:#35C2FF;"), std::string::npos);
  // An unknown backend value is shown as Pi-Star instead of being echoed.
  EXPECT_NE(page.find("<span class='status-key'>Backend</span><span class='status-val'>Pi-Star"),
            std::string::npos);
}

// The backend is matched after trimming and regardless of letter case, so "wpsd " shows as WPSD
// and selects that option. The colour is trimmed too, while --accent-soft keeps the 53,194,255
// shade.
TEST_F(WebPagesTest, StatusBoxAccentAndSetupAlertFollowTheState) {
  cfg.backend = "wpsd ";
  cfg.themeColor = " #a1B2c3 ";
  cfg.pistarHost = "127.0.0.1";
  wifiOk = false;
  apModeActive = false;
  setupRequired = false;
  std::string page = get("/").body;
  EXPECT_NE(page.find("--accent:#a1B2c3;"), std::string::npos);
  EXPECT_NE(page.find("--accent-soft:rgba(53,194,255,.16)"), std::string::npos);
  // With wifiOk false and AP mode off, the Device IP row reads not connected; with AP mode on, an
  // address is shown.
  EXPECT_NE(page.find("Device IP</span><span class='status-val'>not connected<"), std::string::npos);
  EXPECT_NE(page.find("Backend</span><span class='status-val'>WPSD<"), std::string::npos);
  EXPECT_NE(page.find("<option value='WPSD' selected>"), std::string::npos);
  EXPECT_EQ(page.find("alert-card'>"), std::string::npos);
  // With every optional source off, the status box has ten rows and the page has nine sections.
  EXPECT_EQ(count(page, "<div class='status-row'>"), 10);
  EXPECT_EQ(count(page, "<section class='section' id='"), 9);
  // Only the two fixed rows while every optional source is off.
  EXPECT_EQ(page.find("start_page_after_boot"), std::string::npos);

  // With configOkState false the alert says no valid config was found. Once the config is fine but
  // setup is still required, the alert blames Wi-Fi instead.
  apModeActive = true;
  setupRequired = true;
  configOkState = false;
  page = get("/").body;
  EXPECT_NE(page.find("Device IP</span><span class='status-val'>127.0.0.1<"), std::string::npos);
  EXPECT_NE(page.find("<strong>Setup required.</strong><p>No valid config was found yet.</p>"),
            std::string::npos);
  configOkState = true;
  EXPECT_NE(get("/").body.find("<p>Wi-Fi could not connect with the saved settings.</p>"),
            std::string::npos);

  // Anything but # followed by six hex digits falls back to #35C2FF: empty, no #, five digits, a
  // non-hex G and seven digits.
  for (const char* bad : {"", "35C2FF", "#35C2F", "#35C2FG", "#35C2FF0"}) {
    cfg.themeColor = bad;
    EXPECT_EQ(webAccentColor(), "#35C2FF") << bad;
  }
}

// With the first slot disabled, all four cards show the fill-in hint. A slot is ready only when
// enabled with a non-blank label and command; the label is trimmed for the card, and a blank
// command undoes readiness.
TEST_F(WebPagesTest, QuickActionCardsSayWhetherASlotIsReady) {
  cfg.quickActions[0] = {false, false, "TG 91", "cmd"};
  std::string page = get("/").body;
  EXPECT_EQ(page.find("Ready: "), std::string::npos);
  EXPECT_EQ(count(page, "Fill in a label and command"), 4);
  cfg.quickActions[0] = {true, false, " TG 91 ", "cmd"};
  page = get("/").body;
  EXPECT_NE(page.find("Ready: TG 91</div><a class='btn btn-secondary btn-compact' "
                      "href='/quick-action?slot=1'>"),
            std::string::npos);
  cfg.quickActions[0].command = " ";
  EXPECT_EQ(get("/").body.find("Ready: "), std::string::npos);
}

// An empty multipart body to /import fails with 400 and the warning mark and failure note. A form
// save answers 200 with the check mark and no failure note.
TEST_F(WebPagesTest, ResultPagesAnswer200Or400WithTheirMarks) {
  const HttpReply failed = post("/import", "", "multipart/form-data; boundary=XyZ");
  EXPECT_EQ(failed.status, 400);
  EXPECT_NE(failed.body.find("<h1>&#9888; Config import failed</h1>"), std::string::npos);
  EXPECT_NE(failed.body.find("<strong>Action failed.</strong>"), std::string::npos);
  EXPECT_NE(failed.body.find("No config file was uploaded."), std::string::npos);
  EXPECT_NE(failed.body.find("href='/'>Back to configuration</a>"), std::string::npos);

  const HttpReply saved = postForm("/save", {{"pistar_host", "127.0.0.1"}});
  EXPECT_EQ(saved.status, 200);
  EXPECT_NE(saved.body.find("<h1>&#10003; Configuration saved</h1>"), std::string::npos);
  EXPECT_EQ(saved.body.find("Action failed."), std::string::npos);
  // The result pages carry the sidebar with section links back to the main page.
  EXPECT_NE(saved.body.find("href='/#theme'"), std::string::npos);
}

// A null pointer, an empty String and empty text are all ignored, leaving the buffer empty. The
// style sheet goes out in several pieces but ends in the buffer whole. Ending with no request in
// progress still empties the buffer.
TEST_F(WebPagesTest, ChunkedPiecesSkipEmptyTextsAndTheStyleSheetArrivesWhole) {
  beginChunkedHtmlResponse();
  sendWebChunk(String());
  sendWebChunk(static_cast<const char*>(nullptr));
  sendWebChunk("");
  EXPECT_TRUE(webChunkBuffer.isEmpty());
  sendWebCommonCss();
  EXPECT_EQ(webChunkBuffer.str(), std::string(WEB_COMMON_CSS));
  EXPECT_GT(std::strlen(WEB_COMMON_CSS), 2048u);  // spans several scratch pieces
  testing::internal::CaptureStdout();
  endChunkedHtmlResponse();  // no request: logged and dropped
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(webChunkBuffer.isEmpty());
}

// With the root flag, section links are in-page anchors; elsewhere they point to /#key. Only an
// exact lowercase application key such as ota marks one entry active. "OTA", empty and the section
// key "system" mark none, and the sidebar holds 19 links in all.
TEST(SidebarTest, RootLinksStayOnThePageAndOneApplicationEntryIsActive) {
  const std::string root = buildSidebarHtml(true, "").str();
  const std::string other = buildSidebarHtml(false, "ota").str();
  for (const char* key : {"system", "mmdvm", "quick-actions", "network", "wifi", "display",
                          "weather", "lookup", "theme"}) {
    EXPECT_NE(root.find(std::string("href='#") + key + "'"), std::string::npos) << key;
    EXPECT_NE(other.find(std::string("href='/#") + key + "'"), std::string::npos) << key;
  }
  EXPECT_EQ(count(root, "side-link active"), 0);
  EXPECT_EQ(count(other, "side-link active"), 1);
  EXPECT_NE(other.find("<a class='side-link active' href='/app/ota'>&#128187; OTA firmware</a>"),
            std::string::npos);
  for (const char* key : {"OTA", "", "system"})
    EXPECT_EQ(count(buildSidebarHtml(false, key).str(), "active"), 0) << key;
  EXPECT_EQ(count(root, "<a class='side-link"), 19);
}

}  // namespace
