#include "web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "desktop_trace.h"
#include "http_request_parser.h"
#include "monotonic_clock.h"
#include "print_stream.h"

WebServer server(80);

namespace {

constexpr int kListenBacklog = 1024;
constexpr int kMaxAcceptsPerCall = 256;
// Open connections at most. When all are taken, a newcomer is read at once and
// then takes the place of the connection that has made the least progress:
//  - one that is answering, waits for a deferred answer or is an upload is
//    never pushed out;
//  - one draining after its answer is done already and leaves first, the one
//    draining longest first;
//  - of those still receiving a request, the one with the fewest request bytes
//    so far leaves next, and of equals the one that has been quiet longest
//    (the accept counts as its first sign of life);
//  - the newcomer wins only with more progress of its own: its request is
//    already whole, or it brought more bytes (against a draining one, any
//    byte). Otherwise the newcomer leaves, so a silent newcomer never pushes
//    out a silent connection.
// While no one could leave, newcomers wait in the kernel's backlog and the
// listening socket is left out of the wait, so a full server does not spin.
constexpr size_t kMaxConnections = 64;
// Of those places, transfers (uploads streaming or waiting for the upload
// slot, files going out) and deferred answers together hold at most this
// many: the rest are kept for requests answered at once, so no number of
// transfers keeps a page or a save from being answered. One more is refused
// with 503 at its head, or when its handler would stream or defer.
constexpr size_t kMaxHeldPlaces = 48;
constexpr char kBusyText[] = "Busy: too many transfers at once. Try again in a moment.";
// While every place is taken, the kernel keeps a new connection to itself until
// its first byte arrives (TCP_DEFER_ACCEPT; a silent one is handed over anyway
// after this long, rounded up to the SYN-ACK retransmissions: about 7 s). Silent
// peers that reconnect at once then never wake the cycle, and a request is read
// whole on its first turn.
constexpr int kDeferAcceptSeconds = 5;
constexpr size_t kMaxHeadBytes = 32768;
constexpr size_t kHeadPiece = 4096;
constexpr size_t kBodyPiece = 64 * 1024;
// What one connection may read of a request held whole in one call.
constexpr size_t kReadPerCall = 1 << 20;
// How long one call may move bytes, all connections together, so no transfer
// holds the display; each connection moves at least one piece per call.
constexpr uint64_t kSliceMs = 8;
constexpr size_t kUploadChunk = 4096;
constexpr size_t kFileBlock = 64 * 1024;
// A streamed upload is read in pieces this large.
constexpr size_t kStreamPiece = 256 * 1024;
// A file answer goes out through sendfile in pieces up to this large.
constexpr size_t kSendfilePiece = 8 << 20;
// The plain fields beside a streamed upload's file, all together.
constexpr size_t kMaxStreamedFields = 1 << 20;
// After an early answer the rest of the request is read and dropped for a
// while, so closing does not reset the connection before the peer has read it.
constexpr size_t kDrainBytes = 1 << 20;
constexpr uint64_t kDrainMs = 1000;

const char* reasonPhrase(int code) {
  switch (code) {
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "OK";
  }
}

bool containsIgnoreCase(const std::string& text, const char* lowerNeedle) {
  return httpLowerCase(text).find(lowerNeedle) != std::string::npos;
}

// A response header must stay one line, whatever a handler hands in.
String withoutLineBreaks(const String& text) { return String(httpWithoutLineBreaks(text.str())); }

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

struct WebServer::Connection {
  // Deferred: the request is whole and its handler will answer on a later turn.
  enum class Phase { Receiving, Answering, Deferred, Draining, Closed };

  int fd = -1;
  Phase phase = Phase::Receiving;
  uint64_t lastReceivedAt = 0;  // the accept counts as the first sign of life
  uint64_t firstByteAt = 0;

  std::string in;
  size_t scanFrom = 0;
  bool headDone = false;
  size_t bodyStart = 0;
  uint64_t wanted = 0;
  HttpRequestHead head;
  bool requestWhole = false;

  std::string out;  // bytes queued and not yet sent start at outSent
  size_t outSent = 0;
  uint64_t streamSent = 0;  // every byte sent on this connection
  fs::File file;
  uint64_t fileLeft = 0;
  off_t fileOffset = 0;  // where sendfile goes on in the file
  uint64_t lastSentAt = 0;

  bool answerQueued = false;
  uint64_t answerStart = 0;  // where the answer begins in the byte stream (after any 100 Continue)
  uint64_t answerLength = 0;

  uint64_t drainStart = 0;
  size_t drained = 0;  // also what a deferred request's client sent after it

  uint32_t ticket = 0;  // of a deferred answer; 0: none

  // The transfer's bytes moved (sent, or received by an upload) when its
  // present rate window began, and when that was.
  uint64_t rateMark = 0;
  uint64_t rateSince = 0;

