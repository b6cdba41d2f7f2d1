#include "svxlink_source.h"

#include <vector>

#include "sources/dmr_slots.h"
#include "sources/dmr_user_lookup.h"
#include "sources/heard_parse.h"
#include "sources/html_text.h"
#include "sources/http_get.h"
#include "sources/pistar_status.h"
#include "state/backend_urls.h"
#include "state/canonical_values.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/time_texts.h"

namespace {

const char kNotRecognized[] = "SVXLink dashboard HTML not recognized";

// One <td>: where its tag starts, where the tag's ">" is, where "</td>" is.
struct TdCell {
  int tag = -1;
  int open = -1;
  int close = -1;
};

// The next cell at or after `from`; every part must lie at or before `bound`
// (-1: no bound).
bool nextTdCell(const String& html, int from, int bound, TdCell& cell) {
  cell.tag = html.indexOf("<td", from);
  if (cell.tag < 0 || (bound >= 0 && cell.tag > bound)) return false;
  cell.open = html.indexOf('>', cell.tag);
  if (cell.open < 0 || (bound >= 0 && cell.open > bound)) return false;
  cell.close = html.indexOf("</td>", cell.open);
  return cell.close >= 0 && (bound < 0 || cell.close <= bound);
}

String cellText(const String& html, const TdCell& cell) {
  return svxCleanDashboardText(extractHtmlText(html.substring(cell.open + 1, cell.close)));
}

// The walk over the table that follows `title`; `take` sees each cell and says
// whether to go on.
template <typename Take>
bool walkTitledTable(const String& html, const String& title, Take take) {
  const int titlePos = html.indexOf(title);
  if (titlePos < 0) return false;
  const int tableEnd = html.indexOf("</table>", titlePos);
  if (tableEnd < 0) return false;
  TdCell cell;
  int from = titlePos;
  while (nextTdCell(html, from, tableEnd, cell)) {
    if (!take(cell)) break;
    from = cell.close + 5;
  }
  return true;
}

String asciiLower(const String& text) {
  std::string out = text.str();
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return String(out);
}

bool keptItem(const String& text) { return !text.isEmpty() && text != "No Modules"; }

bool containsAny(const String& text, std::initializer_list<const char*> words) {
  for (const char* w : words) {
    if (text.indexOf(w) >= 0) return true;
  }
  return false;
}

HeardRecord recordFromCells(const String* cells, uint8_t n) {
  HeardRecord r;
  r.timeUtc = normalizeHeardTimeDisplay(cells[0]);
  r.mode = "SVXLink";
  r.callsign = normalizeHamCallsign(cells[1]);
  r.target = cells[2].startsWith("TG") ? cells[2] : "TG " + cells[2];
  if (n >= 6) r.targetName = cells[5];
  r.src = cells[4].isEmpty() ? String("SVXRef") : cells[4];
  r.valid = true;
  return r;
}

const char* const kReflectorStops[] = {"TG Default",   "TG Monitor",     "TG Active", "Repeater Status",
                                       "Radio Status", "EchoLink Users", "TXing",     "Systeminfo",
                                       "SVXReflector Activity", "Last Reboot"};
// "not connected" and "disconnected" hold "connected": they are tested first.
const char* const kReflectorDownWords[] = {"not connected", "disconnected", "disconnect"};

// Whether any reflector chunk of the lower-case page text, from each
// "reflector" to the nearest stop label, says that it is not connected.
bool anyReflectorChunkSaysDown(const String& lower) {
  std::vector<NextPlace> stops, down;
  for (const char* stop : kReflectorStops) stops.emplace_back(asciiLower(stop));
  for (const char* word : kReflectorDownWords) down.emplace_back(word);
  for (int p = lower.indexOf("reflector"); p >= 0; p = lower.indexOf("reflector", p + 9)) {
    const int start = p + 9;
    int end = static_cast<int>(lower.length());
    for (NextPlace& stop : stops) {
      const int at = stop.from(lower, start);
      if (at >= 0 && at < end) end = at;
    }
    for (NextPlace& word : down) {
      const int at = word.from(lower, start);
      if (at >= 0 && at + static_cast<int>(word.word.length()) <= end) return true;
    }
  }
  return false;
}

bool hasDashboardMarker(const String& payload) {
  return containsAny(payload, {"SVXLink Info", "SVXReflector Activity", "Dashboard"});
}

// The activity heading only this dashboard writes; the table scan takes the
// table under it before any "LastHeard" one.
bool hasOwnActivityHeading(const String& payload) { return payload.indexOf("SVXReflector Activity") >= 0; }

void setIfFound(String& global, const String& value) {
  if (!value.isEmpty()) global = value;
}

// The reflector table is headed by the reflector's host name, never by a
// label of words such as "TG Default" or "Active Logics".
bool looksLikeHostName(const String& text) {
  if (text.isEmpty() || text.length() > 253) return false;
  for (size_t i = 0; i < text.length(); ++i) {
    const char c = text[i];
    const bool hostChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '-' || c == ':';
    if (!hostChar) return false;
  }
  return true;
}

// A stopped node's dashboard may show no activity table at all; its title
// still names it, which another dashboard with a SvxLink panel does not. The
// node's status panel served alone has no title at all: it counts as named.
bool titleNamesSvxlink(const String& payload) {
  const int open = payload.indexOf("<title>");
  if (open < 0) return true;
  const int close = payload.indexOf("</title>", open);
  if (close < 0) return false;
  return asciiLower(payload.substring(open + 7, close)).indexOf("svxlink") >= 0;
}

String nodeProblem;
const char kUnreadableProblem[] = "Dashboard unreadable";

}  // namespace

