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

// What each byte is to a slot text, in either letter case: a byte no slot
// text holds (0), a digit 0 to 2 (1), a mark, tab, CR or LF (2), letter n of
// "TIMESLO" (3 + n) or the blank (10); and the bit of each letter (and of the
// blank) the words are made of, for knowing which words a text can still hold.
struct SlotBytes {
  uint8_t kind[256] = {};
  uint8_t bit[256] = {};
};

const SlotBytes& slotBytes() {
  static const SlotBytes table = [] {
    SlotBytes t;
    for (char c : {'0', '1', '2'}) t.kind[static_cast<uint8_t>(c)] = 1;
    for (char c : {'#', ':', '-', '\t', '\r', '\n'}) t.kind[static_cast<uint8_t>(c)] = 2;
    t.kind[static_cast<uint8_t>(' ')] = 10;
    const char letters[] = "TIMESLO";
    for (uint8_t n = 0; n < 7; ++n) {
      for (char c : {letters[n], static_cast<char>(letters[n] + ('a' - 'A'))}) {
        t.kind[static_cast<uint8_t>(c)] = static_cast<uint8_t>(3 + n);
        t.bit[static_cast<uint8_t>(c)] = static_cast<uint8_t>(1u << n);
      }
    }
    t.bit[static_cast<uint8_t>(' ')] = 1u << 7;
    return t;
  }();
  return table;
}

uint32_t letterBit(char c) { return slotBytes().bit[static_cast<uint8_t>(c)]; }

// Removes every place of word from text, in place, as a search and replace
// from the left does: a plain walk, which a text made of the word's first
// letter cannot slow. letters tells which letters the text holds, before and after.
void removeWord(std::string& text, const char* word, uint32_t& letters) {
  const size_t len = strlen(word);
  const size_t n = text.size();
  size_t w = 0;
  letters = 0;
  for (size_t r = 0; r < n;) {
    size_t k = 0;
    while (k < len && r + k < n && text[r + k] == word[k]) ++k;
    if (k == len) {
      r += len;
      continue;
    }
    letters |= letterBit(text[r]);
    text[w++] = text[r++];
  }
  text.resize(w);
}

// The run of the words' letters and blanks that begins at in[at], upper-cased
// into run without the places of word, as removeWord would leave it; at moves
// past the run, and letters tells which letters run holds.
void takeRun(const std::string& in, size_t& at, size_t end, const char* word, std::string& run, uint32_t& letters) {
  const size_t len = strlen(word);
  run.clear();
  letters = 0;
  while (at < end) {
    const char c = upperAscii(in[at]);
    if (c == word[0]) {  // every byte of a word belongs to the run
      size_t k = 1;
      while (k < len && at + k < end && upperAscii(in[at + k]) == word[k]) ++k;
      if (k == len) {
        at += len;
        continue;
      }
    }
    const uint32_t bit = letterBit(c);
    if (bit == 0) break;
    letters |= bit;
    run += c;
    ++at;
  }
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
  // a slot keeps one or two digits: any other byte, or a third digit, leaves
  // no slot, found in one look at each byte before anything is removed.
  const SlotBytes& bytes = slotBytes();
  // Counted in four tallies taken in turn, so that a run of one byte does not
  // wait on its own tally at every step.
  size_t tally[4][11] = {};
  size_t at = begin;
  for (; at + 4 <= end; at += 4) {
    for (size_t k = 0; k < 4; ++k) ++tally[k][bytes.kind[static_cast<uint8_t>(in[at + k])]];
    if (tally[0][0] + tally[1][0] + tally[2][0] + tally[3][0] != 0) return String();
  }
  for (; at < end; ++at) ++tally[0][bytes.kind[static_cast<uint8_t>(in[at])]];
  size_t count[11] = {};
  for (size_t k = 0; k < 4; ++k)
    for (size_t n = 0; n < 11; ++n) count[n] += tally[k][n];
  if (count[0] != 0 || count[1] == 0 || count[1] > 2) return String();
  const size_t t = count[3], i = count[4], m = count[5], e = count[6], s = count[7], l = count[8], o = count[9];
  uint32_t letters = 0;
  for (uint8_t n = 0; n < 8; ++n)
    if (count[3 + n] != 0) letters |= 1u << n;
  // Where the digits and letters lie: the blanks and marks around them change nothing.
  const auto around = [&bytes](char c) {
    const uint8_t kind = bytes.kind[static_cast<uint8_t>(c)];
    return kind == 2 || kind == 10;
  };
  size_t from = begin, to = end;
  while (from < to && around(in[from])) ++from;
  while (to > from && around(in[to - 1])) --to;
  // Every letter must leave with a word: "TIME SLOT" and "TIMESLOT" take one
  // I, M, E, S, L, O and two T; "SLOT" one S, L, O and T; "TS" one T and S.
  // Letters that no such words can take all leave no slot.
  if (m != i || e != i || l < i || o != l || s < l || t != i + s) return String();
  // A word never reaches past a digit, a mark or a tab, so each run of the
  // words' letters and blanks is cleared of words on its own, longest words
  // first (so "TIME SLOT" does not leave "TIME" behind): the first word goes
  // as the run is taken, the others from the run taken. A word with a letter
  // the text or the run lacks is not looked for. What stays of a run must be
  // blanks; marks go; one or two digits between blanks are the slot.
  static const char* const kWords[] = {"TIME SLOT", "TIMESLOT", "SLOT", "TS"};
  const auto needs = [](const char* word) {
    uint32_t bits = 0;
    for (; *word; ++word) bits |= letterBit(*word);
    return bits;
  };
  size_t first = 0;
  while (first < 3 && (letters & needs(kWords[first])) != needs(kWords[first])) ++first;
  std::string run;
  std::string digits;
  bool after = false;  // a blank has followed the digits
  for (at = from; at < to;) {
    const char c = in[at];
    if (letterBit(c) == 0) {
      if (c >= '0' && c <= '9') {
        if (after) return String();
        digits += c;
      } else if (c == '\t' || c == '\r' || c == '\n') {
        after = !digits.empty();
      }
      ++at;
      continue;
    }
    uint32_t held = 0;
    takeRun(in, at, to, kWords[first], run, held);
    for (size_t w = first + 1; w < 4; ++w)
      if ((held & needs(kWords[w])) == needs(kWords[w])) removeWord(run, kWords[w], held);
    if (held & ~letterBit(' ')) return String();  // a letter stays in the slot
    if (!run.empty() && !digits.empty()) after = true;
  }
  if (digits == "1" || digits == "01") return "1";
  if (digits == "2" || digits == "02") return "2";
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
