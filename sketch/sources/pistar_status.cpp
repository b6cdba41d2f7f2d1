#include "pistar_status.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "heard_parse.h"
#include "html_text.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"

namespace {

const char kWpsdTable[] = "<div class=\"divTable\"";
const char kWpsdBody[] = "<div class=\"divTableBody\"";
const char kWpsdRow[] = "<div class=\"divTableRow";
const char* const kModeLabels[6] = {"DMR", "D-Star", "YSF", "P25", "NXDN", "POCSAG"};
constexpr int kMaxWpsdColumns = 16;
// Pi-Star paints a switched-on mode this red while MMDVMHost is stopped (#0b0 while it runs).
const char kPiStarStoppedColour[] = "#b00";

ModeStatus* const kModeGlobals[6] = {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG};

bool anyModeKnown() {
  for (ModeStatus* st : kModeGlobals) {
    if (st->known) return true;
  }
  return false;
}

// The text of the cell whose "<td"/"divTableCell" starts at or after `from`.
bool cellTextAfter(const String& html, int from, const char* cellStart, const char* cellEnd, String& out) {
  int cell = html.indexOf(cellStart, from);
  if (cell < 0) return false;
  int open = html.indexOf('>', cell);
  if (open < 0) return false;
  int close = html.indexOf(cellEnd, open);
  if (close < 0) return false;
  out = extractHtmlText(html.substring(open + 1, close));
  return true;
}

String frequencyText(String s) {
  s.trim();
  s.replace(" MHz", "");
  s.replace("MHz", "");
  s.trim();
  return s;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The colour as a whole value: "#b00" is not the start of "#b00b00".
bool tagHasColour(const String& tag, const char* colour) {
  const int len = static_cast<int>(strlen(colour));
  for (int at = tag.indexOf(colour); at >= 0; at = tag.indexOf(colour, at + 1)) {
    if (at + len >= static_cast<int>(tag.length()) || !isHexDigit(tag[at + len])) return true;
  }
  return false;
}

// The background colour of a cell's opening tag as 8-bit red, green and blue
// ("#b00", "#ffff99"); false when it names none in hexadecimal.
bool tagBackground(const String& tag, int rgb[3]) {
  int at = -1;
  for (const char* key : {"background-color:", "background:"}) {
    const int found = tag.indexOf(key);
    if (found >= 0) {
      at = found + static_cast<int>(strlen(key));
      break;
    }
  }
  const int len = static_cast<int>(tag.length());
  while (at >= 0 && at < len && tag[at] == ' ') ++at;
  if (at < 0 || at >= len || tag[at] != '#') return false;
  int digits = 0;
  while (at + 1 + digits < len && isHexDigit(tag[at + 1 + digits])) ++digits;
  if (digits != 3 && digits != 6) return false;
  const int width = digits / 3;
  for (int i = 0; i < 3; ++i) {
    String part = tag.substring(at + 1 + i * width, at + 1 + (i + 1) * width);
    if (width == 1) part += part;
    rgb[i] = static_cast<int>(strtol(part.c_str(), nullptr, 16));
  }
  return true;
}

// Pi-Star's network cells: yellow for a refused login, red for a stopped gateway.
bool isYellow(const int rgb[3]) {
  return rgb[0] >= 0xc0 && rgb[1] >= 0xc0 && rgb[2] < rgb[0] - 0x30 && rgb[2] < rgb[1] - 0x30;
}
bool isRed(const int rgb[3]) { return rgb[0] >= 0x80 && rgb[1] <= 0x40 && rgb[2] <= 0x40; }

// The opening tag of Pi-Star's mode cell `label`; false when the page has none.
bool piStarModeCellTag(const String& html, const String& label, String& tag) {
  int labelPos = html.indexOf(String(">") + label + "</td>");
  if (labelPos < 0) return false;
  int td = html.lastIndexOf("<td", labelPos);
  if (td < 0) return false;
  int tagEnd = html.indexOf('>', td);
  if (tagEnd < 0 || tagEnd > labelPos) return false;
  tag = html.substring(td, tagEnd + 1);
  return true;
}

}  // namespace

void parseModeCellPiStar(const String& html, const String& label, ModeStatus& st) {
  String openTag;
  if (!piStarModeCellTag(html, label, openTag)) return;
  st.known = true;
  // Red: the mode is switched on but MMDVMHost is not running, so it does not work.
  st.enabled = openTag.indexOf("#606060") < 0 && openTag.indexOf("aria-disabled") < 0 &&
               !tagHasColour(openTag, kPiStarStoppedColour);
}

bool piStarHostStopped(const String& html) {
  for (const char* label : kModeLabels) {
    String tag;
    if (piStarModeCellTag(html, label, tag) && tagHasColour(tag, kPiStarStoppedColour)) return true;
  }
  return false;
}

namespace {

// Each of WPSD's status pills in page order: its opening (classes and
// title) and its label; stops when visit returns true. False when none did.
// Each mark is searched on from where it was last found, never from every
// pill to the end of the page: pills without a label cost no more than others.
template <typename Visit>
bool forEachWpsdPill(const String& html, Visit visit) {
  NextPlace pills("<div class='status-pill "), pillEnds("</div>"), spans("<span>"), spanEnds("</span>"), tagEnds(">");
  int searchFrom = 0;
  for (;;) {
    const int pill = pills.from(html, searchFrom);
    const int pillEnd = pill < 0 ? -1 : pillEnds.from(html, pill);
    if (pillEnd < 0) break;
    const int labelSpan = spans.from(html, pill);
    const int labelEnd = labelSpan < 0 ? -1 : spanEnds.from(html, labelSpan);
    if (labelSpan < 0 || labelEnd < 0 || labelSpan > pillEnd || labelEnd > pillEnd) {
      searchFrom = pill + 10;
      continue;
    }
    const int openEnd = tagEnds.from(html, pill);
    const String opening = html.substring(pill, openEnd < 0 ? pill + 80 : openEnd + 1);
    if (visit(opening, extractHtmlText(html.substring(labelSpan, labelEnd + 7)))) return true;
    searchFrom = pillEnd + 6;
  }
  return false;
}

// `cls` among the pill's classes ("<div class='status-pill error' ...").
bool pillHasClass(const String& opening, const char* cls) {
  const int classEnd = opening.indexOf('\'', 20);
  const String classes = opening.substring(0, classEnd < 0 ? static_cast<int>(opening.length()) : classEnd) + " ";
  return classes.indexOf(String(" ") + cls + " ") >= 0;
}

void readWpsdModePill(const String& opening, ModeStatus& st) {
  st.known = true;
  // A pause may be said in the title too; an error pill is a mode switched
  // on that does not run.
  st.enabled = opening.indexOf(" paused") < 0 && opening.indexOf(" inactive") < 0 && !pillHasClass(opening, "error");
}

}  // namespace

bool extractWpsdStatusPill(const String& html, const String& label, ModeStatus& st) {
  return forEachWpsdPill(html, [&](const String& opening, const String& pillLabel) {
    if (pillLabel != label) return false;
    readWpsdModePill(opening, st);
    return true;
  });
}

bool extractTableCellAfterHeader(const String& html, const String& headerLabel, String& valueOut) {
  int h = html.indexOf(String(">") + headerLabel + "</th>");
  if (h < 0) return false;
  if (!cellTextAfter(html, h, "<td", "</td>", valueOut)) return false;
  return !valueOut.isEmpty();
}

bool extractPiStarTrxValue(const String& html, String& valueOut) {
  return extractTableCellAfterHeader(html, "Trx", valueOut);
}

bool extractDivCellAfterHeader(const String& html, const String& headerLabel, String& valueOut) {
  int h = html.indexOf(String(">") + headerLabel + "</div>");
  if (h < 0) return false;
  if (!cellTextAfter(html, h, "divTableCell", "</div>", valueOut)) return false;
  return !valueOut.isEmpty();
}

void parseModeCellWPSD(const String& html, const String& label, ModeStatus& st) {
  int labelPos = html.indexOf(String(">") + label + "</div>");
  if (labelPos < 0) return;
  int div = html.lastIndexOf("<div", labelPos);
  if (div < 0) return;
  // ">" + label, then 20 characters more.
  String snippet = html.substring(div, labelPos + 1 + static_cast<int>(label.length()) + 20);
  st.known = true;
  st.enabled = snippet.indexOf("disabled-mode-cell") < 0;
}

bool extractWpsdTableFirstCellValue(const String& html, String& valueOut) {
  int table = html.indexOf(kWpsdTable);
  if (table < 0) return false;
  int body = html.indexOf(kWpsdBody, table);
  if (body < 0) return false;
  int firstRow = html.indexOf(kWpsdRow, body);
  if (firstRow < 0) return false;
  int secondRow = html.indexOf(kWpsdRow, firstRow + 1);
  if (secondRow < 0) return false;
  if (!cellTextAfter(html, secondRow, "divTableCell", "</div>", valueOut)) return false;
  return !valueOut.isEmpty();
}

bool extractWpsdRadioInfoValue(const String& html, const String& headerLabel, String& valueOut) {
  int table = html.indexOf(kWpsdTable);
  if (table < 0) return false;
  int body = html.indexOf(kWpsdBody, table);
  if (body < 0) return false;
  int firstRow = html.indexOf(kWpsdRow, body);
  if (firstRow < 0) return false;
  int firstClose = html.indexOf("</div>", firstRow);
  if (firstClose < 0) return false;
  int secondRow = html.indexOf(kWpsdRow, firstClose);
  if (secondRow < 0) return false;

  String headers[kMaxWpsdColumns];
  int headerCount = 0;
  int pos = firstRow;
  while (headerCount < kMaxWpsdColumns) {
    int cell = html.indexOf("divTableHeadCell", pos);
    if (cell < 0 || cell >= secondRow) break;
    int open = html.indexOf('>', cell);
    if (open < 0 || open >= secondRow) break;
    int close = html.indexOf("</div>", open);
    if (close < 0 || close >= secondRow) break;
    headers[headerCount++] = extractHtmlText(html.substring(open + 1, close));
    pos = close + 6;
  }

  String values[kMaxWpsdColumns];
  int valueCount = 0;
  pos = secondRow;
  do {
    int cell = html.indexOf("divTableCell", pos);
    if (cell < 0) break;
    int open = html.indexOf('>', cell);
    if (open < 0) break;
    int close = html.indexOf("</div>", open);
    if (close < 0) break;
    values[valueCount++] = extractHtmlText(html.substring(open + 1, close));
    pos = close + 6;
  } while (valueCount < headerCount && valueCount < kMaxWpsdColumns);

  for (int i = 0; i < headerCount && i < valueCount; ++i) {
    if (headers[i] == headerLabel) {
      valueOut = values[i];
      return !valueOut.isEmpty();
    }
  }
  return false;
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
constexpr int kMaxNetworkReasons = 32;

void appendReason(String& reasons, const String& reason) {
  // Each reason once: a page that repeats a pill or cell says nothing new.
  const std::string& listed = reasons.str();
  int count = 0;
  for (size_t at = 0; at < listed.size(); ++count) {
    size_t end = listed.find(", ", at);
    if (end == std::string::npos) end = listed.size();
    if (listed.compare(at, end - at, reason.str()) == 0) return;
    at = end + 2;
  }
  if (count >= kMaxNetworkReasons) return;
  if (!reasons.isEmpty()) reasons += ", ";
  reasons += reason;
}

// The mode a service or network name belongs to ("DMRGateway", "DAPNET"), as
// an index of kModeLabels; -1 for none.
int modeOfService(const String& name) {
  String upper = name;
  upper.toUpperCase();
  const char* const words[6][3] = {{"DMR", nullptr, nullptr},  {"D-STAR", "DSTAR", "IRCDDB"},
                                   {"YSF", "FUSION", nullptr}, {"P25", nullptr, nullptr},
                                   {"NXDN", nullptr, nullptr}, {"POCSAG", "DAPNET", nullptr}};
  for (int i = 0; i < 6; ++i) {
    for (const char* word : words[i]) {
      if (word && upper.indexOf(word) >= 0) return i;
    }
  }
  return -1;
}

// Pi-Star's network cells: a yellow one is a refused login, a red one a
// stopped gateway. False when the page has no network cell.
bool readPiStarNetworkCells(const String& html, String& reasons) {
  bool found = false;
  for (int i = 0; i < 6; ++i) {
    String tag;
    if (!piStarModeCellTag(html, String(kModeLabels[i]) + " Net", tag)) continue;
    found = true;
    int rgb[3] = {};
    if (tag.indexOf("aria-disabled") >= 0 || !tagBackground(tag, rgb)) continue;
    const char* why = isYellow(rgb) ? "login failed" : isRed(rgb) ? "stopped" : nullptr;
    if (!why) continue;
    kModeGlobals[i]->netFailed = true;
    appendReason(reasons, String(kModeLabels[i]) + " Net " + why);
  }
  return found;
}

// WPSD's pills in one walk: the first pill of each mode says how that mode
// is; an error pill says MMDVMHost stopped (its own pill, or a mode's: a mode
// switched on that does not run), or a mode's gateway or network. False when
// the page has no pill at all.
bool readWpsdPills(const String& html, bool& modePillFound, bool& hostStopped, String& reasons) {
  bool anyPill = false;
  bool modeRead[6] = {};
  modePillFound = false;
  hostStopped = false;
  forEachWpsdPill(html, [&](const String& opening, const String& label) {
    anyPill = true;
    for (int i = 0; i < 6; ++i) {
      if (modeRead[i] || label != kModeLabels[i]) continue;
      modeRead[i] = modePillFound = true;
      readWpsdModePill(opening, *kModeGlobals[i]);
    }
    if (!pillHasClass(opening, "error")) return false;
    const int mode = modeOfService(label);
    if (label.indexOf("MMDVM") >= 0 || (mode >= 0 && label == kModeLabels[mode])) {
      hostStopped = true;
      return false;
    }
    if (mode < 0) return false;
    kModeGlobals[mode]->netFailed = true;
    appendReason(reasons, label + " stopped");
    return false;
  });
  return anyPill;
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
  String netReasons;
  bool netRead = false;
  if (normalizedBackend() == "wpsd") {
    bool modePillFound = false;
    bool hostStopped = false;
    netRead = readWpsdPills(payload, modePillFound, hostStopped, netReasons);
    // The older page shows its modes in division cells.
    if (!modePillFound) {
      for (int i = 0; i < 6; ++i) parseModeCellWPSD(payload, kModeLabels[i], *kModeGlobals[i]);
    }
    // The host runs again: the stopped word was the pills', not the radio page's.
    if (netRead && !hostStopped && hotspotStatusText == PISTAR_STOPPED_STATUS_TEXT) hotspotStatusText = String();
    extractWpsdRadioInfoValue(payload, "TX Freq.", tx);
    extractWpsdRadioInfoValue(payload, "RX Freq.", rx);
    if (tx.isEmpty() && rx.isEmpty()) {
      // Simplex hotspots show one column for both.
      if (extractWpsdRadioInfoValue(payload, "TX/RX Freq.", tx) && rx.isEmpty()) rx = tx;
    }
    // Read beside the radio page, the status page's own radio cell is not the radio's word.
    if (role != STATUS_PAGE_BEFORE_RADIO) extractWpsdTableFirstCellValue(payload, statusText);
    // The older page writes a failed state ("OFFLINE") in an error cell.
    String errorCell;
    const int errorAt = payload.indexOf("error-state-cell");
    if (errorAt >= 0 && cellTextAfter(payload, errorAt, "error-state-cell", "</div>", errorCell) &&
        hotspotRadioStateOf(errorCell) == HOTSPOT_RADIO_DOWN) {
      statusText = errorCell;
    }
    if (hostStopped) statusText = PISTAR_STOPPED_STATUS_TEXT;
  } else {
    for (int i = 0; i < 6; ++i) parseModeCellPiStar(payload, kModeLabels[i], *kModeGlobals[i]);
    extractTableCellAfterHeader(payload, "Tx", tx);
    extractTableCellAfterHeader(payload, "Rx", rx);
    extractPiStarTrxValue(payload, statusText);
    // A stopped host leaves the Trx cell empty; the last state it showed is over.
    if (piStarHostStopped(payload)) statusText = PISTAR_STOPPED_STATUS_TEXT;
    netRead = readPiStarNetworkCells(payload, netReasons);
  }
  tx = frequencyText(tx);
  rx = frequencyText(rx);
  statusText.trim();
  // The earlier page of this poll said the hotspot is down: what this one
  // still shows is over, and its word stands (one word, poll after poll).
  const bool downHere = hotspotRadioStateOf(statusText) == HOTSPOT_RADIO_DOWN;
  const bool downBefore = role == STATUS_PAGE_RADIO && statusMarks().lastPageDown;
  if (downBefore) statusText = String();
  statusMarks().lastPageDown = downHere || downBefore;

  // Success is what this page showed; the values kept from earlier polls stay
  // on screen but do not make a login or error page look like a status page.
  const bool foundHere = anyModeKnown() || !tx.isEmpty() || !rx.isEmpty();

  if (!tx.isEmpty()) hotspotTxFreq = tx;
  if (!rx.isEmpty()) hotspotRxFreq = rx;
  if (!statusText.isEmpty()) hotspotStatusText = statusText;

  if (!anyModeKnown() && hadKnownModes) {
    // A page that failed to show the modes leaves the mode buttons as they were.
    for (int i = 0; i < 6; ++i) *kModeGlobals[i] = before[i];
  }
  if (hotspotReportsDown()) {
    // Switched on, but a stopped or offline hotspot runs no mode; what its
    // networks say still follows the stopped word.
    for (ModeStatus* st : kModeGlobals) {
      st->enabled = false;
      st->netFailed = false;
    }
  }
  if (netRead) statusMarks().networkText = netReasons;
  noteHotspotRadioState(hotspotStatusText);

  const bool statusChanged = hotspotStatusText != statusBefore || statusMarks().networkText != networkBefore;
  if (!allModeStatusesEqual(before[0], before[1], before[2], before[3], before[4], before[5]) ||
      hotspotTxFreq != txBefore || hotspotRxFreq != rxBefore || statusChanged) {
    requestRedraw();
    if (statusChanged) noteScreenActivity(false);
  }

  return foundHere;
}
