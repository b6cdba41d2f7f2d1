#pragma once
// One TCP client connection over POSIX sockets.

#include <cstddef>
#include <string>

class TcpSocket {
public:
  TcpSocket() = default;
  ~TcpSocket() { close(); }
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Resolves host (IPv4 or IPv6) and connects to the first address that answers.
  bool connect_to(const std::string& host, int port);
  // Send and receive time-outs (a stall of that long fails the call) and no-delay.
  void set_socket_timeouts(int timeout_ms);
  void close();
  bool send_all(const void* data, size_t len);
  // One receive: the byte count, 0 when the peer closed, -1 on an error or time-out.
  int recv_some(void* data, size_t len);

private:
  int fd_ = -1;
};
