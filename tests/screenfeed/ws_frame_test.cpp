// WebSocket framing and handshake texts, without a socket.
#include "ws_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each int is cut to its low byte, so the tables can be written as plain numbers.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(static_cast<uint8_t>(b));
  return out;
}

TEST(ScreenfeedFrame, LengthFormsAndMasking) {
  const uint8_t mask[4] = {0x12, 0x34, 0x56, 0x78};
  struct Case {
    size_t length;
    std::vector<uint8_t> header;  // everything before the masking key
  } cases[] = {
      {0, bytes({0x81, 0x80})},
      {125, bytes({0x81, 0xFD})},
      {126, bytes({0x81, 0xFE, 0x00, 0x7E})},
      {65535, bytes({0x81, 0xFE, 0xFF, 0xFF})},
      {65536, bytes({0x81, 0xFF, 0, 0, 0, 0, 0, 1, 0, 0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> payload(c.length);
    for (size_t i = 0; i < payload.size(); i++) payload[i] = static_cast<uint8_t>(i * 7);
    // The first byte 0x81 is FIN plus text, and the mask bit 0x80 is always set in the second
    // byte. Lengths up to 125 go in that byte; 126 and up to 65535 use marker 126 (0xFE) and 16
    // big-endian bits; 65536 uses marker 127 (0xFF) and 64 big-endian bits.
    std::vector<uint8_t> f = encode_frame(WS_OP_TEXT, payload.data(), payload.size(), mask);
    // A frame is the header, then the 4-byte key, then the payload, and the payload is the same
    // length as the input.
    ASSERT_EQ(f.size(), c.header.size() + 4 + c.length);
    EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + c.header.size()), c.header);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + c.header.size(), f.begin() + c.header.size() + 4),
              bytes({0x12, 0x34, 0x56, 0x78}));
    for (size_t i = 0; i < c.length; i++) {
      // Payload byte i is XORed with key byte i % 4.
      ASSERT_EQ(f[c.header.size() + 4 + i], payload[i] ^ mask[i % 4]) << i;
    }
    // And our own reader takes it back apart.
    FrameHeader h;
    size_t needed = 0;
    ASSERT_EQ(decode_frame_header(f.data(), f.size(), &h, &needed), HeaderStatus::Ready);
    EXPECT_EQ(h.opcode, WS_OP_TEXT);
    EXPECT_TRUE(h.masked);
    EXPECT_EQ(h.length, c.length);
    // header_size counts the masking key, so it is the offset where the payload starts.
    EXPECT_EQ(h.header_size, c.header.size() + 4);
  }
  uint8_t pong[] = {'h', 'i'};
  // The first byte is 0x80 | opcode: pong 0xA gives 0x8A and binary 0x2 gives 0x82.
  EXPECT_EQ(encode_frame(WS_OP_PONG, pong, 2, mask)[0], 0x8A);
  EXPECT_EQ(encode_frame(WS_OP_BINARY, pong, 2, mask)[0], 0x82);
}

TEST(ScreenfeedFrame, HeaderReading) {
  struct Case {
    std::vector<uint8_t> data;
    HeaderStatus status;
    size_t needed;
    uint64_t length;
  } cases[] = {
      {bytes({}), HeaderStatus::NeedMore, 2, 0},
      {bytes({0x81}), HeaderStatus::NeedMore, 2, 0},
      {bytes({0x81, 0x05}), HeaderStatus::Ready, 2, 5},
      {bytes({0x81, 0x7E, 0x01}), HeaderStatus::NeedMore, 4, 0},
      {bytes({0x81, 0x7E, 0x01, 0x00}), HeaderStatus::Ready, 4, 256},
      {bytes({0x81, 0x7F, 0, 0, 0, 0}), HeaderStatus::NeedMore, 10, 0},
      {bytes({0x82, 0x7F, 0, 0, 0, 0, 1, 0, 0, 0}), HeaderStatus::Ready, 10, 16777216},
      {bytes({0x82, 0x7F, 0, 0, 0, 0, 1, 0, 0, 1}), HeaderStatus::TooLarge, 10, 0},
      {bytes({0x82, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
       HeaderStatus::TooLarge, 10, 0},
      // A masked frame needs its key too.
      {bytes({0x81, 0x85, 1, 2}), HeaderStatus::NeedMore, 6, 0},
      {bytes({0x81, 0x85, 1, 2, 3, 4}), HeaderStatus::Ready, 6, 5},
      {bytes({0x81, 0xFE, 0x00, 0x80, 1, 2, 3, 4}), HeaderStatus::Ready, 8, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.data));
    FrameHeader h;
    size_t needed = 0;
    EXPECT_EQ(decode_frame_header(c.data.data(), c.data.size(), &h, &needed), c.status);
    // `needed` is not checked for TooLarge, so that status does not require it to hold any value.
    if (c.status != HeaderStatus::TooLarge) {
      EXPECT_EQ(needed, c.needed);
    }
    if (c.status == HeaderStatus::Ready) {
      EXPECT_EQ(h.length, c.length);
      EXPECT_EQ(h.header_size, c.needed);
    }
  }
  // FIN and RSV bits do not matter; the opcode is the low four bits.
  uint8_t odd[] = {0x7A, 0x00};
  FrameHeader h;
  size_t needed;
  ASSERT_EQ(decode_frame_header(odd, 2, &h, &needed), HeaderStatus::Ready);
  EXPECT_EQ(h.opcode, WS_OP_PONG);
}

TEST(ScreenfeedFrame, Base64) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
               {"\xff\xfe\xfd", "//79"}};
  for (const auto& c : cases) {
    std::string in = c.in;
    EXPECT_EQ(base64_encode(reinterpret_cast<const uint8_t*>(in.data()), in.size()), c.out);
  }
}

TEST(ScreenfeedHandshake, RequestIsExactlyTheFixedText) {
  // The request must match byte for byte: CR LF line ends, version 13 and a blank line at the end.
  EXPECT_EQ(handshake_request("127.0.0.1", 81, "dGhlIHNhbXBsZSBub25jZQ=="),
            "GET / HTTP/1.1\r\nHost: 127.0.0.1:81\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\n\r\n");
  // The published example of the accept value.
  EXPECT_EQ(websocket_accept_for("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(ScreenfeedHandshake, ReplyNeedsStatus101AndTheMatchingAccept) {
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  const std::string good = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
  struct {
    std::string reply;
    bool accepted;
  } cases[] = {
      {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Accept: " + good + "\r\n\r\n", true},
      {"HTTP/1.1 101 Whatever\r\nsec-websocket-accept:  " + good + " \r\n\r\n", true},
      {"HTTP/1.0 101\r\nSec-WebSocket-Accept: " + good + "\r\n\r\n", true},
      {"HTTP/1.1 101 Switching Protocols\r\n\r\n", false},
      {"HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: x" + good + "\r\n\r\n", false},
      {"HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: " +
       websocket_accept_for("other") + "\r\n\r\n", false},
      {"HTTP/1.1 200 OK\r\nSec-WebSocket-Accept: " + good + "\r\n\r\n", false},
      {"HTTP/1.1 403 Forbidden\r\nX-Note: 101 \r\nSec-WebSocket-Accept: " + good + "\r\n\r\n",
       false},
      {"HTTP/1.1 1010 Odd\r\nSec-WebSocket-Accept: " + good + "\r\n\r\n", false},
      {"XTTP/1.1 101 Odd\r\nSec-WebSocket-Accept: " + good + "\r\n\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(handshake_reply_accepted(c.reply, key), c.accepted);
  }
}

}  // namespace
