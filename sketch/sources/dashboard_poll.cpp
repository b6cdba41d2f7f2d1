#include "dashboard_poll.h"

#include "sources/dvswitch_source.h"
#include "sources/heard_parse.h"
#include "sources/http_get.h"
#include "sources/pistar_status.h"
#include "sources/svxlink_source.h"
#include "state/backend_urls.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/aprs_source.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/weather_source.h"

namespace {

// A failure keeps the data shown before; its footer is news, not a reason to
// keep the screen awake.
void failureFooter(const String& text) { setFooterText(text, false); }

bool networkDown() {
  if (WiFi.status() == WL_CONNECTED) return false;
  wifiOk = false;
  failureFooter("Wi-Fi disconnected");
  requestRedraw();
  noteApiFetchResult(false, -1, 0);
  return true;
}

bool scheduleDue(uint32_t lastAttemptMillis, uint32_t intervalMs) {
  return lastAttemptMillis == 0 || millisSince(lastAttemptMillis) >= intervalMs;
}

uint32_t minutesAtLeast(uint16_t minutes, uint32_t floorMs) {
  const uint32_t ms = static_cast<uint32_t>(minutes) * 60000u;
  return ms > floorMs ? ms : floorMs;
}

// The weather's forecast follows a good reading at the next poll; the reading
// itself waits for its interval.
bool pickWeatherFetch(FetchPlanner& planner, FetchApplier& apply) {
  if (weatherForecastDue()) {
    planner = planWeatherForecastFetch;
    apply = applyWeatherForecastAnswer;
    return true;
  }
  if (!scheduleDue(weatherState.lastAttemptMillis, minutesAtLeast(cfg.weatherRefreshMinutes, 60000u))) return false;
  planner = planWeatherFetch;
  apply = applyWeatherAnswer;
  return true;
}

bool pickHamqslFetch(FetchPlanner& planner, FetchApplier& apply) {
  if (!scheduleDue(hamqslState.lastAttemptMillis, minutesAtLeast(cfg.hamqslRefreshMinutes, 3600000u))) return false;
  planner = planHamqslFetch;
  apply = applyHamqslAnswer;
  return true;
}

}  // namespace

bool planLastHeardFetch(FetchPlan& plan) {
  if (networkDown()) return false;
  const String url = heardUrl();
  if (url.length() == 0) {
    failureFooter("Backend host missing");
    requestRedraw();
    noteApiFetchResult(false, -1, 0);
    return false;
  }
  plan = FetchPlan();
  plan.startMs = millis();
  plan.add(url, "application/json");
  return true;
}

bool applyLastHeardAnswer(const FetchPlan& plan, const HttpAnswer* answers) {
  const HttpAnswer& answer = answers[0];
  const int code = answer.code;
  if (!answer.ok) {
    if (code == -1) {
      failureFooter("HTTP begin failed");
    } else if (code == -98) {
      failureFooter("Network busy");
    } else {
      failureFooter("HTTP error: " + String(code));
    }
    requestRedraw();
    noteApiFetchResult(false, code, millisSince(plan.startMs));
    return false;
  }
  // The parser posts the success footer itself.
  const bool ok = parseHeardArray(answer.payload);
  noteApiFetchResult(ok, code, millisSince(plan.startMs));
  return ok;
}

bool planModeStatusFetch(FetchPlan& plan) {
  if (networkDown()) return false;
  plan = FetchPlan();
  plan.startMs = millis();
  const String statusUrl = dashboardStatusUrl();
  plan.add(statusUrl, "");
  // WPSD keeps the frequencies on a page of their own; Pi-Star has one page.
  const String freqUrl = dashboardFreqUrl();
  if (freqUrl != statusUrl) plan.add(freqUrl, "");
  return true;
}

