// The target-list pages: the page's state, the source settings' save, and an
// update that downloads the ticked modes one after another across turns while
// the web UI goes on serving.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dashboard_server.h"
#include "sources/target_labels.h"
#include "turn_pump.h"
#include "web/target_lists_page.h"
#include "web_ui_fixture.h"

namespace {

// A list in the same header format the DMR and NXDN checks below expect for freshly written lists.
// It is placed as ysf.txt before updates, so a failed or abandoned YSF download can be shown to
// leave the old file byte for byte.
const char kOldYsfList[] = "# Quorrel target-name list\n# Format: target|name\n# Mode: YSF\n1|Old room\n";

// Pairs the web UI's loopback server with a local HTTP server, server_, that plays the list
// source. The base URL points at it with a %MODE% placeholder, so mode DMR fetches /lists/dmr; the
// page's URL cell for DMR shows exactly that.
class TargetListsPageTest : public DashboardServerTest<WebUiTest> {
protected:
  // Both suite setups run in this order: the web UI's one-per-program server start first, then the
  // list server's own suite setup.
  static void SetUpTestSuite() {
    WebUiTest::SetUpTestSuite();
    DashboardServerTest::SetUpTestSuite();
  }
  // Every test starts with lookup enabled, an empty lookup cache and WiFi connected. Tests that
  // need the disabled or offline case change these after SetUp.
  void SetUp() override {
    DashboardServerTest::SetUp();
    // A fatal failure in the base setup stops here, before server_ is used to build the base URL.
    if (HasFatalFailure()) return;
    cfg.targetListBaseUrl = server_->url("/lists/%MODE%").c_str();
    cfg.targetListLookupEnabled = true;
    clearTargetNameLookupCache();
    WiFi.testSetStatus(WL_CONNECTED);
  }
  // WiFi status and the lookup cache are globals shared with the next test, so both are put back
  // before the base teardown.
  void TearDown() override {
    WiFi.testSetStatus(WL_CONNECTED);
    clearTargetNameLookupCache();
    DashboardServerTest::TearDown();
  }
  // Posts through the fixture's plain server-only exchange while capturing stdout, so handlers
  // that print keep the test output quiet. It only suits requests answered without a list-service
  // turn, such as refusals.
  static HttpReply quietly(const std::string& path, const FormFields& fields) {
    testing::internal::CaptureStdout();
    const HttpReply reply = postForm(path, fields);
    testing::internal::GetCapturedStdout();
    return reply;
  }
  // The device path /lookup/<name> is read from sdcard/lookup/<name> below the test's working
  // directory.
  static std::string listFile(const char* name) { return readHostFile(std::string("sdcard/lookup/") + name); }

