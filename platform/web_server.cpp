#include "web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "desktop_time.h"
#include "desktop_trace.h"
#include "http_request_parser.h"
#include "print_stream.h"

WebServer server(80);

namespace {

constexpr int kMaxClientsPerCall = 4;
constexpr size_t kMaxHeadBytes = 32768;
constexpr size_t kHeadPiece = 4096;
constexpr size_t kBodyPiece = 64 * 1024;
constexpr size_t kUploadChunk = 4096;
constexpr size_t kFileBlock = 4096;

const char* reasonPhrase(int code) {
  switch (code) {
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    default: return "OK";
  }
}

bool containsIgnoreCase(const std::string& text, const char* lowerNeedle) {
  return httpLowerCase(text).find(lowerNeedle) != std::string::npos;
}

// A response header must stay one line, whatever a handler hands in.
String withoutLineBreaks(const String& text) { return String(httpWithoutLineBreaks(text.str())); }

}  // namespace

struct WebServer::Received {
  std::string data;
  size_t bodyStart = 0;
  HttpRequestHead head;
  bool answer = true;  // false: the peer is gone or never said anything
};

WebServer::WebServer(int port) : requestedPort_(port) {}

WebServer::~WebServer() {
  closeClient();
  if (listenFd_ >= 0) close(listenFd_);
}

void WebServer::setTimeLimits(uint32_t deadlineMs, uint32_t stallMs) {
  deadlineMs_ = deadlineMs;
  stallMs_ = stallMs;
}

void WebServer::begin() {
  if (listenFd_ >= 0) return;
  const int port = httpListenPort(std::getenv("QUORREL_DESKTOP_WEB_PORT"), requestedPort_);
  const std::string address = httpBindAddress(std::getenv("QUORREL_DESKTOP_WEB_BIND"));

  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Serial.println("[DESKTOP][WebServer] socket() failed; web UI disabled.");
    return;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  struct sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    Serial.printf(
        "[DESKTOP][WebServer] could not listen on port %d; web UI disabled. Set "
        "QUORREL_DESKTOP_WEB_PORT to another port.\n",
        port);
    close(fd);
    return;
  }
  listenFd_ = fd;
  activePort_ = port;
  boundAddress_ = address;
  loopbackOnly_ = httpAddressIsLoopback(address);
  if (!loopbackOnly_) {
    desktopTrace(
        "[DESKTOP][WARN] the web UI is bound to %s and has no login: anyone who reaches this "
        "address can change every setting and every file of the display.\n",
        address.c_str());
  }
  Serial.printf("[DESKTOP][WebServer] Web UI listening at %s\n", localUrl().c_str());
}

String WebServer::localUrl() const {
  int port = activePort_ ? activePort_ : (requestedPort_ == 80 ? 8080 : requestedPort_);
  std::string host = "127.0.0.1";
  if (activePort_ && boundAddress_ != "0.0.0.0") host = boundAddress_;
  return String("http://" + host + ":" + std::to_string(port) + "/");
}

void WebServer::appendWaitFds(std::vector<std::pair<int, short>>& out) const {
  if (listenFd_ >= 0) out.emplace_back(listenFd_, static_cast<short>(POLLIN));
}

void WebServer::on(const String& uri, int method, THandlerFunction handler) {
  routes_.push_back(Route{uri, method, std::move(handler), nullptr});
}

void WebServer::on(const String& uri, int method, THandlerFunction handler,
                   THandlerFunction uploadHandler) {
  routes_.push_back(Route{uri, method, std::move(handler), std::move(uploadHandler)});
}

void WebServer::handleClient() {
  if (listenFd_ < 0) return;
  // One deadline for the whole call: slow clients cannot hold the main cycle
  // longer, and connections still waiting get the next call.
  const uint64_t deadline = desktopMonotonicMs() + deadlineMs_;
  for (int served = 0; served < kMaxClientsPerCall; ++served) {
    if (served > 0 && desktopMonotonicMs() >= deadline) return;
    int fd;
    do {
      fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == ECONNABORTED) continue;
      return;  // nobody waits (EAGAIN), or out of descriptors for now
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    clientFd_ = fd;
    requestDeadline_ = deadline;

    struct CloseAtEnd {
      WebServer* self;
      ~CloseAtEnd() { self->closeClient(); }
    } closeAtEnd{this};

    Received request;
    if (readRequest(deadline, request)) {
      processRequest(request);
    } else if (request.answer) {
      sendText(400, "Bad request");
    }
  }
}

