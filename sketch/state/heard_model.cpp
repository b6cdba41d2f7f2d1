/*
 * Holds the heard lists, the per-mode status flags, the watch source and the hotspot frequencies
 * as globals, and fills them from dashboard data. parseModeStatusesFromObject reads frequencies
 * first, then keys nested under "modes", then top-level keys, and a later key that is present
 * overwrites an earlier one. inferModeStatusesFromHeard only fills in modes that are still
 * unknown. Heard rows are judged live or history from their start time and reported duration, and
 * hotspotRadioStateOf reads the dashboard's free status text word by word. sameRecord and
 * heardListsEqual compare by identity fields, so new signal figures alone do not make a list
 * differ.
 */
#include "heard_model.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "app_config.h"
#include "text_helpers.h"
#include "theme.h"
#include "time_texts.h"

// One status per mode. The dashboard JSON, the heard list and the button labels all resolve to
// these six objects by address.
ModeStatus modeDMR;
ModeStatus modeDSTAR;
ModeStatus modeYSF;
ModeStatus modeP25;
ModeStatus modeNXDN;
ModeStatus modePOCSAG;

WatchSource currentWatchSource = WATCH_MMDVM;
uint32_t dataSourceGeneration = 0;
Page currentPage = PAGE_LIVE;
Page previousPage = PAGE_LIVE;

// The active list that the pages draw. The per-source copies below are swapped in and out of it.
HeardRecord heardList[MAX_HEARD];
int heardCount = 0;
HeardRecord liveRecord;
uint32_t liveRecordMillis = 0;

HeardRecord mmdvmHeardList[MAX_HEARD];
int mmdvmHeardCount = 0;
HeardRecord mmdvmLiveRecord;
uint32_t mmdvmLiveRecordMillis = 0;
HeardRecord svxlinkHeardList[MAX_HEARD];
int svxlinkHeardCount = 0;
HeardRecord svxlinkLiveRecord;
uint32_t svxlinkLiveRecordMillis = 0;

String hotspotRxFreq;
String hotspotTxFreq;

void resetModeStatuses() {
  for (ModeStatus* st : {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG}) {
    *st = ModeStatus();
  }
}

bool modeStatusEqual(const ModeStatus& a, const ModeStatus& b) {
  // Only the three flags are compared, so allModeStatusesEqual can tell whether a parse changed
  // anything a button shows.
  return a.known == b.known && a.enabled == b.enabled && a.netFailed == b.netFailed;
}

bool allModeStatusesEqual(const ModeStatus& dmr, const ModeStatus& dstar, const ModeStatus& ysf,
                          const ModeStatus& p25, const ModeStatus& nxdn,
                          const ModeStatus& pocsag) {
  return modeStatusEqual(modeDMR, dmr) && modeStatusEqual(modeDSTAR, dstar) &&
         modeStatusEqual(modeYSF, ysf) && modeStatusEqual(modeP25, p25) &&
         modeStatusEqual(modeNXDN, nxdn) && modeStatusEqual(modePOCSAG, pocsag);
}

namespace {

// Accepts the dashboard's alternate spellings "D-STAR" and "FUSION", unlike
// modeStatusFromTouchLabel, which takes only the exact button texts.
ModeStatus* modeStatusForName(const String& mode) {
  if (mode == "DMR") return &modeDMR;
  if (mode == "DSTAR" || mode == "D-STAR") return &modeDSTAR;
  if (mode == "YSF" || mode == "FUSION") return &modeYSF;
  if (mode == "P25") return &modeP25;
  if (mode == "NXDN") return &modeNXDN;
  if (mode == "POCSAG") return &modePOCSAG;
  return nullptr;
}

}  // namespace

// There is no "POCSAG" case here, so a POCSAG label yields null, as does any other text.
ModeStatus* modeStatusFromTouchLabel(const String& label) {
  if (label == "DMR") return &modeDMR;
  if (label == "DSTAR") return &modeDSTAR;
  if (label == "YSF") return &modeYSF;
  if (label == "P25") return &modeP25;
  if (label == "NXDN") return &modeNXDN;
  return nullptr;
}

void inferModeStatusesFromHeard(const HeardRecord* list, int count) {
  // A null list is ignored, and a count of zero or less runs no iterations.
  if (!list) return;
  for (int i = 0; i < count; ++i) {
    ModeStatus* st = modeStatusForName(normalizeModeName(list[i].mode));
    // A mode the status page told about is as it said: a call heard before
    // the host stopped does not make the mode work again.
    if (!st || st->known) continue;
    st->known = true;
    st->enabled = true;
  }
}

uint16_t modeColor(const ModeStatus& st, bool active) {
  // A failed network keeps a colour no other state uses, also on the air:
  // the button's border tells that it is lit.
  if (st.known && st.enabled && st.netFailed) return theme.tx;
  if (active) return theme.warn;
  if (!st.known) return theme.border;
  if (!st.enabled) return theme.bad;
  return theme.good;
}