  uint64_t received = 0;  // request bytes so far: its progress
  // A multipart upload handed to its route's upload handler as it arrives;
  // nothing of its body is held. One streams at a time (the handlers keep
  // one upload's state); the others wait with their bodies unread.
  bool streaming = false;
  bool uploadWaiting = false;
  bool fileOpen = false;  // a file part was started and its handler not told of its end
  // Its closing delimiter was seen. The handler hears of the end only once the
  // whole body is in, so a request refused after that commits nothing.
  bool fileComplete = false;
  const Route* route = nullptr;
  std::unique_ptr<HttpMultipartReader> reader;
  uint64_t bodyReceived = 0;
  std::vector<std::pair<String, String>> args;  // its arguments so far
  size_t fieldBytes = 0;
  std::string fieldName;
  std::string fieldValue;
  bool inField = false;

  bool outputPending() const { return outSent < out.size() || fileLeft > 0; }
  bool open() const { return phase != Phase::Closed; }
};

WebServer::WebServer(int port) : requestedPort_(port) {}

WebServer::~WebServer() {
  closing_ = true;  // the handlers' state may be gone already
  for (auto& c : connections_) closeConnection(*c);
  if (listenFd_ >= 0) close(listenFd_);
}

void WebServer::setTimeLimits(uint32_t deadlineMs, uint32_t stallMs) {
  deadlineMs_ = deadlineMs;
  stallMs_ = stallMs;
}

void WebServer::setRateWindow(uint32_t windowMs) { rateWindowMs_ = windowMs; }

void WebServer::begin() {
  if (listenFd_ >= 0) return;
  const char* envBind = std::getenv("QUORREL_DESKTOP_WEB_BIND");
  const int port = httpListenPort(std::getenv("QUORREL_DESKTOP_WEB_PORT"), requestedPort_);
  bool bindIgnored = false;
  const std::string address = httpBindAddress(envBind, &bindIgnored);
  if (bindIgnored) {
    Serial.printf(
        "[DESKTOP][WebServer] QUORREL_DESKTOP_WEB_BIND \"%s\" is not an IPv4 address; ignored, "
        "the web UI stays on loopback (127.0.0.1).\n",
        httpWithoutLineBreaks(envBind).c_str());
  }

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
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(fd, kListenBacklog) != 0) {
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
    // On the console even with traces off: this is a safety warning, not a trace.
    Serial.printf(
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
  // A full server with no one to push out takes nobody: the backlog waits for
  // the first connection to finish, which its own descriptor reports.
  if (listenFd_ >= 0 && canTakeNewcomer()) out.emplace_back(listenFd_, static_cast<short>(POLLIN));
  for (const auto& c : connections_) {
    short events = 0;
    switch (c->phase) {
      case Connection::Phase::Receiving:
        if (c->uploadWaiting) continue;  // not read until its turn: it must not wake the cycle
        events = POLLIN;
        if (c->outputPending()) events |= POLLOUT;  // a 100 Continue on its way
        break;
      case Connection::Phase::Answering: events = POLLOUT; break;
      case Connection::Phase::Deferred:  // its client leaving
      case Connection::Phase::Draining: events = POLLIN; break;
      case Connection::Phase::Closed: continue;
    }
    out.emplace_back(c->fd, events);
  }
}

void WebServer::takeWaitAnswer(const std::vector<std::pair<int, short>>& answer) {
  listenerQuiet_ = false;
  if (listenFd_ < 0) return;
  for (const auto& [fd, revents] : answer) {
    if (fd == listenFd_) listenerQuiet_ = revents == 0;
  }
}

void WebServer::on(const String& uri, int method, THandlerFunction handler) {
  routes_.push_back(Route{uri, method, method == HTTP_POST, std::move(handler), nullptr});
}

void WebServer::on(const String& uri, int method, THandlerFunction handler,
                   THandlerFunction uploadHandler) {
  routes_.push_back(
      Route{uri, method, method == HTTP_POST, std::move(handler), std::move(uploadHandler)});
}

void WebServer::onAction(const String& uri, int method, THandlerFunction handler) {
  routes_.push_back(Route{uri, method, true, std::move(handler), nullptr});
}

void WebServer::handleClient() {
  if (listenFd_ < 0) return;
  const uint64_t now = desktopMonotonicMs();
  sliceEnd_ = now + kSliceMs;
  transferMoving_ = false;
  // The open connections first: a newcomer is weighed against their progress as it is now.
  for (auto& c : connections_) service(*c, now);
  if (!listenerQuiet_) acceptWaiting(now);
  listenerQuiet_ = false;
  connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                    [](const std::unique_ptr<Connection>& c) {
                                      return !c->open();
                                    }),
                     connections_.end());
  holdSilentNewcomers(openConnections() >= kMaxConnections);
}

bool WebServer::transferOpen() const {
  if (uploading_) return true;
  for (const auto& c : connections_) {
    if (c->phase == Connection::Phase::Answering && c->fileLeft > 0) return true;
  }
  return false;
}