String svxlinkNodeProblemText() { return nodeProblem; }

String svxCleanDashboardText(String s) {
  s = htmlDecodeBasic(s);
  // Line breaks and tabs become blanks and blank runs fold in the same pass.
  const std::string& in = s.str();
  std::string out(in.size(), '\0');
  size_t w = 0;
  for (char c : in) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (c == ' ' && w > 0 && out[w - 1] == ' ') continue;
    out[w++] = c;
  }
  out.resize(w);
  String folded(out);
  folded.trim();
  return folded;
}

bool svxExtractModeFromText(const String& text, String& modeOut) {
  int p = text.indexOf("Mode:");
  if (p < 0) return false;
  p += 5;
  const int len = static_cast<int>(text.length());
  while (p < len && text[p] == ' ') ++p;
  int end = p;
  while (end < len && text[end] != ' ' && text[end] != '<' && text[end] != '&') ++end;
  modeOut = trimSafe(text.substring(p, end));
  return !modeOut.isEmpty();
}

bool svxExtractLastRebootFromHtml(const String& html, String& rebootOut) {
  const int p = html.indexOf("Last Reboot");
  if (p < 0) return false;
  int end = html.indexOf("</td>", p);
  if (end < 0) end = min(p + 160, static_cast<int>(html.length()));
  String txt = extractHtmlText(html.substring(p, end));
  txt.replace("Last Reboot", "");
  txt.trim();
  rebootOut = svxCleanDashboardText(txt);
  return !rebootOut.isEmpty();
}

bool svxExtractTableItems(const String& html, const String& title, String* items, uint8_t maxItems,
                          uint8_t& countOut) {
  countOut = 0;
  walkTitledTable(html, title, [&](const TdCell& cell) {
    if (countOut >= maxItems) return false;
    const String text = cellText(html, cell);
    if (keptItem(text)) items[countOut++] = text;
    return countOut < maxItems;
  });
  return countOut > 0;
}

bool svxExtractModuleItems(const String& html, SvxlinkModuleState* modules, uint8_t maxModules,
                           uint8_t& countOut) {
  countOut = 0;
  walkTitledTable(html, "Modules Loaded", [&](const TdCell& cell) {
    if (countOut >= maxModules) return false;
    const String text = cellText(html, cell);
    if (keptItem(text)) {
      const String tag = html.substring(cell.tag, cell.open + 1);
      modules[countOut].name = text;
      modules[countOut].active = tag.indexOf("MediumSeaGreen") >= 0 || tag.indexOf("green") >= 0;
      ++countOut;
    }
    return countOut < maxModules;
  });
  return countOut > 0;
}

bool svxExtractModules(const String& html) {
  SvxlinkModuleState found[SVXLINK_MAX_MODULES];
  uint8_t count = 0;
  svxExtractModuleItems(html, found, SVXLINK_MAX_MODULES, count);
  for (uint8_t i = 0; i < count; ++i) svxlinkModules[i] = found[i];
  svxlinkModuleCount = count;
  return count > 0;
}

