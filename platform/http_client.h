#pragma once
// One-shot HTTP(S) GET: GET() performs the whole request and keeps status and
// body in memory. "file://" URLs read a file below the working folder.

#include <atomic>
#include <mutex>
#include <string>

#include "arduino_string.h"
#include "device_substitutes.h"
#include "http_body_cap.h"
#include "print_stream.h"

// The code GET() gives when no status came: refused, unreachable, a name that
// does not resolve, too slow, cut short, or no URL to ask.
constexpr int kDesktopHttpNoAnswer = -2;
// The code for a reply whose body passed the request's limit: the transfer
// stopped there and nothing of the body is kept.
constexpr int kDesktopHttpTooLarge = -3;

class HTTPClient {
public:
  bool begin(WiFiClient& client, const String& url);
  bool begin(WiFiClientSecure& client, const String& url);

  void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
  // No byte for this long (either way) ends the transfer; the whole request
  // still ends after kDesktopHttpTotalTimeoutMs.
  void setTimeout(int ms) { readTimeoutMs_ = ms; }
  void setTotalTimeout(int ms) { totalTimeoutMs_ = ms; }  // 0: kDesktopHttpTotalTimeoutMs
  void setUserAgent(const String& userAgent);
  void addHeader(const String& name, const String& value);
  void setReuse(bool) {}
  void useHTTP10(bool) {}
  void end() {}

  int GET();
  String getString() const { return body_; }
  int getSize() const { return static_cast<int>(body_.length()); }
  Stream* getStreamPtr();
  bool connected() { return stream_.available() > 0; }

private:
  String url_;
  String body_;
  int code_ = 0;
  int connectTimeoutMs_ = 5000;
  int readTimeoutMs_ = 15000;
  int totalTimeoutMs_ = 0;
  String userAgent_ = "Quorrel-Desktop";
  std::string headers_;  // "Name: value\r\n" lines in the order added
  MemoryStream stream_;
};

// No request, with its redirects, takes longer than this in all, however its
// peer paces the bytes.
constexpr int kDesktopHttpTotalTimeoutMs = 10000;

// Gives up a desktopHttpGet running on another thread. The transfer's wait is
// woken, so the request ends at once wherever it is (connecting, waiting for
// headers, between two bytes of a slow body), not at the next byte or timer.
class DesktopHttpAbort {
public:
  void trigger();
  bool triggered() const { return triggered_.load(); }

private:
  friend class DesktopHttpAbortWatch;
  std::atomic<bool> triggered_{false};
  std::mutex mutex_;
  void* transfer_ = nullptr;  // the running transfer's wait, under mutex_
};

struct DesktopHttpLimits {
  int connectTimeoutMs = 5000;
  int readTimeoutMs = 15000;  // the longest pause between two bytes
  int totalTimeoutMs = kDesktopHttpTotalTimeoutMs;
  // The largest body taken; a larger one counts as DESKTOP_HTTP_MAX_BODY.
  size_t maxBodyBytes = DESKTOP_HTTP_MAX_BODY;
  DesktopHttpAbort* abort = nullptr;
};

// The GET under HTTPClient: http and https only, redirects followed with the
// safety rules of desktopHttpRedirectRefusal. True when a status between 100
// and 599 was obtained and the body arrived whole. `status` is 0 when none
// came, and kDesktopHttpTooLarge for a body over its limit.
bool desktopHttpGet(const std::string& url, const std::string& headers,
                    const std::string& userAgent, int connectTimeoutMs, int readTimeoutMs,
                    std::string& body, int& status, std::string& error);

bool desktopHttpGet(const std::string& url, const std::string& headers,
                    const std::string& userAgent, const DesktopHttpLimits& limits,
                    std::string& body, int& status, std::string& error);

// For a "file://" URL: reads the file below the working folder (200, or 404
// with an empty body) and returns true; false for any other URL.
bool desktopHttpReadFileUrl(const std::string& url, int& code, std::string& body);
// The code a client reports for a finished GET (kDesktopHttpNoAnswer when no
// status came), with
// the trace line for it.
int desktopHttpCodeAndTrace(const std::string& url, bool ok, int status, size_t bodySize,
                            const std::string& error);

// Why a redirect from one URL to the next is refused; "" when it may be followed.
std::string desktopHttpRedirectRefusal(const std::string& from, const std::string& to);
// True when both URLs name the same host (custom headers go to that host only).
bool desktopHttpSameHost(const std::string& a, const std::string& b);
// True for a relative path below the working folder under the storage path
// rule (no ".." component, no ":"), written with "/" only.
bool desktopFileUrlPathAllowed(const std::string& path);
