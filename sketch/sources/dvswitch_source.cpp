#include "dvswitch_source.h"

#include <cstring>

#include "sources/dmr_slots.h"
#include "sources/html_text.h"
#include "sources/http_get.h"
#include "sources/heard_parse.h"
#include "state/backend_urls.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"

namespace {

constexpr int kMaxCells = 12;

// Digits belong to mode words such as P25.
bool statusWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

bool sameListEntry(const HeardRecord& a, const HeardRecord& b) {
  return a.callsign == b.callsign && a.mode == b.mode && a.target == b.target && a.timeslot == b.timeslot &&
         a.src == b.src && a.rxFreq == b.rxFreq && a.txFreq == b.txFreq;
}

HeardRecord recordFromCells(const String* cells, int n) {
  const int k = n >= 9 ? 1 : 0;  // the wider table has one unused column after the call sign
  HeardRecord r;
  r.timeUtc = cells[0];
  r.mode = normalizeDvswitchMode(cells[1], r.timeslot);
  r.callsign = cells[2];
  r.target = cells[3 + k];
  r.src = cells[4 + k];
  if (n >= 6 + k) r.duration = cells[5 + k];
  if (n >= 7 + k) r.loss = cells[6 + k];
  if (n >= 8 + k) r.ber = cells[7 + k];
  r.valid = true;
  return r;
}

}  // namespace

