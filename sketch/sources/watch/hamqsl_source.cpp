// The solar feed: fetched over HTTP, or read from the storage for a "file://"
// feed, then taken over as a whole when it is usable.
#include "hamqsl_source.h"

#include <initializer_list>

#include "sources/watch/hamqsl_parse.h"
#include "sources/watch/watch_age.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/theme.h"

namespace {

constexpr char kAcceptXml[] = "application/xml, text/xml, text/plain;q=0.9, */*;q=0.5";
constexpr char kFileScheme[] = "file://";
constexpr char kStorageFolder[] = "sdcard";

uint32_t attemptBefore = 0;  // put back when an answer is dropped: that attempt never counted
bool refreshAsked = false;   // a REFRESH tap waits for this fetch; its outcome goes to the footer
String askedUrl;             // the last fetch's feed: the data shown came from it
bool configLogged = false;   // told once per run in the log

FetchLane& hamqslLane() {
  static FetchLane lane;
  return lane;
}

bool isFileUrl(const String& url) { return url.startsWith(kFileScheme); }

uint32_t refreshIntervalMs() { return max<uint32_t>(3600000, cfg.hamqslRefreshMinutes * 60000u); }

// A file feed answers like a web server: 200 with the text, or 404.
HttpAnswer readStorageFeed(const String& url) {
  HttpAnswer answer;
  answer.code = 404;
  const String path = hamqslStoragePathForFileUrl(url);
  if (path.length() == 0) return answer;
  fs::File file = storageOpen(path, "rb");
  if (!file || file.isDirectory()) return answer;
  answer.payload = file.readString();
  file.close();
  answer.ok = true;
  answer.code = 200;
  return answer;
}

}  // namespace

String hamqslRequestUrl() { return hamqslConfigured() ? trimSafe(cfg.hamqslUrl) : String(""); }

String hamqslStoragePathForFileUrl(const String& url) {
  if (!isFileUrl(url)) return "";
  const String rest = url.substring(static_cast<int>(sizeof kFileScheme - 1));
  // Relative to the working folder, like the platform's file URLs, but only
  // inside the storage: its first folder must be "sdcard".
  if (rest.startsWith("/") || rest.indexOf('\\') >= 0 || rest.indexOf(':') >= 0) return "";
  String path;
  bool inStorage = false;
  int start = 0;
  while (start <= static_cast<int>(rest.length())) {
    int slash = rest.indexOf('/', start);
    if (slash < 0) slash = static_cast<int>(rest.length());
    const String part = rest.substring(start, slash);
    start = slash + 1;
    if (part.length() == 0 || part == ".") continue;
    if (part == "..") return "";
    if (!inStorage) {
      if (part != kStorageFolder) return "";
      inStorage = true;
      continue;
    }
    path += "/" + part;
  }
  return path;
}

bool parseHamqslXml(const String& payload) { return parseHamqslDocument(payload, hamqslState); }

bool planHamqslFetch(FetchPlan& plan) {
  if (!hamqslConfigured() || WiFi.status() != WL_CONNECTED) {
    if (!configLogged) {
      configLogged = true;
      desktopTrace("[DESKTOP][HAMQSL] disabled/missing config or WiFi/network status is not connected.\n");
    }
    return false;
  }
  const String url = hamqslRequestUrl();
  if (hamqslState.fetchInProgress || url.length() == 0) return false;
  plan = FetchPlan();
  plan.startMs = millis();
  hamqslState.fetchInProgress = true;
  attemptBefore = hamqslState.lastAttemptMillis;
  hamqslState.lastAttemptMillis = millis();
  askedUrl = url;
  requestRedraw();
  if (!isFileUrl(url)) plan.add(url, kAcceptXml, REPLY_LIMIT_SOLAR);
  return true;
}

