#pragma once
// A GET that runs beside the main cycle. A worker thread only moves the bytes,
// under the same rules and limits as HTTPClient; the cycle starts the request
// and a later turn takes the answer, so the sketch's state is only ever
// touched from its own thread.

#include <memory>

#include "arduino_string.h"
#include "http_body_cap.h"

struct DesktopAsyncHttpJob;

class AsyncHttpGet {
public:
  AsyncHttpGet() = default;
  ~AsyncHttpGet() { abandon(); }
  AsyncHttpGet(const AsyncHttpGet&) = delete;
  AsyncHttpGet& operator=(const AsyncHttpGet&) = delete;

  void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
  void setTimeout(int ms) { readTimeoutMs_ = ms; }  // the longest pause between two bytes
  void setTotalTimeout(int ms) { totalTimeoutMs_ = ms; }  // the whole request, redirects included
  // The largest body taken (at most DESKTOP_HTTP_MAX_BODY, also the default);
  // a reply past it ends there with kDesktopHttpTooLarge.
  void setBodyLimit(size_t bytes) { bodyLimit_ = bytes; }
  void setUserAgent(const String& userAgent) { userAgent_ = userAgent; }
  // Headers for the next start(), sent in the order added.
  void addHeader(const String& name, const String& value);

  // Starts the GET and clears the headers. False (nothing started) when a
  // request of this object is still outstanding or the URL is empty.
  // "file://" URLs are read at once.
  bool start(const String& url);
  // Started and its answer not yet taken.
  bool outstanding() const { return job_ != nullptr; }
  // The answer is in and waits to be taken.
  bool finished() const;
  // Blocks until an outstanding request is over; at once when none is.
  void waitUntilFinished() const;
  // Once finished: the HTTP status (kDesktopHttpNoAnswer when no answer came,
  // kDesktopHttpTooLarge for a body over its limit, as HTTPClient gives them)
  // and the body; the object is free for the next start(). False, with
  // nothing changed, while the request still runs or none was started.
  bool take(int& code, String& body);
  // Gives up the request: its worker's transfer is woken and ends at once, and
  // nobody takes the answer.
  void abandon();

private:
  std::shared_ptr<DesktopAsyncHttpJob> job_;
  int connectTimeoutMs_ = 5000;
  int readTimeoutMs_ = 15000;
  int totalTimeoutMs_ = 0;  // 0: kDesktopHttpTotalTimeoutMs
  size_t bodyLimit_ = DESKTOP_HTTP_MAX_BODY;
  String userAgent_ = "Quorrel-Desktop";
  std::string headers_;
};

// Readable once an answer came in since the last desktopHttpDrainWake(); the
// host cycle waits on it between turns.
int desktopHttpWakeFd();
void desktopHttpDrainWake();
// Requests still running on a worker (abandoned ones included).
int desktopHttpWorkersRunning();
// At exit: every request still running is given up at once and its worker
// waited for. A program that ends without calling it gets the same from an
// exit handler, before any object holding a request is destroyed.
void desktopHttpStopAll();