size_t WebServer::openConnections() const {
  size_t open = 0;
  for (const auto& c : connections_) open += c->open();
  return open;
}

bool WebServer::canTakeNewcomer() const {
  return openConnections() < kMaxConnections || leastProgress(nullptr) != nullptr;
}

WebServer::Connection* WebServer::leastProgress(const Connection* except) const {
  // Draining first, longest first; then fewer request bytes, or as many and quiet for longer.
  auto less = [](const Connection& a, const Connection& b) {
    const bool aDrains = a.phase == Connection::Phase::Draining;
    const bool bDrains = b.phase == Connection::Phase::Draining;
    if (aDrains != bDrains) return aDrains;
    if (aDrains) return a.drainStart < b.drainStart;
    if (a.received != b.received) return a.received < b.received;
    return a.lastReceivedAt < b.lastReceivedAt;
  };
  Connection* least = nullptr;
  for (const auto& c : connections_) {
    if (c.get() == except) continue;
    const bool mayLeave = c->phase == Connection::Phase::Draining ||
                          (c->phase == Connection::Phase::Receiving && !c->streaming);
    if (!mayLeave) continue;
    if (!least || less(*c, *least)) least = c.get();
  }
  return least;
}

size_t WebServer::heldPlaces() const {
  size_t held = 0;
  for (const auto& c : connections_) {
    held += c->streaming || c->phase == Connection::Phase::Deferred ||
            (c->phase == Connection::Phase::Answering && c->fileLeft > 0);
  }
  return held;
}

bool WebServer::placeHoldable() const { return heldPlaces() < kMaxHeldPlaces; }

void WebServer::startRateWindow(Connection& c, uint64_t moved, uint64_t now) {
  c.rateMark = moved;
  c.rateSince = now;
}

bool WebServer::tooSlow(Connection& c, uint64_t moved, uint64_t now) {
  if (now < c.rateSince || now - c.rateSince < rateWindowMs_) return false;
  const uint64_t least = kMinTransferBytesPerSecond * rateWindowMs_ / 1000;
  if (moved - c.rateMark < least) return true;
  startRateWindow(c, moved, now);
  return false;
}

void WebServer::holdSilentNewcomers(bool hold) {
  if (hold == holdingSilent_ || listenFd_ < 0) return;
  int seconds = hold ? kDeferAcceptSeconds : 0;
  if (setsockopt(listenFd_, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) == 0)
    holdingSilent_ = hold;
}

void WebServer::acceptWaiting(uint64_t now) {
  for (int accepted = 0; accepted < kMaxAcceptsPerCall; ++accepted) {
    const bool full = openConnections() >= kMaxConnections;
    // Set before the accept: the peers this call pushes out and that come straight back are held.
    holdSilentNewcomers(full);
    if (full && !leastProgress(nullptr)) return;  // all answering: newcomers wait in the backlog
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
    try {
      connections_.push_back(std::make_unique<Connection>());
    } catch (const std::bad_alloc&) {
      close(fd);
      return;
    }
    Connection& c = *connections_.back();
    c.fd = fd;
    c.lastReceivedAt = now;
    // Read at once: what it has sent is its progress, and a plain request is answered now.
    service(c, now);
    if (!c.open()) {
      connections_.pop_back();  // answered already, or gone
      continue;
    }
    if (full) makeRoomFor(c, now);
    if (!c.open()) connections_.pop_back();
  }
}

