// The web server over real loopback sockets. The input is cut into up to four
// client byte streams; each client sends its stream in input-chosen pieces,
// then half-closes, resets or just closes, while this thread calls
// handleClient() between the pieces. No crash, every call returns, and each
// client that half-closed gets exactly one well-formed answer (none when it
// sent nothing); a whole well-formed request is never answered 400.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <Arduino.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_files.h"
#include "http_request_parser.h"
#include "loopback_client.h"
#include "monotonic_clock.h"

namespace {

constexpr uint64_t kMaxBody = 4096;
WebServer* web = nullptr;
int port = 0;
std::string workDir;

void check(bool ok) {
  if (!ok) std::abort();
}

void cleanUp() {
  delete web;
  web = nullptr;
  unlink((workDir + "/desktop.log").c_str());
  unlink((workDir + "/f.txt").c_str());
  rmdir(workDir.c_str());
}

enum class End { HalfClose, Reset, Close };

struct Client {
  std::string stream;
  End end = End::HalfClose;
  size_t piece = 1;
  int fd = -1;
  size_t sent = 0;
  bool finished = false;  // done sending (and half-closed, reset or closed)
  bool eof = false;
  std::string got;
};

// Exactly one answer: an optional 100 Continue, a status line, a head with one
// Content-Length, and that many body bytes, nothing after. Returns its status.
int answerStatus(const std::string& raw) {
  static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  std::string_view rest(raw);
  if (rest.substr(0, kContinue.size()) == kContinue) rest.remove_prefix(kContinue.size());
  size_t end = rest.find("\r\n\r\n");
  check(end != std::string_view::npos);
  std::string_view head = rest.substr(0, end + 2);
  check(head.substr(0, 9) == "HTTP/1.1 ");
  int status = std::atoi(std::string(head.substr(9, 3)).c_str());
  check(status >= 200 && status <= 599);
  size_t at = head.find("\r\nContent-Length: ");
  check(at != std::string_view::npos);
  check(head.find("\r\nContent-Length: ", at + 1) == std::string_view::npos);
  uint64_t length = std::strtoull(std::string(head.substr(at + 18)).c_str(), nullptr, 10);
  check(rest.size() - end - 4 == length);
  return status;
}

bool wholeWellFormedRequest(const std::string& stream) {
  size_t scanFrom = 0;
  size_t end = httpFindHeadEnd(stream, scanFrom);
  if (end == std::string::npos || end > 32768) return false;
  HttpRequestHead head;
  if (!httpParseRequestHead(std::string_view(stream).substr(0, end - 4), head)) return false;
  if (head.hasTransferEncoding || head.contentLength > kMaxBody) return false;
  return stream.size() - end >= head.contentLength;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The log and the streamed file live in a folder of their own; the working
  // folder stays, since libFuzzer reads its corpus paths relative to it.
  char dir[] = "/tmp/web_server_fuzz.XXXXXX";
  char previous[4096];
  if (!mkdtemp(dir) || !getcwd(previous, sizeof previous) || chdir(dir) != 0) std::abort();
  workDir = dir;
  std::atexit(cleanUp);
  FILE* f = std::fopen("f.txt", "wb");
  for (int i = 0; i < 3000; ++i) std::fputc('a' + i % 26, f);
  std::fclose(f);
  port = freeLoopbackPort();
  setenv("QUORREL_DESKTOP_WEB_PORT", std::to_string(port).c_str(), 1);
  setenv("QUORREL_DESKTOP_HTTP_MAX_BODY", std::to_string(kMaxBody).c_str(), 1);
  setenv("QUORREL_DESKTOP_TRACE", "0", 1);
  web = new WebServer(80);
  WebServer& w = *web;
  w.on("/a", HTTP_GET, [&w] { w.send(200, "text/plain", "a:" + w.arg("x")); });
  w.on("/n", HTTP_GET, [] {});
  w.on("/f", HTTP_GET, [&w] {
    fs::File file = desktopOpenHostFile(workDir + "/f.txt", "rb");
    w.sendHeader("X-Kind", w.arg("k"));
    w.streamFile(file, "text/plain");
  });
  w.onAction("/act", HTTP_GET, [&w] { w.send(200, "text/plain", "acted"); });
  w.on("/p", HTTP_POST, [&w] { w.send(200, "text/plain", "p=" + w.arg("plain") + w.arg("a")); });
  w.on(
      "/u", HTTP_POST, [&w] { w.send(200, "text/plain", "u"); },
      [&w] { (void)w.upload().currentSize; });
  w.begin();  // opens the log here
  if (chdir(previous) != 0) std::abort();
  web->setTimeLimits(2000, 1000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!web || size < 1 || size > 16384) return 0;
  // Layout: a count byte, then per client a control byte and its stream up to
  // the next 0xFE 0xFD pair (or the end).
  size_t count = 1 + data[0] % 4;
  std::vector<Client> clients;
  size_t pos = 1;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  for (size_t i = 0; i < count && pos <= size; ++i) {
    Client c;
    uint8_t control = pos < size ? data[pos] : 0;
    c.end = (control & 3) == 2 ? End::Reset : (control & 3) == 3 ? End::Close : End::HalfClose;
    c.piece = 1 + static_cast<size_t>(control >> 2) * 37;
    std::string_view tail = rest.substr(pos < size ? pos : size - 1);
    size_t cut = tail.find("\xfe\xfd");
    c.stream = std::string(tail.substr(0, cut));
    clients.push_back(c);
    if (cut == std::string_view::npos) break;
    pos += cut + 3;
  }

  for (Client& c : clients) {
    c.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    check(connect(c.fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) == 0);
    fcntl(c.fd, F_SETFL, fcntl(c.fd, F_GETFL) | O_NONBLOCK);
  }

  const uint64_t giveUp = desktopMonotonicMs() + 20000;
  for (;;) {
    bool allDone = true;
    for (Client& c : clients) {
      if (!c.finished) {
        size_t want = std::min(c.piece, c.stream.size() - c.sent);
        if (want > 0) {
          ssize_t n = send(c.fd, c.stream.data() + c.sent, want, MSG_NOSIGNAL);
          if (n > 0) c.sent += static_cast<size_t>(n);
          if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            c.sent = c.stream.size();  // the server gave up on us: stop sending
        }
        if (c.sent == c.stream.size()) {
          c.finished = true;
          if (c.end == End::HalfClose) {
            shutdown(c.fd, SHUT_WR);
          } else {
            if (c.end == End::Reset) {
              struct linger hard = {1, 0};
              setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            close(c.fd);
            c.fd = -1;
            c.eof = true;
          }
        }
      }
      if (c.fd >= 0 && !c.eof) {
        char buf[65536];
        for (;;) {
          ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
          if (n > 0) {
            c.got.append(buf, static_cast<size_t>(n));
            continue;
          }
          if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) c.eof = true;
          break;
        }
      }
      allDone = allDone && c.finished && c.eof;
    }
    web->handleClient();
    if (allDone) break;
    check(desktopMonotonicMs() < giveUp);  // a connection was never finished
  }

  for (Client& c : clients) {
    if (c.fd >= 0) close(c.fd);
    if (c.end != End::HalfClose) continue;
    if (c.stream.empty()) {
      check(c.got.empty());
      continue;
    }
    int status = answerStatus(c.got);
    if (wholeWellFormedRequest(c.stream)) check(status != 400);
  }
  // Nothing stays open once every peer is gone.
  std::vector<std::pair<int, short>> waits;
  for (int i = 0; i < 10 && waits.size() != 1; ++i) {
    waits.clear();
    web->handleClient();
    web->appendWaitFds(waits);
  }
  check(waits.size() == 1);
  return 0;
}
