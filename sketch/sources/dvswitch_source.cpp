#include "dvswitch_source.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "sources/dmr_slots.h"
#include "sources/heard_parse.h"
#include "sources/html_text.h"
#include "sources/http_get.h"
#include "sources/word_places.h"
#include "state/backend_urls.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/time_texts.h"

namespace {

constexpr int kMaxCells = 12;

// Digits belong to mode words such as P25.
bool statusWordChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

bool sameListEntry(const HeardRecord& a, const HeardRecord& b) {
  return a.callsign == b.callsign && a.mode == b.mode && a.target == b.target && a.timeslot == b.timeslot &&
         a.src == b.src && a.rxFreq == b.rxFreq && a.txFreq == b.txFreq;
}

// Takes the cells' texts over: the next row writes its own.
HeardRecord recordFromCells(String* cells, int n) {
  const int k = n >= 9 ? 1 : 0;  // the wider table has one unused column after the call sign
  HeardRecord r;
  r.timeUtc = std::move(cells[0]);
  r.mode = normalizeDvswitchMode(std::move(cells[1]), r.timeslot);
  r.callsign = std::move(cells[2]);
  r.target = std::move(cells[3 + k]);
  r.src = std::move(cells[4 + k]);
  if (n >= 6 + k) r.duration = std::move(cells[5 + k]);
  if (n >= 7 + k) r.loss = std::move(cells[6 + k]);
  if (n >= 8 + k) r.ber = std::move(cells[7 + k]);
  r.valid = true;
  return r;
}

// "&amp;" after the blanks, so an escaped "&amp;nbsp;" stays readable as "&nbsp;".
const HtmlEntity kCellFirst[] = {{"&nbsp;", " "}, {"&#160;", " "}, {"&amp;", "&"}};
const HtmlEntity kCellThen[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}};

// Tags dropped from the bytes from `begin` up to `end`, blank runs folded,
// trimmed: a cell's text once its entities are decoded.
String cellTextWithoutTags(const char* begin, const char* end) {
  std::string text;
  text.reserve(static_cast<size_t>(end - begin));
  bool inTag = false;
  for (const char* p = begin; p < end; ++p) {
    const char c = *p;
    if (c == '<') {
      inTag = true;
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      text += c;
    }
  }
  return trimSafe(collapseBlankRuns(String(std::move(text))));
}

// htmlDecodeDvswitchCell of the page's bytes from `from` up to `to`, read in
// place unless they hold an entity to decode.
String decodedCellBetween(const String& html, int from, int to) {
  const char* data = html.c_str();
  if (to <= from) return "";
  if (!memchr(data + from, '&', static_cast<size_t>(to - from))) return cellTextWithoutTags(data + from, data + to);
  std::string decoded(data + from, data + to);
  replaceHtmlEntityPassesInPlace(decoded, kCellFirst, kCellThen);
  return cellTextWithoutTags(decoded.data(), decoded.data() + decoded.size());
}

// The words the table reader looks for, found in one walk over the page.
enum TableWord : int { TW_TD, TW_TD_END, TW_TR, TW_TR_END };

struct TablePage {
  explicit TablePage(const String& page) : html(page), words({"<td", "</td>", "<tr", "</tr>"}) { words.scan(html); }

  const String& html;
  WordPlaces words;
};

// The cells from `from` whose parts all start before `end` (the row's "</tr>",
// or the text's end).
int cellsOf(const TablePage& page, int from, int end, String* cells, int maxCells) {
  int n = 0;
  while (n < maxCells) {
    const int td = page.words.from(TW_TD, from);
    if (td < 0 || td >= end) break;
    const int open = page.html.indexOf('>', td);
    if (open < 0 || open >= end) break;
    const int close = page.words.from(TW_TD_END, open);
    if (close < 0 || close >= end) break;
    cells[n++] = decodedCellBetween(page.html, open + 1, close);
    from = close + 5;
  }
  return n;
}

}  // namespace

String htmlDecodeDvswitchCell(String value) { return decodedCellBetween(value, 0, static_cast<int>(value.length())); }

