#include "pistar_status.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "heard_parse.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "status_page_walk.h"
#include "word_places.h"

namespace {

const char* const kModeLabels[6] = {"DMR", "D-Star", "YSF", "P25", "NXDN", "POCSAG"};
constexpr size_t kNone = STATUS_PAGE_NONE;

ModeStatus* const kModeGlobals[6] = {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG};

bool anyModeKnown() {
  for (ModeStatus* st : kModeGlobals) {
    if (st->known) return true;
  }
  return false;
}

const StatusLabels& modeLabels() {
  static const StatusLabels table(std::vector<std::string>(std::begin(kModeLabels), std::end(kModeLabels)));
  return table;
}

// Pi-Star's network cells: yellow for a refused login, red for a stopped gateway.
bool isYellow(const int rgb[3]) {
  return rgb[0] >= 0xc0 && rgb[1] >= 0xc0 && rgb[2] < rgb[0] - 0x30 && rgb[2] < rgb[1] - 0x30;
}
bool isRed(const int rgb[3]) { return rgb[0] >= 0x80 && rgb[1] <= 0x40 && rgb[2] <= 0x40; }

bool modeCellEnabled(const PiStarTag& tag) { return !tag.grey && !tag.ariaDisabled && !tag.stoppedRed; }

// The six modes' cells, then their network cells ("DMR Net").
const StatusLabels& piStarCellLabels() {
  static const StatusLabels table([] {
    std::vector<std::string> labels(std::begin(kModeLabels), std::end(kModeLabels));
    for (const char* mode : kModeLabels) labels.push_back(std::string(mode) + " Net");
    return labels;
  }());
  return table;
}

// The tags of the page's cells, each read once however many labels share it.
class PiStarTags {
public:
  PiStarTags(const String& html, const PiStarCells& cells) : html_(html), cells_(cells) {}
  const PiStarTag* of(size_t label) {
    const PiStarCells::Tag& cell = cells_.tags[label];
    if (!cell.found || cell.end == kNone) return nullptr;
    for (const auto& known : read_) {
      if (known.first == cell.begin) return &known.second;
    }
    read_.emplace_back(cell.begin, readPiStarTag(html_, cell));
    return &read_.back().second;
  }

private:
  const String& html_;
  const PiStarCells& cells_;
  std::vector<std::pair<size_t, PiStarTag>> read_;
};

}  // namespace

void parseModeCellPiStar(const String& html, const String& label, ModeStatus& st) {
  const PiStarCells cells = readPiStarCells(html, StatusLabels({label.str()}), StatusLabels({}));
  PiStarTags tags(html, cells);
  const PiStarTag* tag = tags.of(0);
  if (!tag) return;
  st.known = true;
  // Red: the mode is switched on but MMDVMHost is not running, so it does not work.
  st.enabled = modeCellEnabled(*tag);
}

bool piStarHostStopped(const String& html) {
  const PiStarCells cells = readPiStarCells(html, modeLabels(), StatusLabels({}));
  PiStarTags tags(html, cells);
  for (size_t i = 0; i < 6; ++i) {
    const PiStarTag* tag = tags.of(i);
    if (tag && tag->stoppedRed) return true;
  }
  return false;
}

bool extractTableCellAfterHeader(const String& html, const String& headerLabel, String& valueOut) {
  const PiStarCells cells = readPiStarCells(html, StatusLabels({}), StatusLabels({headerLabel.str()}));
  if (!cells.headers[0].done()) return false;
  valueOut = StatusCellTexts(html).of(cells.headers[0]);
  return !valueOut.isEmpty();
}

bool extractPiStarTrxValue(const String& html, String& valueOut) {
  return extractTableCellAfterHeader(html, "Trx", valueOut);
}

namespace {

void readWpsdModePill(const WpsdPillOpening& opening, ModeStatus& st) {
  st.known = true;
  // A pause may be said in the title too; an error pill is a mode switched
  // on that does not run.
  st.enabled = !opening.paused && !opening.inactive && !opening.error;
}

// The value under headerLabel in the first table; false when it is missing or empty.
bool wpsdRadioValue(const WpsdPage& page, StatusCellTexts& texts, const char* headerLabel, String& valueOut) {
  if (!page.tableRead) return false;
  for (size_t i = 0; i < page.headers.size() && i < page.values.size(); ++i) {
    if (texts.of(page.headers[i]) == headerLabel) {
      valueOut = texts.of(page.values[i]);
      return !valueOut.isEmpty();
    }
  }
  return false;
}

bool cellRead(const StatusCellChase& cell, StatusCellTexts& texts, String& valueOut) {
  if (!cell.done()) return false;
  valueOut = texts.of(cell);
  return true;
}

const WpsdPillVisit kNoPills = [](size_t, size_t, const String&) { return false; };

}  // namespace

