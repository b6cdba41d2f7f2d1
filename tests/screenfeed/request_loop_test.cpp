// The screen-mirror messages: touches, frame requests, chunking, console lines.
#include "request_loop.h"

#include "peer_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace {

// Blanks around a number and text after y ("px", ",3") are accepted, as are signs. A value past
// int range, a missing number, a wrong separator, a lower-case prefix or a leading blank makes the
// parse fail.
TEST(ScreenfeedMessages, TouchParsing) {
  struct {
    const char* text;
    bool ok;
    int x, y;
  } cases[] = {
      {"TOUCH:10,20", true, 10, 20},
      {"TOUCH: 12 ,34px", true, 12, 34},
      {"TOUCH:-10,+5", true, -10, 5},
      {"TOUCH:0,0", true, 0, 0},
      {"TOUCH:2147483647,-2147483648", true, 2147483647, -2147483648},
      {"TOUCH:2147483648,1", false, 0, 0},
      {"TOUCH:12;34", false, 0, 0},
      {"TOUCH:10", false, 0, 0},
      {"TOUCH:a,b", false, 0, 0},
      {"TOUCH:,5", false, 0, 0},
      {"TOUCH:5,", false, 0, 0},
      {"touch:10,20", false, 0, 0},
      {" TOUCH:10,20", false, 0, 0},
      {"TOUCH:1,2,3", true, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // x and y start at -99 and are checked only on success, so nothing is required of them after a
    // failed parse.
    int x = -99, y = -99;
    EXPECT_EQ(parse_touch_message(c.text, x, y), c.ok);
    if (c.ok) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }
  }
}

TEST(ScreenfeedMessages, FrameRequestAnywhereInTheText) {
  // The match is a case-sensitive substring search, so surrounding bytes do not matter.
  EXPECT_TRUE(contains_request_frame("REQUEST_FRAME"));
  EXPECT_TRUE(contains_request_frame("aREQUEST_FRAMEb"));
  EXPECT_FALSE(contains_request_frame("request_frame"));
  EXPECT_FALSE(contains_request_frame("REQUEST FRAME"));
}

TEST(ScreenfeedMessages, ChunkLengths) {
  using V = std::vector<size_t>;
  // 20000 = 2 * 8192 + 3616. An exact multiple has no empty tail chunk, a zero length gives no
  // chunks, and a chunk size larger than the data gives a single chunk.
  EXPECT_EQ(chunk_lengths(20000, 8192), V({8192, 8192, 3616}));
  EXPECT_EQ(chunk_lengths(16384, 8192), V({8192, 8192}));
  EXPECT_EQ(chunk_lengths(5000, 8192), V({5000}));
  EXPECT_EQ(chunk_lengths(3, 1), V({1, 1, 1}));
  EXPECT_EQ(chunk_lengths(0, 8192), V());
  EXPECT_EQ(chunk_lengths(100, 4294967295u), V({100}));
}

TEST(ScreenfeedMessages, PeerTextIsShownWithoutControlBytes) {
  struct {
    std::string in, out;
  } cases[] = {
      {"REQUEST_FRAME", "REQUEST_FRAME"},
      {"TOUCH:1,2", "TOUCH:1,2"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"line\r\nnext\t\x7f", "line\\x0d\\x0anext\\x09\\x7f"},
      {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},
      {"back\\slash", "back\\x5cslash"},
  };
  // Bytes below 0x20, 0x7F, every byte from 0x80 up and the backslash itself become lower-case
  // \xNN. Because a literal backslash is escaped too, input that already contains "\x1b" cannot be
  // mistaken for an escaped control byte.
  for (const auto& c : cases) EXPECT_EQ(printable_message(c.in), c.out);
}

// Hands out prepared bytes as the "JPEG" and remembers the touches.
class FakeSource : public FrameSource {
public:
  std::vector<uint8_t> jpeg;
  // Setting `fail` makes capture_jpeg throw, which lets a test follow the loop's error path;
  // `touches` records each call to move_mouse_from_touch.
  bool fail = false;
  std::vector<std::pair<int, int>> touches;
  std::vector<uint8_t> capture_jpeg(int, int, int) override {
    if (fail) throw std::runtime_error("X screen capture failed");
    return jpeg;
  }
  void move_mouse_from_touch(int x, int y, int, int) override { touches.push_back({x, y}); }
};

class ScreenfeedFrameSend : public ::testing::Test {
protected:
  void SetUp() override {
    // The receiver prints "READY <port>" and then opens with REQUEST_FRAME. SetUp takes that
    // request, so each test starts with the socket ready for a frame.
    std::string line = peer_.start({QUORREL_PYTHON, QUORREL_TEST_SOURCE_DIR "/fixtures/mirror_receiver.py", "frames"});
    ASSERT_EQ(std::sscanf(line.c_str(), "READY %d", &port_), 1);
    ASSERT_TRUE(ws_.connect("127.0.0.1", port_));
    std::string request;
    ASSERT_TRUE(ws_.read_text_message(request));
    ASSERT_EQ(request, "REQUEST_FRAME");
  }
  PeerProcess peer_;
  int port_ = 0;
  WebSocketClient ws_;
};

TEST_F(ScreenfeedFrameSend, HeaderThenChunksThenTheCounterLine) {
  FakeSource source;
  source.jpeg.assign(20000, 0xAB);
  Config cfg;
  // The counter starts at 4 and the line shows #5, so send_one_frame advances it before printing.
  uint64_t counter = 4;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(send_one_frame(ws_, source, cfg, counter));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Frame request accepted; capture start... done, 20000 bytes; send header..."
            " chunks... done (#5)\n");
  std::string report;
  ASSERT_TRUE(ws_.read_text_message(report));
  // The receiver replies with the chunk lengths it got; with the default chunk size these match
  // chunk_lengths(20000, 8192).
  EXPECT_EQ(report, "ok chunks=8192,8192,3616");
}

TEST_F(ScreenfeedFrameSend, ACaptureFailureEndsTheConnectionWithAStreamingError) {
  FakeSource source;
  source.fail = true;
  Config cfg;
  std::atomic<bool> running(true);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The pending "REQUEST_FRAME" was taken in SetUp; the loop asks the socket again,
  // so give it one more request through a second connection of the same scenario.
  WebSocketClient second;
  ASSERT_TRUE(second.connect("127.0.0.1", port_));
  request_driven_loop(second, source, cfg, running);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  // A capture failure clears `running`, which stops request_driven_loop rather than leaving it to
  // wait for the next request.
  EXPECT_FALSE(running);
  EXPECT_NE(out.find("RX text len=13: [REQUEST_FRAME]\n"), std::string::npos) << out;
  // The frame line stays open: the failure is told on stderr.
  const std::string open = "RX text len=13: [REQUEST_FRAME]\nFrame request accepted; capture start...";
  EXPECT_TRUE(out.size() >= open.size() && out.compare(out.size() - open.size(), open.size(), open) == 0)
      << out;
  EXPECT_EQ(err, "Streaming error: X screen capture failed\n");
}

}  // namespace
