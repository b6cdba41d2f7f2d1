#include "http_get.h"

#include "state/app_config.h"
#include "state/network_guard.h"
#include "state/text_helpers.h"

namespace {

constexpr int kTimeoutMs = 3000;
constexpr uint8_t kMaxRedirects = 3;

String userAgent() {
  return String("Quorrel/") + QUORREL_VERSION_TEXT + " (operator=" + getDeviceCallsign() + ")";
}

bool isRedirectCode(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

}  // namespace

bool beginHttpGet(HTTPClient& http, WiFiClient& plainClient, WiFiClientSecure& secureClient,
                  const String& url) {
  http.setConnectTimeout(kTimeoutMs);
  http.setTimeout(kTimeoutMs);
  http.useHTTP10(true);
  http.setReuse(false);
  const String target = trimSafe(url);
  const bool began = startsWithIgnoreCase(target, "https://") ? http.begin(secureClient, target)
                                                               : http.begin(plainClient, target);
  if (!began) return false;
  http.setUserAgent(userAgent());
  http.addHeader("Connection", "close");
  return true;
}

String resolveRedirectUrl(const String& currentUrl, const String& locationHeader) {
  const String loc = trimSafe(locationHeader);
  if (loc.length() == 0) return "";
  if (startsWithIgnoreCase(loc, "http://") || startsWithIgnoreCase(loc, "https://")) return loc;
  const String cur = trimSafe(currentUrl);
  const String scheme = startsWithIgnoreCase(cur, "https://") ? "https:" : "http:";
  if (loc.startsWith("//")) return scheme + loc;
  const int schemeEnd = cur.indexOf("://");
  if (schemeEnd < 0) return loc;
  const int hostStart = schemeEnd + 3;
  const int pathStart = cur.indexOf('/', hostStart);
  const String origin = pathStart < 0 ? cur : cur.substring(0, pathStart);
  if (loc.startsWith("/")) return origin + loc;
  String base = cur;
  const int query = base.indexOf('?');
  if (query >= 0) base = base.substring(0, query);
  const int lastSlash = base.lastIndexOf('/');
  if (lastSlash < hostStart) {
    base = origin + "/";
  } else {
    base = base.substring(0, lastSlash + 1);
  }
  return base + loc;
}

bool httpGetString(const String& url, String& payload, int& codeOut, const String& accept,
                   const String& token) {
  payload = "";
  codeOut = 0;
  String currentUrl = trimSafe(url);
  for (uint8_t redirect = 0; redirect <= kMaxRedirects; ++redirect) {
    payload = "";
    codeOut = 0;
    String location;
    bool isRedirect = false;
    {
      NetworkGuard guard(HTTP_NETWORK_LOCK_WAIT_MS);
      if (!guard) {
        codeOut = -98;
        return false;
      }
      HTTPClient http;
      WiFiClient plainClient;
      WiFiClientSecure secureClient;
      if (!beginHttpGet(http, plainClient, secureClient, currentUrl)) {
        codeOut = -1;
        plainClient.stop();
        secureClient.stop();
        return false;
      }
      if (accept.length() > 0) http.addHeader("Accept", accept);
      if (token.length() > 0) http.addHeader("X-Display-Token", token);
      codeOut = http.GET();
      if (codeOut == 200) payload = http.getString();
      isRedirect = isRedirectCode(codeOut);
      // This client follows redirects itself and shows no response headers,
      // so a redirect status here comes without a location to follow.
      http.end();
      plainClient.stop();
      secureClient.stop();
    }
    if (codeOut == 200) return true;
    if (!isRedirect || location.length() == 0) return false;
    const String nextUrl = resolveRedirectUrl(currentUrl, location);
    if (nextUrl.length() == 0 || nextUrl == currentUrl) return false;
    currentUrl = nextUrl;
    delay(10);
  }
  return false;
}

void FetchPlan::add(const String& url, const String& accept) {
  if (count >= kMaxPages) return;
  urls[count] = url;
  accepts[count] = accept;
  ++count;
}

bool fetchNow(FetchPlanner planner, FetchApplier apply) {
  FetchPlan plan;
  if (!planner(plan)) return false;
  HttpAnswer answers[FetchPlan::kMaxPages];
  for (uint8_t i = 0; i < plan.count; ++i) {
    answers[i].ok = httpGetString(plan.urls[i], answers[i].payload, answers[i].code, plan.accepts[i], "");
  }
  return apply(plan, answers);
}

bool PendingHttpGet::start(const String& url, const String& accept, const String& token) {
  const String target = trimSafe(url);
  if (target.isEmpty() || get_.outstanding()) return false;
  get_.setConnectTimeout(kTimeoutMs);
  get_.setTimeout(kTimeoutMs);
  get_.setUserAgent(userAgent());
  get_.addHeader("Connection", "close");
  if (accept.length() > 0) get_.addHeader("Accept", accept);
  if (token.length() > 0) get_.addHeader("X-Display-Token", token);
  return get_.start(target);
}

bool PendingHttpGet::take(HttpAnswer& answer) {
  answer = HttpAnswer();
  String body;
  if (!get_.take(answer.code, body)) return false;
  answer.ok = answer.code == 200;
  if (answer.ok) answer.payload = std::move(body);
  return true;
}
