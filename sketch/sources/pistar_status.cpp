#include "pistar_status.h"

#include <cstring>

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

bool extractWpsdStatusPill(const String& html, const String& label, ModeStatus& st) {
  int searchFrom = 0;
  for (;;) {
    int pill = html.indexOf("<div class='status-pill ", searchFrom);
    if (pill < 0) return false;
    int pillEnd = html.indexOf("</div>", pill);
    if (pillEnd < 0) return false;
    int labelSpan = html.indexOf("<span>", pill);
    int labelEnd = labelSpan < 0 ? -1 : html.indexOf("</span>", labelSpan);
    if (labelSpan < 0 || labelEnd < 0 || labelSpan > pillEnd || labelEnd > pillEnd) {
      searchFrom = pill + 10;
      continue;
    }
    String pillLabel = extractHtmlText(html.substring(labelSpan, labelEnd + 7));
    if (pillLabel != label) {
      searchFrom = pillEnd + 6;
      continue;
    }
    st.known = true;
    String opening = html.substring(pill, pill + 80);
    st.enabled = opening.indexOf(" paused") < 0 && opening.indexOf(" inactive") < 0;
    return true;
  }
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

bool parseDashboardStatusHtml(const String& payload) {
  ModeStatus before[6];
  for (int i = 0; i < 6; ++i) before[i] = *kModeGlobals[i];
  const String rxBefore = hotspotRxFreq;
  const String txBefore = hotspotTxFreq;
  const String statusBefore = hotspotStatusText;
  const bool hadKnownModes = anyModeKnown();

  resetModeStatuses();
  String rx, tx, statusText;
  if (normalizedBackend() == "wpsd") {
    for (int i = 0; i < 6; ++i) extractWpsdStatusPill(payload, kModeLabels[i], *kModeGlobals[i]);
    extractWpsdRadioInfoValue(payload, "TX Freq.", tx);
    extractWpsdRadioInfoValue(payload, "RX Freq.", rx);
    if (tx.isEmpty() && rx.isEmpty()) {
      // Simplex hotspots show one column for both.
      if (extractWpsdRadioInfoValue(payload, "TX/RX Freq.", tx) && rx.isEmpty()) rx = tx;
    }
    extractWpsdTableFirstCellValue(payload, statusText);
  } else {
    for (int i = 0; i < 6; ++i) parseModeCellPiStar(payload, kModeLabels[i], *kModeGlobals[i]);
    extractTableCellAfterHeader(payload, "Tx", tx);
    extractTableCellAfterHeader(payload, "Rx", rx);
    extractPiStarTrxValue(payload, statusText);
    // A stopped host leaves the Trx cell empty; the last state it showed is over.
    if (piStarHostStopped(payload)) statusText = PISTAR_STOPPED_STATUS_TEXT;
  }
  tx = frequencyText(tx);
  rx = frequencyText(rx);
  statusText.trim();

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

  const bool statusChanged = hotspotStatusText != statusBefore;
  if (!allModeStatusesEqual(before[0], before[1], before[2], before[3], before[4], before[5]) ||
      hotspotTxFreq != txBefore || hotspotRxFreq != rxBefore || statusChanged) {
    requestRedraw();
    if (statusChanged) noteScreenActivity(false);
  }

  return foundHere;
}