bool applyModeStatusAnswers(const FetchPlan& plan, const HttpAnswer* answers) {
  bool ok = false;
  int code = 0;
  for (uint8_t i = 0; i < plan.count; ++i) {
    code = answers[i].code;
    if (answers[i].ok) ok = parseDashboardStatusHtml(answers[i].payload) || ok;
  }
  if (!ok) {
    if (code == -1) {
      failureFooter("Dashboard begin failed");
    } else if (code != 0 && code != 200) {
      failureFooter("Dashboard HTTP: " + String(code));
    } else {
      failureFooter("Dashboard parse failed");
    }
  }
  noteApiFetchResult(ok, code, millisSince(plan.startMs));
  return ok;
}

bool fetchLastHeard() { return fetchNow(planLastHeardFetch, applyLastHeardAnswer); }

bool fetchModeStatus() { return fetchNow(planModeStatusFetch, applyModeStatusAnswers); }

namespace {

// The one poll in flight: its pages load beside the main cycle.
struct DataFetch {
  FetchApplier apply = nullptr;  // set while a poll is in flight
  void (*drop)() = nullptr;      // the source's own running mark, cleared when its answer is dropped
  bool saveCache = false;        // MMDVM keeps its heard cache after a good poll
  bool withAprs = false;         // the APRS step follows the dashboard's answer
  bool okSoFar = false;          // the dashboard's result, while the APRS step runs
  uint32_t generation = 0;
  FetchPlan plan;
  uint8_t page = 0;  // the page being loaded; one after the other, as the dashboard is asked in order
  PendingHttpGet get;
  HttpAnswer answers[FetchPlan::kMaxPages];
};

DataFetch& inFlight() {
  static DataFetch fetch;
  return fetch;
}

void startPage(DataFetch& fetch) {
  const uint8_t i = fetch.page;
  fetch.answers[i] = HttpAnswer();
  if (!fetch.get.start(fetch.plan.urls[i], fetch.plan.accepts[i], "")) fetch.answers[i].code = -1;
}

// Takes the answers that are in, starting each next page; true once all are in.
bool advancePages(DataFetch& fetch, bool wait) {
  while (fetch.page < fetch.plan.count) {
    if (wait) fetch.get.waitUntilFinished();
    if (fetch.get.outstanding() && !fetch.get.take(fetch.answers[fetch.page])) return false;
    ++fetch.page;
    if (fetch.page < fetch.plan.count) startPage(fetch);
  }
  return true;
}

void launch(DataFetch& fetch, FetchApplier apply, void (*drop)(), const FetchPlan& plan, bool saveCache,
            bool withAprs) {
  fetch.apply = apply;
  fetch.drop = drop;
  fetch.saveCache = saveCache;
  fetch.withAprs = withAprs;
  fetch.okSoFar = false;
  fetch.generation = dataSourceGeneration;
  fetch.plan = plan;
  fetch.page = 0;
  startPage(fetch);
}

// What follows the dashboard's answer (or its failure to start): its heard
// cache, then the APRS lookup when its gates let one go now, started beside
// the cycle as the same poll's second step. True when that step started;
// otherwise resultOut is the poll's result.
bool finishPoll(DataFetch& fetch, bool ok, bool saveCache, bool withAprs, bool& resultOut) {
  if (ok && saveCache) saveActiveHeardCache();
  resultOut = ok;
  if (!withAprs) return false;
  bool held = false;
  FetchPlan plan;
  if (!aprsLookupDue(false, &held) || !planAprsFetch(plan)) {
    resultOut = ok || held;
    return false;
  }
  launch(fetch, applyAprsAnswer, dropAprsLookup, plan, false, false);
  fetch.okSoFar = ok;
  return true;
}

}  // namespace

