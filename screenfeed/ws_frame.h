#pragma once
// WebSocket framing and the handshake texts: pure functions, no sockets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum : uint8_t {
  WS_OP_CONTINUATION = 0,
  WS_OP_TEXT = 1,
  WS_OP_BINARY = 2,
  WS_OP_CLOSE = 8,
  WS_OP_PING = 9,
  WS_OP_PONG = 10,
};

// Largest payload the client accepts from the display.
constexpr uint64_t WS_MAX_PAYLOAD = 16u * 1024u * 1024u;

std::string base64_encode(const uint8_t* data, size_t len);

// One final, masked frame: header, the masking key, the masked payload.
std::vector<uint8_t> encode_frame(uint8_t opcode, const uint8_t* payload, size_t len,
                                  const uint8_t mask[4]);

struct FrameHeader {
  uint8_t opcode = 0;
  bool masked = false;
  uint64_t length = 0;
  uint8_t mask[4] = {0, 0, 0, 0};
  size_t header_size = 0;  // bytes before the payload
};

enum class HeaderStatus { NeedMore, Ready, TooLarge };

// Reads a frame header from the first `available` bytes. NeedMore sets *needed to
// the byte count the header needs in all; TooLarge is a payload above WS_MAX_PAYLOAD.
HeaderStatus decode_frame_header(const uint8_t* data, size_t available, FrameHeader* out,
                                 size_t* needed);

// XORs the payload with the masking key (masking and unmasking are the same).
void apply_mask(uint8_t* payload, size_t len, const uint8_t mask[4]);

std::string handshake_request(const std::string& host, int port, const std::string& key);

// The Sec-WebSocket-Accept value a server must answer to key.
std::string websocket_accept_for(const std::string& key);

// Judges the reply header (up to and including its blank line) to a request sent with key.
bool handshake_reply_accepted(const std::string& reply, const std::string& key);