bool isLiveActive() {
  // The unsigned subtraction survives a millis() wrap. For example, a start of 0xFFFFFF00 and a
  // now of 0x100 give 0x200, which is 512 ms.
  return liveRecord.valid && static_cast<uint32_t>(millis() - liveRecordMillis) <= cfg.callsignHoldMs;
}

bool heardRecordInProgress(const HeardRecord& rec) {
  // trimSafe makes a field holding only whitespace count as not yet sent.
  return trimSafe(rec.duration).isEmpty() && trimSafe(rec.loss).isEmpty() && trimSafe(rec.ber).isEmpty() &&
         trimSafe(rec.rssi).isEmpty();
}

bool heardRowIsHistory(const HeardRecord& rec, time_t started, uint32_t holdMs) {
  // difftime gives seconds, which are scaled to ms. For an ended row that started 20 s ago with
  // duration "12.5" and holdMs 5000, the row ended 20000 − 12500 = 7500 ms ago, which is more than
  // 5000, so it is history.
  const double sinceStartMs = difftime(time(nullptr), started) * 1000.0;
  if (heardRecordInProgress(rec)) return sinceStartMs > static_cast<double>(MAX_RUNNING_TRANSMISSION_MS);
  // atof yields 0 for text it cannot read, so such a row counts as ending at its start.
  const double seconds = atof(trimSafe(rec.duration).c_str());
  return sinceStartMs - seconds * 1000.0 > static_cast<double>(holdMs);
}

bool heardRecordIsHistory(const HeardRecord& rec, uint32_t holdMs) {
  time_t started = 0;
  // A time that cannot be read as an epoch leaves the row live.
  if (!heardTimeEpoch(rec.timeUtc, started)) return false;
  return heardRowIsHistory(rec, started, holdMs);
}

HotspotRadioState hotspotRadioStateOf(const String& statusText) {
  // One walk over the trimmed text, word by word, upper-cased as it is read:
  // a search per word would stop at every byte equal to its first letter, and
  // a copy would cost as much as the walk.
  static const auto wordLetter = [] {
    // Maps digits to themselves and letters of either case to upper case. Every other byte maps to
    // 0, which separates words and never matches a letter of a word.
    std::array<char, 256> table{};  // the upper-case letter or digit, 0 for no word's
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<char>(c);
    for (int c = 'A'; c <= 'Z'; ++c) table[c] = table[c - 'A' + 'a'] = static_cast<char>(c);
    return table;
  }();
  const std::string& text = statusText.str();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  auto letter = [&](size_t i) { return wordLetter[static_cast<unsigned char>(text[i])]; };
  // Trims blanks from both ends. The walk and spells stay within [begin, end).
  size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  // Whether text[from, to) spells `word` in either case (every letter of it a word's).
  auto spells = [&](size_t from, size_t to, const char* word) {
    // The length must equal the word's length and stay inside the trimmed text. Letters go through
    // the table, so case is ignored.
    if (to - from != strlen(word) || to > end) return false;
    for (size_t i = from; i < to; ++i) {
      if (letter(i) != word[i - from]) return false;
    }
    return true;
  };
  // True when the first nine bytes spell LISTENING, whatever follows them.
  bool idle = spells(begin, begin + 9, "LISTENING");
  // Each pass skips non-word bytes and then takes one run of word bytes. A down word returns at
  // once, even after an idle word.
  for (size_t i = begin; i < end;) {
    while (i < end && !letter(i)) ++i;
    const size_t word = i;
    while (i < end && letter(i)) ++i;
    if (spells(word, i, "STOPPED") || spells(word, i, "OFFLINE")) return HOTSPOT_RADIO_DOWN;
    if (spells(word, i, "IDLE")) idle = true;
    // "NOT RUNNING" anywhere: a word ending in "NOT", one blank, a word starting "RUNNING".
    if (i - word >= 3 && i < end && text[i] == ' ' && spells(i - 3, i, "NOT") && spells(i + 1, i + 8, "RUNNING")) {
      return HOTSPOT_RADIO_DOWN;
    }
  }
  // Idle holds only when no down word was found anywhere in the text.
  return idle ? HOTSPOT_RADIO_IDLE : HOTSPOT_RADIO_UNKNOWN;
}

bool sameRecord(const HeardRecord& a, const HeardRecord& b) {
  // Names, the signal figures and valid are left out, so a refetch that only fills in duration or
  // RSSI counts as the same row.
  return a.callsign == b.callsign && a.timeUtc == b.timeUtc && a.mode == b.mode &&
         a.target == b.target && a.timeslot == b.timeslot && a.src == b.src &&
         a.rxFreq == b.rxFreq && a.txFreq == b.txFreq;
}