void WebServer::closeClient() {
  if (clientFd_ >= 0) close(clientFd_);
  clientFd_ = -1;
}

bool WebServer::waitReady(short events) {
  for (;;) {
    uint64_t now = desktopMonotonicMs();
    if (now >= requestDeadline_) return false;
    uint64_t left = requestDeadline_ - now;
    int timeout = static_cast<int>(left < stallMs_ ? left : stallMs_);
    struct pollfd p = {clientFd_, events, 0};
    int ready = poll(&p, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool WebServer::readRequest(uint64_t deadline, Received& r) {
  requestDeadline_ = deadline;
  const uint64_t maxBody = httpMaxBody(std::getenv("QUORREL_DESKTOP_HTTP_MAX_BODY"));
  std::string& data = r.data;
  size_t scanFrom = 0;
  bool headDone = false;
  uint64_t wanted = 0;
  // Appending from a small buffer costs less than zero-filling the body's room ahead.
  std::unique_ptr<char[]> buffer(new char[kBodyPiece]);
  char* scratch = buffer.get();
  for (;;) {
    size_t piece = kHeadPiece;
    if (headDone) {
      uint64_t left = wanted - (data.size() - r.bodyStart);
      piece = left < kBodyPiece ? static_cast<size_t>(left) : kBodyPiece;
    }
    if (!waitReady(POLLIN)) return false;  // stalled or out of time
    ssize_t got;
    do {
      got = recv(clientFd_, scratch, piece, 0);
    } while (got < 0 && errno == EINTR);
    if (got > 0) data.append(scratch, static_cast<size_t>(got));
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (got <= 0) {
      // A reset peer cannot read an answer; one that closed without a word needs none.
      r.answer = got == 0 && !data.empty();
      return false;
    }
    if (!headDone) {
      size_t end = httpFindHeadEnd(data, scanFrom);
      if (end == std::string::npos) {
        if (data.size() > kMaxHeadBytes) return false;
        continue;
      }
      if (end > kMaxHeadBytes) return false;
      if (!httpParseRequestHead(std::string_view(data).substr(0, end - 4), r.head)) return false;
      // A body that cannot be read whole never reaches a handler.
      if (r.head.hasTransferEncoding || r.head.contentLength > maxBody) return false;
      headDone = true;
      r.bodyStart = end;
      wanted = r.head.contentLength;
      if (wanted > 0) data.reserve(end + static_cast<size_t>(wanted));
      if (r.head.expectContinue && data.size() - end < wanted) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!sendAll(kContinue, sizeof kContinue - 1, nullptr, 0)) return false;
      }
    }
    if (data.size() - r.bodyStart >= wanted) {
      data.resize(r.bodyStart + static_cast<size_t>(wanted));
      return true;
    }
  }
}

void WebServer::processRequest(Received& r) {
  args_.clear();
  responseHeaders_.clear();
  responseSent_ = false;
  upload_ = HTTPUpload();
  const HttpRequestHead& head = r.head;

  const std::string host = httpHeaderValue(head.headers, "Host");
  // Loopback only: a page elsewhere must not reach the display through a
  // name that merely resolves to this machine.
  if (loopbackOnly_ && !httpHostIsLoopback(host)) {
    sendText(403, "Forbidden");
    return;
  }
  if (head.methodCode == HTTP_METHOD_POST &&
      !httpOriginAllowed(httpHeaderValue(head.headers, "Origin"), host)) {
    sendText(403, "Forbidden");
    return;
  }

  HttpPairs query;
  httpParseFormEncoded(head.query, query);
  for (auto& pair : query) args_.emplace_back(String(pair.first), String(pair.second));

  const Route* route = nullptr;
  for (const Route& candidate : routes_) {
    if (candidate.method == head.methodCode && candidate.uri.str() == head.path) {
      route = &candidate;
      break;
    }
  }
  if (!route) {
    send(404, "text/plain", String("Not found: " + head.path));
    return;
  }
  if (head.methodCode == HTTP_METHOD_POST) processBody(*route, r);
  if (route->handler) route->handler();
  if (!responseSent_) send(204, "text/plain", "");
}

void WebServer::processBody(const Route& route, Received& r) {
  const std::string contentType = httpHeaderValue(r.head.headers, "Content-Type");
  std::string_view body = std::string_view(r.data).substr(r.bodyStart);
  if (containsIgnoreCase(contentType, "application/x-www-form-urlencoded")) {
    HttpPairs form;
    httpParseFormEncoded(body, form);
    for (auto& pair : form) args_.emplace_back(String(pair.first), String(pair.second));
  } else if (containsIgnoreCase(contentType, "multipart/form-data")) {
    for (const MultipartPart& part : httpSplitMultipart(body, httpMultipartBoundary(contentType))) {
      const char* data = body.data() + part.dataOffset;
      if (part.hasFilename) {
        processUploadPart(route, String(part.filename), reinterpret_cast<const uint8_t*>(data),
                          part.dataLength);
      } else if (!part.name.empty()) {
        args_.emplace_back(String(part.name), String(std::string(data, part.dataLength)));
      }
    }
  } else if (!body.empty()) {
    args_.emplace_back(String("plain"), String(std::string(body)));
  }
}

void WebServer::processUploadPart(const Route& route, const String& filename, const uint8_t* data,
                                  size_t length) {
  if (!route.uploadHandler) return;
  upload_ = HTTPUpload();
  upload_.filename = filename;
  upload_.status = UPLOAD_FILE_START;
  route.uploadHandler();
  for (size_t offset = 0; offset < length; offset += kUploadChunk) {
    upload_.status = UPLOAD_FILE_WRITE;
    upload_.buf = data + offset;
    upload_.currentSize = length - offset < kUploadChunk ? length - offset : kUploadChunk;
    route.uploadHandler();
  }
  upload_.status = UPLOAD_FILE_END;
  upload_.buf = nullptr;
  upload_.currentSize = 0;
  route.uploadHandler();
}

String WebServer::arg(const String& name) const {
  for (const auto& pair : args_) {
    if (pair.first == name) return pair.second;
  }
  return String();
}

bool WebServer::hasArg(const String& name) const {
  for (const auto& pair : args_) {
    if (pair.first == name) return true;
  }
  return false;
}

void WebServer::sendHeader(const String& name, const String& value) {
  responseHeaders_.emplace_back(withoutLineBreaks(name), withoutLineBreaks(value));
}

std::string WebServer::responseHead(int code, const String& contentType, size_t length) const {
  std::string head = "HTTP/1.1 " + std::to_string(code) + " " + reasonPhrase(code) + "\r\n";
  if (!contentType.isEmpty())
    head += "Content-Type: " + withoutLineBreaks(contentType).str() + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  bool connectionGiven = false;
  for (const auto& header : responseHeaders_) {
    head += header.first.str() + ": " + header.second.str() + "\r\n";
    if (header.first.equalsIgnoreCase("Connection")) connectionGiven = true;
  }
  if (!connectionGiven) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

void WebServer::send(int code, const String& contentType, const String& content) {
  if (clientFd_ < 0) {
    Serial.printf("[DESKTOP][WebServer] send %d %s (%u bytes) without active client\n", code,
                  contentType.c_str(), static_cast<unsigned>(content.length()));
    return;
  }
  std::string head = responseHead(code, contentType, content.length());
  sendAll(head.data(), head.size(), content.str().data(), content.length());
  responseSent_ = true;
}

void WebServer::sendText(int code, const char* text) { send(code, "text/plain", text); }

void WebServer::streamFile(fs::File& file, const String& contentType) {
  if (clientFd_ < 0) return;
  std::string head = responseHead(200, contentType, file.size());
  responseSent_ = true;
  if (!sendAll(head.data(), head.size(), nullptr, 0)) return;
  uint8_t block[kFileBlock];
  while (file.available() > 0) {
    size_t got = file.read(block, sizeof block);
    if (got == 0) break;
    if (!sendAll(reinterpret_cast<const char*>(block), got, nullptr, 0)) break;
  }
}

bool WebServer::sendAll(const char* head, size_t headLength, const char* body, size_t bodyLength) {
  if (clientFd_ < 0) return false;
  struct iovec parts[2] = {{const_cast<char*>(head), headLength},
                           {const_cast<char*>(body), bodyLength}};
  int first = 0;
  while (first < 2) {
    if (parts[first].iov_len == 0) {
      ++first;
      continue;
    }
    struct msghdr message;
    std::memset(&message, 0, sizeof message);
    message.msg_iov = &parts[first];
    message.msg_iovlen = static_cast<size_t>(2 - first);
    ssize_t sent = sendmsg(clientFd_, &message, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitReady(POLLOUT)) continue;
      return false;  // the peer is gone, stopped reading, or time is up
    }
    size_t left = static_cast<size_t>(sent);
    while (first < 2 && left >= parts[first].iov_len) {
      left -= parts[first].iov_len;
      parts[first].iov_len = 0;
      ++first;
    }
    if (first < 2) {
      parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
      parts[first].iov_len -= left;
    }
  }
  return true;
}