void WebServer::makeRoomFor(Connection& newcomer, uint64_t now) {
  // A few rounds at most: a connection that spoke since its turn is read and weighed again.
  for (int round = 0; round < 4; ++round) {
    Connection* least = leastProgress(&newcomer);
    if (!least) break;
    const bool draining = least->phase == Connection::Phase::Draining;
    const bool newcomerAhead = newcomer.phase != Connection::Phase::Receiving ||
                               newcomer.received > (draining ? 0 : least->received);
    if (!newcomerAhead) break;
    char probe;
    if (!draining && recv(least->fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
      service(*least, now);
      if (!least->open()) return;  // it left by itself
      continue;
    }
    closeConnection(*least);
    return;
  }
  // An answer already on its way is never cut for room; the cap is exceeded by it until it is sent.
  if (newcomer.phase == Connection::Phase::Receiving) closeConnection(newcomer);
}

void WebServer::service(Connection& c, uint64_t now) {
  try {
    if (c.phase == Connection::Phase::Receiving) receive(c, now);
    if (c.phase == Connection::Phase::Receiving || c.phase == Connection::Phase::Answering)
      pump(c, now);
    if (c.phase == Connection::Phase::Deferred) watchDeferred(c);
    if (c.phase == Connection::Phase::Draining) drain(c, now);
  } catch (const std::bad_alloc&) {
    current_ = nullptr;
    outOfMemory(c);
  }
}

void WebServer::outOfMemory(Connection& c) {
  c.in.clear();
  c.in.shrink_to_fit();
  if (c.answerQueued || c.fd < 0) {
    cut(c, "out of memory");
    return;
  }
  desktopTrace("[DESKTOP][WebServer] out of memory for %s; answered 500\n",
               httpWithoutLineBreaks(c.head.path).c_str());
  try {
    queueText(c, 500, "Out of memory");
  } catch (const std::bad_alloc&) {
    closeConnection(c);
  }
}

void WebServer::receive(Connection& c, uint64_t now) {
  if (c.streaming) {
    receiveStream(c, now);
    return;
  }
  char scratch[kBodyPiece];
  size_t budget = kReadPerCall;
  while (budget > 0 && c.phase == Connection::Phase::Receiving) {
    size_t piece = kHeadPiece;
    if (c.headDone) {
      uint64_t left = c.wanted - (c.in.size() - c.bodyStart);
      piece = left < kBodyPiece ? static_cast<size_t>(left) : kBodyPiece;
    }
    ssize_t got = recv(c.fd, scratch, piece, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (wouldBlock()) break;
      closeConnection(c);  // reset: nobody is left to read an answer
      return;
    }
    if (got == 0) {
      peerDoneSending(c);
      return;
    }
    if (c.in.empty()) c.firstByteAt = now;
    c.lastReceivedAt = now;
    c.received += static_cast<uint64_t>(got);
    // Grows with what arrives, never with what the head announces.
    c.in.append(scratch, static_cast<size_t>(got));
    budget = static_cast<size_t>(got) < budget ? budget - static_cast<size_t>(got) : 0;
    if (!c.headDone && !takeHead(c, now)) return;
    if (c.streaming) {
      receiveStream(c, now);
      return;
    }
    if (c.headDone && c.in.size() - c.bodyStart >= c.wanted) {
      c.in.resize(c.bodyStart + static_cast<size_t>(c.wanted));
      runRequest(c, now);
      return;
    }
  }
  if (c.phase != Connection::Phase::Receiving) return;
  if (now - c.lastReceivedAt >= stallMs_) {
    if (c.in.empty()) {
      closeConnection(c);  // an idle connection gets no answer
    } else {
      queueText(c, 400, "Bad request");
    }
  } else if (!c.in.empty() && now - c.firstByteAt >= deadlineMs_) {
    queueText(c, 400, "Bad request");
  }
}

void WebServer::peerDoneSending(Connection& c) {
  // The peer is done sending. One that never said a word needs no answer.
  if (c.received == 0) {
    closeConnection(c);
  } else {
    queueText(c, 400, "Bad request");
    c.requestWhole = true;  // nothing more will come: no need to drain
  }
}

// Hands what the multipart reader finds to the route's upload handler.
class WebServer::UploadFeed : public HttpMultipartSink {
public:
  UploadFeed(WebServer& server, Connection& c) : server_(server), c_(c) {}

  void partStart(const MultipartPart& part) override {
    if (part.hasFilename) {
      if (!c_.route->uploadHandler) return;
      // The handlers keep one file's state: an earlier file part ends first.
      if (c_.fileOpen) server_.endFilePart(c_);
      c_.fileOpen = true;
      c_.fileComplete = false;
      server_.upload_ = HTTPUpload();
      server_.upload_.filename = String(part.filename);
      server_.callUpload(c_, UPLOAD_FILE_START, nullptr, 0);
      return;
    }
    c_.inField = !part.name.empty();
    c_.fieldName = part.name;
    c_.fieldValue.clear();
  }

  void partData(const char* data, size_t length) override {
    if (c_.fileOpen && !c_.fileComplete) {
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data);
      for (size_t offset = 0; offset < length; offset += kUploadChunk) {
        const size_t n = std::min(kUploadChunk, length - offset);
        server_.callUpload(c_, UPLOAD_FILE_WRITE, bytes + offset, n);
      }
    } else if (c_.inField) {
      if (c_.fieldBytes + length > kMaxStreamedFields) {
        c_.inField = false;  // more than any form of ours sends: dropped
        return;
      }
      c_.fieldBytes += length;
      c_.fieldValue.append(data, length);
    }
  }

  void partEnd() override {
    if (c_.fileOpen) {
      c_.fileComplete = true;
    } else if (c_.inField) {
      c_.inField = false;
      c_.args.emplace_back(String(c_.fieldName), String(c_.fieldValue));
      c_.fieldValue.clear();
    }
  }

private:
  WebServer& server_;
  Connection& c_;
};

