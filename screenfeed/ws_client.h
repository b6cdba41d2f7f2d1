#pragma once
// The WebSocket client of the screen-mirror connection: masked frames out,
// one message per frame, pings answered on the way.

#include "tcp_socket.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// n bytes from the system's non-deterministic random device.
std::vector<uint8_t> random_bytes(size_t n);

class WebSocketClient {
public:
  ~WebSocketClient() { close(); }

  // TCP connection and handshake.
  bool connect(const std::string& host, int port);
  bool send_text(const std::string& text);
  bool send_binary(const uint8_t* data, size_t len);
  // The next text message; pings are answered, other frames skipped. False on
  // a close frame, a read error, a time-out or an oversized frame.
  bool read_text_message(std::string& out);
  void close() { tcp_.close(); }

private:
  bool send_frame(uint8_t opcode, const uint8_t* payload, size_t len);
  bool read_frame(uint8_t& opcode, std::vector<uint8_t>& payload);
  bool recv_exact(uint8_t* data, size_t len);

  TcpSocket tcp_;
  std::mutex write_mutex_;  // one frame is one indivisible write
  // Bytes that came with the end of the handshake reply: the start of the first frame.
  std::string pending_;
};
