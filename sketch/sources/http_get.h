#pragma once
// The one outgoing HTTP GET of the sketch, under the network lock.

#include <Arduino.h>
#include <http_async.h>

// GETs the trimmed url. True only for status 200, and only then is `payload`
// set. `codeOut`: the HTTP status, -98 when the network lock stayed busy, -1
// when the request could not begin, else the client's transport code (-2: no
// answer). An empty `accept` or `token` sends no such header.
bool httpGetString(const String& url, String& payload, int& codeOut, const String& accept,
                   const String& token);

// How long a GET waits for the network lock.
constexpr uint32_t HTTP_NETWORK_LOCK_WAIT_MS = 30000;

// Sets the time-outs, HTTP/1.0 without reuse, and begins the request on the
// client the URL's scheme needs; once begun, adds the user agent and
// "Connection: close". False when the request could not begin.
bool beginHttpGet(HTTPClient& http, WiFiClient& plainClient, WiFiClientSecure& secureClient,
                  const String& url);

// The absolute URL a redirect's location names, relative to the URL that was
// requested; empty for an empty location. No "." or ".." segments are resolved.
String resolveRedirectUrl(const String& currentUrl, const String& locationHeader);

// One GET's outcome as httpGetString gives it: `ok` only for status 200.
struct HttpAnswer {
  bool ok = false;
  String payload;
  int code = 0;
};

// The pages one fetch of a source asks for (at most two), and when it began.
struct FetchPlan {
  static constexpr uint8_t kMaxPages = 2;
  uint8_t count = 0;
  String urls[kMaxPages];
  String accepts[kMaxPages];
  uint32_t startMs = 0;
  void add(const String& url, const String& accept);
};

// The two halves of a source's fetch: the plan (false, with the failure
// shown, when nothing can be fetched) and its answers applied, one per page.
using FetchPlanner = bool (*)(FetchPlan& plan);
using FetchApplier = bool (*)(const FetchPlan& plan, const HttpAnswer* answers);

// One fetch now: planned, each page in turn with httpGetString (blocking),
// applied; false when nothing could be fetched or the answers gave nothing.
bool fetchNow(FetchPlanner plan, FetchApplier apply);

// A GET that runs beside the main cycle with httpGetString's headers and
// limits; a later turn takes its answer.
class PendingHttpGet {
public:
  // False when it could not begin (the answer's code is then -1).
  bool start(const String& url, const String& accept, const String& token);
  bool outstanding() const { return get_.outstanding(); }
  bool finished() const { return get_.finished(); }
  // Blocks until an outstanding request is over (tests and one-shot polls).
  void waitUntilFinished() const { get_.waitUntilFinished(); }
  // Once finished: the answer, and the object is free again.
  bool take(HttpAnswer& answer);
  void abandon() { get_.abandon(); }

private:
  AsyncHttpGet get_;
};
