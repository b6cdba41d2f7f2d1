#include "heard_parse.h"

#include <desktop_trace.h>

#include <iterator>

#include "sources/dmr_slots.h"
#include "sources/dmr_user_lookup.h"
#include "sources/json_scanner.h"
#include "state/backend_urls.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/time_texts.h"

namespace {

// Every field's alias keys, in the order they are tried.
const char* const kTimeKeys[] = {"time_utc", "timestamp", "time", "time_local", "datetime"};
const char* const kModeKeys[] = {"mode", "module", "source_mode"};
const char* const kCallKeys[] = {"callsign", "callsign_long", "call", "station"};
const char* const kNameKeys[] = {"name", "display_name", "full_name", "fullname"};
const char* const kFirstNameKeys[] = {"fname", "first_name", "firstname", "forename"};
const char* const kLastNameKeys[] = {"lname", "last_name", "lastname", "surname"};
const char* const kCountryKeys[] = {"country", "country_name"};
const char* const kGridKeys[] = {"grid", "locator", "maidenhead", "qth_locator"};
const char* const kTargetKeys[] = {"target", "talkgroup", "destination", "reflector", "dst", "dst_tg"};
const char* const kTargetNameKeys[] = {"target_name", "talkgroup_name", "room_name",
                                       "reflector_name", "tg_name"};
const char* const kSlotKeys[] = {"timeslot", "time_slot", "timeSlot", "slot", "ts"};
const char* const kSlotFallbackKeys[] = {"TS", "dmr_slot", "dmrSlot", "DMRSlot", "TimeSlot"};
const char* const kSrcKeys[] = {"src", "source", "source_system"};
const char* const kDurationKeys[] = {"duration", "length"};
const char* const kLossKeys[] = {"loss", "packet_loss"};
const char* const kBerKeys[] = {"bit_error_rate", "ber"};
const char* const kRssiKeys[] = {"rssi", "signal"};
const char* const kRxFreqKeys[] = {"rxFreq", "rx_freq", "RXFrequency", "rx_frequency"};
const char* const kTxFreqKeys[] = {"txFreq", "tx_freq", "TXFrequency", "tx_frequency"};

// Every alias of every field, found in one walk over an element.
DesktopJsonKeys heardKeys() {
  DesktopJsonKeys keys(kCallKeys);
  keys.add(kTimeKeys);
  keys.add(kModeKeys);
  keys.add(kNameKeys);
  keys.add(kFirstNameKeys);
  keys.add(kLastNameKeys);
  keys.add(kCountryKeys);
  keys.add(kGridKeys);
  keys.add(kTargetKeys);
  keys.add(kTargetNameKeys);
  keys.add(kSlotKeys);
  keys.add(kSlotFallbackKeys);
  keys.add(kSrcKeys);
  keys.add(kDurationKeys);
  keys.add(kLossKeys);
  keys.add(kBerKeys);
  keys.add(kRssiKeys);
  keys.add(kRxFreqKeys);
  keys.add(kTxFreqKeys);
  return keys;
}

}  // namespace