bool applyHamqslAnswer(const FetchPlan& plan, const HttpAnswer* answers) {
  const HttpAnswer answer = plan.count == 0 ? readStorageFeed(hamqslRequestUrl()) : answers[0];
  const int code = answer.code;
  hamqslState.lastHttpCode = code;
  bool ok = false;
  if (!answer.ok) {
    hamqslState.fetchInProgress = false;
    hamqslState.error = watchFailureText(code);
  } else {
    const uint32_t attempt = hamqslState.lastAttemptMillis;
    ok = parseHamqslXml(answer.payload);
    hamqslState.fetchInProgress = false;
    if (ok) {
      hamqslState.lastAttemptMillis = attempt;
      hamqslState.lastSuccessMillis = millis();
      hamqslState.lastHttpCode = code;
      hamqslState.error = "";
    } else {
      hamqslState.error = "HAMQSL XML parse failed";
    }
  }
  noteHamqslFetchResult(ok, code);
  diagnosticsState.lastApiLatencyMs = millisSince(plan.startMs);
  requestRedraw();
  return ok;
}

void dropHamqslPoll() {
  hamqslState.fetchInProgress = false;
  hamqslState.lastAttemptMillis = attemptBefore;
}

bool startHamqslFetch() {
  FetchLane& lane = hamqslLane();
  // One asked for under another watch source or other settings is over.
  if (lane.outstanding() && !lane.current()) lane.abandon();
  return lane.start(planHamqslFetch, applyHamqslAnswer, dropHamqslPoll);
}

bool hamqslRefreshDue() {
  if (!hamqslConfigured()) return false;
  return hamqslState.lastAttemptMillis == 0 || millisSince(hamqslState.lastAttemptMillis) >= refreshIntervalMs();
}

bool startHamqslFetchIfStale() {
  if (!hamqslConfigured()) return false;
  // Another feed: the data shown is not its.
  if (askedUrl.length() > 0 && hamqslRequestUrl() != askedUrl) clearHamqslData();
  const bool recent = hamqslState.valid && millisSince(hamqslState.lastSuccessMillis) < refreshIntervalMs();
  return !recent && startHamqslFetch();
}

namespace {

void noteRefreshOutcome(bool ok) {
  if (ok) {
    setSourceFooterText(WATCH_HAMQSL, "HAMQSL refresh requested", true);
  } else if (hamqslState.error.length() > 0) {
    setSourceFooterText(WATCH_HAMQSL, hamqslState.error, false);
  } else if (hamqslState.lastHttpCode != 0) {
    setSourceFooterText(WATCH_HAMQSL, "HAMQSL: " + watchFailureText(hamqslState.lastHttpCode), false);
  }
  requestRedraw();
}

}  // namespace

void serviceHamqslFetches(bool* okOut) {
  FetchLane& lane = hamqslLane();
  const bool current = lane.current();
  bool ok = false;
  if (!lane.take(&ok)) return;
  if (okOut) *okOut = ok;
  const bool asked = refreshAsked;
  refreshAsked = false;
  if (asked && current) noteRefreshOutcome(ok);
}

bool hamqslFetchOutstanding() { return hamqslLane().outstanding(); }

void requestHamqslRefresh() {
  refreshAsked = true;
  FetchLane& lane = hamqslLane();
  // A fetch already on its way answers this tap too.
  if (lane.outstanding() && lane.current()) return;
  hamqslState.lastAttemptMillis = 0;
  if (!startHamqslFetch()) {
    refreshAsked = false;
    noteRefreshOutcome(false);
  }
}

String hamqslLastUpdatedText() {
  return watchLastUpdatedText(hamqslState.fetchInProgress, hamqslState.lastSuccessMillis, hamqslState.lastAttemptMillis,
                              hamqslState.lastHttpCode);
}

uint16_t hamqslConditionColor(const String& value) {
  String text = value;
  text.toLowerCase();
  auto any = [&text](std::initializer_list<const char*> words) {
    for (const char* word : words) {
      if (text.indexOf(word) >= 0) return true;
    }
    return false;
  };
  if (any({"good", "open", "strong", "high"})) return theme.good;
  if (any({"fair", "moderate", "active", "possible"})) return theme.warn;
  if (any({"poor", "closed", "low", "none", "quiet"})) return theme.bad;
  return theme.text;
}

void resetHamqslSource() {
  hamqslLane().abandon();
  attemptBefore = 0;
  refreshAsked = false;
  configLogged = false;
  askedUrl = String();
}