bool extractWpsdStatusPill(const String& html, const String& label, ModeStatus& st) {
  bool found = false;
  readWpsdPage(html, StatusLabels({}), [&](size_t pill, size_t openingEnd, const String& pillLabel) {
    if (pillLabel != label) return false;
    const size_t end = openingEnd == kNone ? std::min(html.length(), pill + 80) : openingEnd + 1;
    readWpsdModePill(readWpsdPillOpening(html, pill, end), st);
    found = true;
    return true;
  });
  return found;
}

bool extractDivCellAfterHeader(const String& html, const String& headerLabel, String& valueOut) {
  const WpsdPage page = readWpsdPage(html, StatusLabels({headerLabel.str()}), kNoPills, true);
  StatusCellTexts texts(html);
  return cellRead(page.afterDivLabels[0], texts, valueOut) && !valueOut.isEmpty();
}

void parseModeCellWPSD(const String& html, const String& label, ModeStatus& st) {
  const WpsdPage page = readWpsdPage(html, StatusLabels({label.str()}), kNoPills);
  if (!page.divCells[0].found) return;
  st.known = true;
  st.enabled = !page.divCells[0].disabled;
}

bool extractWpsdTableFirstCellValue(const String& html, String& valueOut) {
  const WpsdPage page = readWpsdPage(html, StatusLabels({}), kNoPills);
  StatusCellTexts texts(html);
  return cellRead(page.firstCell, texts, valueOut) && !valueOut.isEmpty();
}

bool extractWpsdRadioInfoValue(const String& html, const String& headerLabel, String& valueOut) {
  const WpsdPage page = readWpsdPage(html, StatusLabels({}), kNoPills);
  StatusCellTexts texts(html);
  return wpsdRadioValue(page, texts, headerLabel.c_str(), valueOut);
}

