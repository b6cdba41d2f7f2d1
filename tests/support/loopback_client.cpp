/*
 * Holds POSIX helpers for tests that talk to the web server over loopback TCP, plus shell and
 * thread helpers. connectLoopback gives each socket send and receive time-outs, so readAll's
 * blocking reads end even when the server never closes. readNow and waitPeerClosed look at a
 * socket without blocking, for tests that must tell a close from silence. callsUntil, waitUntil
 * and runClientWhileServing drive a single-threaded serve step against a client or condition.
 */
#include "loopback_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

void clearProxyEnvironment() {
  // Each name is unset in both letter cases; unsetting an absent variable changes nothing.
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
}

int freeLoopbackPort() {
  // A zeroed address has port 0, so bind lets the kernel pick a free port, which getsockname then
  // reads back; -1 if either call fails.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  int port = -1;
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<struct sockaddr*>(&addr), &length) == 0) {
    port = ntohs(addr.sin_port);
  }
  // Closing frees the port again, so another socket could take it before the test binds it.
  close(fd);
  return port;
}

int connectLoopback(int port, const char* address, int readTimeoutMs) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address, &addr.sin_addr);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  // Splits milliseconds into seconds and microseconds: 2500 ms gives {2, 500000}.
  struct timeval tv = {readTimeoutMs / 1000, (readTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return fd;
}

bool sendRaw(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE;
    // partial sends loop on from where they stopped.
    ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

std::string readAll(int fd) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    // 0 is the peer's orderly close; a negative result includes the SO_RCVTIMEO time-out. Either
    // ends the read, and what arrived is returned.
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

std::string readNow(int fd, bool* closed) {
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      continue;
    }
    // No data yet (EAGAIN, EWOULDBLOCK) or an interrupted call leaves `closed` alone; a close or
    // any other error, such as a reset, sets it.
    if (closed && (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)))
      *closed = true;
    return out;
  }
}

bool waitPeerClosed(int fd, int timeoutMs) {
  // POLLRDHUP reports the peer's shutdown of its writing side even while data is still unread;
  // POLLHUP and POLLERR are reported without being asked for.
  struct pollfd p = {fd, POLLRDHUP, 0};
  for (;;) {
    int ready = poll(&p, 1, timeoutMs);
    // An interrupted poll starts over with the full time-out.
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
}

int callsUntil(const std::function<void()>& serve, const std::function<bool()>& done,
               int maxCalls) {
  for (int calls = 0; calls < maxCalls; ++calls) {
    if (done()) return calls;
    serve();
  }
  // With maxCalls 3 and `done` first true after the third serve, 3 comes back; if it never holds,
  // 4.
  return done() ? maxCalls : maxCalls + 1;
}

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

HttpReply parseReply(const std::string& raw) {
  HttpReply reply;
  // Without a blank line the head is the whole text and the body stays empty.
  size_t end = raw.find("\r\n\r\n");
  reply.head = raw.substr(0, end);
  if (end != std::string::npos) reply.body = raw.substr(end + 4);
  // Only an HTTP/1.1 status line is read: "HTTP/1.1 404 Not Found" gives 404, as atoi stops at the
  // space; anything else leaves 0.
  if (raw.compare(0, 9, "HTTP/1.1 ") == 0) reply.status = std::atoi(raw.c_str() + 9);
  return reply;
}

bool waitUntil(const std::function<bool()>& done, int guardMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void runClientWhileServing(const std::function<void()>& client,
                           const std::function<void()>& serve) {
  std::atomic<bool> done{false};
  // The worker captures `done` and the callables by reference; the join below keeps them alive
  // until the client returns, even past the 60 s, when serving stops.
  std::thread worker([&] {
    client();
    done = true;
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < until) {
    serve();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
}