bool svxNormalizeReflectorStatusChunk(String chunk, String& statusOut) {
  const String lower = asciiLower(svxCleanDashboardText(chunk));
  if (lower.isEmpty()) return false;
  bool down = false;
  for (const char* word : kReflectorDownWords) down = down || lower.indexOf(word) >= 0;
  if (down) {
    statusOut = "Not connected";
  } else if (containsAny(lower, {"no status", "unknown"})) {
    statusOut = "No status";
  } else if (containsAny(lower, {"connected", "online", "active"})) {
    statusOut = "Connected";
  } else {
    return false;
  }
  return true;
}

bool svxDashboardHasReflectorConnectionEvidence(const String& text) {
  const String lower = asciiLower(text);
  return lower.indexOf("reflectorlogic") >= 0 &&
         containsAny(lower, {"reflector-network", "svxreflector"}) &&
         containsAny(lower, {"tg default", "tg monitor", "tg active", "svxreflector activity"});
}

bool svxExtractReflectorStatusFromDashboardText(const String& text, String& statusOut) {
  // The first anchor is often "ReflectorLogic" in a logic list rather than the
  // status cell: wherever the page says its reflector is down, that stands.
  if (anyReflectorChunkSaysDown(asciiLower(text))) {
    statusOut = "Not connected";
    return true;
  }
  static const struct {
    const char* word;
    int skip;
  } kAnchors[] = {{"1.reflector", 11}, {"reflector-network", 17}, {"Reflector", 9}};
  int start = -1;
  for (const auto& anchor : kAnchors) {
    const int p = text.indexOf(anchor.word);
    if (p >= 0) {
      start = p + anchor.skip;
      break;
    }
  }
  if (start < 0) return false;
  int end = static_cast<int>(text.length());
  for (const char* stop : kReflectorStops) {
    const int p = text.indexOf(stop, start);
    if (p >= 0 && p < end) end = p;
  }
  return svxNormalizeReflectorStatusChunk(text.substring(start, end), statusOut);
}

bool svxExtractReflectorStatusFromHtml(const String& html, String& statusOut) {
  int radio = html.indexOf(">Radio Status</th>");
  if (radio < 0) radio = html.indexOf(">Repeater Status</th>");
  if (radio < 0) return false;
  const int radioEnd = html.indexOf("</table>", radio);
  if (radioEnd < 0) return false;
  const int table = html.indexOf("<table", radioEnd);
  if (table < 0) return false;
  const int tableEnd = html.indexOf("</table>", table);
  if (tableEnd < 0) return false;
  const int th = html.indexOf("<th", table);
  if (th < 0 || th > tableEnd) return false;
  const int thOpen = html.indexOf('>', th);
  const int thClose = thOpen < 0 ? -1 : html.indexOf("</th>", thOpen);
  if (thClose < 0 || thClose > tableEnd) return false;
  if (!looksLikeHostName(svxCleanDashboardText(extractHtmlText(html.substring(thOpen + 1, thClose))))) return false;
  TdCell cell;
  if (!nextTdCell(html, thClose, tableEnd, cell)) return false;
  return svxNormalizeReflectorStatusChunk(cellText(html, cell), statusOut);
}

uint8_t svxCollectTdTexts(const String& rowHtml, String* cells, uint8_t maxCells) {
  uint8_t n = 0;
  TdCell cell;
  int from = 0;
  while (n < maxCells && nextTdCell(rowHtml, from, -1, cell)) {
    cells[n++] = cellText(rowHtml, cell);
    from = cell.close + 5;
  }
  return n;
}

bool svxScanLastHeardRecords(const String& html, HeardRecord* list, int& count) {
  int marker = html.indexOf("SVXReflector Activity");
  if (marker < 0) marker = html.indexOf("LastHeard");
  if (marker < 0) return false;
  const int tableStart = html.indexOf("<table", marker);
  if (tableStart < 0) return false;
  const int tableEnd = html.indexOf("</table>", tableStart);
  if (tableEnd < 0) return false;

  count = 0;
  int from = tableStart;
  while (count < MAX_HEARD) {
    const int tr = html.indexOf("<tr", from);
    if (tr < 0 || tr > tableEnd) break;
    const int trEnd = html.indexOf("</tr>", tr);
    if (trEnd < 0 || trEnd > tableEnd) break;
    from = trEnd + 5;
    String cells[8];
    const uint8_t n = svxCollectTdTexts(html.substring(tr, from), cells, 8);
    if (n < 5) continue;
    // Header rows written with data cells.
    if (cells[1].isEmpty() || cells[1] == "Callsign" || cells[2].isEmpty() || cells[2] == "TG #") continue;
    list[count++] = recordFromCells(cells, n);
  }
  return true;
}