namespace {

// The call sign first: an element without one is dropped before anything else
// of it is read.
String callsignOf(const DesktopJsonKeys& element) { return normalizeHamCallsign(element.firstValue(kCallKeys)); }

HeardRecord recordWithCallsign(const DesktopJsonKeys& element, const String& callsign) {
  HeardRecord r;
  r.timeUtc = normalizeHeardTimeDisplay(element.firstValue(kTimeKeys));
  r.mode = element.firstValue(kModeKeys);
  r.callsign = callsign;
  r.name = element.firstValue(kNameKeys);
  if (r.name.length() == 0) {
    r.name = buildOperatorName(element.firstValue(kFirstNameKeys), element.firstValue(kLastNameKeys));
  }
  r.name = trimSafe(r.name);
  r.country = element.firstValue(kCountryKeys);
  r.grid = element.firstValue(kGridKeys);
  r.target = element.firstValue(kTargetKeys);
  r.targetName = element.firstValue(kTargetNameKeys);
  r.src = element.firstValue(kSrcKeys);
  r.timeslot = normalizeDmrTimeslot(element.firstValue(kSlotKeys));
  if (r.timeslot.length() == 0) r.timeslot = normalizeDmrTimeslot(element.firstValue(kSlotFallbackKeys));
  if (r.timeslot.length() == 0) {
    // The slot read from text uses the source as the dashboard gave it, before
    // any default below.
    r.timeslot = extractDmrTimeslotFromText(firstNonEmpty(r.mode, r.target, r.targetName, r.src, "", ""));
  }
  r.duration = element.firstValue(kDurationKeys);
  r.loss = element.firstValue(kLossKeys);
  r.ber = element.firstValue(kBerKeys);
  r.rssi = element.firstValue(kRssiKeys);
  r.rxFreq = element.firstValue(kRxFreqKeys);
  r.txFreq = element.firstValue(kTxFreqKeys);
  if (parsingSvxlinkData) {
    if (r.mode.length() == 0) r.mode = "SVXLink";
    if (r.src.length() == 0) r.src = "SVXRef";
  }
  r.valid = true;
  return r;
}

// One element, walked once; keys holds the aliases and is reused across
// elements. An element without a call sign costs its walk and nothing more:
// no record is made for it.
bool readElement(DesktopJsonKeys& keys, const std::string& element, HeardRecord& out) {
  // Without a quote there is no key at all ("{}"): nothing to walk.
  if (element.find('"') == std::string::npos) return false;
  keys.scan(element);
  const String callsign = callsignOf(keys);
  if (callsign.length() == 0) return false;
  out = recordWithCallsign(keys, callsign);
  return true;
}

}  // namespace

HeardRecord desktopHeardRecordFromJson(const std::string& element) {
  DesktopJsonKeys keys = heardKeys();
  HeardRecord r;
  readElement(keys, element, r);
  return r;
}

bool desktopParseHeardList(const std::string& payload, HeardRecord* list, int& count) {
  // Read in place: a list of the body limit is not copied first.
  size_t pos = 0, close = 0;
  if (!desktopDataJsonHeardArrayAt(payload, pos, close)) return false;
  int accepted = 0;
  std::string element;
  DesktopJsonKeys keys = heardKeys();
  while (accepted < MAX_HEARD && desktopDataJsonNextObjectBefore(payload, close, pos, element)) {
    if (readElement(keys, element, list[accepted])) ++accepted;
  }
  for (int i = accepted; i < MAX_HEARD; ++i) list[i] = HeardRecord();
  count = accepted;
  return true;
}

bool desktopParseHeardArrayRaw(const String& payload) {
  HeardRecord newList[MAX_HEARD];
  int newCount = 0;
  if (!desktopParseHeardList(payload.str(), newList, newCount)) {
    lastError = "Desktop JSON object missing heard array";
    return false;
  }
  if (desktopVerboseTraceEnabled()) desktopTrace("[DESKTOP] parsed heard JSON: %d entries.\n", newCount);
  desktopApplyParsedHeardList(newList, newCount);
  return true;
}

bool parseHeardArray(const String& payload) { return desktopParseHeardArrayRaw(payload); }

namespace {

// The running record the dashboard's radio state said is over.
HeardRecord contradictedRecord;

}  // namespace

void forgetContradictedRecord() { contradictedRecord = HeardRecord(); }

void noteHotspotRadioState(const String& statusText) {
  const HotspotRadioState state = hotspotRadioStateOf(statusText);
  if (state == HOTSPOT_RADIO_DOWN) {
    // Stopped or offline: nothing is on the air, and no hold is owed.
    bool ended = endDmrTimeslotLiveRecords();
    if (liveRecord.valid) {
      contradictedRecord = liveRecord;
      if (isLiveActive()) {
        liveRecordMillis = millis() - cfg.callsignHoldMs - 1;
        ended = true;
      }
    }
    if (ended) requestRedraw();
    return;
  }
  if (state == HOTSPOT_RADIO_UNKNOWN || !liveRecord.valid) return;
  // Idle or listening: a row still reported running has ended, as if its end
  // had been reported now; the hold counts from here.
  if (!heardRecordInProgress(liveRecord) || sameRecord(contradictedRecord, liveRecord)) return;
  contradictedRecord = liveRecord;
  if (isLiveActive()) liveRecordMillis = millis();
}

