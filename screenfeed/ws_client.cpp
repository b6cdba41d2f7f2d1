/*
 * Runs the client side of a WebSocket over one TcpSocket. connect sends the upgrade request with a
 * random key, reads up to the blank line that ends the reply head and keeps any later bytes in
 * pending_. recv_exact drains pending_ before reading the socket, so read_frame sees one stream.
 * send_frame masks each frame with a fresh key under write_mutex_.
 */
#include "ws_client.h"

#include "ws_frame.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace {
constexpr size_t MAX_HANDSHAKE_REPLY = 8192;
// Above the display's longest interval between frame requests (10 s), so a slow
// refresh setting does not drop the connection on every frame.
constexpr int CONNECTED_TIMEOUT_MS = 15000;
}  // namespace

std::vector<uint8_t> random_bytes(size_t n) {
  std::random_device device;
  std::vector<uint8_t> out(n);
  for (uint8_t& b : out) b = static_cast<uint8_t>(device() & 0xFF);
  return out;
}

bool WebSocketClient::connect(const std::string& host, int port) {
  if (!tcp_.connect_to(host, port)) return false;
  // The 16 random bytes become the Sec-WebSocket-Key, and the same key is needed again to check
  // the reply.
  std::vector<uint8_t> nonce = random_bytes(16);
  std::string key = base64_encode(nonce.data(), nonce.size());
  std::string request = handshake_request(host, port, key);
  if (!tcp_.send_all(request.data(), request.size())) return false;

  pending_.clear();
  std::string reply;
  char buf[1024];
  size_t headEnd;
  while ((headEnd = reply.find("\r\n\r\n")) == std::string::npos) {
    int n = tcp_.recv_some(buf, sizeof buf);
    if (n <= 0) return false;
    reply.append(buf, static_cast<size_t>(n));
    // The size check comes after the append, so a reply with no blank line within 8192 bytes fails
    // instead of growing without limit.
    if (reply.size() > MAX_HANDSHAKE_REPLY) return false;
  }
  if (!handshake_reply_accepted(reply.substr(0, headEnd + 4), key)) return false;
  // A display may send its first request in the same packet as the reply.
  pending_ = reply.substr(headEnd + 4);
  tcp_.set_socket_timeouts(CONNECTED_TIMEOUT_MS);
  return true;
}

bool WebSocketClient::send_text(const std::string& text) {
  return send_frame(WS_OP_TEXT, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool WebSocketClient::send_binary(const uint8_t* data, size_t len) {
  return send_frame(WS_OP_BINARY, data, len);
}

bool WebSocketClient::send_frame(uint8_t opcode, const uint8_t* payload, size_t len) {
  std::lock_guard<std::mutex> lock(write_mutex_);
  std::vector<uint8_t> mask = random_bytes(4);
  std::vector<uint8_t> frame = encode_frame(opcode, payload, len, mask.data());
  return tcp_.send_all(frame.data(), frame.size());
}

bool WebSocketClient::recv_exact(uint8_t* data, size_t len) {
  // Example: len 10 with 4 bytes pending copies those 4 and reads the other 6 from the socket.
  size_t buffered = std::min(len, pending_.size());
  if (buffered > 0) {
    std::memcpy(data, pending_.data(), buffered);
    pending_.erase(0, buffered);
    data += buffered;
    len -= buffered;
  }
  while (len > 0) {
    int n = tcp_.recv_some(data, len);
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

bool WebSocketClient::read_frame(uint8_t& opcode, std::vector<uint8_t>& payload) {
  uint8_t header[14];
  size_t have = 0;
  size_t needed = 2;
  FrameHeader h;
  // The header is read in steps: 2 bytes first, then as many more as decode_frame_header says it
  // needs (extended length, then the masking key), until it reports Ready.
  for (;;) {
    if (!recv_exact(header + have, needed - have)) return false;
    have = needed;
    HeaderStatus status = decode_frame_header(header, have, &h, &needed);
    if (status == HeaderStatus::TooLarge) return false;
    if (status == HeaderStatus::Ready) break;
  }
  // The length is at most WS_MAX_PAYLOAD here, since TooLarge has already returned.
  payload.assign(static_cast<size_t>(h.length), 0);
  if (h.length > 0 && !recv_exact(payload.data(), payload.size())) return false;
  if (h.masked) apply_mask(payload.data(), payload.size(), h.mask);
  opcode = h.opcode;
  return true;
}

bool WebSocketClient::read_text_message(std::string& out) {
  out.clear();
  std::vector<uint8_t> payload;
  for (;;) {
    uint8_t opcode = 0;
    if (!read_frame(opcode, payload)) return false;
    if (opcode == WS_OP_TEXT) {
      out.assign(payload.begin(), payload.end());
      return true;
    }
    if (opcode == WS_OP_CLOSE) return false;
    // A ping is answered with its own payload; any other opcode, such as binary or pong, is read
    // and dropped.
    if (opcode == WS_OP_PING) send_frame(WS_OP_PONG, payload.data(), payload.size());
  }
}
