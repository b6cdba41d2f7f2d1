#pragma once
// The one outgoing HTTP GET of the sketch, under the network lock.

#include <Arduino.h>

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