void noteLiveRecordReportedAgain(const HeardRecord& report, bool reportIsHistory) {
  // A running transmission stays live while it runs; the hold counts from the
  // first report that shows it ended, and later reports extend nothing.
  const bool running = heardRecordInProgress(report) && !reportIsHistory && !hotspotReportsDown() &&
                       !sameRecord(contradictedRecord, report);
  const bool justEnded = !heardRecordInProgress(report) && heardRecordInProgress(liveRecord) && isLiveActive();
  if (running || justEnded) liveRecordMillis = millis();
  if (liveRecord.duration == report.duration && liveRecord.loss == report.loss && liveRecord.ber == report.ber &&
      liveRecord.rssi == report.rssi) {
    return;
  }
  liveRecord.duration = report.duration;
  liveRecord.loss = report.loss;
  liveRecord.ber = report.ber;
  liveRecord.rssi = report.rssi;
  requestRedraw();
}

void desktopApplyParsedHeardList(HeardRecord* newList, int newCount) {
  if (newCount < 0) newCount = 0;
  if (newCount > MAX_HEARD) newCount = MAX_HEARD;
  applyRadioIdCacheToList(newList, newCount);
  inferModeStatusesFromHeard(newList, newCount);
  const bool listChanged = !heardListsEqual(heardList, heardCount, newList, newCount);
  if (!parsingSvxlinkData) updateDmrTimeslotLiveRecordsFromList(newList, newCount);

  if (newCount == 0) {
    if (!parsingSvxlinkData) clearDmrTimeslotLiveRecords();
    if (heardCount != 0) {
      clearHeard();
      requestRedraw();
    }
    // The live record is left to expire on its own.
    setSourceFooterText(hotspotFooterOwner(),
                        parsingSvxlinkData ? "SVXLink API OK, no entries" : "API OK, no entries",
                        !parsingSvxlinkData);
    return;
  }

  if (listChanged) {
    clearHeard();
    for (int i = 0; i < newCount; ++i) heardList[i] = newList[i];
    heardCount = newCount;
    requestRedraw();
  }
  const HeardRecord& newest = newList[0];
  if (newest.rxFreq.length() > 0) currentRxFreq = newest.rxFreq;
  if (newest.txFreq.length() > 0) currentTxFreq = newest.txFreq;
  queueRadioIdLookupForRecord(newest);
  const bool newestIsHistory = heardRecordIsHistory(newest, cfg.callsignHoldMs);
  if (sameRecord(liveRecord, newest)) {
    if (!parsingSvxlinkData) noteLiveRecordReportedAgain(newest, newestIsHistory);
  } else {
    liveRecord = newest;
    liveRecordMillis = millis();
    // Seen for the first time but long over, or cut off long ago (the first
    // poll after a start or a source switch), or reported by a hotspot that
    // says it is stopped: it heads the list without being shown as live, and
    // the statistics count only what went live.
    const bool history = newestIsHistory || (!parsingSvxlinkData && hotspotReportsDown());
    if (!history) updateSessionInfoFromRecord(liveRecord);
    if (!parsingSvxlinkData && history) liveRecordMillis -= cfg.callsignHoldMs + 1;
    requestRedraw();
    noteScreenActivity(false);
  }
  setSourceFooterText(hotspotFooterOwner(),
                      String(parsingSvxlinkData ? "SVXLink API updated from " : "Updated from ") +
                          displayBackendHost(),
                      !parsingSvxlinkData);
}