bool startDataFetch(bool screensaver) {
  DataFetch& fetch = inFlight();
  if (fetch.apply) return false;
  FetchPlanner planner = nullptr;
  FetchApplier apply = nullptr;
  void (*drop)() = nullptr;
  bool saveCache = false;
  bool withAprs = false;
  if (isCurrentWatchWeather() || isCurrentWatchHamqsl()) {
    // Their own schedule holds under the screensaver too: a poll every few
    // seconds would use up the weather service's quota.
    const bool due = isCurrentWatchWeather() ? pickWeatherFetch(planner, apply) : pickHamqslFetch(planner, apply);
    if (!due) return false;
    drop = isCurrentWatchWeather() ? dropWeatherPoll : dropHamqslPoll;
  } else if (isCurrentWatchAdsb()) {
    // The receiver's list at its own pace, under the screensaver too.
    bool held = false;
    if (!adsbPollDue(false, &held)) return held;
    planner = planAdsbFetch;
    apply = applyAdsbAnswer;
    drop = dropAdsbPoll;
  } else if (screensaver) {
    if (isCurrentWatchSvxlink()) {
      planner = planSvxlinkFetch;
      apply = applySvxlinkAnswer;
    } else {
      planner = planLastHeardFetch;
      apply = applyLastHeardAnswer;
    }
  } else if (isCurrentWatchScreenMirror()) {
    return false;
  } else if (isCurrentWatchDvswitch()) {
    planner = planDvswitchFetch;
    apply = applyDvswitchAnswers;
  } else if (isCurrentWatchSvxlink()) {
    planner = planSvxlinkFetch;
    apply = applySvxlinkAnswer;
    withAprs = aprsFeatureEnabled();
  } else {
    // MMDVM, and APRS, which shows the hotspot's calls.
    planner = nextFetchHeard ? planLastHeardFetch : planModeStatusFetch;
    apply = nextFetchHeard ? applyLastHeardAnswer : applyModeStatusAnswers;
    nextFetchHeard = !nextFetchHeard;
    saveCache = true;
    withAprs = isCurrentWatchAprs();
  }

  FetchPlan plan;
  if (!planner(plan)) {
    bool result = false;
    return finishPoll(fetch, false, saveCache, withAprs, result) ? false : result;
  }
  launch(fetch, apply, drop, plan, saveCache, withAprs);
  return false;
}

bool dataFetchOutstanding() { return inFlight().apply != nullptr; }

bool takeFinishedDataFetch(bool* okOut) {
  DataFetch& fetch = inFlight();
  if (!fetch.apply || !advancePages(fetch, false)) return false;
  const FetchApplier apply = fetch.apply;
  void (*const drop)() = fetch.drop;
  fetch.apply = nullptr;
  fetch.drop = nullptr;
  // Asked for under another watch source or other settings: not this page's news.
  bool ok = false;
  bool nextStep = false;
  if (fetch.generation == dataSourceGeneration) {
    const bool applied = apply(fetch.plan, fetch.answers) || fetch.okSoFar;
    for (HttpAnswer& answer : fetch.answers) answer = HttpAnswer();
    nextStep = finishPoll(fetch, applied, fetch.saveCache, fetch.withAprs, ok);
  } else {
    if (drop) drop();
    for (HttpAnswer& answer : fetch.answers) answer = HttpAnswer();
    ok = fetch.okSoFar;  // a dropped APRS step leaves the dashboard's answer standing
  }
  if (nextStep) return false;
  if (okOut) *okOut = ok;
  return true;
}

void abandonDataFetch() {
  DataFetch& fetch = inFlight();
  fetch.get.abandon();
  if (fetch.apply && fetch.drop) fetch.drop();
  fetch.apply = nullptr;
  fetch.drop = nullptr;
}

void waitForDataFetch() {
  DataFetch& fetch = inFlight();
  if (fetch.apply) advancePages(fetch, true);
}

bool fetchAllData() {
  const bool settled = startDataFetch(false);
  if (!dataFetchOutstanding()) return settled;
  bool ok = false;
  // The APRS lookup may follow the dashboard's answer as a second step.
  do {
    waitForDataFetch();
  } while (!takeFinishedDataFetch(&ok) && dataFetchOutstanding());
  return ok;
}