namespace {

// What the status pages last said beyond the modes: the reasons of the modes'
// failed networks ("DMR Net login failed"), and whether the page read last
// said the hotspot is down (WPSD's radio page, read after its status page,
// may still show the last state of a host that stopped).
struct StatusMarks {
  String networkText;
  bool lastPageDown = false;
};

StatusMarks& statusMarks() {
  static StatusMarks marks;
  return marks;
}

// More failed gateways and networks than any hotspot runs; a page naming more
// (or naming one again) is broken, and the note stays one line of reasons.
constexpr size_t kMaxNetworkReasons = 32;

// The reasons of one page, each once, kept apart until the note joins them:
// a label may itself hold ", ". A reason is a label and what befell it; a
// page that names one again costs a look, not a new text.
class NetworkReasons {
public:
  void append(const String& label, const char* why) {
    if (reasons_.size() >= kMaxNetworkReasons) return;
    const size_t hash = std::hash<std::string>{}(label.str());
    for (const Reason& r : reasons_) {
      if (r.hash == hash && r.why == why && r.label == label) return;
    }
    reasons_.push_back({label, why, hash});
  }
  String note() const {
    String out;
    for (const Reason& r : reasons_) {
      if (!out.isEmpty()) out += ", ";
      out += r.label;
      out += r.why;
    }
    return out;
  }

private:
  struct Reason {
    String label;
    const char* why;  // one of the program's own texts, compared by where it lies
    size_t hash;
  };
  std::vector<Reason> reasons_;
};

// What a service or network name says ("DMRGateway", "DAPNET", "MMDVMHost"):
// the mode it belongs to as an index of kModeLabels (-1 for none), and whether
// it is MMDVMHost itself. One walk over the name for all the words.
struct ServiceName {
  int mode = -1;
  bool host = false;
};

ServiceName readServiceName(const String& name) {
  static const WordPlaces words({"dmr", "d-star", "dstar", "ircddb", "ysf", "fusion", "p25", "nxdn", "pocsag", "dapnet"},
                                true);
  static const int kModeOfWord[] = {0, 1, 1, 1, 2, 2, 3, 4, 5, 5};
  ServiceName out;
  words.run(name.c_str(), name.length(), [&](int word, size_t) {
    if (out.mode < 0 || kModeOfWord[word] < out.mode) out.mode = kModeOfWord[word];
    return false;
  });
  out.host = name.indexOf("MMDVM") >= 0;
  return out;
}

// Pi-Star's network cells: a yellow one is a refused login, a red one a
// stopped gateway. False when the page has no network cell.
bool readPiStarNetworkCells(const PiStarCells& cells, PiStarTags& tags, NetworkReasons& reasons) {
  bool found = false;
  for (int i = 0; i < 6; ++i) {
    if (!cells.tags[6 + i].found) continue;
    found = true;
    const PiStarTag* tag = tags.of(6 + i);
    if (!tag || tag->ariaDisabled || !tag->coloured) continue;
    const char* why = isYellow(tag->rgb) ? " Net login failed" : isRed(tag->rgb) ? " Net stopped" : nullptr;
    if (!why) continue;
    kModeGlobals[i]->netFailed = true;
    reasons.append(kModeLabels[i], why);
  }
  return found;
}

// What WPSD's pills say: the first pill of each mode says how that mode is;
// an error pill says MMDVMHost stopped (its own pill, or a mode's: a mode
// switched on that does not run), or a mode's gateway or network.
struct WpsdPills {
  bool any = false;
  bool modeFound = false;
  bool hostStopped = false;
};

WpsdPillVisit readWpsdPills(const String& html, WpsdPills& pills, NetworkReasons& reasons) {
  return [&html, &pills, &reasons, modeRead = std::vector<bool>(6), last = String(),
          lastOpening = WpsdPillOpening()](size_t pill, size_t openingEnd, const String& label) mutable {
    pills.any = true;
    const WpsdPillOpening opening = readWpsdPillOpening(html, pill, openingEnd + 1);
    // A pill saying what the one before said changes nothing: a page of one
    // pill again and again costs a look at each.
    if (!last.isEmpty() && label == last && opening.paused == lastOpening.paused &&
        opening.inactive == lastOpening.inactive && opening.error == lastOpening.error) {
      return false;
    }
    last = label;
    lastOpening = opening;
    const int mode = modeLabels().find(label.str());
    if (mode >= 0 && !modeRead[mode]) {
      modeRead[mode] = pills.modeFound = true;
      readWpsdModePill(opening, *kModeGlobals[mode]);
    }
    if (!opening.error) return false;
    const ServiceName service = readServiceName(label);
    if (service.host || (service.mode >= 0 && label == kModeLabels[service.mode])) {
      pills.hostStopped = true;
      return false;
    }
    if (service.mode < 0) return false;
    kModeGlobals[service.mode]->netFailed = true;
    reasons.append(label, " stopped");
    return false;
  };
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text between its blanks, as String::trim leaves it, copied only when it has any.
void trimBlanks(String& s) {
  if (!s.isEmpty() && (isBlank(s[0]) || isBlank(s[static_cast<int>(s.length()) - 1]))) s.trim();
}

// A frequency as the page writes it, trimmed, without " MHz" and then "MHz",
// trimmed again; one pass: a "MHz" that only dropping " MHz" brings together
// is dropped too.
String frequencyText(const String& value) {
  const std::string& in = value.str();
  size_t begin = 0, end = in.size();
  while (begin < end && isBlank(in[begin])) ++begin;
  while (end > begin && isBlank(in[end - 1])) --end;
  std::string out;
  out.reserve(end - begin);
  char before2 = 0, before1 = 0;  // the last two bytes the first step kept
  for (size_t i = begin; i < end;) {
    if (in[i] == ' ' && end - i >= 4 && in.compare(i, 4, " MHz") == 0) {
      i += 4;
      continue;
    }
    const char c = in[i++];
    if (before2 == 'M' && before1 == 'H' && c == 'z') {
      out.resize(out.size() - 2);
      before2 = before1 = 0;
      continue;
    }
    out += c;
    before2 = before1;
    before1 = c;
  }
  String result(std::move(out));
  trimBlanks(result);
  return result;
}

}  // namespace

String hotspotNetworkProblemText() { return statusMarks().networkText; }

void resetDashboardStatusMarks() { statusMarks() = StatusMarks(); }

bool parseDashboardStatusHtml(const String& payload, StatusPageRole role) {
  ModeStatus before[6];
  for (int i = 0; i < 6; ++i) before[i] = *kModeGlobals[i];
  const String rxBefore = hotspotRxFreq;
  const String txBefore = hotspotTxFreq;
  const String statusBefore = hotspotStatusText;
  const bool hadKnownModes = anyModeKnown();

  const String networkBefore = statusMarks().networkText;

  resetModeStatuses();
  String rx, tx, statusText;
  NetworkReasons netReasons;
  bool netRead = false;
  if (normalizedBackend() == "wpsd") {
    WpsdPills pills;
    const WpsdPage page = readWpsdPage(payload, modeLabels(), readWpsdPills(payload, pills, netReasons));
    netRead = pills.any;
    // The older page shows its modes in division cells.
    if (!pills.modeFound) {
      for (int i = 0; i < 6; ++i) {
        if (!page.divCells[i].found) continue;
        kModeGlobals[i]->known = true;
        kModeGlobals[i]->enabled = !page.divCells[i].disabled;
      }
    }
    // The host runs again: the stopped word was the pills', not the radio page's.
    if (netRead && !pills.hostStopped && hotspotStatusText == PISTAR_STOPPED_STATUS_TEXT) hotspotStatusText = String();
    StatusCellTexts texts(payload);
    wpsdRadioValue(page, texts, "TX Freq.", tx);
    wpsdRadioValue(page, texts, "RX Freq.", rx);
    if (tx.isEmpty() && rx.isEmpty()) {
      // Simplex hotspots show one column for both.
      if (wpsdRadioValue(page, texts, "TX/RX Freq.", tx) && rx.isEmpty()) rx = tx;
    }
    // Read beside the radio page, the status page's own radio cell is not the radio's word.
    const StatusCellChase* radioWord = nullptr;
    if (role != STATUS_PAGE_BEFORE_RADIO && page.firstCell.done()) radioWord = &page.firstCell;
    // The older page writes a failed state ("OFFLINE") in an error cell.
    if (page.errorCell.done() && hotspotRadioStateOf(texts.of(page.errorCell)) == HOTSPOT_RADIO_DOWN) {
      radioWord = &page.errorCell;
    }
    if (radioWord) statusText = texts.take(*radioWord);
    if (pills.hostStopped) statusText = PISTAR_STOPPED_STATUS_TEXT;
  } else {
    static const StatusLabels kHeaders({"Tx", "Rx", "Trx"});
    const PiStarCells cells = readPiStarCells(payload, piStarCellLabels(), kHeaders);
    PiStarTags tags(payload, cells);
    bool hostStopped = false;
    for (int i = 0; i < 6; ++i) {
      const PiStarTag* tag = tags.of(i);
      if (!tag) continue;
      kModeGlobals[i]->known = true;
      kModeGlobals[i]->enabled = modeCellEnabled(*tag);
      hostStopped = hostStopped || tag->stoppedRed;
    }
    StatusCellTexts texts(payload);
    cellRead(cells.headers[0], texts, tx);
    cellRead(cells.headers[1], texts, rx);
    if (cells.headers[2].done()) statusText = texts.take(cells.headers[2]);
    // A stopped host leaves the Trx cell empty; the last state it showed is over.
    if (hostStopped) statusText = PISTAR_STOPPED_STATUS_TEXT;
    netRead = readPiStarNetworkCells(cells, tags, netReasons);
  }
  tx = frequencyText(tx);
  rx = frequencyText(rx);
  trimBlanks(statusText);
  // The earlier page of this poll said the hotspot is down: what this one
  // still shows is over, and its word stands (one word, poll after poll).
  const bool downHere = hotspotRadioStateOf(statusText) == HOTSPOT_RADIO_DOWN;
  const bool downBefore = role == STATUS_PAGE_RADIO && statusMarks().lastPageDown;
  if (downBefore) statusText = String();
  statusMarks().lastPageDown = downHere || downBefore;

  // Success is what this page showed; the values kept from earlier polls stay
  // on screen but do not make a login or error page look like a status page.
  const bool foundHere = anyModeKnown() || !tx.isEmpty() || !rx.isEmpty();

  if (!tx.isEmpty()) hotspotTxFreq = std::move(tx);
  if (!rx.isEmpty()) hotspotRxFreq = std::move(rx);
  const bool statusFromHere = !statusText.isEmpty();
  if (statusFromHere) hotspotStatusText = std::move(statusText);

  if (!anyModeKnown() && hadKnownModes) {
    // A page that failed to show the modes leaves the mode buttons as they were.
    for (int i = 0; i < 6; ++i) *kModeGlobals[i] = before[i];
  }
  // The status this page gave was read once already (a status text may be long).
  if (statusFromHere ? downHere : hotspotReportsDown()) {
    // Switched on, but a stopped or offline hotspot runs no mode; what its
    // networks say still follows the stopped word.
    for (ModeStatus* st : kModeGlobals) {
      st->enabled = false;
      st->netFailed = false;
    }
  }
  if (netRead) statusMarks().networkText = netReasons.note();
  noteHotspotRadioState(hotspotStatusText);

  const bool statusChanged = hotspotStatusText != statusBefore || statusMarks().networkText != networkBefore;
  if (!allModeStatusesEqual(before[0], before[1], before[2], before[3], before[4], before[5]) ||
      hotspotTxFreq != txBefore || hotspotRxFreq != rxBefore || statusChanged) {
    requestRedraw();
    if (statusChanged) noteScreenActivity(false);
  }

  return foundHere;
}
