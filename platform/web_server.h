#pragma once
// The web UI's server: a small polled HTTP/1.1 server. handleClient() serves
// the connections waiting at that moment, one request each, and closes them;
// it never waits for a connection and never holds the caller past its deadline.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "arduino_string.h"
#include "storage_fs.h"

enum HTTPMethod : int { HTTP_GET = 0, HTTP_POST = 1 };

enum : int {
  UPLOAD_FILE_START = 0,
  UPLOAD_FILE_WRITE = 1,
  UPLOAD_FILE_END = 2,
  UPLOAD_FILE_ABORTED = 3,  // never produced here
};

// What an upload handler reads while a file part is handed over in chunks.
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

  void send(int code, const String& contentType, const String& content);
  void sendHeader(const String& name, const String& value);
  void streamFile(fs::File& file, const String& contentType);

  String arg(const String& name) const;
  bool hasArg(const String& name) const;
  HTTPUpload& upload() { return upload_; }
  String localUrl() const;

  // What the host cycle waits on between turns: the listening socket and every
  // open connection, each with the poll() events it waits for.
  void appendWaitFds(std::vector<std::pair<int, short>>& out) const;

  // Tests shorten how long one handleClient() call may spend on its clients
  // and how long one read or write may stall.
  void setTimeLimits(uint32_t deadlineMs, uint32_t stallMs);

private:
  struct Route {
    String uri;
    int method;
    THandlerFunction handler;
    THandlerFunction uploadHandler;
  };
  struct Received;

  bool readRequest(uint64_t deadline, Received& request);
  void processRequest(Received& request);
  void processBody(const Route& route, Received& request);
  void processUploadPart(const Route& route, const String& filename, const uint8_t* data,
                         size_t length);
  std::string responseHead(int code, const String& contentType, size_t length) const;
  bool sendAll(const char* head, size_t headLength, const char* body, size_t bodyLength);
  bool waitReady(short events);
  void sendText(int code, const char* text);
  void closeClient();

  int requestedPort_;
  int activePort_ = 0;
  int listenFd_ = -1;
  int clientFd_ = -1;
  std::string boundAddress_;
  bool loopbackOnly_ = true;
  std::vector<Route> routes_;
  std::vector<std::pair<String, String>> args_;
  std::vector<std::pair<String, String>> responseHeaders_;
  HTTPUpload upload_;
  bool responseSent_ = false;
  uint32_t deadlineMs_ = 10000;
  uint32_t stallMs_ = 3000;
  uint64_t requestDeadline_ = 0;
};

extern WebServer server;