bool svxRadioStatusSaysTalking(const String& radioStatus) {
  const String s = asciiLower(trimSafe(radioStatus));
  return s == "rx" || s == "tx" || s.startsWith("rx ") || s.startsWith("tx ") || s == "txing";
}

namespace {
// Whether the page that last reported the live record had the node talking.
bool svxLiveRecordTalking = false;
}  // namespace

bool svxApplyParsedHeardList(HeardRecord* newList, int newCount, const String& okFooter, bool nodeTalking) {
  if (newCount < 0) newCount = 0;
  if (newCount > MAX_HEARD) newCount = MAX_HEARD;
  applyRadioIdCacheToList(newList, newCount);
  inferModeStatusesFromHeard(newList, newCount);
  const bool listChanged = !heardListsEqual(heardList, heardCount, newList, newCount);
  if (newCount == 0) {
    if (heardCount != 0) {
      clearHeard();
      requestRedraw();
    }
  } else {
    if (listChanged) {
      clearHeard();
      for (int i = 0; i < newCount; ++i) heardList[i] = newList[i];
      heardCount = newCount;
      requestRedraw();
    }
    queueRadioIdLookupForRecord(newList[0]);
    if (!sameRecord(liveRecord, newList[0])) {
      liveRecord = newList[0];
      // A newest row that started long ago (the first page after a start) is
      // no transmission the display saw happen: the statistics leave it.
      if (nodeTalking || !heardRecordIsHistory(liveRecord, cfg.callsignHoldMs)) updateSessionInfoFromRecord(liveRecord);
      liveRecordMillis = millis();
      svxLiveRecordTalking = nodeTalking;
      requestRedraw();
      noteScreenActivity(false);
    } else if (nodeTalking || svxLiveRecordTalking) {
      // The rows carry no duration: the newest one is the talker while the
      // node's radio is busy, and its hold counts from the first idle page.
      liveRecordMillis = millis();
      svxLiveRecordTalking = nodeTalking;
    }
  }
  setSourceFooterText(WATCH_SVXLINK, okFooter, !parsingSvxlinkData);
  return true;
}

bool svxParseLastHeardFromHtml(const String& html) {
  HeardRecord list[MAX_HEARD];
  int count = 0;
  if (!svxScanLastHeardRecords(html, list, count)) return false;
  return svxApplyParsedHeardList(list, count, "SVXLink dashboard OK", false);
}

bool scanSvxlinkDashboardHtml(const String& payload, SvxlinkDashboardScan& out) {
  if (!hasDashboardMarker(payload)) return false;
  const String text = svxCleanDashboardText(extractHtmlText(payload));

  extractTableCellAfterHeader(payload, "TG Default", out.defaultTg);
  extractTableCellAfterHeader(payload, "TG Monitor", out.monitorTgs);
  extractTableCellAfterHeader(payload, "TG Active", out.activeTg);
  if (!extractTableCellAfterHeader(payload, "Radio Status", out.radioStatus)) {
    extractTableCellAfterHeader(payload, "Repeater Status", out.radioStatus);
  }
  String val;
  if (svxExtractModeFromText(text, val)) out.modeText = val;
  if (svxExtractLastRebootFromHtml(payload, val)) out.lastReboot = val;

  // The reflector's own cell says it all; the word hunt below is for pages
  // without that table, where "ReflectorLogic" in the logic list comes first.
  const bool evidence = svxDashboardHasReflectorConnectionEvidence(text);
  if (svxExtractReflectorStatusFromHtml(payload, val)) {
    out.reflectorStatus = val;
  } else if (svxExtractReflectorStatusFromDashboardText(text, val)) {
    out.reflectorStatus = evidence && val.equalsIgnoreCase("No status") ? String("Connected") : val;
  } else if (evidence) {
    out.reflectorStatus = "Connected";
  }

  svxExtractTableItems(payload, "Active Logics", out.logics, SVXLINK_MAX_LOGICS, out.logicCount);
  svxExtractModuleItems(payload, out.modules, SVXLINK_MAX_MODULES, out.moduleCount);

  const int heading = text.indexOf("Dashboard ");
  if (heading >= 0) {
    const int start = heading + 10;
    int end = text.indexOf(" Host:", start);
    if (end < 0) end = text.indexOf(" Lokale Zeit:", start);
    if (end > start) out.nodeCallsign = trimSafe(text.substring(start, end));
  }

  out.heardTableFound = svxScanLastHeardRecords(payload, out.heard, out.heardCount);
  // The panel may break the line inside the phrase ("not <br>running").
  String squeezed = asciiLower(text);
  squeezed.replace(" ", "");
  out.notRunning = squeezed.indexOf("svxlinkisnotrunning") >= 0;
  // Values from earlier pages must not make an error page or another
  // dashboard (which also says "Dashboard") pass for this one. A stopped node
  // shows no status, but its own heading still vouches for its activity table.
  return !out.radioStatus.isEmpty() || !out.reflectorStatus.isEmpty() ||
         (out.heardTableFound && hasOwnActivityHeading(payload)) || (out.notRunning && titleNamesSvxlink(payload));
}

