#include "dmr_slots.h"

#include "state/canonical_values.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"

String normalizeDmrTimeslot(const String& raw) {
  String s = trimSafe(raw);
  if (s.isEmpty()) return String();
  s.toUpperCase();
  // Longest words first, so "TIME SLOT" does not leave "TIME" behind.
  for (const char* word : {"TIME SLOT", "TIMESLOT", "SLOT", "TS", "#", ":", "-"}) s.replace(word, "");
  s.trim();
  if (s == "1" || s == "01") return "1";
  if (s == "2" || s == "02") return "2";
  return String();
}

String extractDmrTimeslotFromText(const String& text) {
  String s = trimSafe(text);
  if (s.isEmpty()) return String();
  s.toUpperCase();
  for (char c : {'_', '/', ':', '-'}) s.replace(c, ' ');
  while (s.indexOf("  ") >= 0) s.replace("  ", " ");
  s = String(" ") + s + " ";
  for (const char* word : {" TS1 ", " TS 1 ", " SLOT1 ", " SLOT 1 ", " TIME SLOT 1 ", " TIMESLOT 1 "}) {
    if (s.indexOf(word) >= 0) return "1";
  }
  for (const char* word : {" TS2 ", " TS 2 ", " SLOT2 ", " SLOT 2 ", " TIME SLOT 2 ", " TIMESLOT 2 "}) {
    if (s.indexOf(word) >= 0) return "2";
  }
  return String();
}

String dmrTimeslotLabel(const HeardRecord& rec) {
  if (normalizeModeName(rec.mode) != "DMR") return String();
  String slot = normalizeDmrTimeslot(rec.timeslot);
  if (slot.isEmpty()) return String();
  return String("TS") + slot;
}

HeardRecord& dmrTimeslotRecord(uint8_t slot) { return slot == 2 ? dmrTs2LiveRecord : dmrTs1LiveRecord; }

static uint32_t& dmrTimeslotStamp(uint8_t slot) {
  return slot == 2 ? dmrTs2LiveRecordMillis : dmrTs1LiveRecordMillis;
}

uint32_t dmrTimeslotRecordMillis(uint8_t slot) { return dmrTimeslotStamp(slot); }

bool isDmrTimeslotLiveActive(uint8_t slot) {
  const HeardRecord& rec = dmrTimeslotRecord(slot);
  uint32_t stamp = dmrTimeslotStamp(slot);
  if (!rec.valid || stamp == 0) return false;
  return millisSince(stamp) <= cfg.callsignHoldMs;
}

bool shouldShowDmrTimeslotLivePanel(bool, const HeardRecord&) {
  return !isSvxlinkBackend() && isDmrTimeslotLiveActive(1) && isDmrTimeslotLiveActive(2);
}

void clearDmrTimeslotLiveRecords() {
  dmrTs1LiveRecord = HeardRecord();
  dmrTs2LiveRecord = HeardRecord();
  dmrTs1LiveRecordMillis = 0;
  dmrTs2LiveRecordMillis = 0;
}

void noteDmrTimeslotLiveRecord(uint8_t slot, const HeardRecord& rec) {
  HeardRecord& stored = dmrTimeslotRecord(slot);
  uint32_t& stamp = dmrTimeslotStamp(slot);
  if (stamp != 0 && sameRecord(stored, rec)) return;
  stored = rec;
  stamp = millis();
}

bool endDmrTimeslotLiveRecords() {
  bool ended = false;
  for (uint8_t slot : {1, 2}) {
    if (!isDmrTimeslotLiveActive(slot)) continue;
    // Kept, and stamped as past its hold: offered again it stays as it is.
    const uint32_t endedAt = millis() - cfg.callsignHoldMs - 1;
    dmrTimeslotStamp(slot) = endedAt == 0 ? 1 : endedAt;
    ended = true;
  }
  return ended;
}

void updateDmrTimeslotLiveRecordsFromList(const HeardRecord* list, int count) {
  // A hotspot that says it is stopped or offline has nothing on the air.
  if (hotspotReportsDown()) return;
  bool served1 = false;
  bool served2 = false;
  for (int i = 0; i < count && !(served1 && served2); ++i) {
    const HeardRecord& rec = list[i];
    if (!rec.valid || normalizeModeName(rec.mode) != "DMR") continue;
    const String slot = normalizeDmrTimeslot(rec.timeslot);
    bool* served = slot == "1" ? &served1 : slot == "2" ? &served2 : nullptr;
    if (!served || *served) continue;
    *served = true;
    // A slot's newest row that is long over is history: the slot stays as it was.
    if (!heardRecordIsHistory(rec, cfg.callsignHoldMs)) noteDmrTimeslotLiveRecord(slot == "2" ? 2 : 1, rec);
  }
}

void updateSessionInfoFromRecord(const HeardRecord& rec) {
  if (!rec.valid) return;
  SessionInfo& info = sessionInfo;
  ++info.totalLiveHits;
  ++info.totalQsos;

  String mode = normalizeModeName(rec.mode);
  if (mode == "DMR") ++info.modeDMR;
  else if (mode == "DSTAR" || mode == "D-STAR") ++info.modeDSTAR;
  else if (mode == "YSF" || mode == "FUSION") ++info.modeYSF;
  else if (mode == "P25") ++info.modeP25;
  else if (mode == "NXDN") ++info.modeNXDN;
  else if (mode == "POCSAG") ++info.modePOCSAG;

  String rssiText = trimSafe(rec.rssi);
  if (rssiText.isEmpty()) return;
  int32_t rssi = static_cast<int32_t>(rssiText.toInt());
  // toInt gives 0 for a text that is no number; only a written "0" counts as zero.
  if (rssi == 0 && rssiText != "0") return;
  if (!info.hasRssi) {
    info.bestRssi = rssi;
    info.worstRssi = rssi;
    info.hasRssi = true;
    return;
  }
  if (rssi > info.bestRssi) info.bestRssi = rssi;
  if (rssi < info.worstRssi) info.worstRssi = rssi;
}