  // One turn of the main cycle as far as the web UI goes.
  static void turn() {
    // Both calls are needed for an update: its reply comes only after serviceTargetListUpdates has
    // worked through the ticked modes, so server.handleClient alone would leave an accepted update
    // unanswered.
    server.handleClient();
    serviceTargetListUpdates();
  }
  // Built by hand rather than through postForm, so the same bytes can go over a socket the test
  // keeps open or through exchangeInTurns. Content-Length is the encoded body's byte count:
  // mode_dmr=1 gives 10.
  static std::string rawUpdate(const FormFields& fields) {
    const std::string body = formEncode(fields);
    return "POST /app/target-lists/update HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // A whole exchange while this thread runs turns.
  static HttpReply exchangeInTurns(const std::string& raw) {
    testing::internal::CaptureStdout();
    const HttpReply reply = request(raw, [] {
      turn();
      usleep(200);
    });
    testing::internal::GetCapturedStdout();
    return reply;
  }
  // Goes through turns because an accepted update's page is sent only when the list service has
  // finished the job.
  static HttpReply update(const FormFields& fields) { return exchangeInTurns(rawUpdate(fields)); }
  // Turns until `done` holds; false if it never did.
  static bool turnsUntil(const std::function<bool()>& done) {
    testing::internal::CaptureStdout();
    const bool held = pumpTurnsUntil(turn, done);
    testing::internal::GetCapturedStdout();
    return held;
  }
};

// Lookup off and WiFi down are set after SetUp, so the status boxes read Disabled and Not
// connected. The YSF override holds &, < and > to check escaping in both the table cell and the
// input's value.
TEST_F(TargetListsPageTest, PageShowsTheStateOfLookupNetworkAndEveryListFile) {
  cfg.targetListLookupEnabled = false;
  cfg.targetListYsfUrl = "http://lists.example/ysf?a=1&b=<2>";
  WiFi.testSetStatus(WL_DISCONNECTED);
  mkdir("sdcard/lookup", 0755);
  // A 1536-byte file is shown as 1.5 KB (1536 / 1024 = 1.5). YSF and NXDN have no file and show
  // Missing.
  writeHostFile("sdcard/lookup/dmr.txt", std::string(1536, 'x'));
  const HttpReply reply = get("/app/target-lists");
  ASSERT_EQ(reply.status, 200);
  const std::string& page = reply.body;
  EXPECT_NE(reply.head.find("Cache-Control: no-store"), std::string::npos);
  EXPECT_NE(page.find("<h3>Lookup status</h3><div class='mini-note'><strong>Disabled</strong>"),
            std::string::npos);
  EXPECT_NE(page.find("<h3>Network status</h3><div class='mini-note'><strong>Not connected</strong>"),
            std::string::npos);
  EXPECT_NE(page.find("<a class='side-link active' href='/app/target-lists'>"), std::string::npos);
  // DMR has no override, so its URL cell is the base URL with %MODE% replaced by dmr. YSF shows
  // its override, HTML-escaped.
  const std::string rows[] = {
      "<tr><td><strong>DMR</strong></td><td><span class='mono'>/lookup/dmr.txt</span></td><td>1.5 "
      "KB</td><td class='url-cell'>" + server_->url("/lists/dmr") + "</td></tr>",
      "<tr><td><strong>YSF</strong></td><td><span class='mono'>/lookup/ysf.txt</span></td>"
      "<td>Missing</td><td class='url-cell'>http://lists.example/ysf?a=1&amp;b=&lt;2&gt;</td></tr>",
      "<tr><td><strong>NXDN</strong></td><td><span class='mono'>/lookup/nxdn.txt</span></td>"
      "<td>Missing</td>",
  };
  for (const std::string& row : rows) EXPECT_NE(page.find(row), std::string::npos) << row;
  // The override rows, each with the default source as its placeholder.
  EXPECT_NE(page.find(std::string("<label for='target_list_ysf_url'>YSF source override URL</label>")),
            std::string::npos);
  EXPECT_NE(page.find("value='http://lists.example/ysf?a=1&amp;b=&lt;2&gt;'"), std::string::npos);
  // Every mode ticked for the update.
  for (const char* field : {"mode_dmr", "mode_dstar", "mode_ysf", "mode_p25", "mode_nxdn"}) {
    EXPECT_NE(page.find(std::string("name='") + field + "' value='1' checked>"), std::string::npos)
        << field;
  }
}

// A cache entry for DMR 262 is planted so the save can be shown to empty the lookup cache.
TEST_F(TargetListsPageTest, SaveStoresTrimmedSourcesAndRefusesWhatItCannotStore) {
  targetNameLookupCacheSlot("DMR", "262", true)->found = false;
  // target_list_lookup_enabled is left out, which turns lookup off. A blank base URL falls back to
  // the default, the DMR override is trimmed, a P25 value that is no URL is stored as given, and
  // the absent YSF field leaves that override empty.
  const HttpReply saved = postForm("/app/target-lists/save",
                                   {{"target_list_base_url", "  "},
                                    {"target_list_dmr_url", "  http://a.example/dmr  "},
                                    {"target_list_p25_url", "not a url"}});
  EXPECT_EQ(saved.status, 200);
  EXPECT_EQ(messagePageOf(saved.body).title, "&#10003; Target-list settings saved");
  EXPECT_FALSE(cfg.targetListLookupEnabled);
  EXPECT_EQ(cfg.targetListBaseUrl, TARGET_LIST_BASE_URL_DEFAULT);
  EXPECT_EQ(cfg.targetListDmrUrl, "http://a.example/dmr");
  EXPECT_EQ(cfg.targetListP25Url, "not a url");
  EXPECT_EQ(cfg.targetListYsfUrl, "");
  // A successful save clears the cache, so names found under the old sources are not reused.
  EXPECT_EQ(targetNameLookupCacheIndex("DMR", "262"), -1);
  const std::string file = configFile();
  EXPECT_NE(file.find("\"target_list_dmr_url\": \"http://a.example/dmr\""), std::string::npos) << file;
  EXPECT_NE(file.find("\"target_list_lookup_enabled\": false"), std::string::npos) << file;

  // A URL past its cap: refused whole, nothing changed.
  const HttpReply tooLong = postForm("/app/target-lists/save",
                                     {{"target_list_lookup_enabled", "1"},
                                      {"target_list_nxdn_url", "http://x/" + std::string(600, 'a')}});
  EXPECT_EQ(tooLong.status, 400);
  EXPECT_EQ(messagePageOf(tooLong.body).lead, "NXDN source override URL is longer than 512 characters.");
  EXPECT_FALSE(cfg.targetListLookupEnabled);
  EXPECT_EQ(configFile(), file);

  // A folder where the settings file must go.
  unlink("sdcard/config.json");
  mkdir("sdcard/config.json", 0755);
  const HttpReply failed = postForm("/app/target-lists/save", {{"target_list_lookup_enabled", "1"}});
  EXPECT_EQ(failed.status, 400);
  EXPECT_EQ(messagePageOf(failed.body).title, "&#9888; Target-list settings not saved");
  EXPECT_EQ(messagePageOf(failed.body).lead, "The settings could not be written to the SD card.");
  rmdir("sdcard/config.json");
}

// DMR's source serves a fixture list while YSF answers 404. YSF's old file is put on the card
// first to show it survives the failure.
TEST_F(TargetListsPageTest, UpdateRunsEveryTickedModeAndKeepsTheListsThatFailed) {
  ASSERT_TRUE(server_->serve("/lists/dmr", "services/target_lists/dmr_small.txt"));
  ASSERT_TRUE(server_->serve("/lists/ysf", "", 404));
  mkdir("sdcard/lookup", 0755);
  writeHostFile("sdcard/lookup/ysf.txt", kOldYsfList);
  targetNameLookupCacheSlot("DMR", "262", true)->found = false;

  // One failed mode makes the whole update answer 400, yet every ticked mode still reports its own
  // result in the detail, joined by " | ".
  const HttpReply reply = update({{"mode_ysf", "1"}, {"mode_dmr", "1"}});
  EXPECT_EQ(reply.status, 400);
  const MessagePage page = messagePageOf(reply.body);
  EXPECT_EQ(page.title, "&#9888; Target-list update finished with errors");
  EXPECT_EQ(page.lead, "At least one selected list could not be downloaded or converted.");
  // The rest of DMR's text depends on the fixture list, so it is captured rather than spelled out,
  // and reused below to show that a repeat DMR-only update reports the same.
  const std::string dmrSaved = page.detail.substr(0, page.detail.find(" | "));
  EXPECT_EQ(dmrSaved.rfind("DMR: Saved ", 0), 0u) << page.detail;
  EXPECT_EQ(page.detail.substr(page.detail.find(" | ")),
            " | YSF: Target list download failed for YSF (HTTP 404): HTTP 404.");
  EXPECT_EQ(listFile("ysf.txt"), kOldYsfList);
  EXPECT_EQ(listFile("dmr.txt").rfind("# Quorrel target-name list\n", 0), 0u);
  // DMR's successful install clears the cache even though YSF failed in the same update.
  EXPECT_EQ(targetNameLookupCacheIndex("DMR", "262"), -1);
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);  // in the page's order, not the form's
  EXPECT_EQ(requests[0].path, "/lists/dmr");
  EXPECT_EQ(requests[1].path, "/lists/ysf");