void WebServer::callUpload(Connection& c, int status, const uint8_t* buf, size_t length) {
  upload_.status = status;
  upload_.buf = buf;
  upload_.currentSize = length;
  // The handler sees this request's arguments, whichever request ran before.
  Connection* const outer = current_;
  args_.swap(c.args);
  current_ = &c;
  struct Restore {
    WebServer* self;
    Connection* c;
    Connection* outer;
    ~Restore() {
      self->args_.swap(c->args);
      self->current_ = outer;
    }
  } restore{this, &c, outer};
  c.route->uploadHandler();
}

void WebServer::receiveStream(Connection& c, uint64_t now) {
  if (c.uploadWaiting) {
    if (uploading_) return;  // its body waits in the kernel for its turn
    c.uploadWaiting = false;
    uploading_ = &c;
    c.lastReceivedAt = now;
    startRateWindow(c, c.received, now);
  }
  // What came with the head goes first.
  if (c.in.size() > c.bodyStart) {
    const std::string_view early = std::string_view(c.in).substr(c.bodyStart);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(early.size(), c.wanted));
    feedStream(c, early.data(), n);
  }
  c.in.clear();
  c.in.shrink_to_fit();
  c.bodyStart = 0;
  if (scratch_.size() < kStreamPiece) scratch_.resize(kStreamPiece);
  bool first = true;
  while (c.phase == Connection::Phase::Receiving && c.bodyReceived < c.wanted) {
    if (!first && desktopMonotonicMs() >= sliceEnd_) {
      transferMoving_ = true;  // more may wait: the next turn follows at once
      break;
    }
    first = false;
    const uint64_t left = c.wanted - c.bodyReceived;
    const size_t piece = left < kStreamPiece ? static_cast<size_t>(left) : kStreamPiece;
    ssize_t got = recv(c.fd, scratch_.data(), piece, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (wouldBlock()) break;
      closeConnection(c);
      return;
    }
    if (got == 0) {
      peerDoneSending(c);
      return;
    }
    c.lastReceivedAt = now;
    c.received += static_cast<uint64_t>(got);
    feedStream(c, scratch_.data(), static_cast<size_t>(got));
  }
  if (c.phase != Connection::Phase::Receiving) return;
  if (c.bodyReceived >= c.wanted) {
    if (c.fileOpen) endFilePart(c);
    if (uploading_ == &c) uploading_ = nullptr;
    c.streaming = false;
    runRequest(c, now);
    return;
  }
  // An upload may take as long as its size needs while it keeps the minimum
  // rate: a slower one would hold the upload slot from every other.
  if (now - c.lastReceivedAt >= stallMs_) {
    queueText(c, 400, "Bad request");
  } else if (tooSlow(c, c.received, now)) {
    desktopTrace("[DESKTOP][WebServer] upload to %s too slow; the upload slot goes to the next\n",
                 httpWithoutLineBreaks(c.head.path).c_str());
    queueText(c, 408, "Upload too slow");
  }
}

void WebServer::feedStream(Connection& c, const char* data, size_t length) {
  c.bodyReceived += length;
  UploadFeed feed(*this, c);
  c.reader->feed(std::string_view(data, length), feed);
}

// Tells the handler that the file part is over: whole, or (without its closing
// delimiter) cut short.
void WebServer::endFilePart(Connection& c) {
  const int status = c.fileComplete ? UPLOAD_FILE_END : UPLOAD_FILE_ABORTED;
  c.fileOpen = false;
  c.fileComplete = false;
  callUpload(c, status, nullptr, 0);
}

// Ends a streamed upload that will not be whole: its handler hears of it, and
// the next waiting upload may begin.
void WebServer::abandonUpload(Connection& c) {
  if (!c.streaming) return;
  c.streaming = false;
  if (c.fileOpen && !closing_) {
    desktopTrace("[DESKTOP][WebServer] upload to %s ended before its body was whole\n",
                 httpWithoutLineBreaks(c.head.path).c_str());
    c.fileComplete = false;  // its delimiter may have come, the rest will not
    endFilePart(c);
  }
  if (uploading_ == &c) uploading_ = nullptr;
}

