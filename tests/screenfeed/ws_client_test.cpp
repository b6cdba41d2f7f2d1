// The WebSocket client against a receiver written from the RFC in python
// (tests/fixtures/mirror_receiver.py), one scenario per receiver process.
#include "ws_client.h"

#include "peer_process.h"
#include "sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>

namespace {

class Receiver {
public:
  explicit Receiver(const std::string& scenario) {
    std::string line = peer_.start({QUORREL_PYTHON, QUORREL_TEST_SOURCE_DIR "/fixtures/mirror_receiver.py", scenario});
    if (std::sscanf(line.c_str(), "READY %d", &port_) != 1) port_ = 0;
  }
  int port() const { return port_; }

private:
  PeerProcess peer_;
  int port_ = 0;
};

std::string sha1Hex(const std::string& s) {
  auto d = sha1(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  std::string out;
  char buf[3];
  for (uint8_t b : d) {
    std::snprintf(buf, sizeof buf, "%02x", b);
    out += buf;
  }
  return out;
}

std::string field(const std::string& text, const std::string& name) {
  size_t at = text.find(name + "=");
  if (at == std::string::npos) return "";
  at += name.size() + 1;
  return text.substr(at, text.find(' ', at) - at);
}

TEST(ScreenfeedClient, FramesOfEveryLengthFormReachAStandardReceiver) {
  Receiver r("echo");
  ASSERT_NE(r.port(), 0);
  WebSocketClient ws;
  ASSERT_TRUE(ws.connect("127.0.0.1", r.port()));
  std::string previousKey;
  for (size_t length : {0, 1, 125, 126, 65535, 65536, 300000}) {
    SCOPED_TRACE(length);
    std::string payload(length, 'x');
    for (size_t i = 0; i < length; i++) payload[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(ws.send_text(payload));
    std::string reply;
    ASSERT_TRUE(ws.read_text_message(reply));
    EXPECT_EQ(field(reply, "op"), "1");
    EXPECT_EQ(field(reply, "fin"), "1");
    EXPECT_EQ(field(reply, "len"), std::to_string(length));
    EXPECT_EQ(field(reply, "sha1"), sha1Hex(payload));
    std::string key = field(reply, "key");
    EXPECT_EQ(key.size(), 8u) << "every frame is masked";
    EXPECT_NE(key, previousKey) << "a fresh masking key per frame";
    previousKey = key;
  }
  const uint8_t blob[] = {0, 1, 2, 255};
  ASSERT_TRUE(ws.send_binary(blob, sizeof blob));
  std::string reply;
  ASSERT_TRUE(ws.read_text_message(reply));
  EXPECT_EQ(field(reply, "op"), "2");
  EXPECT_EQ(field(reply, "len"), "4");
}

struct HandshakeCase {
  const char* scenario;
  bool connects;
};

void PrintTo(const HandshakeCase& c, std::ostream* os) { *os << c.scenario; }

class ScreenfeedHandshake : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(ScreenfeedHandshake, OnlyAProperUpgradeConnects) {
  Receiver r(GetParam().scenario);
  ASSERT_NE(r.port(), 0);
  WebSocketClient ws;
  EXPECT_EQ(ws.connect("127.0.0.1", r.port()), GetParam().connects);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, ScreenfeedHandshake,
    ::testing::Values(HandshakeCase{"echo", true}, HandshakeCase{"http10-101", true},
                      HandshakeCase{"no-accept", false}, HandshakeCase{"wrong-accept", false},
                      HandshakeCase{"status-200", false}, HandshakeCase{"101-in-header", false},
                      HandshakeCase{"endless", false}, HandshakeCase{"silent", false}),
    [](const ::testing::TestParamInfo<HandshakeCase>& info) {
      std::string name = info.param.scenario;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

TEST(ScreenfeedClient, NoListenerMeansNoConnection) {
  int port;
  {
    Receiver r("echo");
    port = r.port();
  }
  WebSocketClient ws;
  EXPECT_FALSE(ws.connect("127.0.0.1", port));
}

TEST(ScreenfeedClient, ANameThatDoesNotResolveIsReported) {
  WebSocketClient ws;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(ws.connect("no-such-host.invalid", 81));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "getaddrinfo failed for no-such-host.invalid:81\n");
}

TEST(ScreenfeedClient, MessageSentWithTheUpgradeReplyIsKept) {
  Receiver r("early");
  WebSocketClient ws;
  ASSERT_TRUE(ws.connect("127.0.0.1", r.port()));
  std::string message;
  ASSERT_TRUE(ws.read_text_message(message));
  EXPECT_EQ(message, "REQUEST_FRAME");
  ASSERT_TRUE(ws.read_text_message(message));
  EXPECT_EQ(message, "second");
}

// What read_text_message gives, message by message, until it fails.
std::vector<std::string> messagesOf(const char* scenario) {
  Receiver r(scenario);
  WebSocketClient ws;
  std::vector<std::string> got;
  if (!ws.connect("127.0.0.1", r.port())) return {"<no connection>"};
  std::string m;
  while (ws.read_text_message(m)) got.push_back(m.size() > 40 ? "<" + std::to_string(m.size()) + ">" : m);
  return got;
}

TEST(ScreenfeedClient, IncomingFramesByKind) {
  using V = std::vector<std::string>;
  // A ping is answered at once with a masked pong carrying its payload.
  EXPECT_EQ(messagesOf("ping"), V({"reply op=10 masked=1 payload=P-123"}));
  // Binary and pong frames are skipped; a masked server frame is unmasked.
  EXPECT_EQ(messagesOf("skip"), V({"masked-text", "plain"}));
  // Only the first fragment of a fragmented text arrives.
  EXPECT_EQ(messagesOf("fragmented"), V({"frag-a", "next"}));
  // 16 MiB is the largest payload taken; one byte more ends the connection unread.
  EXPECT_EQ(messagesOf("largest"), V({"<16777216>"}));
  EXPECT_EQ(messagesOf("oversize"), V());
  EXPECT_EQ(messagesOf("impossible"), V());
  EXPECT_EQ(messagesOf("close"), V());
  EXPECT_EQ(messagesOf("cut"), V());
}

// The display may wait up to 10 s between requests; the connection must outlast that.
TEST(ScreenfeedClient, AQuietSpellShorterThanTheDisplaysLongestIntervalKeepsTheConnection) {
  EXPECT_EQ(messagesOf("late"), std::vector<std::string>({"late"}));
}

// ...but a display that says nothing at all is given up (after 15 s), not waited for forever.
TEST(ScreenfeedClient, ASilentDisplayEndsTheConnection) {
  EXPECT_EQ(messagesOf("mute"), std::vector<std::string>());
}

}  // namespace
