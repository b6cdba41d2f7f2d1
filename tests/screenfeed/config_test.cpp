// The sender's config.txt: line rules, number reading, bounds and messages.
#include "config.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace {

// Each case parses `text` from scratch, then runs `check` on the resulting Config and compares the
// messages gathered on the way, in order and in full, with `messages`.
struct ConfigCase {
  const char* text;
  std::function<void(const Config&)> check;
  std::vector<std::string> messages;
};

// The skipped-lines case compares against `defaults`, a default-built Config, so it holds whatever
// ESP32_PORT starts at; the other cases use literal numbers.
TEST(ScreenfeedConfig, TextReadsIntoTheRecord) {
  const Config defaults;
  const ConfigCase cases[] = {
      {"", [&](const Config& c) {
         EXPECT_EQ(c.esp32_ip, "192.168.0.1");
         EXPECT_EQ(c.esp32_port, 81);
         EXPECT_EQ(c.monitor_number, 2);
         EXPECT_EQ(c.target_fps, 12);
         EXPECT_EQ(c.jpeg_quality, 35);
         EXPECT_EQ(c.chunk_size, 8192u);
         EXPECT_EQ(c.output_width, 320);
         EXPECT_EQ(c.output_height, 240);
       }, {}},
      {"ESP32_IP=10.0.0.5\nESP32_PORT=8080\nMONITOR_NUMBER=3\nTARGET_FPS=5\nJPEG_QUALITY=80\n"
       "CHUNK_SIZE=4096\nOUTPUT_WIDTH=800\nOUTPUT_HEIGHT=480\n",
       [](const Config& c) {
         EXPECT_EQ(c.esp32_ip, "10.0.0.5");
         EXPECT_EQ(c.esp32_port, 8080);
         EXPECT_EQ(c.monitor_number, 3);
         EXPECT_EQ(c.target_fps, 5);
         EXPECT_EQ(c.jpeg_quality, 80);
         EXPECT_EQ(c.chunk_size, 4096u);
         EXPECT_EQ(c.output_width, 800);
         EXPECT_EQ(c.output_height, 480);
       }, {}},
      // Bounds.
      {"JPEG_QUALITY=0\nESP32_PORT=70000\nOUTPUT_WIDTH=0\nOUTPUT_HEIGHT=-3\nMONITOR_NUMBER=0\n"
       "TARGET_FPS=-1\nCHUNK_SIZE=0",
       [](const Config& c) {
         // Values below range are raised without a message: quality, width, height, monitor, fps
         // and chunk size to 1, and a port of 70000 is lowered to 65535.
         EXPECT_EQ(c.jpeg_quality, 1);
         EXPECT_EQ(c.esp32_port, 65535);
         EXPECT_EQ(c.output_width, 1);
         EXPECT_EQ(c.output_height, 1);
         EXPECT_EQ(c.monitor_number, 1);
         EXPECT_EQ(c.target_fps, 1);
         EXPECT_EQ(c.chunk_size, 1u);
       }, {}},
      {"JPEG_QUALITY=250\nESP32_PORT=-5\nOUTPUT_WIDTH=100000",
       [](const Config& c) {
         // Quality stops at 100 and the port at 1 from below, but width has no upper bound, so
         // 100000 is kept as written.
         EXPECT_EQ(c.jpeg_quality, 100);
         EXPECT_EQ(c.esp32_port, 1);
         EXPECT_EQ(c.output_width, 100000);
       }, {}},
      // Comments, quotes, blanks and CR LF.
      {"ESP32_PORT = \"8080\"   # the display's port\r\nESP32_IP='127.0.0.1'\r\n",
       [](const Config& c) {
         // Blanks around '=' and the value are dropped, a matching pair of double or single quotes
         // is removed, an unquoted '#' starts a comment, and the CR of a CR LF ending is removed
         // too.
         EXPECT_EQ(c.esp32_port, 8080);
         EXPECT_EQ(c.esp32_ip, "127.0.0.1");
       }, {}},
      {"ESP32_IP=\"a#b\"", [](const Config& c) { EXPECT_EQ(c.esp32_ip, "\"a"); }, {}},
      {"ESP32_IP=\"x'", [](const Config& c) { EXPECT_EQ(c.esp32_ip, "\"x'"); }, {}},
      {"ESP32_IP=\" spaced \"", [](const Config& c) { EXPECT_EQ(c.esp32_ip, " spaced "); }, {}},
      {"ESP32_IP=", [](const Config& c) { EXPECT_EQ(c.esp32_ip, ""); }, {}},
      {"ESP32_IP=a=b=c", [](const Config& c) { EXPECT_EQ(c.esp32_ip, "a=b=c"); }, {}},
      {"ESP32_PORT=\" 9000\"", [](const Config& c) { EXPECT_EQ(c.esp32_port, 9000); }, {}},
      {"ESP32_PORT=8080abc\nJPEG_QUALITY=+50", [](const Config& c) {
         // The leading number is read and trailing text is dropped silently, so "8080abc" gives
         // 8080; a '+' sign is accepted.
         EXPECT_EQ(c.esp32_port, 8080);
         EXPECT_EQ(c.jpeg_quality, 50);
       }, {}},
      // Lines that are skipped without a word.
      {"esp32_port=9000\n=5\nESP32_PORT\n# ESP32_PORT=1\nUNKNOWN=1\n   \n",
       [&](const Config& c) { EXPECT_EQ(c.esp32_port, defaults.esp32_port); }, {}},
      // Invalid numbers keep the earlier value and say so.
      {"ESP32_PORT=abc", [](const Config& c) { EXPECT_EQ(c.esp32_port, 81); },
       {"Ignoring invalid config value for ESP32_PORT: abc"}},
      {"ESP32_PORT=9000\nESP32_PORT=\"x1\"\n", [](const Config& c) { EXPECT_EQ(c.esp32_port, 9000); },
       {"Ignoring invalid config value for ESP32_PORT: x1"}},
      {"OUTPUT_WIDTH=2147483647\nOUTPUT_HEIGHT=2147483648\nMONITOR_NUMBER=-2147483648\n"
       "JPEG_QUALITY=-2147483649",
       [](const Config& c) {
         // Only values that fit an int are read: 2147483647 is kept, and -2147483648 is read and
         // then raised to 1. 2147483648 and -2147483649 overflow, so they are reported and the
         // earlier 240 and 35 stay.
         EXPECT_EQ(c.output_width, 2147483647);
         EXPECT_EQ(c.output_height, 240);
         EXPECT_EQ(c.monitor_number, 1);
         EXPECT_EQ(c.jpeg_quality, 35);
       },
       {"Ignoring invalid config value for OUTPUT_HEIGHT: 2147483648",
        "Ignoring invalid config value for JPEG_QUALITY: -2147483649"}},
      {"TARGET_FPS=fast", [](const Config& c) { EXPECT_EQ(c.target_fps, 12); },
       {"Ignoring invalid config value for TARGET_FPS: fast"}},
      {"CHUNK_SIZE=4294967295", [](const Config& c) { EXPECT_EQ(c.chunk_size, 4294967295u); }, {}},
      {"CHUNK_SIZE=4294967296\nCHUNK_SIZE=-1\nCHUNK_SIZE=99999999999999999999",
       [](const Config& c) { EXPECT_EQ(c.chunk_size, 8192u); },
       {"Ignoring invalid config value for CHUNK_SIZE: 4294967296",
        "Ignoring invalid config value for CHUNK_SIZE: -1",
        "Ignoring invalid config value for CHUNK_SIZE: 99999999999999999999"}},
      {"CHUNK_SIZE=-0", [](const Config& c) { EXPECT_EQ(c.chunk_size, 1u); }, {}},
  };
  // A fresh message vector per case means a message from an earlier case can never satisfy a later
  // one.
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> messages;
    c.check(parse_config_text(c.text, &messages));
    EXPECT_EQ(messages, c.messages);
  }
}