// False once the request was answered early (the head is bad or too large).
bool WebServer::takeHead(Connection& c, uint64_t now) {
  size_t end = httpFindHeadEnd(c.in, c.scanFrom);
  if (end == std::string::npos) {
    if (c.in.size() <= kMaxHeadBytes) return true;
    queueText(c, 400, "Bad request");
    return false;
  }
  // A body that cannot be read whole never reaches a handler.
  if (end > kMaxHeadBytes ||
      !httpParseRequestHead(std::string_view(c.in).substr(0, end - 4), c.head) ||
      c.head.hasTransferEncoding) {
    queueText(c, 400, "Bad request");
    return false;
  }
  c.headDone = true;
  c.bodyStart = end;
  c.wanted = c.head.contentLength;
  c.route = findRoute(c.head);
  const std::string contentType = httpHeaderValue(c.head.headers, "Content-Type");
  const std::string boundary = httpMultipartBoundary(contentType);
  // An upload goes to its handler as it arrives, so only the disk limits its
  // size; a body held whole (a form, say) keeps the cap.
  const bool upload = c.head.methodCode == HTTP_METHOD_POST && c.route && c.route->uploadHandler &&
                      containsIgnoreCase(contentType, "multipart/form-data") && !boundary.empty();
  const uint64_t maxBody = httpMaxBody(std::getenv("QUORREL_DESKTOP_HTTP_MAX_BODY"));
  if (!upload && c.wanted > maxBody) {
    queueText(c, 400, "Bad request");
    return false;
  }
  if (upload) {
    // Nothing reaches the handler of a request that may not come in.
    if (!admitted(c)) return false;
    if (!placeHoldable()) {
      queueText(c, 503, kBusyText);
      return false;
    }
    HttpPairs query;
    httpParseFormEncoded(c.head.query, query);
    for (auto& pair : query) c.args.emplace_back(String(pair.first), String(pair.second));
    c.reader = std::make_unique<HttpMultipartReader>(boundary);
    c.streaming = true;
    c.uploadWaiting = true;  // until the upload in progress, if any, is over
  }
  if (c.head.expectContinue && c.in.size() - end < c.wanted) {
    static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
    c.out.append(kContinue, sizeof kContinue - 1);
    c.lastSentAt = now;
  }
  return true;
}

void WebServer::runRequest(Connection& c, uint64_t now) {
  c.requestWhole = true;
  c.phase = Connection::Phase::Answering;
  c.lastSentAt = now;
  struct Current {
    WebServer* self;
    ~Current() { self->current_ = nullptr; }
  } clearAtEnd{this};
  current_ = &c;
  processRequest(c);
  if (!c.answerQueued && c.phase != Connection::Phase::Deferred) send(204, "text/plain", "");
  current_ = nullptr;
  // The request is served; its bytes (an upload, say) need not stay.
  c.in.clear();
  c.in.shrink_to_fit();
}

void WebServer::pump(Connection& c, uint64_t now) {
  bool first = true;
  for (;;) {
    if (!first && desktopMonotonicMs() >= sliceEnd_) {
      if (c.outputPending()) transferMoving_ = true;  // the socket may take more at once
      break;
    }
    first = false;
    if (c.outSent == c.out.size()) {
      c.out.clear();
      c.outSent = 0;
      if (c.fileLeft == 0) break;
      const int fileFd = c.file.hostFd();
      if (fileFd >= 0) {
        // Straight from the file to the socket, as much as the socket takes.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(c.fileLeft, kSendfilePiece));
        ssize_t sent = ::sendfile(c.fd, fileFd, &c.fileOffset, want);
        if (sent < 0) {
          if (errno == EINTR) continue;
          if (wouldBlock()) break;
          cut(c, "the peer closed the connection");
          return;
        }
        if (sent == 0) {
          cut(c, "the file ended early");
          return;
        }
        c.fileLeft -= static_cast<uint64_t>(sent);
        c.streamSent += static_cast<uint64_t>(sent);
        c.lastSentAt = now;
        continue;
      }
      char block[kFileBlock];
      size_t want = c.fileLeft < kFileBlock ? static_cast<size_t>(c.fileLeft) : kFileBlock;
      size_t got = c.file.read(block, want);
      if (got == 0) {
        cut(c, "the file ended early");
        return;
      }
      c.fileLeft -= got;
      c.out.append(block, got);
    }
    ssize_t sent = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (wouldBlock()) break;
      cut(c, "the peer closed the connection");
      return;
    }
    c.outSent += static_cast<size_t>(sent);
    c.streamSent += static_cast<uint64_t>(sent);
    c.lastSentAt = now;
  }
  if (c.outputPending()) {
    if (now - c.lastSentAt >= stallMs_) {
      cut(c, "the peer stopped reading");
    } else if (c.phase == Connection::Phase::Answering && tooSlow(c, c.streamSent, now)) {
      cut(c, "the peer reads too slowly");
    }
    return;
  }
  if (c.phase != Connection::Phase::Answering) return;
  c.file.close();
  int unread = 0;
  if (c.requestWhole && (ioctl(c.fd, FIONREAD, &unread) != 0 || unread == 0)) {
    closeConnection(c);
    return;
  }
  shutdown(c.fd, SHUT_WR);
  c.phase = Connection::Phase::Draining;
  c.drainStart = now;
  c.drained = 0;
}

void WebServer::drain(Connection& c, uint64_t now) {
  char scratch[kBodyPiece];
  for (;;) {
    ssize_t got = recv(c.fd, scratch, sizeof scratch, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && wouldBlock()) break;
    if (got <= 0) {
      closeConnection(c);  // the peer is done too
      return;
    }
    c.drained += static_cast<size_t>(got);
    if (c.drained >= kDrainBytes) break;
  }
  if (c.drained >= kDrainBytes || now - c.drainStart >= kDrainMs) closeConnection(c);
}

