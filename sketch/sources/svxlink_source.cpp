#include "svxlink_source.h"

#include <algorithm>
#include <vector>

#include "sources/dmr_slots.h"
#include "sources/dmr_user_lookup.h"
#include "sources/heard_parse.h"
#include "sources/html_text.h"
#include "sources/http_get.h"
#include "sources/word_places.h"
#include "state/backend_urls.h"
#include "state/canonical_values.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/time_texts.h"

namespace {

const char kNotRecognized[] = "SVXLink dashboard HTML not recognized";

// The words the readers look for in a dashboard page's HTML.
enum PageWord : int {
  PW_TD,
  PW_TD_END,
  PW_TR,
  PW_TR_END,
  PW_TABLE,
  PW_TABLE_END,
  PW_TH,
  PW_TH_END,
  PW_TITLE,
  PW_TITLE_END,
  PW_INFO,
  PW_ACTIVITY,
  PW_DASHBOARD,
  PW_LAST_HEARD,
  PW_LAST_REBOOT,
  PW_ACTIVE_LOGICS,
  PW_MODULES_LOADED,
  PW_RADIO_STATUS,
  PW_REPEATER_STATUS,
  PW_TG_DEFAULT,
  PW_TG_MONITOR,
  PW_TG_ACTIVE,
  PW_CALLER_TITLE,  // a table title a caller asks for
  PW_COUNT
};
const char* const kPageWords[PW_CALLER_TITLE] = {
    "<td", "</td>", "<tr", "</tr>", "<table", "</table>", "<th", "</th>", "<title>", "</title>",
    "SVXLink Info", "SVXReflector Activity", "Dashboard", "LastHeard", "Last Reboot", "Active Logics",
    "Modules Loaded", ">Radio Status</th>", ">Repeater Status</th>", ">TG Default</th>", ">TG Monitor</th>",
    ">TG Active</th>"};

WordPlaces pageWordPlaces(const char* callerTitle) {
  const char* words[PW_COUNT];
  for (int i = 0; i < PW_CALLER_TITLE; ++i) words[i] = kPageWords[i];
  words[PW_CALLER_TITLE] = callerTitle;
  return WordPlaces(words, PW_COUNT);
}

// A page's HTML with every place of the words its readers look for, found in
// one walk over it: the readers ask the places, never search the page again.
struct HtmlPage {
  explicit HtmlPage(const String& page, const char* callerTitle = "")
      : html(page), words(pageWordPlaces(callerTitle)) {
    words.scan(html);
  }
  int from(PageWord w, int pos) const { return words.from(w, pos); }
  int first(PageWord w) const { return words.first(w); }
  bool has(PageWord w) const { return words.found(w); }

  const String& html;
  WordPlaces words;
};

const char* const kReflectorStops[] = {"TG Default",   "TG Monitor",     "TG Active", "Repeater Status",
                                       "Radio Status", "EchoLink Users", "TXing",     "Systeminfo",
                                       "SVXReflector Activity", "Last Reboot"};
constexpr int kReflectorStopCount = sizeof(kReflectorStops) / sizeof(kReflectorStops[0]);

// The words the readers look for in the page text, as written; the reflector
// stop labels follow.
enum TextWord : int { TW_MODE, TW_DASHBOARD, TW_HOST, TW_LOKALE_ZEIT, TW_ONE_REFLECTOR, TW_REFLECTOR_NETWORK,
                      TW_REFLECTOR, TW_STOPS };
const char* const kTextWords[TW_STOPS] = {"Mode:",       "Dashboard ",        " Host:",   " Lokale Zeit:",
                                          "1.reflector", "reflector-network", "Reflector"};
// And in any letter case.
enum LowerWord : int { LW_REFLECTORLOGIC, LW_REFLECTOR_NETWORK, LW_SVXREFLECTOR, LW_TG_DEFAULT, LW_TG_MONITOR,
                       LW_TG_ACTIVE, LW_SVXREFLECTOR_ACTIVITY, LW_REFLECTOR, LW_NOT_CONNECTED, LW_DISCONNECTED,
                       LW_DISCONNECT, LW_STOPS };
const char* const kLowerWords[LW_STOPS] = {"reflectorlogic", "reflector-network", "svxreflector", "tg default",
                                           "tg monitor",     "tg active",         "svxreflector activity",
                                           "reflector",      "not connected",     "disconnected",
                                           "disconnect"};

WordPlaces textWordPlaces(const char* const* words, int count, bool foldCase) {
  std::vector<const char*> all(words, words + count);
  all.insert(all.end(), kReflectorStops, kReflectorStops + kReflectorStopCount);
  return WordPlaces(all.data(), all.size(), foldCase);
}

// The cleaned page text with the places of its words, found in one walk as
// written and one in any letter case.
struct PageText {
  explicit PageText(const String& cleaned)
      : text(cleaned),
        exact(textWordPlaces(kTextWords, TW_STOPS, false)),
        lower(textWordPlaces(kLowerWords, LW_STOPS, true)) {
    exact.scan(text);
    lower.scan(text);
  }