TEST(ScreenfeedConfig, TrimDropsBlanksTabsAndLineEnds) {
  // Only space, tab, CR and LF are trimmed, from both ends; inner blanks stay, and a vertical tab
  // counts as text.
  EXPECT_EQ(trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(trim(" \t\r\n"), "");
  EXPECT_EQ(trim(""), "");
  EXPECT_EQ(trim("\va\v"), "\va\v");
}

class ScreenfeedConfigFile : public TempWorkingDir {};

// A missing file and a directory in its place give the same stderr line, and both leave the
// default address and port.
TEST_F(ScreenfeedConfigFile, MissingOrUnreadableFileSaysSoAndKeepsTheDefaults) {
  const std::string notFound =
      "config.txt not found; using default ESP32_IP=192.168.0.1 ESP32_PORT=81\n";
  testing::internal::CaptureStderr();
  Config c = load_config(at("config.txt"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), notFound);
  EXPECT_EQ(c.esp32_port, 81);
  // mkdir returns 0 on success; asserting it keeps a failed setup from looking like the not-found
  // path.
  ASSERT_EQ(mkdir(at("folder").c_str(), 0755), 0);
  testing::internal::CaptureStderr();
  c = load_config(at("folder"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), notFound);
  EXPECT_EQ(c.esp32_ip, "192.168.0.1");
}

TEST_F(ScreenfeedConfigFile, FileMessagesGoToStderr) {
  // Messages from a file load reach stderr one per line, ending in a newline that the strings in
  // the parse vector do not have.
  writeHostFile(at("config.txt"), "ESP32_IP=127.0.0.1\nESP32_PORT=x\n");
  testing::internal::CaptureStderr();
  Config c = load_config(at("config.txt"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Ignoring invalid config value for ESP32_PORT: x\n");
  EXPECT_EQ(c.esp32_ip, "127.0.0.1");
}

}  // namespace
