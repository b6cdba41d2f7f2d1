// The target-list pages: the page's state, the source settings' save, and an
// update that downloads the ticked modes one after another.
#include <gtest/gtest.h>

#include <string>

#include "dashboard_server.h"
#include "sources/target_labels.h"
#include "web/target_lists_page.h"
#include "web_ui_fixture.h"

namespace {

const char kOldYsfList[] = "# Quorrel target-name list\n# Format: target|name\n# Mode: YSF\n1|Old room\n";

class TargetListsPageTest : public DashboardServerTest<WebUiTest> {
protected:
  static void SetUpTestSuite() {
    WebUiTest::SetUpTestSuite();
    DashboardServerTest::SetUpTestSuite();
  }
  void SetUp() override {
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
    cfg.targetListBaseUrl = server_->url("/lists/%MODE%").c_str();
    cfg.targetListLookupEnabled = true;
    clearTargetNameLookupCache();
    WiFi.testSetStatus(WL_CONNECTED);
  }
  void TearDown() override {
    WiFi.testSetStatus(WL_CONNECTED);
    clearTargetNameLookupCache();
    DashboardServerTest::TearDown();
  }
  static HttpReply quietly(const std::string& path, const FormFields& fields) {
    testing::internal::CaptureStdout();
    const HttpReply reply = postForm(path, fields);
    testing::internal::GetCapturedStdout();
    return reply;
  }
  static std::string listFile(const char* name) { return readHostFile(std::string("sdcard/lookup/") + name); }
};

TEST_F(TargetListsPageTest, PageShowsTheStateOfLookupNetworkAndEveryListFile) {
  cfg.targetListLookupEnabled = false;
  cfg.targetListYsfUrl = "http://lists.example/ysf?a=1&b=<2>";
  WiFi.testSetStatus(WL_DISCONNECTED);
  mkdir("sdcard/lookup", 0755);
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

TEST_F(TargetListsPageTest, SaveStoresTrimmedSourcesAndRefusesWhatItCannotStore) {
  targetNameLookupCacheSlot("DMR", "262", true)->found = false;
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

TEST_F(TargetListsPageTest, UpdateRunsEveryTickedModeAndKeepsTheListsThatFailed) {
  ASSERT_TRUE(server_->serve("/lists/dmr", "services/target_lists/dmr_small.txt"));
  ASSERT_TRUE(server_->serve("/lists/ysf", "", 404));
  mkdir("sdcard/lookup", 0755);
  writeHostFile("sdcard/lookup/ysf.txt", kOldYsfList);
  targetNameLookupCacheSlot("DMR", "262", true)->found = false;

  const HttpReply reply =
      quietly("/app/target-lists/update", {{"mode_ysf", "1"}, {"mode_dmr", "1"}});
  EXPECT_EQ(reply.status, 400);
  const MessagePage page = messagePageOf(reply.body);
  EXPECT_EQ(page.title, "&#9888; Target-list update finished with errors");
  EXPECT_EQ(page.lead, "At least one selected list could not be downloaded or converted.");
  const std::string dmrSaved = page.detail.substr(0, page.detail.find(" | "));
  EXPECT_EQ(dmrSaved.rfind("DMR: Saved ", 0), 0u) << page.detail;
  EXPECT_EQ(page.detail.substr(page.detail.find(" | ")),
            " | YSF: Target list download failed for YSF (HTTP 404): HTTP 404.");
  EXPECT_EQ(listFile("ysf.txt"), kOldYsfList);
  EXPECT_EQ(listFile("dmr.txt").rfind("# Quorrel target-name list\n", 0), 0u);
  EXPECT_EQ(targetNameLookupCacheIndex("DMR", "262"), -1);
  const auto requests = server_->requests();
  ASSERT_EQ(requests.size(), 2u);  // in the page's order, not the form's
  EXPECT_EQ(requests[0].path, "/lists/dmr");
  EXPECT_EQ(requests[1].path, "/lists/ysf");

  const HttpReply good = quietly("/app/target-lists/update", {{"mode_dmr", "1"}});
  EXPECT_EQ(good.status, 200);
  EXPECT_EQ(messagePageOf(good.body).title, "&#10003; Target lists updated");
  EXPECT_EQ(messagePageOf(good.body).detail, dmrSaved);
}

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
