/*
 * Wraps one blocking socket descriptor. connect_to resolves the host, tries each address in turn
 * and gives the socket send and receive time-outs. send_all and recv_some retry calls that a
 * signal cut short. close shuts down both directions and sets fd_ to -1, the state every method
 * checks first.
 */
#include "tcp_socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace {
constexpr int CONNECT_TIMEOUT_MS = 3000;
constexpr size_t SEND_PIECE = 65536;

// An interrupted connect goes on in the background: wait for it instead of
// starting it again (which would fail with EALREADY).
bool connectBlocking(int fd, const struct sockaddr* addr, socklen_t len) {
  if (::connect(fd, addr, len) == 0) return true;
  if (errno != EINTR) return false;
  struct pollfd p = {fd, POLLOUT, 0};
  int rc;
  do {
    rc = poll(&p, 1, -1);
  } while (rc < 0 && errno == EINTR);
  int error = 0;
  socklen_t size = sizeof error;
  return rc > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}
}  // namespace

bool TcpSocket::connect_to(const std::string& host, int port) {
  // A second connect drops any earlier connection first, so fd_ is -1 while the addresses are
  // tried.
  close();
  struct addrinfo hints {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0) {
    std::cerr << "getaddrinfo failed for " << host << ":" << port << "\n";
    return false;
  }
  for (struct addrinfo* a = list; a != nullptr; a = a->ai_next) {
    // SOCK_CLOEXEC keeps the descriptor out of child processes.
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connectBlocking(fd, a->ai_addr, a->ai_addrlen)) {
      fd_ = fd;
      break;
    }
    ::close(fd);
  }
  freeaddrinfo(list);
  if (fd_ < 0) return false;
  // This 3 s limit covers the handshake; WebSocketClient::connect replaces it with its own once
  // the handshake is done.
  set_socket_timeouts(CONNECT_TIMEOUT_MS);
  return true;
}

void TcpSocket::set_socket_timeouts(int timeout_ms) {
  if (fd_ < 0) return;
  struct timeval tv;
  // Example: 2500 ms gives 2 s and 500000 µs.
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void TcpSocket::close() {
  if (fd_ < 0) return;
  shutdown(fd_, SHUT_RDWR);
  ::close(fd_);
  fd_ = -1;
}

bool TcpSocket::send_all(const void* data, size_t len) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    // Pieces are at most 64 KiB; a partial send advances by what went out, and the loop sends the
    // rest.
    size_t piece = len < SEND_PIECE ? len : SEND_PIECE;
    // MSG_NOSIGNAL makes a write to a closed peer an error return instead of SIGPIPE.
    ssize_t n = send(fd_, p, piece, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 1) return false;  // error, time-out (EAGAIN) or a closed peer
    p += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

int TcpSocket::recv_some(void* data, size_t len) {
  if (fd_ < 0) return -1;
  ssize_t n;
  do {
    n = recv(fd_, data, len, 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? -1 : static_cast<int>(n);
}