  const String& text;
  WordPlaces exact;
  WordPlaces lower;
};

// One <td>: where its tag starts, where the tag's ">" is, where "</td>" is.
struct TdCell {
  int tag = -1;
  int open = -1;
  int close = -1;
};

// The next cell at or after `from` whose parts all start before `end`, the
// place of the "</table>" or "</tr>" that closes the walk (or the page's length).
bool nextTdCell(const HtmlPage& page, int from, int end, TdCell& cell) {
  cell.tag = page.from(PW_TD, from);
  if (cell.tag < 0 || cell.tag >= end) return false;
  cell.open = page.html.indexOf('>', cell.tag);
  if (cell.open < 0 || cell.open >= end) return false;
  cell.close = page.from(PW_TD_END, cell.open);
  return cell.close >= 0 && cell.close < end;
}

String cellText(const String& html, const TdCell& cell) {
  return svxCleanDashboardText(extractHtmlTextBetween(html, cell.open + 1, cell.close));
}

// The walk over the table that follows the title at `titlePos`; `take` sees
// each cell and says whether to go on.
template <typename Take>
bool walkTitledTable(const HtmlPage& page, int titlePos, Take take) {
  if (titlePos < 0) return false;
  const int tableEnd = page.from(PW_TABLE_END, titlePos);
  if (tableEnd < 0) return false;
  TdCell cell;
  int from = titlePos;
  while (nextTdCell(page, from, tableEnd, cell)) {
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

// Whether any reflector chunk of the page text, from each "reflector" (any
// letter case) to the nearest stop label, says that it is not connected.
bool anyReflectorChunkSaysDown(const PageText& t) {
  const WordPlaces& w = t.lower;
  const int len = static_cast<int>(t.text.length());
  // The nearest stop at or after the last chunk's start, or the text's end:
  // it closes every later chunk that starts before it too.
  int end = -1;
  for (int p = w.first(LW_REFLECTOR); p >= 0; p = w.from(LW_REFLECTOR, p + 9)) {
    const int start = p + 9;
    if (end < start) {
      end = len;
      for (int s = 0; s < kReflectorStopCount; ++s) {
        const int at = w.from(LW_STOPS + s, start);
        if (at >= 0 && at < end) end = at;
      }
    }
    for (int word : {LW_NOT_CONNECTED, LW_DISCONNECTED, LW_DISCONNECT}) {
      const int at = w.from(word, start);
      if (at >= 0 && at + w.length(word) <= end) return true;
    }
  }
  return false;
}

bool hasDashboardMarker(const HtmlPage& page) {
  return page.has(PW_INFO) || page.has(PW_ACTIVITY) || page.has(PW_DASHBOARD);
}

// Moved: a page's texts may be megabytes.
void setIfFound(String& global, String&& value) {
  if (!value.isEmpty()) global = std::move(value);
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

bool containsFolded(const String& text, const char* word) {
  WordPlaces places({word}, true);
  places.scan(text);
  return places.found(0);
}

// A stopped node's dashboard may show no activity table at all; its title
// still names it, which another dashboard with a SvxLink panel does not. The
// node's status panel served alone has no title at all: it counts as named.
bool titleNamesSvxlink(const HtmlPage& page) {
  const int open = page.first(PW_TITLE);
  if (open < 0) return true;
  const int close = page.from(PW_TITLE_END, open);
  if (close < 0) return false;
  return containsFolded(page.html.substring(open + 7, close), "svxlink");
}

// The panel may break the line inside the phrase ("not <br>running").
bool textSaysNotRunning(const String& text) {
  std::string squeezed;
  squeezed.reserve(text.length());
  for (char c : text.str()) {
    if (c != ' ') squeezed += c;
  }
  return containsFolded(String(std::move(squeezed)), "svxlinkisnotrunning");
}

// The value cell after a header cell, as extractTableCellAfterHeader reads it.
bool cellAfterHeader(const HtmlPage& page, PageWord header, String& valueOut) {
  const int h = page.first(header);
  if (h < 0) return false;
  const int cell = page.from(PW_TD, h);
  if (cell < 0) return false;
  const int open = page.html.indexOf('>', cell);
  if (open < 0) return false;
  const int close = page.from(PW_TD_END, open);
  if (close < 0) return false;
  valueOut = extractHtmlTextBetween(page.html, open + 1, close);
  return !valueOut.isEmpty();
}

bool modeFromText(const PageText& t, String& modeOut) {
  int p = t.exact.first(TW_MODE);
  if (p < 0) return false;
  p += 5;
  const String& text = t.text;
  const int len = static_cast<int>(text.length());
  while (p < len && text[p] == ' ') ++p;
  int end = p;
  while (end < len && text[end] != ' ' && text[end] != '<' && text[end] != '&') ++end;
  modeOut = trimSafe(text.substring(p, end));
  return !modeOut.isEmpty();
}

// Every "Last Reboot" taken out of the text (the label cannot overlap itself).
std::string withoutRebootLabel(const String& text) {
  static const WordPlaces labels({"Last Reboot"});
  std::string out;
  out.reserve(text.length());
  size_t kept = 0;
  labels.run(text.c_str(), text.length(), [&](int, size_t at) {
    out.append(text.str(), kept, at - kept);
    kept = at + 11;
    return false;
  });
  out.append(text.str(), kept, std::string::npos);
  return out;
}

bool lastRebootFromPage(const HtmlPage& page, String& rebootOut) {
  const int p = page.first(PW_LAST_REBOOT);
  if (p < 0) return false;
  int end = page.from(PW_TD_END, p);
  if (end < 0) end = min(p + 160, static_cast<int>(page.html.length()));
  // Trimmed, then cleaned as svxCleanDashboardText does: one text, changed where it lies.
  std::string txt = withoutRebootLabel(extractHtmlTextBetween(page.html, p, end));
  trimBlanksInPlace(txt);
  decodeAndFoldInPlace(txt);
  rebootOut = String(std::move(txt));
  return !rebootOut.isEmpty();
}

bool tableItemsFromPage(const HtmlPage& page, int titlePos, String* items, uint8_t maxItems, uint8_t& countOut) {
  countOut = 0;
  walkTitledTable(page, titlePos, [&](const TdCell& cell) {
    if (countOut >= maxItems) return false;
    const String text = cellText(page.html, cell);
    if (keptItem(text)) items[countOut++] = text;
    return countOut < maxItems;
  });
  return countOut > 0;
}

bool moduleItemsFromPage(const HtmlPage& page, SvxlinkModuleState* modules, uint8_t maxModules,
                         uint8_t& countOut) {
  countOut = 0;
  WordPlaces colours({"MediumSeaGreen", "green"});
  walkTitledTable(page, page.first(PW_MODULES_LOADED), [&](const TdCell& cell) {
    if (countOut >= maxModules) return false;
    const String text = cellText(page.html, cell);
    if (keptItem(text)) {
      colours.scan(page.html.substring(cell.tag, cell.open + 1));
      modules[countOut].name = text;
      modules[countOut].active = colours.found(0) || colours.found(1);
      ++countOut;
    }
    return countOut < maxModules;
  });
  return countOut > 0;
}

bool hasReflectorEvidence(const PageText& t) {
  const WordPlaces& w = t.lower;
  return w.found(LW_REFLECTORLOGIC) && (w.found(LW_REFLECTOR_NETWORK) || w.found(LW_SVXREFLECTOR)) &&
         (w.found(LW_TG_DEFAULT) || w.found(LW_TG_MONITOR) || w.found(LW_TG_ACTIVE) ||
          w.found(LW_SVXREFLECTOR_ACTIVITY));
}

bool reflectorStatusFromText(const PageText& t, String& statusOut) {
  // The first anchor is often "ReflectorLogic" in a logic list rather than the
  // status cell: wherever the page says its reflector is down, that stands.
  if (anyReflectorChunkSaysDown(t)) {
    statusOut = "Not connected";
    return true;
  }
  static const struct {
    TextWord word;
    int skip;
  } kAnchors[] = {{TW_ONE_REFLECTOR, 11}, {TW_REFLECTOR_NETWORK, 17}, {TW_REFLECTOR, 9}};
  int start = -1;
  for (const auto& anchor : kAnchors) {
    const int p = t.exact.first(anchor.word);
    if (p >= 0) {
      start = p + anchor.skip;
      break;
    }
  }
  if (start < 0) return false;
  int end = static_cast<int>(t.text.length());
  for (int s = 0; s < kReflectorStopCount; ++s) {
    const int p = t.exact.from(TW_STOPS + s, start);
    if (p >= 0 && p < end) end = p;
  }
  return svxNormalizeReflectorStatusChunk(t.text.substring(start, end), statusOut);
}

bool reflectorStatusFromPage(const HtmlPage& page, String& statusOut) {
  int radio = page.first(PW_RADIO_STATUS);
  if (radio < 0) radio = page.first(PW_REPEATER_STATUS);
  if (radio < 0) return false;
  const int radioEnd = page.from(PW_TABLE_END, radio);
  if (radioEnd < 0) return false;
  const int table = page.from(PW_TABLE, radioEnd);
  if (table < 0) return false;
  const int tableEnd = page.from(PW_TABLE_END, table);
  if (tableEnd < 0) return false;
  const int th = page.from(PW_TH, table);
  if (th < 0 || th > tableEnd) return false;
  const int thOpen = page.html.indexOf('>', th);
  const int thClose = thOpen < 0 ? -1 : page.from(PW_TH_END, thOpen);
  if (thClose < 0 || thClose > tableEnd) return false;
  const String heading = svxCleanDashboardText(extractHtmlTextBetween(page.html, thOpen + 1, thClose));
  if (!looksLikeHostName(heading)) return false;
  TdCell cell;
  if (!nextTdCell(page, thClose, tableEnd, cell)) return false;
  return svxNormalizeReflectorStatusChunk(cellText(page.html, cell), statusOut);
}

uint8_t rowCells(const HtmlPage& page, int from, int end, String* cells, uint8_t maxCells) {
  uint8_t n = 0;
  TdCell cell;
  while (n < maxCells && nextTdCell(page, from, end, cell)) {
    cells[n++] = cellText(page.html, cell);
    from = cell.close + 5;
  }
  return n;
}

bool lastHeardFromPage(const HtmlPage& page, HeardRecord* list, int& count) {
  int marker = page.first(PW_ACTIVITY);
  if (marker < 0) marker = page.first(PW_LAST_HEARD);
  if (marker < 0) return false;
  const int tableStart = page.from(PW_TABLE, marker);
  if (tableStart < 0) return false;
  const int tableEnd = page.from(PW_TABLE_END, tableStart);
  if (tableEnd < 0) return false;

  count = 0;
  int from = tableStart;
  String cells[8];
  while (count < MAX_HEARD) {
    const int tr = page.from(PW_TR, from);
    if (tr < 0 || tr > tableEnd) break;
    const int trEnd = page.from(PW_TR_END, tr);
    if (trEnd < 0 || trEnd > tableEnd) break;
    from = trEnd + 5;
    const uint8_t n = rowCells(page, tr, trEnd, cells, 8);
    if (n < 5) continue;
    // Header rows written with data cells.
    if (cells[1].isEmpty() || cells[1] == "Callsign" || cells[2].isEmpty() || cells[2] == "TG #") continue;
    list[count++] = recordFromCells(cells, n);
  }
  return true;
}

const char kUnreadableProblem[] = "Dashboard unreadable";
const char kTooLargeProblem[] = "Dashboard reply too large";

// Why the node's last status does not stand ("" when it does), and whether
// the reflector's last state is unknown with it. Set only by noteNodeProblem.
String nodeProblem;
bool reflectorUnknown = false;

// Every problem leaves the reflector's state unknown, but a reply refused as
// too large: that node answers, and the reflector stays as it was.
void noteNodeProblem(const String& problem) {
  if (problem != kTooLargeProblem) reflectorUnknown = !problem.isEmpty();
  nodeProblem = problem;
}

}  // namespace

String svxlinkNodeProblemText() { return nodeProblem; }

String svxlinkShownReflectorStatus() { return reflectorUnknown ? String() : svxlinkReflectorStatus; }

String svxCleanDashboardText(String s) { return decodedFoldedText(s); }

bool svxExtractModeFromText(const String& text, String& modeOut) { return modeFromText(PageText(text), modeOut); }

bool svxExtractLastRebootFromHtml(const String& html, String& rebootOut) {
  return lastRebootFromPage(HtmlPage(html), rebootOut);
}

bool svxExtractTableItems(const String& html, const String& title, String* items, uint8_t maxItems,
                          uint8_t& countOut) {
  const HtmlPage page(html, title.c_str());
  // An empty title is found at the page's start, as a search for it would.
  const int titlePos = title.isEmpty() ? 0 : page.first(PW_CALLER_TITLE);
  return tableItemsFromPage(page, titlePos, items, maxItems, countOut);
}

bool svxExtractModuleItems(const String& html, SvxlinkModuleState* modules, uint8_t maxModules,
                           uint8_t& countOut) {
  return moduleItemsFromPage(HtmlPage(html), modules, maxModules, countOut);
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
  const String clean = svxCleanDashboardText(chunk);
  if (clean.isEmpty()) return false;
  // "not connected" and "disconnected" hold "connected": they are tested first.
  enum { DOWN_NOT, DOWN_DIS, DOWN_DISCONNECT, NO_STATUS, UNKNOWN, CONNECTED, ONLINE, ACTIVE, WORDS };
  static const char* const kWords[WORDS] = {"not connected", "disconnected", "disconnect", "no status",
                                            "unknown",       "connected",    "online",     "active"};
  WordPlaces words(kWords, WORDS, true);
  words.scan(clean);
  if (words.found(DOWN_NOT) || words.found(DOWN_DIS) || words.found(DOWN_DISCONNECT)) {
    statusOut = "Not connected";
  } else if (words.found(NO_STATUS) || words.found(UNKNOWN)) {
    statusOut = "No status";
  } else if (words.found(CONNECTED) || words.found(ONLINE) || words.found(ACTIVE)) {
    statusOut = "Connected";
  } else {
    return false;
  }
  return true;
}

bool svxDashboardHasReflectorConnectionEvidence(const String& text) { return hasReflectorEvidence(PageText(text)); }

bool svxExtractReflectorStatusFromDashboardText(const String& text, String& statusOut) {
  return reflectorStatusFromText(PageText(text), statusOut);
}

bool svxExtractReflectorStatusFromHtml(const String& html, String& statusOut) {
  return reflectorStatusFromPage(HtmlPage(html), statusOut);
}

uint8_t svxCollectTdTexts(const String& rowHtml, String* cells, uint8_t maxCells) {
  return rowCells(HtmlPage(rowHtml), 0, static_cast<int>(rowHtml.length()), cells, maxCells);
}

bool svxScanLastHeardRecords(const String& html, HeardRecord* list, int& count) {
  return lastHeardFromPage(HtmlPage(html), list, count);
}

bool svxRadioStatusSaysTalking(const String& radioStatus) {
  // Only the trimmed status's first few letters and its length matter.
  const std::string& s = radioStatus.str();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && blank(s[begin])) ++begin;
  while (end > begin && blank(s[end - 1])) --end;
  const String head = asciiLower(String(s.substr(begin, std::min<size_t>(end - begin, 6))));
  const size_t length = end - begin;
  return (length == 2 && (head == "rx" || head == "tx")) || head.startsWith("rx ") || head.startsWith("tx ") ||
         (length == 5 && head == "txing");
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
  const HtmlPage page(payload);
  if (!hasDashboardMarker(page)) return false;
  const String cleaned = svxCleanDashboardText(extractHtmlText(payload));
  const PageText text(cleaned);

  cellAfterHeader(page, PW_TG_DEFAULT, out.defaultTg);
  cellAfterHeader(page, PW_TG_MONITOR, out.monitorTgs);
  cellAfterHeader(page, PW_TG_ACTIVE, out.activeTg);
  if (!cellAfterHeader(page, PW_RADIO_STATUS, out.radioStatus)) {
    cellAfterHeader(page, PW_REPEATER_STATUS, out.radioStatus);
  }
  String val;
  if (modeFromText(text, val)) out.modeText = std::move(val);
  if (lastRebootFromPage(page, val)) out.lastReboot = std::move(val);

  // The reflector's own cell says it all; the word hunt below is for pages
  // without that table, where "ReflectorLogic" in the logic list comes first.
  const bool evidence = hasReflectorEvidence(text);
  if (reflectorStatusFromPage(page, val)) {
    out.reflectorStatus = val;
  } else if (reflectorStatusFromText(text, val)) {
    out.reflectorStatus = evidence && val.equalsIgnoreCase("No status") ? String("Connected") : val;
  } else if (evidence) {
    out.reflectorStatus = "Connected";
  }

  tableItemsFromPage(page, page.first(PW_ACTIVE_LOGICS), out.logics, SVXLINK_MAX_LOGICS, out.logicCount);
  moduleItemsFromPage(page, out.modules, SVXLINK_MAX_MODULES, out.moduleCount);

  const int heading = text.exact.first(TW_DASHBOARD);
  if (heading >= 0) {
    const int start = heading + 10;
    int end = text.exact.from(TW_HOST, start);
    if (end < 0) end = text.exact.from(TW_LOKALE_ZEIT, start);
    if (end > start) out.nodeCallsign = trimSafe(cleaned.substring(start, end));
  }

  out.heardTableFound = lastHeardFromPage(page, out.heard, out.heardCount);
  out.notRunning = textSaysNotRunning(cleaned);
  // Values from earlier pages must not make an error page or another
  // dashboard (which also says "Dashboard") pass for this one. A stopped node
  // shows no status, but its own heading still vouches for its activity table.
  return !out.radioStatus.isEmpty() || !out.reflectorStatus.isEmpty() ||
         (out.heardTableFound && page.has(PW_ACTIVITY)) || (out.notRunning && titleNamesSvxlink(page));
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
  setIfFound(svxlinkDefaultTg, std::move(scan.defaultTg));
  setIfFound(svxlinkMonitorTgs, std::move(scan.monitorTgs));
  setIfFound(svxlinkActiveTg, std::move(scan.activeTg));
  setIfFound(svxlinkRadioStatus, String(scan.radioStatus));  // read again below
  setIfFound(svxlinkModeText, std::move(scan.modeText));
  setIfFound(svxlinkLastReboot, std::move(scan.lastReboot));
  setIfFound(svxlinkReflectorStatus, std::move(scan.reflectorStatus));
  for (uint8_t i = 0; i < scan.logicCount; ++i) svxlinkLogics[i] = scan.logics[i];
  svxlinkLogicCount = scan.logicCount;
  for (uint8_t i = 0; i < scan.moduleCount; ++i) svxlinkModules[i] = scan.modules[i];
  svxlinkModuleCount = scan.moduleCount;
  if (svxlinkCallsign.isEmpty()) svxlinkCallsign = scan.nodeCallsign;
  svxlinkLastSuccessMillis = millis();

  const String problemBefore = nodeProblem;
  noteNodeProblem(scan.notRunning ? "SVXLink not running" : "");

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
    noteNodeProblem(code > 0            ? "Dashboard HTTP " + String(code)
                    : answer.tooLarge() ? String(kTooLargeProblem)
                                        : String("Dashboard not answering"));
    requestRedraw();
    noteApiFetchResult(false, code, millisSince(plan.startMs));
    return false;
  }
  parsingSvxlinkData = true;
  const bool api = isSvxlinkApiBackend();
  const bool parsed = api ? parseHeardArray(answer.payload) : parseSvxlinkDashboardHtml(answer.payload);
  parsingSvxlinkData = false;
  if (parsed && api && !nodeProblem.isEmpty()) {
    noteNodeProblem("");
    requestRedraw();
  }
  if (parsed) {
    saveActiveHeardCache();
  } else {
    setSourceFooterText(WATCH_SVXLINK, "SVXLink parse failed", false);
    // What was read before is stale now; the pages say so in its place.
    if (nodeProblem != kUnreadableProblem) {
      noteNodeProblem(kUnreadableProblem);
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
  noteNodeProblem("");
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