int dvswitchExtractCells(const String& row, String* cells, int maxCells) {
  return cellsOf(TablePage(row), 0, static_cast<int>(row.length()), cells, maxCells);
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
  const TablePage page(html);
  HeardRecord found[MAX_HEARD];
  String cells[kMaxCells];
  int kept = 0;
  int from = 0;
  while (kept < MAX_HEARD) {
    const int tr = page.words.from(TW_TR, from);
    if (tr < 0) break;
    const int trEnd = page.words.from(TW_TR_END, tr);
    if (trEnd < 0) break;
    from = trEnd + 5;
    const int n = cellsOf(page, tr, trEnd, cells, kMaxCells);
    // A header row, or a row without a call sign: no record is made for it.
    if (n <= 5 || cells[0].startsWith("Time (") || cells[2].isEmpty()) continue;
    found[kept++] = recordFromCells(cells, n);
  }
  if (kept == 0) return false;
  for (int i = 0; i < kept; ++i) list[i] = std::move(found[i]);
  count = kept;
  return true;
}

namespace {

// January is 1; 0 when the word names no month ("May", "sep", "September").
int monthFromWord(const String& word) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  if (word.length() < 3) return 0;
  String lower = word;
  lower.toLowerCase();
  for (int m = 0; m < 12; ++m) {
    if (lower.startsWith(kMonths[m])) return m + 1;
  }
  return 0;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool dvswitchRowStart(const String& cell, const tm& today, time_t& startOut) {
  const String clock = heardClockText(cell);
  if (clock.isEmpty()) return false;
  int hour = 0, minute = 0, second = 0;
  if (sscanf(clock.c_str(), "%d:%d:%d", &hour, &minute, &second) != 3) return false;
  // The date follows the clock: a month word, then the day ("May 12", "May 3rd").
  WordPlaces clockPlace({clock.c_str()});
  clockPlace.scan(cell);
  const String rest = cell.substring(clockPlace.first(0) + static_cast<int>(clock.length()));
  int month = 0;
  int day = 0;
  int at = 0;
  const int n = static_cast<int>(rest.length());
  while (at < n && month == 0) {
    while (at < n && !isAlpha(rest[at])) ++at;
    const int wordStart = at;
    while (at < n && isAlpha(rest[at])) ++at;
    month = monthFromWord(rest.substring(wordStart, at));
  }
  while (at < n && rest[at] == ' ') ++at;
  while (at < n && isDigit(rest[at]) && day < 100) day = day * 10 + (rest[at++] - '0');
  if (month == 0 || day < 1 || day > 31) return false;
  // The latest year in which that date exists and is not after today.
  const int thisYear = today.tm_year + 1900;
  const bool laterThisYear = month > today.tm_mon + 1 || (month == today.tm_mon + 1 && day > today.tm_mday);
  for (int year = laterThisYear ? thisYear - 1 : thisYear; year > thisYear - 9; --year) {
    if (day > daysInMonth(year, month)) continue;
    tm when = calendarTime(year, month, day, hour, minute, second);
    startOut = mktime(&when);
    return startOut != static_cast<time_t>(-1);
  }
  return false;
}

bool dvswitchRowIsHistory(const HeardRecord& rec, uint32_t holdMs) {
  const time_t now = time(nullptr);
  tm today{};
  if (!desktop_localtime_r(&now, &today)) return false;
  time_t started = 0;
  if (!dvswitchRowStart(rec.timeUtc, today, started)) return false;
  return heardRowIsHistory(rec, started, holdMs);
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
  const bool newestIsHistory = dvswitchRowIsHistory(heardList[0], cfg.callsignHoldMs);
  if (liveRecord.valid && sameRecord(liveRecord, heardList[0])) {
    noteLiveRecordReportedAgain(heardList[0], newestIsHistory);
  } else {
    liveRecord = heardList[0];
    liveRecord.valid = true;
    liveRecordMillis = millis();
    // Seen for the first time but long over or cut off long ago, or reported
    // by a bridge that says it is offline: it heads the list without being live.
    if (newestIsHistory || hotspotReportsDown()) liveRecordMillis -= cfg.callsignHoldMs + 1;
  }
  // Rows are newest first: from the first one long over, all are history and
  // leave the slots as they were.
  int recent = 0;
  while (recent < heardCount && !dvswitchRowIsHistory(heardList[recent], cfg.callsignHoldMs)) ++recent;
  updateDmrTimeslotLiveRecordsFromList(heardList, recent);
  if (changed) requestRedraw();
  return true;
}

namespace {

// The words the status readers look for, in any letter case.
enum StatusWord : int { SW_MODE_HEADER, SW_MASTER_HEADER, SW_TD, SW_TD_END, SW_OFFLINE, SW_LISTENING, SW_RX, SW_TX };
// The lengths of "listening ", "rx " and "tx ".
constexpr int kPrefixLength[] = {10, 3, 3};

// What the status readers take from a page, found in one walk over it. Only
// what can matter is kept: the first of each header and prefix, the cell after
// each header, whether "OFFLINE" stands as a word of its own anywhere. Every
// other place of a word costs the walk a look, nothing more.
struct StatusPage {
  // The cell after a header cell: its "<td", that tag's ">", its "</td>".
  struct Cell {
    int header = -1;
    int td = -1;
    int open = -1;
    int close = -1;
  };

