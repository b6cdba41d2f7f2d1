// The firmware page: the upload is judged while it streams, the result page
// says why it failed, and only a good image arms the restart.
#include <gtest/gtest.h>

#include <string>

#include "manual_clock.h"
#include "state/globals.h"
#include "web/firmware_page.h"
#include "web_ui_fixture.h"

namespace {

// Resets the three OTA globals both before and after each test, so that a verdict or an armed
// restart left by one test never shows up as the starting state of the next.
class FirmwarePageTest : public WebUiTest {
protected:
  void SetUp() override {
    WebUiTest::SetUp();
    otaUpdateSuccessful = false;
    otaRestartArmed = false;
    otaRestartAt = 0;
  }
  void TearDown() override {
    otaUpdateSuccessful = false;
    otaRestartArmed = false;
    otaRestartAt = 0;
    WebUiTest::TearDown();
  }
  // Builds a test image of `size` bytes filled with 'x', with `first` as its first byte. The
  // default 0xE9 is the byte the wrong-byte message demands. A size of 0 gives an empty string, so
  // there is no first byte to set.
  static std::string image(size_t size, char first = '\xE9') {
    std::string bytes(size, 'x');
    if (size > 0) bytes[0] = first;
    return bytes;
  }
};

// The detail line shared by every failed verdict in the table below.
const char kFailedDetail[] = "Verify that the uploaded .bin matches this board and try again.";

TEST_F(FirmwarePageTest, EachUploadIsJudgedOnItsOwn) {
  const std::string wrongName =
      "Invalid OTA file. Upload only the application .bin file, not .ino, .zip, .bin.gz, "
      "bootloader, partitions, or merged-flash files.";
  const std::string wrongByte =
      "Invalid ESP32 application image. The first byte is not 0xE9. Do not upload source, zip, "
      "gzip, bootloader, partition-table, or merged-flash images via OTA.";
  const struct Case {
    const char* query;
    const char* name;
    std::string bytes;
    std::string lead;  // "" for a good image
    // Expected otaBytesWritten: 0 where the name or the first byte is refused before anything is
    // written, and the full count where only the size check fails afterwards.
    size_t written;
  } cases[] = {
      {"?size=9000", "app.bin", image(9000), "", 9000},  // more than one chunk
      {"", "FIRMWARE.BIN", image(5), "", 5},             // the name check ignores case
      {"?size=0", "app.bin", image(5), "", 5},           // no size: no size check
      {"?size=abc", "app.bin", image(5), "", 5},
      {"?size=1000", "app.bin", image(999),
       "OTA upload size mismatch. Expected 1000 B, wrote 999 B.", 999},
      {"?size=3145728", "app.bin", image(1536),
       "OTA upload size mismatch. Expected 3.00 MB, wrote 1.5 KB.", 1536},
      {"", "app.bin.gz", image(5), wrongName, 0},
      {"", "sketch.ino", image(5), wrongName, 0},
      {"", "app.bin", image(5, 'M'), wrongByte, 0},
      {"", "app.bin", "", "OTA upload ended with zero bytes written.", 0},
  };
  // The fixture resets nothing between cases. A failing case that follows a good one must
  // therefore clear otaUpdateSuccessful and otaRestartArmed through its own upload.
  for (const Case& c : cases) {
    const HttpReply reply = postFiles(std::string("/app/ota") + c.query, {{c.name, c.bytes}}, "firmware");
    const MessagePage page = messagePageOf(reply.body);
    // Every reply closes the connection, whatever the verdict.
    EXPECT_NE(reply.head.find("Connection: close"), std::string::npos);
    if (c.lead.empty()) {
      EXPECT_EQ(reply.status, 200) << c.name << c.query;
      EXPECT_EQ(page.title, "&#10003; Firmware updated");
      EXPECT_EQ(page.lead,
                "The firmware image was checked and accepted; this desktop build has no flash to write it to.");
      EXPECT_EQ(page.detail,
                "The program ends in a few seconds, where the board would reboot into the new image. Start it "
                "again, then reload the web UI.");
      EXPECT_TRUE(otaUpdateSuccessful && otaRestartArmed);
      // A good image arms the restart for 3500 ms after the time the test reads from millis().
      EXPECT_EQ(otaRestartAt, millis() + 3500);
    } else {
      EXPECT_EQ(reply.status, 400) << c.name << c.query;
      EXPECT_EQ(page.title, "&#9888; OTA update failed");
      EXPECT_EQ(page.lead, c.lead) << c.name << c.query;
      EXPECT_EQ(page.detail, kFailedDetail);
      EXPECT_FALSE(otaUpdateSuccessful || otaRestartArmed) << c.name << c.query;
    }
    // Checked for both outcomes. For example, "?size=1000" with 999 bytes writes all 999 and is
    // only then refused for the size mismatch.
    EXPECT_EQ(otaBytesWritten, c.written) << c.name << c.query;
  }
}

TEST_F(FirmwarePageTest, InSetupModeTheSuccessPageSaysTheProgramRunsOn) {
  // Cleared right after the post so that setup mode does not carry into later tests.
  setupRequired = true;
  const MessagePage page = messagePageOf(postFiles("/app/ota", {{"app.bin", image(64)}}, "firmware").body);
  setupRequired = false;
  EXPECT_EQ(page.title, "&#10003; Firmware updated");
  EXPECT_EQ(page.detail, "The display is in setup mode, so the program runs on.");
}

// The first post arms a restart. Each following post has no file part: a multipart type with an
// empty body, a urlencoded form, and a bare empty body. Each must get its own 400 rather than the
// earlier success.
TEST_F(FirmwarePageTest, APostWithoutAFilePartNeverRepeatsAnEarlierVerdict) {
  ASSERT_EQ(postFiles("/app/ota", {{"app.bin", image(64)}}, "firmware").status, 200);
  for (const HttpReply& reply :
       {post("/app/ota", "", "multipart/form-data; boundary=XyZ"), postForm("/app/ota", {{"a", "b"}}),
        post("/app/ota", "")}) {
    EXPECT_EQ(reply.status, 400);
    const MessagePage page = messagePageOf(reply.body);
    EXPECT_EQ(page.title, "&#9888; OTA update failed");
    EXPECT_EQ(page.lead, "No firmware file was uploaded.");
  }
  // The image accepted before still restarts the display.
  EXPECT_TRUE(otaUpdateSuccessful && otaRestartArmed);
}

// Below 1024 the count is whole bytes. Below 1048576 it is KB with one decimal, so 1048575 rounds
// to "1024.0 KB". Above that it is MB with two decimals: 5000000000 / 1048576 ≈ 4768.37.
TEST_F(FirmwarePageTest, ByteCountsAndWriterErrorsInWords) {
  const struct {
    uint64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 B"},           {1023, "1023 B"},        {1024, "1.0 KB"},
               {1536, "1.5 KB"},     {1048575, "1024.0 KB"},  {1048576, "1.00 MB"},
               {3145728, "3.00 MB"}, {5000000000ull, "4768.37 MB"}};
  for (const auto& s : sizes) EXPECT_EQ(otaFormatBytes(s.bytes), s.text) << s.bytes;

  // A fresh begin has no error text and an abort has one. The final begin leaves the writer fresh
  // for later tests.
  Update.begin();
  EXPECT_EQ(otaErrorText(), "");
  Update.abort();
  EXPECT_EQ(otaErrorText(), "OTA update aborted.");
  Update.begin();
}

TEST_F(FirmwarePageTest, PageCarriesTheFormItsScriptAndTheActiveSidebarEntry) {
  const HttpReply reply = get("/app/ota");
  ASSERT_EQ(reply.status, 200);
  const std::string& page = reply.body;
  EXPECT_EQ(textBetween(page, "<h1>", "</h1>"), "&#128187; OTA firmware update");
  EXPECT_NE(page.find("<form id='ota-form' method='POST' action='/app/ota' "
                      "enctype='multipart/form-data'><input type='file' name='firmware' "
                      "id='firmware' accept='.bin,application/octet-stream' required>"),
            std::string::npos);
  EXPECT_NE(page.find("<span class='status-key'>OTA status</span><span class='status-val'>Desktop "
                      "simulator</span>"),
            std::string::npos);
  EXPECT_NE(page.find("<a class='side-link active' href='/app/ota'>"), std::string::npos);
  // The page script adds the chosen file's size to the action as `?size=`, which the size check
  // above compares against.
  EXPECT_NE(page.find("'/app/ota?size='+encodeURIComponent"), std::string::npos);
  // The route matches only the exact, case-sensitive path.
  for (const char* miss : {"/app/ota/", "/APP/OTA"}) EXPECT_EQ(get(miss).status, 404) << miss;
}

}  // namespace