void WebServer::watchDeferred(Connection& c) {
  // Nothing more is read from this client: what it sends is dropped, and its
  // leaving (a close or a reset) ends the wait. Its end of input counts as
  // leaving too: a browser closes its side only when it gives up the request.
  char scratch[kHeadPiece];
  for (;;) {
    ssize_t got = recv(c.fd, scratch, sizeof scratch, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && wouldBlock()) return;
    if (got <= 0) {
      desktopTrace("[DESKTOP][WebServer] the client waiting for %s left before its answer\n",
                   httpWithoutLineBreaks(c.head.path).c_str());
      closeConnection(c);
      return;
    }
    c.drained += static_cast<size_t>(got);
    if (c.drained >= kDrainBytes) {
      desktopTrace("[DESKTOP][WebServer] the client waiting for %s kept sending; dropped\n",
                   httpWithoutLineBreaks(c.head.path).c_str());
      cut(c, "the client kept sending");
      return;
    }
  }
}

WebServer::Connection* WebServer::deferredConnection(uint32_t ticket) const {
  if (ticket == 0) return nullptr;
  for (const auto& c : connections_) {
    if (c->ticket == ticket && c->phase == Connection::Phase::Deferred) return c.get();
  }
  return nullptr;
}

uint32_t WebServer::deferAnswer() {
  if (!current_ || current_->answerQueued || current_->fd < 0) return 0;
  Connection& c = *current_;
  if (c.phase == Connection::Phase::Deferred) return c.ticket;
  if (!placeHoldable()) return 0;
  if (++lastTicket_ == 0) ++lastTicket_;  // 0 stays "none" after a wrap
  c.ticket = lastTicket_;
  c.phase = Connection::Phase::Deferred;
  c.drained = 0;
  return c.ticket;
}

bool WebServer::deferredWaiting(uint32_t ticket) const { return deferredConnection(ticket) != nullptr; }

bool WebServer::answerDeferred(uint32_t ticket, const THandlerFunction& respond) {
  Connection* c = deferredConnection(ticket);
  if (!c) return false;
  const uint64_t now = desktopMonotonicMs();
  // Called from another request's handler, that request is current again afterwards.
  Connection* const outer = current_;
  Headers outerHeaders;
  outerHeaders.swap(responseHeaders_);
  c->phase = Connection::Phase::Answering;
  c->lastSentAt = now;
  current_ = c;
  try {
    if (respond) respond();
    if (!c->answerQueued && c->phase != Connection::Phase::Deferred)
      send(204, "text/plain", "");
  } catch (const std::bad_alloc&) {
    outOfMemory(*c);
  }
  current_ = outer;
  responseHeaders_.swap(outerHeaders);
  // Sent at once as far as the socket takes it; the rest goes with the next calls.
  if (c->phase == Connection::Phase::Answering) pump(*c, now);
  return true;
}