  explicit StatusPage(const String& page) : html(page) {
    static const WordPlaces words({">mode</th>", ">master</th>", "<td", "</td>", "offline", "listening ", "rx ", "tx "},
                                  true);
    const int len = static_cast<int>(html.length());
    // "OFFLINE" as a word of its own, as containsWord reads the upper-case page.
    auto wordChar = [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    // Most words matter only at their first place, and a cell's "<td" and
    // "</td>" only once its header is found: each is wanted only while it
    // can matter, so a page made of one costs a look a place, not a compare.
    const uint64_t headers = (uint64_t{1} << SW_MODE_HEADER) | (uint64_t{1} << SW_MASTER_HEADER);
    const uint64_t rest = (uint64_t{1} << SW_OFFLINE) | (uint64_t{1} << SW_LISTENING) | (uint64_t{1} << SW_RX) |
                          (uint64_t{1} << SW_TX);
    uint64_t unseen = headers | rest;
    auto wanted = [&] {
      uint64_t cellWords = 0;
      for (const Cell& c : cells) {
        if (c.header >= 0 && c.td < 0) cellWords |= uint64_t{1} << SW_TD;
        if (c.open >= 0 && c.close < 0) cellWords |= uint64_t{1} << SW_TD_END;
      }
      return unseen | cellWords;
    };
    uint64_t want = wanted();
    // Where the walk goes on past a run of "OFFLINE" glued together: no copy
    // in it stands as a word, and no other word starts inside it.
    size_t resume = 0;
    for (size_t from = 0; from < html.length(); from = resume) {
      resume = std::string::npos;
      words.run(html.c_str() + from, html.length() - from, want, [&](int w, size_t place) {
        const int at = static_cast<int>(from + place);
        switch (w) {
          case SW_MODE_HEADER:
          case SW_MASTER_HEADER:
            cells[w].header = at;
            unseen &= ~(uint64_t{1} << w);
            break;
          case SW_TD:
            for (Cell& c : cells) {
              if (c.header < 0 || c.td >= 0) continue;
              c.td = at;
              c.open = html.indexOf('>', at);
            }
            break;
          case SW_TD_END:
            for (Cell& c : cells) {
              if (c.open >= 0 && c.close < 0 && at >= c.open) c.close = at;
            }
            break;
          case SW_OFFLINE:
            if ((at > 0 && wordChar(html[at - 1])) || (at + 7 < len && wordChar(html[at + 7]))) {
              // The last copy of a run is walked as any place, for what follows it.
              const size_t last = copiesEnd(html.str(), static_cast<size_t>(at), 7) - 7;
              if (last <= static_cast<size_t>(at)) return false;
              resume = last;
              return true;
            }
            offline = true;
            unseen &= ~(uint64_t{1} << w);
            break;
          default:
            prefixes[w - SW_LISTENING] = at;
            unseen &= ~(uint64_t{1} << w);
            break;
        }
        want = wanted();
        return false;
      });
    }
  }

  const String& html;
  Cell cells[2];  // after ">MODE</TH>" and ">MASTER</TH>"
  bool offline = false;
  int prefixes[3] = {-1, -1, -1};  // "LISTENING ", "RX ", "TX "
};

// The cell after the header cell `header` (">MODE</TH>" in any letter case),
// decoded and in upper case; "" when there is none.
String statusTableCell(const StatusPage& page, StatusWord header) {
  const StatusPage::Cell& cell = page.cells[header];
  if (cell.open < 0 || cell.close <= cell.open) return "";
  String value = decodedCellBetween(page.html, cell.open + 1, cell.close);
  value.toUpperCase();
  value.trim();
  return value;
}

bool statusOffline(const StatusPage& page) {
  return page.offline || statusTableCell(page, SW_MASTER_HEADER).startsWith("NOT CONNECTED");
}

String statusMode(const StatusPage& page) {
  const String cell = statusTableCell(page, SW_MODE_HEADER);
  if (!cell.isEmpty()) return cell;
  const String& html = page.html;
  const int len = static_cast<int>(html.length());
  for (int k = 0; k < 3; ++k) {
    const int p = page.prefixes[k];
    if (p < 0) continue;
    const int start = p + kPrefixLength[k];
    int end = start;
    while (end < len && statusWordChar(static_cast<char>(toupper(static_cast<unsigned char>(html[end]))))) ++end;
    String run = html.substring(start, end);
    run.toUpperCase();
    run.trim();
    if (!run.isEmpty()) return run;
  }
  return "";
}

String selectedMode(const StatusPage& page) {
  const String mode = statusMode(page);
  // Every "D-STAR" and "SYSTEM FUSION" by its short name; neither can make
  // or break a place of the other.
  static const char* const kLongNames[][2] = {{"d-star", "DSTAR"}, {"system fusion", "YSF"}};
  WordPlaces longNames({kLongNames[0][0], kLongNames[1][0]}, true);
  longNames.scan(mode);
  std::string selected;
  size_t kept = 0;
  for (int at = 0;;) {
    const int dstar = longNames.from(0, at);
    const int ysf = longNames.from(1, at);
    const int w = dstar < 0 ? 1 : ysf < 0 || dstar < ysf ? 0 : 1;
    const int place = w == 0 ? dstar : ysf;
    if (place < 0) break;
    selected.append(mode.str(), kept, static_cast<size_t>(place) - kept);
    selected += kLongNames[w][1];
    kept = static_cast<size_t>(place + longNames.length(w));
    at = static_cast<int>(kept);
  }
  selected.append(mode.str(), kept, std::string::npos);
  String out(selected);
  out.toUpperCase();
  if (out == "YSFN" || out == "YSFW") out = "YSF";
  return out;
}

}  // namespace

bool dvswitchStatusOffline(const String& html) { return statusOffline(StatusPage(html)); }

String dvswitchExtractStatusMode(const String& html) { return statusMode(StatusPage(html)); }

String dvswitchSelectedMode(const String& html) { return selectedMode(StatusPage(html)); }

bool parseDvswitchStatusHtml(const String& html) {
  const StatusPage page(html);
  const String selected = selectedMode(page);
  const bool offline = statusOffline(page);
  if (selected.isEmpty() && !offline) return false;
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
    // Offline, the mode it is set to carries nothing.
    s.status->enabled = !offline && selected == s.name;
    changed = changed || !modeStatusEqual(before, *s.status);
  }
  // The bridge's own word on itself; the status line says nothing else for it.
  const String status = offline ? DVSWITCH_OFFLINE_STATUS_TEXT : "";
  if (hotspotStatusText != status) {
    hotspotStatusText = status;
    changed = true;
  }
  noteHotspotRadioState(status);
  if (changed) requestRedraw();
  setSourceFooterText(WATCH_DVSWITCH, offline ? String("DVSwitch offline") : "DVSwitch mode: " + selected,
                      false);
  return true;
}

bool planDvswitchFetch(FetchPlan& plan) {
  if (!dvswitchFeatureEnabled() || WiFi.status() != WL_CONNECTED) return false;
  plan = FetchPlan();
  plan.startMs = millis();
  plan.add(dvswitchUrl(cfg.dvswitchLastHeardPath), "text/html", REPLY_LIMIT_HEARD_LIST);
  plan.add(dvswitchUrl(cfg.dvswitchStatusPath), "text/html", REPLY_LIMIT_DASHBOARD_PAGE);
  return true;
}

bool applyDvswitchAnswers(const FetchPlan& plan, const HttpAnswer* answers) {
  bool result = false;
  noteDashboardPageAnswer(DASHBOARD_HEARD_PAGE, answers[0].answered(), answers[0].code);
  noteDashboardPageAnswer(DASHBOARD_STATUS_PAGE, answers[1].answered(), answers[1].code);
  if (answers[0].ok) result = parseDvswitchLastHeardHtml(answers[0].payload);
  if (answers[1].ok) result = parseDvswitchStatusHtml(answers[1].payload) || result;
  const int code = answers[1].code;
  // A page refused as too large says so, even beside one that was read.
  if (answers[0].tooLarge() || answers[1].tooLarge()) {
    setSourceFooterText(WATCH_DVSWITCH, "DVSwitch HTTP: " + httpCodeText(HTTP_CODE_TOO_LARGE), true);
  } else if (!result) {
    // A page that answered 200 and still gave nothing is a parse failure.
    const bool httpError = code > 0 && code != 200;
    setSourceFooterText(WATCH_DVSWITCH,
                        httpError ? "DVSwitch HTTP: " + String(code) : String("DVSwitch parse failed"), true);
  }
  noteApiFetchResult(result, code, millisSince(plan.startMs));
  return result;
}

