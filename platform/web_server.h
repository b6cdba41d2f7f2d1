#pragma once
// The web UI's server: a small polled HTTP/1.1 server, one request per
// connection. handleClient() never waits: it accepts whoever is waiting, moves
// the bytes that can move on each open connection without blocking, and runs a
// route's handler once its request has arrived whole. Connections and answers
// in progress carry over to the next call. A handler whose answer needs work
// that must not hold the display defers it and answers on a later turn.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arduino_string.h"
#include "http_request_parser.h"
#include "storage_fs.h"

enum HTTPMethod : int { HTTP_GET = 0, HTTP_POST = 1 };

enum : int {
  UPLOAD_FILE_START = 0,
  UPLOAD_FILE_WRITE = 1,
  UPLOAD_FILE_END = 2,
  // The request will not be whole (cut short, refused, the client left): what
  // the upload began must not stay.
  UPLOAD_FILE_ABORTED = 3,
};

// What an upload handler reads while a file part is handed over in chunks.
// UPLOAD_FILE_END comes only once the whole request is in, so a handler may
// commit then; the file part of a request that is refused or cut short ends
// with UPLOAD_FILE_ABORTED instead, and the route's handler never runs.
class HTTPUpload {
public:
  int status = UPLOAD_FILE_START;
  String filename;
  const uint8_t* buf = nullptr;  // valid only during the handler call
  size_t currentSize = 0;
};

class WebServer {
public:
  using THandlerFunction = std::function<void()>;

  explicit WebServer(int port = 80);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  void begin();
  void handleClient();

  void on(const String& uri, int method, THandlerFunction handler);
  void on(const String& uri, int method, THandlerFunction handler, THandlerFunction uploadHandler);
  // A GET route that changes something: refused, like every POST, when the
  // request comes from another site's page. Plain GET routes stay readable.
  void onAction(const String& uri, int method, THandlerFunction handler);

  // Called from a handler: the answer is queued and goes out over the next
  // calls. streamFile takes the file over and sends it in blocks; while
  // transfers and deferred answers hold every place they may, it answers 503
  // instead and leaves the file to the caller.
  void send(int code, const String& contentType, const String& content);
  void sendHeader(const String& name, const String& value);
  void streamFile(fs::File& file, const String& contentType);

  // Called from a handler instead of answering: the request stays open, is not
  // timed out, and is answered later through answerDeferred(); other
  // connections are served meanwhile. Returns its ticket; 0 (nothing deferred)
  // outside a handler, once an answer is queued, or while transfers and
  // deferred answers hold every place they may (the handler answers at once).
  uint32_t deferAnswer();
  // True while the deferred request still waits: its client has not left.
  bool deferredWaiting(uint32_t ticket) const;
  // Runs `respond` as the request's handler would run: its send, sendHeader or
  // streamFile answers it (204 when it sends nothing); arg() is not the
  // request's any more. False, without calling `respond`, when the client has
  // left or the ticket is not a waiting one.
  bool answerDeferred(uint32_t ticket, const THandlerFunction& respond);

  String arg(const String& name) const;
  bool hasArg(const String& name) const;
  HTTPUpload& upload() { return upload_; }
  String localUrl() const;
  // True while the listening socket is open (not in UI-only mode, nor before begin()).
  bool listening() const { return listenFd_ >= 0; }

  // What the host cycle waits on between turns: every open connection, each
  // with the poll() events it waits for, and the listening socket while a
  // newcomer could be taken (a place is free, or a connection still receiving
  // its request could give way; see kMaxConnections in web_server.cpp).
  void appendWaitFds(std::vector<std::pair<int, short>>& out) const;
  // What that wait found of them (fd and poll() revents), for the next
  // handleClient(): a listening socket it found with nobody waiting is not
  // asked again (an accept that would fail). Empty: nothing is known.
  void takeWaitAnswer(const std::vector<std::pair<int, short>>& answer);

  // True after a call that stopped moving a transfer (an upload arriving, a
  // file going out) because its time was up, not because the peer had no
  // more for now: the host cycle runs the next turn without resting.
  bool transferMoving() const { return transferMoving_; }
  // True while a transfer is under way: an upload streams, a file goes out.
  bool transferOpen() const;