void WebServer::cut(Connection& c, const char* why) {
  if (c.answerQueued) {
    uint64_t sent = c.streamSent > c.answerStart ? c.streamSent - c.answerStart : 0;
    desktopTrace("[DESKTOP][WebServer] answer to %s cut after %llu of %llu bytes: %s\n",
                 httpWithoutLineBreaks(c.head.path).c_str(), static_cast<unsigned long long>(sent),
                 static_cast<unsigned long long>(c.answerLength), why);
  }
  // Reset rather than close: a FIN would wait behind the unsent bytes, and the
  // kernel would keep them for a peer that does not read.
  if (c.fd >= 0) {
    struct linger hard = {1, 0};
    setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  closeConnection(c);
}

void WebServer::closeConnection(Connection& c) {
  abandonUpload(c);
  if (c.fd >= 0) close(c.fd);
  c.fd = -1;
  c.phase = Connection::Phase::Closed;
  c.file.close();
  c.fileLeft = 0;
  c.out.clear();
  c.outSent = 0;
}

const WebServer::Route* WebServer::findRoute(const HttpRequestHead& head) const {
  for (const Route& candidate : routes_) {
    if (candidate.method == head.methodCode && candidate.uri.str() == head.path) return &candidate;
  }
  return nullptr;
}

bool WebServer::admitted(Connection& c) {
  const HttpRequestHead& head = c.head;
  const std::string host = httpHeaderValue(head.headers, "Host");
  // Loopback only: a page elsewhere must not reach the display through a
  // name that merely resolves to this machine.
  if (loopbackOnly_ && !httpHostIsLoopback(host)) {
    queueText(c, 403, "Forbidden");
    return false;
  }
  // Another site's page may read, never act.
  const bool mayAct = httpActionAllowed(httpHeaderValue(head.headers, "Sec-Fetch-Site"),
                                        httpHeaderValue(head.headers, "Origin"), host);
  if ((head.methodCode == HTTP_METHOD_POST || (c.route && c.route->acts)) && !mayAct) {
    queueText(c, 403, "Forbidden");
    return false;
  }
  return true;
}

void WebServer::processRequest(Connection& c) {
  responseHeaders_.clear();
  const Route* route = c.route;
  if (c.reader) {
    // A streamed upload: let in at its head, its file handed on already.
    args_ = std::move(c.args);
    c.reader.reset();
    if (route->handler) route->handler();
    return;
  }
  args_.clear();
  upload_ = HTTPUpload();
  if (!admitted(c)) return;
  HttpPairs query;
  httpParseFormEncoded(c.head.query, query);
  for (auto& pair : query) args_.emplace_back(String(pair.first), String(pair.second));
  if (!route) {
    send(404, "text/plain", String("Not found: " + c.head.path));
    return;
  }
  if (c.head.methodCode == HTTP_METHOD_POST) processBody(c);
  if (route->handler) route->handler();
}

void WebServer::processBody(Connection& c) {
  const std::string contentType = httpHeaderValue(c.head.headers, "Content-Type");
  std::string_view body = std::string_view(c.in).substr(c.bodyStart);
  if (containsIgnoreCase(contentType, "multipart/form-data")) {
    // Only the fields count here: a route that takes files streams them.
    for (const MultipartPart& part : httpSplitMultipart(body, httpMultipartBoundary(contentType))) {
      if (!part.hasFilename && !part.name.empty()) {
        args_.emplace_back(String(part.name),
                           String(std::string(body.data() + part.dataOffset, part.dataLength)));
      }
    }
  } else if (containsIgnoreCase(contentType, "application/x-www-form-urlencoded")) {
    HttpPairs form;
    httpParseFormEncoded(body, form);
    for (auto& pair : form) args_.emplace_back(String(pair.first), String(pair.second));
  } else if (!body.empty()) {
    args_.emplace_back(String("plain"), String(std::string(body)));
  }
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

std::string WebServer::responseHead(int code, const String& contentType, uint64_t length,
                                    const Headers& headers) const {
  std::string head = "HTTP/1.1 " + std::to_string(code) + " " + reasonPhrase(code) + "\r\n";
  if (!contentType.isEmpty())
    head += "Content-Type: " + withoutLineBreaks(contentType).str() + "\r\n";
  head += "Content-Length: " + std::to_string(length) + "\r\n";
  bool connectionGiven = false;
  bool sniffGiven = false;
  for (const auto& header : headers) {
    if (header.first.equalsIgnoreCase("Connection")) connectionGiven = true;
    if (header.first.equalsIgnoreCase("X-Content-Type-Options")) sniffGiven = true;
  }
  // Text may echo what the request said (a 404 shows the path): never let it be taken for a page.
  if (!sniffGiven && httpLowerCase(contentType.str()).compare(0, 5, "text/") == 0)
    head += "X-Content-Type-Options: nosniff\r\n";
  for (const auto& header : headers) head += header.first.str() + ": " + header.second.str() + "\r\n";
  if (!connectionGiven) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

void WebServer::queueAnswer(Connection& c, const std::string& head, const char* body,
                            size_t length) {
  c.answerStart = c.streamSent + (c.out.size() - c.outSent);
  c.answerLength = head.size() + length;
  c.out.append(head);
  if (length > 0) c.out.append(body, length);
  c.answerQueued = true;
  c.phase = Connection::Phase::Answering;
  startRateWindow(c, c.streamSent, desktopMonotonicMs());
}

void WebServer::queueText(Connection& c, int code, const char* text) {
  abandonUpload(c);
  // The server's own answers carry none of a handler's headers.
  queueAnswer(c, responseHead(code, "text/plain", std::strlen(text), Headers()), text,
              std::strlen(text));
  c.lastSentAt = desktopMonotonicMs();
}

void WebServer::send(int code, const String& contentType, const String& content) {
  if (!current_) {
    Serial.printf("[DESKTOP][WebServer] send %d %s (%u bytes) without active client\n", code,
                  contentType.c_str(), static_cast<unsigned>(content.length()));
    return;
  }
  if (current_->answerQueued) {
    desktopTrace("[DESKTOP][WebServer] second answer %d to %s ignored\n", code,
                 httpWithoutLineBreaks(current_->head.path).c_str());
    return;
  }
  queueAnswer(*current_, responseHead(code, contentType, content.length(), responseHeaders_),
              content.str().data(), content.length());
}

void WebServer::streamFile(fs::File& file, const String& contentType) {
  if (!current_ || current_->answerQueued) return;
  Connection& c = *current_;
  if (!placeHoldable()) {
    queueText(c, 503, kBusyText);
    return;
  }
  const uint64_t size = file.size();
  queueAnswer(c, responseHead(200, contentType, size, responseHeaders_), nullptr, 0);
  c.answerLength += size;
  c.fileLeft = size;
  c.fileOffset = static_cast<off_t>(file.position());
  c.file = std::move(file);
}
