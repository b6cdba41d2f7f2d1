#include "dmr_slots.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "state/canonical_values.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"

namespace {

bool trimBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// Bit of each letter the slot words are made of, for knowing which words a text can still hold.
uint32_t letterBit(char c) {
  switch (c) {
    case 'T': return 1u << 0;
    case 'I': return 1u << 1;
    case 'M': return 1u << 2;
    case 'E': return 1u << 3;
    case 'S': return 1u << 4;
    case 'L': return 1u << 5;
    case 'O': return 1u << 6;
    case ' ': return 1u << 7;
    default: return 0;
  }
}

// Removes every place of word, as a search and replace from the left does: a
// plain walk, which a text made of the word's first letter cannot slow. A word
// with a letter the text lacks is not looked for; letters tells which the
// text holds, before and after.
void removeWord(std::string& s, const char* word, uint32_t& letters) {
  const size_t len = strlen(word);
  uint32_t needs = 0;
  for (size_t k = 0; k < len; ++k) needs |= letterBit(word[k]);
  if ((letters & needs) != needs) return;
  const size_t n = s.size();
  size_t w = 0;
  letters = 0;
  for (size_t r = 0; r < n;) {
    size_t k = 0;
    while (k < len && r + k < n && s[r + k] == word[k]) ++k;
    if (k == len) {
      r += len;
      continue;
    }
    letters |= letterBit(s[r]);
    s[w++] = s[r++];
  }
  s.resize(w);
}

// A word of a free text, as far as slots go.
enum class SlotWord { Other, Ts, Slot, TimeSlot, Time, One, Two, Ts1, Ts2, Slot1, Slot2 };

SlotWord slotWord(const std::string& upper, size_t begin, size_t end) {
  // The switch below has matched the length already.
  const auto is = [&](const char* text) {
    for (size_t k = 0; begin + k < end; ++k)
      if (upper[begin + k] != text[k]) return false;
    return true;
  };
  switch (end - begin) {
    case 1: return is("1") ? SlotWord::One : is("2") ? SlotWord::Two : SlotWord::Other;
    case 2: return is("TS") ? SlotWord::Ts : SlotWord::Other;
    case 3: return is("TS1") ? SlotWord::Ts1 : is("TS2") ? SlotWord::Ts2 : SlotWord::Other;
    case 4: return is("SLOT") ? SlotWord::Slot : is("TIME") ? SlotWord::Time : SlotWord::Other;
    case 5: return is("SLOT1") ? SlotWord::Slot1 : is("SLOT2") ? SlotWord::Slot2 : SlotWord::Other;
    case 8: return is("TIMESLOT") ? SlotWord::TimeSlot : SlotWord::Other;
    default: return SlotWord::Other;
  }
}

}  // namespace

String normalizeDmrTimeslot(const String& raw) {
  const std::string& in = raw.str();
  size_t begin = 0;
  size_t end = in.size();
  while (begin < end && trimBlank(in[begin])) ++begin;
  while (end > begin && trimBlank(in[end - 1])) --end;
  if (begin == end) return String();
  // Only the letters of the words below, blanks and the marks can vanish, and
  // a slot keeps at most two digits: any other byte, or a third digit, leaves
  // no slot, found in one look at each byte before anything is removed.
  int digits = 0;
  uint32_t letters = 0;
  for (size_t i = begin; i < end; ++i) {
    const char c = upperAscii(in[i]);
    if (c == '0' || c == '1' || c == '2') {
      if (++digits > 2) return String();
    } else if (!memchr("TIMESLO #:-\t\r\n", c, 14)) {
      return String();
    }
    letters |= letterBit(c);
  }
  if (digits == 0) return String();
  std::string s(end - begin, '\0');
  for (size_t i = begin; i < end; ++i) s[i - begin] = upperAscii(in[i]);
  // Longest words first, so "TIME SLOT" does not leave "TIME" behind.
  for (const char* word : {"TIME SLOT", "TIMESLOT", "SLOT", "TS"}) removeWord(s, word, letters);
  size_t w = 0;
  for (char c : s)
    if (c != '#' && c != ':' && c != '-') s[w++] = c;
  s.resize(w);
  String slot(std::move(s));
  slot.trim();
  if (slot == "1" || slot == "01") return "1";
  if (slot == "2" || slot == "02") return "2";
  return String();
}

String extractDmrTimeslotFromText(const String& text) {
  // The text's words, split at blanks, "_", "/", ":" and "-", read in one walk:
  // a slot is "TS1", "SLOT1", or "1" after "TS", "SLOT" or "TIMESLOT" ("TIME SLOT 1"
  // ends in "SLOT 1"); the same for 2, and slot 1 wins.
  const std::string& in = text.str();
  size_t begin = 0;
  size_t end = in.size();
  while (begin < end && trimBlank(in[begin])) ++begin;
  while (end > begin && trimBlank(in[end - 1])) --end;
  std::string upper;
  upper.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) upper += upperAscii(in[i]);
  const auto split = [](char c) { return c == ' ' || c == '_' || c == '/' || c == ':' || c == '-'; };
  bool one = false;
  bool two = false;
  SlotWord before = SlotWord::Other;
  for (size_t i = 0; i < upper.size();) {
    if (split(upper[i])) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < upper.size() && !split(upper[j])) ++j;
    const SlotWord word = slotWord(upper, i, j);
    const bool named = before == SlotWord::Ts || before == SlotWord::Slot || before == SlotWord::TimeSlot;
    if (word == SlotWord::Ts1 || word == SlotWord::Slot1 || (word == SlotWord::One && named)) one = true;
    if (word == SlotWord::Ts2 || word == SlotWord::Slot2 || (word == SlotWord::Two && named)) two = true;
    before = word;
    i = j;
  }
  return one ? String("1") : two ? String("2") : String();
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