bool parseSvxlinkDashboardHtml(const String& payload) {
  SvxlinkDashboardScan scan;
  if (!scanSvxlinkDashboardHtml(payload, scan)) {
    lastError = kNotRecognized;
    return false;
  }

  const String radioBefore = svxlinkRadioStatus;
  const String reflectorBefore = svxlinkReflectorStatus;
  const String activeBefore = svxlinkActiveTg;
  const String monitorBefore = svxlinkMonitorTgs;

  if (svxlinkNetworkName.isEmpty()) svxlinkNetworkName = activeBackendHost();
  setIfFound(svxlinkDefaultTg, scan.defaultTg);
  setIfFound(svxlinkMonitorTgs, scan.monitorTgs);
  setIfFound(svxlinkActiveTg, scan.activeTg);
  setIfFound(svxlinkRadioStatus, scan.radioStatus);
  setIfFound(svxlinkModeText, scan.modeText);
  setIfFound(svxlinkLastReboot, scan.lastReboot);
  setIfFound(svxlinkReflectorStatus, scan.reflectorStatus);
  for (uint8_t i = 0; i < scan.logicCount; ++i) svxlinkLogics[i] = scan.logics[i];
  svxlinkLogicCount = scan.logicCount;
  for (uint8_t i = 0; i < scan.moduleCount; ++i) svxlinkModules[i] = scan.modules[i];
  svxlinkModuleCount = scan.moduleCount;
  if (svxlinkCallsign.isEmpty()) svxlinkCallsign = scan.nodeCallsign;
  svxlinkLastSuccessMillis = millis();

  const String problemBefore = nodeProblem;
  nodeProblem = scan.notRunning ? "SVXLink not running" : "";

  const bool statusChanged = svxlinkRadioStatus != radioBefore || svxlinkReflectorStatus != reflectorBefore ||
                             svxlinkActiveTg != activeBefore || svxlinkMonitorTgs != monitorBefore ||
                             nodeProblem != problemBefore;
  if (scan.heardTableFound) {
    svxApplyParsedHeardList(scan.heard, scan.heardCount, "SVXLink dashboard OK",
                            svxRadioStatusSaysTalking(scan.radioStatus));
  }
  if (statusChanged) {
    requestRedraw();
    noteScreenActivity(false);
  }
  return true;
}

bool planSvxlinkFetch(FetchPlan& plan) {
  if (WiFi.status() != WL_CONNECTED) {
    wifiOk = false;
    setSourceFooterText(WATCH_SVXLINK, "Wi-Fi disconnected", false);
    requestRedraw();
    noteApiFetchResult(false, -1, 0);
    return false;
  }
  const String url = svxlinkApiUrl();
  if (url.isEmpty()) {
    setSourceFooterText(WATCH_SVXLINK, "SVXLink host missing", false);
    requestRedraw();
    noteApiFetchResult(false, -1, 0);
    return false;
  }
  plan = FetchPlan();
  plan.startMs = millis();
  if (isSvxlinkApiBackend()) {
    plan.add(url, "application/json", REPLY_LIMIT_HEARD_LIST);
  } else {
    plan.add(url, "text/html", REPLY_LIMIT_DASHBOARD_PAGE);
  }
  return true;
}