  // A request must arrive whole within `deadlineMs` of its first byte; a
  // connection is dropped once no byte has moved either way for `stallMs`.
  // Tests shorten both.
  void setTimeLimits(uint32_t deadlineMs, uint32_t stallMs);

  // A transfer (an answer going out, an upload holding the upload slot) that
  // moves fewer than this many bytes a second, counted over each window of
  // rateWindowMs, is too slow to finish and gives up its place: an answer is
  // cut, an upload is answered 408 and frees the slot for the next.
  static constexpr uint64_t kMinTransferBytesPerSecond = 4096;
  static constexpr uint32_t kRateWindowMs = 20000;
  // Tests shorten the window.
  void setRateWindow(uint32_t windowMs);

private:
  struct Route {
    String uri;
    int method;
    bool acts;
    THandlerFunction handler;
    THandlerFunction uploadHandler;
  };
  struct Connection;
  class UploadFeed;
  using Headers = std::vector<std::pair<String, String>>;

  void acceptWaiting(uint64_t now);
  size_t openConnections() const;
  bool canTakeNewcomer() const;
  Connection* leastProgress(const Connection* except) const;
  // Connections that hold a place for long: uploads (streaming or waiting for
  // the upload slot), files going out, deferred answers.
  size_t heldPlaces() const;
  bool placeHoldable() const;
  void startRateWindow(Connection& c, uint64_t moved, uint64_t now);
  bool tooSlow(Connection& c, uint64_t moved, uint64_t now);
  void makeRoomFor(Connection& newcomer, uint64_t now);
  void holdSilentNewcomers(bool hold);
  void service(Connection& c, uint64_t now);
  void receive(Connection& c, uint64_t now);
  void peerDoneSending(Connection& c);
  void receiveStream(Connection& c, uint64_t now);
  void feedStream(Connection& c, const char* data, size_t length);
  void callUpload(Connection& c, int status, const uint8_t* buf, size_t length);
  void endFilePart(Connection& c);
  void abandonUpload(Connection& c);
  const Route* findRoute(const HttpRequestHead& head) const;
  // False once the request was refused (answered 403): its host is not ours,
  // or another site's page asks it to act.
  bool admitted(Connection& c);
  bool takeHead(Connection& c, uint64_t now);
  void runRequest(Connection& c, uint64_t now);
  void pump(Connection& c, uint64_t now);
  void drain(Connection& c, uint64_t now);
  void watchDeferred(Connection& c);
  void outOfMemory(Connection& c);
  Connection* deferredConnection(uint32_t ticket) const;
  void cut(Connection& c, const char* why);
  void closeConnection(Connection& c);
  void processRequest(Connection& c);
  void processBody(Connection& c);
  std::string responseHead(int code, const String& contentType, uint64_t length,
                           const Headers& headers) const;
  void queueAnswer(Connection& c, const std::string& head, const char* body, size_t length);
  void queueText(Connection& c, int code, const char* text);

  int requestedPort_;
  int activePort_ = 0;
  int listenFd_ = -1;
  std::string boundAddress_;
  bool loopbackOnly_ = true;
  std::vector<Route> routes_;
  std::vector<std::unique_ptr<Connection>> connections_;  // in the order they came
  Connection* current_ = nullptr;  // the connection whose handler runs
  std::vector<std::pair<String, String>> args_;
  Headers responseHeaders_;
  HTTPUpload upload_;
  uint32_t deadlineMs_ = 10000;
  uint32_t stallMs_ = 3000;
  uint32_t rateWindowMs_ = kRateWindowMs;
  bool holdingSilent_ = false;       // TCP_DEFER_ACCEPT is on while the table is full
  bool listenerQuiet_ = false;       // the wait found nobody waiting; good for one call
  Connection* uploading_ = nullptr;  // the streamed upload in progress
  uint64_t sliceEnd_ = 0;            // this call's time for moving bytes
  bool transferMoving_ = false;
  bool closing_ = false;
  std::vector<char> scratch_;  // a streamed upload's reads
  uint32_t lastTicket_ = 0;
};

extern WebServer server;