String htmlDecodeDvswitchCell(String value) {
  static const char* const kEntities[][2] = {{"&nbsp;", " "}, {"&#160;", " "}, {"&amp;", "&"},
                                             {"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""}};
  for (const auto& e : kEntities) value.replace(e[0], e[1]);
  std::string text;
  text.reserve(value.length());
  bool inTag = false;
  for (char c : value.str()) {
    if (c == '<') {
      inTag = true;
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      text += c;
    }
  }
  return trimSafe(collapseBlankRuns(String(text)));
}

int dvswitchExtractCells(const String& row, String* cells, int maxCells) {
  int n = 0;
  int from = 0;
  while (n < maxCells) {
    const int td = row.indexOf("<td", from);
    if (td < 0) break;
    const int open = row.indexOf('>', td);
    if (open < 0) break;
    const int close = row.indexOf("</td>", open);
    if (close < 0) break;
    cells[n++] = htmlDecodeDvswitchCell(row.substring(open + 1, close));
    from = close + 5;
  }
  return n;
}

String normalizeDvswitchMode(String mode, String& timeslot) {
  mode.trim();
  timeslot = "";
  String upper = mode;
  upper.toUpperCase();
  if (upper.startsWith("DMR SLOT")) {
    const int blank = upper.lastIndexOf(' ');
    if (blank >= 0) timeslot = upper.substring(blank + 1);
    return "DMR";
  }
  if (upper == "D-STAR") return "DSTAR";
  if (upper == "SYSTEM FUSION") return "YSF";
  return upper;
}

bool dvswitchScanLastHeardRecords(const String& html, HeardRecord* list, int& count) {
  HeardRecord found[MAX_HEARD];
  int kept = 0;
  int from = 0;
  while (kept < MAX_HEARD) {
    const int tr = html.indexOf("<tr", from);
    if (tr < 0) break;
    const int trEnd = html.indexOf("</tr>", tr);
    if (trEnd < 0) break;
    from = trEnd + 5;
    String cells[kMaxCells];
    const int n = dvswitchExtractCells(html.substring(tr, from), cells, kMaxCells);
    if (n <= 5 || cells[0].startsWith("Time (")) continue;
    HeardRecord r = recordFromCells(cells, n);
    if (!r.callsign.isEmpty()) found[kept++] = r;
  }
  if (kept == 0) return false;
  for (int i = 0; i < kept; ++i) list[i] = found[i];
  count = kept;
  return true;
}

bool parseDvswitchLastHeardHtml(const String& html) {
  HeardRecord list[MAX_HEARD];
  int count = 0;
  if (!dvswitchScanLastHeardRecords(html, list, count)) return false;
  bool changed = count != heardCount;
  for (int i = 0; !changed && i < count; ++i) changed = !sameListEntry(list[i], heardList[i]);
  heardCount = count;
  for (int i = 0; i < count; ++i) heardList[i] = list[i];
  // The newest row stays on the air while its duration, loss and BER cells are
  // empty (still running); once filled, the hold counts from the first poll
  // that shows them.
  if (liveRecord.valid && sameRecord(liveRecord, heardList[0])) {
    noteLiveRecordReportedAgain(heardList[0]);
  } else {
    liveRecord = heardList[0];
    liveRecord.valid = true;
    liveRecordMillis = millis();
  }
  updateDmrTimeslotLiveRecordsFromList(heardList, heardCount);
  if (changed) requestRedraw();
  return true;
}

String dvswitchExtractStatusMode(const String& html) {
  String upper = html;
  upper.toUpperCase();
  const int header = upper.indexOf(">MODE</TH>");
  if (header >= 0) {
    const int td = upper.indexOf("<TD", header);
    const int open = td < 0 ? -1 : upper.indexOf('>', td);
    const int close = open < 0 ? -1 : upper.indexOf("</TD>", open);
    if (open >= 0 && close > open) {
      String value = htmlDecodeDvswitchCell(html.substring(open + 1, close));
      value.toUpperCase();
      value.trim();
      if (!value.isEmpty()) return value;
    }
  }
  for (const char* prefix : {"LISTENING ", "RX ", "TX "}) {
    const int p = upper.indexOf(prefix);
    if (p < 0) continue;
    const int start = p + static_cast<int>(strlen(prefix));
    int end = start;
    while (end < static_cast<int>(upper.length()) && statusWordChar(upper[end])) ++end;
    const String run = trimSafe(upper.substring(start, end));
    if (!run.isEmpty()) return run;
  }
  return "";
}

String dvswitchSelectedMode(const String& html) {
  String selected = dvswitchExtractStatusMode(html);
  selected.toUpperCase();
  selected.replace("D-STAR", "DSTAR");
  selected.replace("SYSTEM FUSION", "YSF");
  if (selected == "YSFN" || selected == "YSFW") selected = "YSF";
  return selected;
}

bool parseDvswitchStatusHtml(const String& html) {
  const String selected = dvswitchSelectedMode(html);
  if (selected.isEmpty()) return false;
  struct Slot {
    ModeStatus* status;
    const char* name;
  };
  const Slot slots[] = {{&modeDMR, "DMR"}, {&modeDSTAR, "DSTAR"}, {&modeYSF, "YSF"},
                        {&modeP25, "P25"}, {&modeNXDN, "NXDN"},   {&modePOCSAG, "POCSAG"}};
  bool changed = false;
  for (const Slot& s : slots) {
    const ModeStatus before = *s.status;
    s.status->known = true;
    s.status->enabled = selected == s.name;
    changed = changed || !modeStatusEqual(before, *s.status);
  }
  if (changed) requestRedraw();
  setFooterText("DVSwitch mode: " + selected, false);
  return true;
}

bool planDvswitchFetch(FetchPlan& plan) {
  if (!dvswitchFeatureEnabled() || WiFi.status() != WL_CONNECTED) return false;
  plan = FetchPlan();
  plan.startMs = millis();
  plan.add(dvswitchUrl(cfg.dvswitchLastHeardPath), "text/html");
  plan.add(dvswitchUrl(cfg.dvswitchStatusPath), "text/html");
  return true;
}

bool applyDvswitchAnswers(const FetchPlan& plan, const HttpAnswer* answers) {
  bool result = false;
  if (answers[0].ok) result = parseDvswitchLastHeardHtml(answers[0].payload);
  if (answers[1].ok) result = parseDvswitchStatusHtml(answers[1].payload) || result;
  const int code = answers[1].code;
  if (!result) {
    // A page that answered 200 and still gave nothing is a parse failure.
    const bool httpError = code > 0 && code != 200;
    setFooterText(httpError ? "DVSwitch HTTP: " + String(code) : String("DVSwitch parse failed"), true);
  }
  noteApiFetchResult(result, code, millisSince(plan.startMs));
  return result;
}