bool applySvxlinkAnswer(const FetchPlan& plan, const HttpAnswer* answers) {
  const HttpAnswer& answer = answers[0];
  const int code = answer.code;
  if (!answer.ok) {
    setSourceFooterText(
        WATCH_SVXLINK,
        code == HTTP_CODE_NOT_STARTED ? String("SVXLink HTTP begin failed") : "SVXLink HTTP: " + httpCodeText(code),
        false);
    // The node's last status is stale now; the pages show why in its place.
    nodeProblem = code > 0            ? "Dashboard HTTP " + String(code)
                  : answer.tooLarge() ? String("Dashboard reply too large")
                                      : String("Dashboard not answering");
    requestRedraw();
    noteApiFetchResult(false, code, millisSince(plan.startMs));
    return false;
  }
  parsingSvxlinkData = true;
  const bool api = isSvxlinkApiBackend();
  const bool parsed = api ? parseHeardArray(answer.payload) : parseSvxlinkDashboardHtml(answer.payload);
  parsingSvxlinkData = false;
  if (parsed && api && !nodeProblem.isEmpty()) {
    nodeProblem = "";
    requestRedraw();
  }
  if (parsed) {
    saveActiveHeardCache();
  } else {
    setSourceFooterText(WATCH_SVXLINK, "SVXLink parse failed", false);
    // What was read before is stale now; the pages say so in its place.
    if (nodeProblem != kUnreadableProblem) {
      nodeProblem = kUnreadableProblem;
      requestRedraw();
    }
  }
  noteApiFetchResult(parsed, code, millisSince(plan.startMs));
  return parsed;
}


String currentSvxlinkUserCallsign() {
  if (svxlinkHeardCount > 0 && svxlinkHeardList[0].valid) {
    const String call = normalizeHamCallsign(svxlinkHeardList[0].callsign);
    if (!call.isEmpty()) return call;
  }
  if (heardCount > 0 && heardList[0].valid) {
    const String call = normalizeHamCallsign(heardList[0].callsign);
    if (!call.isEmpty()) return call;
  }
  return "";
}

bool svxlinkAprsAlertVisible() {
  if (!aprsFeatureEnabled() || !isCurrentWatchSvxlink() || !aprsState.valid) return false;
  const String current = currentSvxlinkUserCallsign();
  if (current.isEmpty()) return false;
  const String aprsCall = normalizeHamCallsign(firstNonEmpty(aprsState.callsign, aprsState.sourceCallsign, "", "", "", ""));
  return !aprsCall.isEmpty() && aprsCall == current;
}

void openSvxlinkAprsCommentPopup() {
  if (!svxlinkAprsAlertVisible()) return;
  selectedAprsNearbyCall = "";
  aprsInfoPopupScrollLines = 0;
  aprsInfoPopupMaxScrollLines = 0;
  aprsInfoPopupPageStepLines = 1;
  aprsCommentPopupOpen = true;
  requestRedraw();
  noteScreenActivity(false);
}

void clearSvxlinkAprsCommentAlert() {
  aprsCommentPopupOpen = false;
  selectedAprsNearbyCall = "";
  aprsInfoPopupScrollLines = 0;
  aprsInfoPopupMaxScrollLines = 0;
  aprsInfoPopupPageStepLines = 1;
}

void updateSvxlinkAprsCommentAlertFromState() {
  if (isCurrentWatchSvxlink() && svxlinkAprsAlertVisible()) requestRedraw();
}

void resetSvxlinkState() {
  for (String* s : {&svxlinkCallsign, &svxlinkNetworkName, &svxlinkRadioStatus, &svxlinkReflectorStatus,
                    &svxlinkModeText, &svxlinkDefaultTg, &svxlinkActiveTg, &svxlinkMonitorTgs,
                    &svxlinkLastReboot, &svxlinkSystemText}) {
    *s = "";
  }
  nodeProblem = "";
  svxlinkLogicCount = 0;
  svxlinkModuleCount = 0;
}

void parseSvxlinkStatusFromObject(JsonObjectConst root) {
  // Only a status object is read. The null JSON layer of this build holds no
  // keys, so the reader always stops here.
  static const char* const kStatusKeys[] = {"radio_status", "reflector_status", "tg",           "last_heard",
                                            "api",          "backend",          "active_logics", "logics"};
  bool statusObject = false;
  for (const char* key : kStatusKeys) statusObject = statusObject || root.containsKey(key);
  if (!statusObject) return;
}

String joinJsonStringArray(JsonArray arr, const String& sep) {
  String out;
  for (JsonVariant v : arr) {
    const String text = trimSafe(String(v.as<const char*>()));
    if (text.isEmpty()) continue;
    if (!out.isEmpty()) out += sep;
    out += text;
  }
  return out;
}

void forgetSvxlinkTalking() { svxLiveRecordTalking = false; }