  // With only DMR ticked and its source serving, the status is 200 and the detail holds the DMR
  // part alone.
  const HttpReply good = update({{"mode_dmr", "1"}});
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(messagePageOf(good.body).title, "&#10003; Target lists updated");
  EXPECT_EQ(messagePageOf(good.body).detail, dmrSaved);

  // Refused before anything is sent (no source, a local file): answered at once, no turn needed.
  cfg.targetListDmrUrl = "file://sdcard/config.json";
  cfg.targetListBaseUrl = "file://sdcard/%MODE%.txt";
  const HttpReply refused = quietly("/app/target-lists/update", {{"mode_dmr", "1"}, {"mode_nxdn", "1"}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(messagePageOf(refused.body).detail,
            "DMR: Target list download failed for DMR (HTTP -1): HTTP begin failed.. | NXDN: Target list "
            "download failed for NXDN (HTTP -1): HTTP begin failed..");
  EXPECT_EQ(server_->requests().size(), 3u);
}

// YSF is served with the trickle option, so the update is still waiting on YSF while the checks
// below run, as the refused second update and the unchanged ysf.txt show.
TEST_F(TargetListsPageTest, WhileAListTricklesInTheWebUiServesAndAClosedPageStopsTheUpdate) {
  ASSERT_TRUE(server_->serve("/lists/dmr", "services/target_lists/dmr_small.txt"));
  ASSERT_TRUE(server_->serve("/lists/ysf", "services/target_lists/dmr_small.txt", {200, "trickle", ""}));
  mkdir("sdcard/lookup", 0755);
  writeHostFile("sdcard/lookup/ysf.txt", kOldYsfList);

  // The update goes over a socket the test keeps open instead of through update(), leaving this
  // thread free to run turns and other exchanges while that reply is pending.
  const int waiting = connectLoopback(port_);
  ASSERT_GE(waiting, 0);
  ASSERT_TRUE(sendRaw(waiting, rawUpdate({{"mode_dmr", "1"}, {"mode_ysf", "1"}})));
  // DMR is taken in and installed on a turn; then YSF is asked for.
  ASSERT_TRUE(turnsUntil([] { return server_->requests().size() == 2; }));
  EXPECT_EQ(listFile("dmr.txt").rfind("# Quorrel target-name list\n# Format: target|name\n# Mode: DMR\n", 0), 0u);

  // The web UI answers meanwhile: the page already counts the new DMR list.
  const HttpReply page = exchangeInTurns("GET /app/target-lists HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(page.status, 200);
  // The expected size comes from the freshly installed DMR file, so the page must read the card at
  // request time rather than show a figure from before the update.
  EXPECT_NE(page.body.find("<td><span class='mono'>/lookup/dmr.txt</span></td><td>" +
                           std::to_string(listFile("dmr.txt").size()) + " bytes</td>"),
            std::string::npos);
  // A second update while the first is waited for is refused and changes nothing.
  const HttpReply second = update({{"mode_nxdn", "1"}});
  EXPECT_EQ(second.status, 400);
  EXPECT_EQ(messagePageOf(second.body).title, "&#9888; Target-list update already running");
  EXPECT_EQ(server_->requests().size(), 2u);
  bool closed = false;
  EXPECT_EQ(readNow(waiting, &closed), "");
  EXPECT_FALSE(closed) << "the first page still waits for its answer";

  // The waiting page is closed: the list in flight keeps its old file, and the next update runs.
  close(waiting);
  ASSERT_TRUE(server_->serve("/lists/nxdn", "services/target_lists/dmr_small.txt"));
  EXPECT_EQ(update({{"mode_nxdn", "1"}}).status, 200);
  EXPECT_EQ(listFile("ysf.txt"), kOldYsfList);
  EXPECT_EQ(listFile("nxdn.txt").rfind("# Quorrel target-name list\n# Format: target|name\n# Mode: NXDN\n", 0), 0u);
}

// mode_pocsag is not one of the list modes, so nothing counts as ticked. Neither refusal makes any
// request to the source server.
TEST_F(TargetListsPageTest, UpdateRefusesWithoutModesOrNetworkAndFetchesNothing) {
  const HttpReply none = quietly("/app/target-lists/update", {{"mode_pocsag", "1"}});
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(messagePageOf(none.body).title, "&#9888; No target lists selected");
  EXPECT_EQ(messagePageOf(none.body).detail, "Nothing was downloaded or changed.");

  WiFi.testSetStatus(WL_DISCONNECTED);
  const HttpReply offline = quietly("/app/target-lists/update", {{"mode_dmr", "1"}});
  EXPECT_EQ(offline.status, 400);
  EXPECT_EQ(messagePageOf(offline.body).title, "&#9888; Target-list update failed");
  EXPECT_EQ(messagePageOf(offline.body).lead,
            "WiFi is not connected, so the device cannot download target lists right now.");
  EXPECT_EQ(server_->requests().size(), 0u);
}

}  // namespace
