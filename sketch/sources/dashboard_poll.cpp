#include "dashboard_poll.h"

#include "sources/dmr_slots.h"
#include "sources/dvswitch_source.h"
#include "sources/heard_parse.h"
#include "sources/http_get.h"
#include "sources/pistar_status.h"
#include "sources/svxlink_source.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/aprs_source.h"
#include "state/backend_urls.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"

namespace {

// A failure keeps the data shown before; its footer is news, not a reason to
// keep the screen awake.
void failureFooter(const String& text) { setSourceFooterText(hotspotFooterOwner(), text, false); }

bool networkDown() {
  if (WiFi.status() == WL_CONNECTED) return false;
  wifiOk = false;
  failureFooter("Wi-Fi disconnected");
  requestRedraw();
  noteApiFetchResult(false, -1, 0);
  noteDashboardPageAnswer(DASHBOARD_STATUS_PAGE, false, 0);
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
    noteDashboardPageAnswer(DASHBOARD_HEARD_PAGE, false, 0);
    return false;
  }
  plan = FetchPlan();
  plan.startMs = millis();
  plan.add(url, "application/json", REPLY_LIMIT_HEARD_LIST);
  return true;
}

bool applyLastHeardAnswer(const FetchPlan& plan, const HttpAnswer* answers) {
  const HttpAnswer& answer = answers[0];
  const int code = answer.code;
  noteDashboardPageAnswer(DASHBOARD_HEARD_PAGE, answer.answered(), code);
  if (!answer.ok) {
    if (code == HTTP_CODE_NOT_STARTED) {
      failureFooter("HTTP begin failed");
    } else if (code == HTTP_CODE_NETWORK_BUSY) {
      failureFooter("Network busy");
    } else {
      failureFooter("HTTP error: " + httpCodeText(code));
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
  plan.add(statusUrl, "", REPLY_LIMIT_DASHBOARD_PAGE);
  // WPSD keeps the frequencies on a page of their own; Pi-Star has one page.
  const String freqUrl = dashboardFreqUrl();
  if (freqUrl != statusUrl) plan.add(freqUrl, "", REPLY_LIMIT_DASHBOARD_PAGE);
  return true;
}

bool applyModeStatusAnswers(const FetchPlan& plan, const HttpAnswer* answers) {
  bool ok = false;
  int code = 0;
  bool refused = false;
  for (uint8_t i = 0; i < plan.count; ++i) {
    code = answers[i].code;
    refused = refused || answers[i].tooLarge();
    // WPSD's second page is its radio information.
    noteDashboardPageAnswer(i == 0 ? DASHBOARD_STATUS_PAGE : DASHBOARD_RADIO_PAGE, answers[i].answered(), code);
    const StatusPageRole role = plan.count < 2 ? STATUS_PAGE_ALONE
                                : i == 0       ? STATUS_PAGE_BEFORE_RADIO
                                               : STATUS_PAGE_RADIO;
    if (answers[i].ok) ok = parseDashboardStatusHtml(answers[i].payload, role) || ok;
  }
  // A page refused as too large says so, even beside one that was read.
  if (refused) {
    failureFooter("Dashboard HTTP: " + httpCodeText(HTTP_CODE_TOO_LARGE));
  } else if (!ok) {
    if (code == HTTP_CODE_NOT_STARTED) {
      failureFooter("Dashboard begin failed");
    } else if (code != 0 && code != 200) {
      failureFooter("Dashboard HTTP: " + httpCodeText(code));
    } else {
      failureFooter("Dashboard parse failed");
    }
  }
  noteApiFetchResult(ok, code, millisSince(plan.startMs));
  return ok;
}

namespace {

// The one poll in flight: its pages load beside the main cycle.
struct DataFetch {
  FetchLane lane;
  bool saveCache = false;         // MMDVM keeps its heard cache after a good poll
  bool withAprs = false;          // the APRS step follows the dashboard's answer
  bool okSoFar = false;           // the dashboard's result, while the APRS step runs
  void (*done)(bool ok) = nullptr;  // a REFRESH tap's outcome, told once the poll ends
};

DataFetch& inFlight() {
  static DataFetch fetch;
  return fetch;
}

bool launch(DataFetch& fetch, FetchPlanner planner, FetchApplier apply, void (*drop)(), bool saveCache,
            bool withAprs) {
  fetch.saveCache = saveCache;
  fetch.withAprs = withAprs;
  fetch.okSoFar = false;
  return fetch.lane.start(planner, apply, drop);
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
  if (!aprsLookupDue(false, &held) || !launch(fetch, planAprsFetch, applyAprsAnswer, dropAprsLookup, false, false)) {
    resultOut = ok || held;
    return false;
  }
  fetch.okSoFar = ok;
  return true;
}

void tellDone(DataFetch& fetch, bool ok) {
  void (*const done)(bool) = fetch.done;
  fetch.done = nullptr;
  if (done) done(ok);
}

}  // namespace

namespace {

// Whose values are on screen, named by the source and the addresses it polls,
// and whose the MMDVM and SvxLink heard copies are. Empty: none yet.
struct ValuesOwners {
  bool checked = false;
  uint32_t generation = 0;
  String shown;
  String mmdvmCopy;
  String svxlinkCopy;
};

ValuesOwners& valuesOwners() {
  static ValuesOwners owners;
  return owners;
}

// The APRS watch polls the MMDVM hotspot and shows its calls; the other
// watch-only sources poll none.
String valuesOwnerKey() {
  if (isCurrentWatchDvswitch()) {
    return "dvswitch " + dvswitchUrl(cfg.dvswitchLastHeardPath) + " " + dvswitchUrl(cfg.dvswitchStatusPath);
  }
  if (isCurrentWatchSvxlink()) return "svxlink " + svxlinkApiUrl();
  if (currentWatchSource != WATCH_MMDVM && !isCurrentWatchAprs()) return "";
  return "mmdvm " + heardUrl() + " " + dashboardFreqUrl();
}

}  // namespace

void resetSourceValuesOwners() { valuesOwners() = ValuesOwners(); }

void forgetOtherSourceValues() {
  ValuesOwners& owners = valuesOwners();
  if (owners.checked && owners.generation == dataSourceGeneration) return;
  owners.checked = true;
  owners.generation = dataSourceGeneration;
  const String owner = valuesOwnerKey();
  if (owner.length() == 0 || owner == owners.shown) return;
  String* copyOwner = nullptr;
  if (currentWatchSource == WATCH_MMDVM) copyOwner = &owners.mmdvmCopy;
  if (currentWatchSource == WATCH_SVXLINK) copyOwner = &owners.svxlinkCopy;
  const bool firstOwner = owners.shown.length() == 0;
  owners.shown = owner;
  if (firstOwner) {
    // Nothing was polled before the first poll: what is shown is this source's.
    if (copyOwner) *copyOwner = owner;
    return;
  }
  resetModeStatuses();
  hotspotStatusText = String();  // "stopped" or "offline" was the other source's word
  resetDashboardStatusMarks();
  hotspotRxFreq = String();
  hotspotTxFreq = String();
  currentRxFreq = String();
  currentTxFreq = String();
  clearDmrTimeslotLiveRecords();
  if (!copyOwner || *copyOwner != owner) {
    // DVSwitch keeps no copy, and a copy made under other settings is not this source's.
    clearHeard();
    liveRecord = HeardRecord();
    liveRecordMillis = 0;
    saveActiveHeardCache();
    // A node at another address has told nothing yet.
    if (currentWatchSource == WATCH_SVXLINK) resetSvxlinkState();
    if (copyOwner) *copyOwner = owner;
  }
  requestRedraw();
}

bool startDataFetch(bool screensaver, bool force) {
  forgetOtherSourceValues();
  DataFetch& fetch = inFlight();
  if (fetch.lane.outstanding()) {
    if (fetch.lane.current()) return false;
    // Asked for under another source or other settings: no reason to wait for it.
    abandonDataFetch();
  }
  FetchPlanner planner = nullptr;
  FetchApplier apply = nullptr;
  void (*drop)() = nullptr;
  bool saveCache = false;
  bool withAprs = false;
  if (isCurrentWatchWeather() || isCurrentWatchHamqsl() || isCurrentWatchScreenMirror()) {
    // Weather and solar data keep their own schedule (sources/watch), under
    // the screensaver too; the mirror is pushed to the display.
    return false;
  } else if (isCurrentWatchAdsb()) {
    // The receiver's list at its own pace, under the screensaver too.
    bool held = false;
    if (!adsbPollDue(force, &held)) return held;
    planner = force ? planAdsbForcedFetch : planAdsbFetch;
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

  if (!launch(fetch, planner, apply, drop, saveCache, withAprs)) {
    bool result = false;
    return finishPoll(fetch, false, saveCache, withAprs, result) ? false : result;
  }
  return false;
}

bool restartDataFetch(bool force) {
  abandonDataFetch();
  lastPoll = millis();
  return startDataFetch(false, force);
}

bool startWatchRefreshFetch() {
  abandonDataFetch();
  DataFetch& fetch = inFlight();
  const bool adsb = isCurrentWatchAdsb();
  void (*const note)(bool) = adsb ? noteAdsbRefreshResult : noteAprsRefreshResult;
  bool held = false;
  const bool due = adsb ? adsbPollDue(true, &held) : aprsLookupDue(true, &held);
  const bool started =
      due && (adsb ? launch(fetch, planAdsbForcedFetch, applyAdsbAnswer, dropAdsbPoll, false, false)
                   : launch(fetch, planAprsForcedFetch, applyAprsAnswer, dropAprsLookup, false, false));
  if (!started) {
    // A tap that sends nothing says why at once (the APRS gap or back-off).
    if (adsb) {
      note(held);
    } else {
      noteAprsRefreshRefused(held);
    }
    return false;
  }
  lastPoll = millis();
  fetch.done = note;
  return true;
}

bool dataFetchOutstanding() { return inFlight().lane.outstanding(); }

bool takeFinishedDataFetch(bool* okOut) {
  DataFetch& fetch = inFlight();
  // Asked for under another watch source or other settings: not this page's news.
  const bool current = fetch.lane.current();
  bool applied = false;
  if (!fetch.lane.take(&applied)) return false;
  bool ok = false;
  bool nextStep = false;
  if (current) {
    nextStep = finishPoll(fetch, applied || fetch.okSoFar, fetch.saveCache, fetch.withAprs, ok);
  } else {
    fetch.done = nullptr;
    ok = fetch.okSoFar;  // a dropped APRS step leaves the dashboard's answer standing
  }
  if (nextStep) return false;
  tellDone(fetch, ok);
  if (okOut) *okOut = ok;
  return true;
}

void abandonDataFetch() {
  DataFetch& fetch = inFlight();
  fetch.lane.abandon();
  fetch.done = nullptr;
}