bool heardListsEqual(const HeardRecord* a, int aCount, const HeardRecord* b, int bCount) {
  // Counts must match, and rows are compared position by position, so the same rows in a new order
  // count as different.
  if (aCount != bCount) return false;
  for (int i = 0; i < aCount; ++i) {
    if (!sameRecord(a[i], b[i])) return false;
  }
  return true;
}

String firstNonEmpty(const String& a, const String& b, const String& c, const String& d,
                     const String& e, const String& f) {
  // Returns the first of a to e that is non-empty after trimming; otherwise returns f trimmed,
  // even when f is empty.
  for (const String* s : {&a, &b, &c, &d, &e}) {
    String t = trimSafe(*s);
    if (t.length() > 0) return t;
  }
  return trimSafe(f);
}

namespace {

// Keys are tried in order, so a later key that is present wins.
void setFreqFromKeys(String& dst, JsonObjectConst obj, std::initializer_list<const char*> keys) {
  for (const char* key : keys) setFreqIfPresent(dst, obj[key]);
}

}  // namespace

void parseFrequencyFieldsFromObject(JsonObjectConst obj) {
  // Top-level keys are read first, then "modem", "frequencies" and "status". Because each present
  // key overwrites, the nested objects win over the top level.
  setFreqFromKeys(hotspotRxFreq, obj,
                  {"rxFreq", "rx_freq", "RXFrequency", "rx_frequency", "rxfrequency", "RX Freq", "rx_mhz"});
  setFreqFromKeys(hotspotTxFreq, obj,
                  {"txFreq", "tx_freq", "TXFrequency", "tx_frequency", "txfrequency", "TX Freq", "tx_mhz"});

  const JsonObjectConst modem = obj["modem"].as<JsonObjectConst>();
  if (!modem.isNull()) {
    setFreqFromKeys(hotspotRxFreq, modem, {"rxFreq", "rx_freq", "RXFrequency", "rx_frequency"});
    setFreqFromKeys(hotspotTxFreq, modem, {"txFreq", "tx_freq", "TXFrequency", "tx_frequency"});
  }
  const JsonObjectConst frequencies = obj["frequencies"].as<JsonObjectConst>();
  if (!frequencies.isNull()) {
    setFreqFromKeys(hotspotRxFreq, frequencies, {"rx", "RX"});
    setFreqFromKeys(hotspotTxFreq, frequencies, {"tx", "TX"});
  }
  const JsonObjectConst status = obj["status"].as<JsonObjectConst>();
  if (!status.isNull()) {
    setFreqFromKeys(hotspotRxFreq, status, {"rxFreq", "rx_frequency"});
    setFreqFromKeys(hotspotTxFreq, status, {"txFreq", "tx_frequency"});
  }
}

// A value that jsonValueToBoolLoose cannot read leaves the status as it was. netFailed is never
// touched here.
void setModeStatusIfPresent(ModeStatus& st, JsonVariantConst v) {
  bool value = false;
  if (!jsonValueToBoolLoose(v, value)) return;
  st.known = true;
  st.enabled = value;
}

void parseModeStatusesFromObject(JsonObjectConst obj) {
  // Rows with fewer spellings are padded with nullptr, which both loops skip.
  struct Keys {
    ModeStatus* status;
    const char* nested[3];
    const char* top[5];
  };
  const Keys table[] = {
      {&modeDMR, {"DMR", "dmr", nullptr}, {"dmr_enabled", "DMREnabled", "dmrEnabled", "DMR", nullptr}},
      {&modeDSTAR, {"DSTAR", "dstar", "d_star"},
       {"dstar_enabled", "DSTAREnabled", "dstarEnabled", "DSTAR", "D-Star"}},
      {&modeYSF, {"YSF", "ysf", nullptr},
       {"ysf_enabled", "YSFEnabled", "ysfEnabled", "YSF", "fusion_enabled"}},
      {&modeP25, {"P25", "p25", nullptr}, {"p25_enabled", "P25Enabled", "p25Enabled", "P25", nullptr}},
      {&modeNXDN, {"NXDN", "nxdn", nullptr},
       {"nxdn_enabled", "NXDNEnabled", "nxdnEnabled", "NXDN", nullptr}},
      {&modePOCSAG, {"POCSAG", "pocsag", nullptr},
       {"pocsag_enabled", "POCSAGEnabled", "pocsagEnabled", "POCSAG", nullptr}},
  };
  parseFrequencyFieldsFromObject(obj);
  JsonObjectConst modes = obj["modes"].as<JsonObjectConst>();
  if (!modes.isNull()) {
    for (const Keys& k : table) {
      for (const char* key : k.nested) {
        if (key) setModeStatusIfPresent(*k.status, modes[key]);
      }
    }
  }
  // Top-level keys are read after the nested "modes" keys, so a top-level value wins when both are
  // present.
  for (const Keys& k : table) {
    for (const char* key : k.top) {
      if (key) setModeStatusIfPresent(*k.status, obj[key]);
    }
  }
}
