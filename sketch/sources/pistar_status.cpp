#include "pistar_status.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "heard_parse.h"
#include "html_text.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "word_scan.h"

// Every page is read in one walk: the tags and cells it names are found
// together, and the text a cell holds is looked up among the labels, never
// each label searched for through the whole page.

namespace {

const char* const kModeLabels[6] = {"DMR", "D-Star", "YSF", "P25", "NXDN", "POCSAG"};
constexpr int kMaxWpsdColumns = 16;
constexpr size_t kNone = std::string::npos;

ModeStatus* const kModeGlobals[6] = {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG};

bool anyModeKnown() {
  for (ModeStatus* st : kModeGlobals) {
    if (st->known) return true;
  }
  return false;
}

bool startsAt(std::string_view text, size_t at, const char* word) {
  const size_t len = strlen(word);
  return at <= text.size() && text.size() - at >= len && memcmp(text.data() + at, word, len) == 0;
}

// The first ">" in text[from, to); kNone when there is none.
size_t firstTagEnd(const std::string& text, size_t from, size_t to) {
  if (from >= to) return kNone;
  const void* gt = memchr(text.data() + from, '>', to - from);
  return gt ? static_cast<size_t>(static_cast<const char*>(gt) - text.data()) : kNone;
}

// Labels, looked up by the whole text a cell holds.
class LabelTable {
public:
  explicit LabelTable(std::vector<std::string> labels) : labels_(std::move(labels)) {
    for (size_t i = 0; i < labels_.size(); ++i) {
      index_.emplace(labels_[i], static_cast<int>(i));
      if (labels_[i].size() > longest_) longest_ = labels_[i].size();
    }
  }
  size_t size() const { return labels_.size(); }
  int find(std::string_view text) const {
    const auto it = index_.find(text);
    return it == index_.end() ? -1 : it->second;
  }
  // The label written between a ">" and the closing tag at `close` (">DMR</td>"),
  // with that ">" in gt; -1 for none. A label holds no ">", so only as many
  // bytes as the longest label are looked back over.
  int before(const std::string& text, size_t close, size_t& gt) const {
    const size_t stop = close > longest_ + 1 ? close - longest_ - 1 : 0;
    for (size_t j = close; j-- > stop;) {
      if (text[j] != '>') continue;
      gt = j;
      return find(std::string_view(text).substr(j + 1, close - j - 1));
    }
    return -1;
  }

private:
  std::vector<std::string> labels_;
  std::unordered_map<std::string_view, int> index_;
  size_t longest_ = 0;
};

const LabelTable& modeLabels() {
  static const LabelTable table(std::vector<std::string>(std::begin(kModeLabels), std::end(kModeLabels)));
  return table;
}

// A cell reached from its start word: the first ">" after that word ends its
// opening tag, and the first end word after that ">" ends the cell, each
// search starting where the one before found. The ">" is looked for only once
// an end word is seen, so a page of ">" costs the chase nothing.
struct CellChase {
  enum Step : uint8_t { kIdle, kStart, kOpen, kClose, kDone };
  Step step = kIdle;
  size_t from = 0;  // where the start word stands
  size_t open = 0;  // the ">" of the opening tag
  size_t close = 0;

  void started(size_t at) {
    if (step != kStart) return;
    from = at;
    step = kOpen;
  }
  // An end word `length` bytes long (its last byte a ">") stands at `at`;
  // true when it ends the cell.
  bool ended(const std::string& html, size_t at, size_t length) {
    if (step == kOpen) {
      open = firstTagEnd(html, from, at);
      step = kClose;
      // No ">" before the end word: its own ">" ends the opening tag.
      if (open == kNone) {
        open = at + length - 1;
        return false;
      }
    }
    if (step != kClose) return false;
    close = at;
    step = kDone;
    return true;
  }
  String text(const String& html) const { return extractHtmlTextBetween(html, open + 1, close); }
};

// ---- Pi-Star: a table of cells ----

struct PiStarCells {
  struct Tag {
    bool found = false;
    size_t begin = 0;
    size_t end = 0;  // its ">"
  };
  std::vector<Tag> tags;           // the opening tag of the cell each cell label names
  std::vector<CellChase> headers;  // the cell after each header label, kDone when read
};

// ">label</td>" gives the cell's opening tag, from the last "<td" before it;
// ">label</th>" the cell after that header. The first place of each label
// decides, as a search for it from the start would.
PiStarCells readPiStarCells(const String& page, const LabelTable& cellLabels, const LabelTable& headerLabels) {
  static const WordScan words({{"<td"}, {"</td>"}, {"</th>"}});
  enum { kTdOpen, kTdClose, kThClose };
  const std::string& html = page.str();
  PiStarCells out;
  out.tags.resize(cellLabels.size());
  out.headers.resize(headerLabels.size());
  std::vector<bool> seen(cellLabels.size());
  size_t lastTd = kNone;
  int waitingTd = 0;   // header chases waiting for their "<td"
  int waitingEnd = 0;  // and those waiting for their "</td>"
  words.run(html.data(), html.size(), [&](int word, size_t at) {
    size_t gt = 0;
    if (word == kTdOpen) {
      lastTd = at;
      for (size_t i = 0; waitingTd > 0 && i < out.headers.size(); ++i) {
        if (out.headers[i].step != CellChase::kStart) continue;
        out.headers[i].started(at);
        --waitingTd;
        ++waitingEnd;
      }
    } else if (word == kTdClose) {
      for (size_t i = 0; waitingEnd > 0 && i < out.headers.size(); ++i) {
        if (out.headers[i].ended(html, at, 5)) --waitingEnd;
      }
      const int cell = cellLabels.before(html, at, gt);
      if (cell >= 0 && !seen[cell]) {
        seen[cell] = true;
        if (lastTd != kNone) {
          PiStarCells::Tag& tag = out.tags[cell];
          tag.found = true;
          tag.begin = lastTd;
          tag.end = firstTagEnd(html, lastTd, gt + 1);
        }
      }
    } else {
      const int header = headerLabels.before(html, at, gt);
      if (header >= 0 && out.headers[header].step == CellChase::kIdle) {
        out.headers[header].step = CellChase::kStart;
        ++waitingTd;
      }
    }
    return false;
  });
  return out;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What the opening tag of a Pi-Star cell says, read in one walk over the tag.
struct PiStarTag {
  bool grey = false;          // #606060: switched off
  bool ariaDisabled = false;
  bool stoppedRed = false;    // #b00 as a whole value: on, but MMDVMHost is stopped
  bool coloured = false;      // a background in hexadecimal, as 8-bit red, green and blue
  int rgb[3] = {};
};

PiStarTag readPiStarTag(const std::string& html, const PiStarCells::Tag& cell) {
  static const WordScan words({{"#606060"}, {"aria-disabled"}, {"#b00"}, {"background"}});
  enum { kGrey, kAria, kStoppedRed, kBackground };
  const std::string_view tag = std::string_view(html).substr(cell.begin, cell.end - cell.begin + 1);
  const size_t len = tag.size();
  PiStarTag out;
  size_t colourKey = kNone, plainKey = kNone;  // past "background-color:" and "background:"
  words.run(tag.data(), len, [&](int word, size_t at) {
    if (word == kGrey) out.grey = true;
    if (word == kAria) out.ariaDisabled = true;
    // "#b00" is not the start of "#b00b00".
    if (word == kStoppedRed && (at + 4 >= len || !isHexDigit(tag[at + 4]))) out.stoppedRed = true;
    if (word == kBackground && colourKey == kNone && startsAt(tag, at + 10, "-color:")) colourKey = at + 17;
    if (word == kBackground && plainKey == kNone && startsAt(tag, at + 10, ":")) plainKey = at + 11;
    return false;
  });
  // "background-color:" wherever it stands, else "background:".
  size_t at = colourKey != kNone ? colourKey : plainKey;
  while (at < len && tag[at] == ' ') ++at;
  if (at >= len || tag[at] != '#') return out;
  size_t digits = 0;
  while (at + 1 + digits < len && isHexDigit(tag[at + 1 + digits])) ++digits;
  if (digits != 3 && digits != 6) return out;
  const size_t width = digits / 3;
  for (size_t i = 0; i < 3; ++i) {
    std::string part(tag.substr(at + 1 + i * width, width));
    if (width == 1) part += part;
    out.rgb[i] = static_cast<int>(strtol(part.c_str(), nullptr, 16));
  }
  out.coloured = true;
  return out;
}

// Pi-Star's network cells: yellow for a refused login, red for a stopped gateway.
bool isYellow(const int rgb[3]) {
  return rgb[0] >= 0xc0 && rgb[1] >= 0xc0 && rgb[2] < rgb[0] - 0x30 && rgb[2] < rgb[1] - 0x30;
}
bool isRed(const int rgb[3]) { return rgb[0] >= 0x80 && rgb[1] <= 0x40 && rgb[2] <= 0x40; }

bool modeCellEnabled(const PiStarTag& tag) { return !tag.grey && !tag.ariaDisabled && !tag.stoppedRed; }

// The six modes' cells, then their network cells ("DMR Net").
const LabelTable& piStarCellLabels() {
  static const LabelTable table([] {
    std::vector<std::string> labels(std::begin(kModeLabels), std::end(kModeLabels));
    for (const char* mode : kModeLabels) labels.push_back(std::string(mode) + " Net");
    return labels;
  }());
  return table;
}

// The tags of the page's cells, each read once however many labels share it.
class PiStarTags {
public:
  PiStarTags(const String& html, const PiStarCells& cells) : html_(html.str()), cells_(cells) {}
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
  const std::string& html_;
  const PiStarCells& cells_;
  std::vector<std::pair<size_t, PiStarTag>> read_;
};

}  // namespace

void parseModeCellPiStar(const String& html, const String& label, ModeStatus& st) {
  const PiStarCells cells = readPiStarCells(html, LabelTable({label.str()}), LabelTable({}));
  PiStarTags tags(html, cells);
  const PiStarTag* tag = tags.of(0);
  if (!tag) return;
  st.known = true;
  // Red: the mode is switched on but MMDVMHost is not running, so it does not work.
  st.enabled = modeCellEnabled(*tag);
}

bool piStarHostStopped(const String& html) {
  const PiStarCells cells = readPiStarCells(html, modeLabels(), LabelTable({}));
  PiStarTags tags(html, cells);
  for (size_t i = 0; i < 6; ++i) {
    const PiStarTag* tag = tags.of(i);
    if (tag && tag->stoppedRed) return true;
  }
  return false;
}

bool extractTableCellAfterHeader(const String& html, const String& headerLabel, String& valueOut) {
  const PiStarCells cells = readPiStarCells(html, LabelTable({}), LabelTable({headerLabel.str()}));
  if (cells.headers[0].step != CellChase::kDone) return false;
  valueOut = cells.headers[0].text(html);
  return !valueOut.isEmpty();
}

bool extractPiStarTrxValue(const String& html, String& valueOut) {
  return extractTableCellAfterHeader(html, "Trx", valueOut);
}

namespace {

// ---- WPSD: pills, division tables and cells ----

// What a pill's opening ("<div class='status-pill error' title='...'>") says.
struct PillOpening {
  bool paused = false;    // " paused", also in the title
  bool inactive = false;
  bool error = false;     // "error" among its classes
};

PillOpening readPillOpening(const std::string& html, size_t begin, size_t end) {
  static const WordScan words({{" paused"}, {" inactive"}, {" error"}});
  enum { kPaused, kInactive, kError };
  const char* opening = html.data() + begin;
  const size_t len = end - begin;
  // The classes end at the quote after "<div class='status-pill".
  const void* quote = len > 20 ? memchr(opening + 20, '\'', len - 20) : nullptr;
  const size_t classEnd = quote ? static_cast<size_t>(static_cast<const char*>(quote) - opening) : len;
  PillOpening out;
  words.run(opening, len, [&](int word, size_t at) {
    if (word == kPaused) out.paused = true;
    if (word == kInactive) out.inactive = true;
    if (word == kError && (at + 6 == classEnd || (at + 6 < classEnd && opening[at + 6] == ' '))) out.error = true;
    return false;
  });
  return out;
}

void readWpsdModePill(const PillOpening& opening, ModeStatus& st) {
  st.known = true;
  // A pause may be said in the title too; an error pill is a mode switched
  // on that does not run.
  st.enabled = !opening.paused && !opening.inactive && !opening.error;
}

// A pill as the page lists it: where it opens, the end of its opening, and its label.
using PillVisit = std::function<bool(size_t pill, size_t openingEnd, const String& label)>;

struct WpsdPage {
  // The older page's cells named by a label (">DMR</div>"): found, and whether
  // the division they open in is a "disabled-mode-cell".
  struct DivCell {
    bool found = false;
    bool disabled = false;
  };
  std::vector<DivCell> divCells;
  std::vector<CellChase> afterDivLabels;  // the "divTableCell" after each such label
  // The first table: its header row's cells and its second row's values.
  bool tableRead = false;
  std::vector<String> headers;
  std::vector<String> values;
  CellChase firstCell;  // the first cell of the row after the table's first
  CellChase errorCell;  // the cell marked "error-state-cell"
};

// The pills: each pill's end is the first "</div>" after it, and its label the
// first "<span>" after it with the first "</span>" after that, both before that
// end. Pills that open before that end share it: of such a run only the first
// can be the one read (when it has no label, none of the others has one), and
// after a pill that is read the next one is looked for past that end.
// The table: its marker, body and first row one after the other; the second row
// is the first row marker after the first row's first "</div>". Header cells are
// read up to the second row, values from it on, as many as there are headers.
WpsdPage readWpsdPage(const String& page, const LabelTable& divLabels, const PillVisit& visit,
                      bool cellsAfterLabels = false) {
  static const WordScan words({{"<div"}, {"</"}, {"<span>"}, {"divTable"}, {"error-state-cell"}, {"disabled-mode-cell"}});
  enum { kDiv, kEndTag, kSpan, kDivTable, kErrorState, kDisabledMode };
  const std::string& html = page.str();
  WpsdPage out;
  out.divCells.resize(divLabels.size());
  if (cellsAfterLabels) out.afterDivLabels.resize(divLabels.size());
  std::vector<bool> labelSeen(divLabels.size());
  size_t lastDiv = kNone;
  size_t lastDisabled = kNone;
  // The pills that opened since the last "</div>", by the first of them.
  bool pillsOpen = false;
  size_t pill = 0, span = kNone, spanEnd = kNone;
  // The table, step by step.
  enum { kTable, kBody, kFirstRow, kFirstClose, kSecondRow, kTableDone } tableStep = kTable;
  bool readingHeaders = false;
  bool firstRowSeen = false;
  size_t valuesWanted = 0;
  CellChase header, value;
  auto onDivClose = [&](size_t at) {
    if (pillsOpen) {
      pillsOpen = false;
      if (spanEnd != kNone && visit(pill, firstTagEnd(html, pill, span + 6), extractHtmlTextBetween(page, span, spanEnd + 7))) {
        return true;
      }
    }
    if (readingHeaders && header.ended(html, at, 6)) {
      out.headers.push_back(header.text(page));
      header.step = CellChase::kStart;
      if (out.headers.size() >= kMaxWpsdColumns) readingHeaders = false;
    }
    if (value.ended(html, at, 6)) {
      out.values.push_back(value.text(page));
      if (out.values.size() < valuesWanted) value.step = CellChase::kStart;
    }
    out.firstCell.ended(html, at, 6);
    out.errorCell.ended(html, at, 6);
    for (CellChase& chase : out.afterDivLabels) chase.ended(html, at, 6);
    if (tableStep == kFirstClose) tableStep = kSecondRow;
    size_t gt = 0;
    const int label = divLabels.before(html, at, gt);
    if (label >= 0 && !labelSeen[label]) {
      labelSeen[label] = true;
      if (cellsAfterLabels) out.afterDivLabels[label].step = CellChase::kStart;
      if (lastDiv != kNone) {
        out.divCells[label].found = true;
        out.divCells[label].disabled = lastDisabled != kNone && lastDisabled >= lastDiv;
      }
    }
    return false;
  };
  auto onRow = [&]() {
    if (tableStep == kFirstRow) {
      tableStep = kFirstClose;
      readingHeaders = true;
      header.step = CellChase::kStart;
      firstRowSeen = true;
      return;
    }
    if (firstRowSeen && out.firstCell.step == CellChase::kIdle) out.firstCell.step = CellChase::kStart;
    if (tableStep == kSecondRow) {
      tableStep = kTableDone;
      out.tableRead = true;
      readingHeaders = false;
      valuesWanted = out.headers.empty() ? 1 : out.headers.size();
      value.step = CellChase::kStart;
    }
  };
  words.run(html.data(), html.size(), [&](int word, size_t at) {
    switch (word) {
      case kDiv: {
        lastDiv = at;
        if (!startsAt(html, at + 4, " class=")) break;
        const size_t q = at + 11;
        if (startsAt(html, q, "'status-pill ")) {
          if (!pillsOpen) {
            pillsOpen = true;
            pill = at;
            span = spanEnd = kNone;
          }
        } else if (startsAt(html, q, "\"divTable")) {
          if (startsAt(html, q + 9, "\"")) {
            if (tableStep == kTable) tableStep = kBody;
          } else if (startsAt(html, q + 9, "Body\"")) {
            if (tableStep == kBody) tableStep = kFirstRow;
          } else if (startsAt(html, q + 9, "Row")) {
            onRow();
          }
        }
        break;
      }
      case kEndTag:
        if (startsAt(html, at + 2, "div>")) return onDivClose(at);
        if (pillsOpen && span != kNone && spanEnd == kNone && startsAt(html, at + 2, "span>")) spanEnd = at;
        break;
      case kSpan:
        if (pillsOpen && span == kNone) span = at;
        break;
      case kDivTable:
        if (readingHeaders && startsAt(html, at + 8, "HeadCell")) header.started(at);
        if (startsAt(html, at + 8, "Cell")) {
          value.started(at);
          out.firstCell.started(at);
          for (CellChase& chase : out.afterDivLabels) chase.started(at);
        }
        break;
      case kErrorState:
        if (out.errorCell.step == CellChase::kIdle) {
          out.errorCell.step = CellChase::kStart;
          out.errorCell.started(at);
        }
        break;
      case kDisabledMode:
        lastDisabled = at;
        break;
    }
    return false;
  });
  return out;
}

// The value under headerLabel in the first table; false when it is missing or empty.
bool wpsdRadioValue(const WpsdPage& page, const char* headerLabel, String& valueOut) {
  if (!page.tableRead) return false;
  for (size_t i = 0; i < page.headers.size() && i < page.values.size(); ++i) {
    if (page.headers[i] == headerLabel) {
      valueOut = page.values[i];
      return !valueOut.isEmpty();
    }
  }
  return false;
}

bool cellRead(const String& html, const CellChase& chase, String& valueOut) {
  if (chase.step != CellChase::kDone) return false;
  valueOut = chase.text(html);
  return true;
}

const PillVisit kNoPills = [](size_t, size_t, const String&) { return false; };

}  // namespace

bool extractWpsdStatusPill(const String& html, const String& label, ModeStatus& st) {
  bool found = false;
  readWpsdPage(html, LabelTable({}), [&](size_t pill, size_t openingEnd, const String& pillLabel) {
    if (pillLabel != label) return false;
    const size_t end = openingEnd == kNone ? std::min(html.length(), pill + 80) : openingEnd + 1;
    readWpsdModePill(readPillOpening(html.str(), pill, end), st);
    found = true;
    return true;
  });
  return found;
}

bool extractDivCellAfterHeader(const String& html, const String& headerLabel, String& valueOut) {
  const WpsdPage page = readWpsdPage(html, LabelTable({headerLabel.str()}), kNoPills, true);
  return cellRead(html, page.afterDivLabels[0], valueOut) && !valueOut.isEmpty();
}

void parseModeCellWPSD(const String& html, const String& label, ModeStatus& st) {
  const WpsdPage page = readWpsdPage(html, LabelTable({label.str()}), kNoPills);
  if (!page.divCells[0].found) return;
  st.known = true;
  st.enabled = !page.divCells[0].disabled;
}

bool extractWpsdTableFirstCellValue(const String& html, String& valueOut) {
  const WpsdPage page = readWpsdPage(html, LabelTable({}), kNoPills);
  return cellRead(html, page.firstCell, valueOut) && !valueOut.isEmpty();
}

bool extractWpsdRadioInfoValue(const String& html, const String& headerLabel, String& valueOut) {
  const WpsdPage page = readWpsdPage(html, LabelTable({}), kNoPills);
  return wpsdRadioValue(page, headerLabel.c_str(), valueOut);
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
// a label may itself hold ", ".
class NetworkReasons {
public:
  void append(const String& reason) {
    if (reasons_.size() >= kMaxNetworkReasons) return;
    const size_t hash = std::hash<std::string>{}(reason.str());
    for (size_t i = 0; i < reasons_.size(); ++i) {
      if (hashes_[i] == hash && reasons_[i] == reason) return;
    }
    reasons_.push_back(reason);
    hashes_.push_back(hash);
  }
  String note() const {
    String out;
    for (const String& reason : reasons_) {
      if (!out.isEmpty()) out += ", ";
      out += reason;
    }
    return out;
  }

private:
  std::vector<String> reasons_;
  std::vector<size_t> hashes_;
};

// What a service or network name says ("DMRGateway", "DAPNET", "MMDVMHost"):
// the mode it belongs to as an index of kModeLabels (-1 for none), and whether
// it is MMDVMHost itself. One walk over the name for all the words.
struct ServiceName {
  int mode = -1;
  bool host = false;
};

ServiceName readServiceName(const String& name) {
  static const WordScan words({{"DMR", true}, {"D-STAR", true}, {"DSTAR", true}, {"IRCDDB", true}, {"YSF", true},
                               {"FUSION", true}, {"P25", true}, {"NXDN", true}, {"POCSAG", true}, {"DAPNET", true},
                               {"MMDVM"}});
  static const int kModeOfWord[] = {0, 1, 1, 1, 2, 2, 3, 4, 5, 5};
  constexpr int kHostWord = 10;
  ServiceName out;
  words.run(name.c_str(), name.length(), [&](int word, size_t) {
    if (word == kHostWord) {
      out.host = true;
    } else if (out.mode < 0 || kModeOfWord[word] < out.mode) {
      out.mode = kModeOfWord[word];
    }
    return false;
  });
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
    const char* why = isYellow(tag->rgb) ? "login failed" : isRed(tag->rgb) ? "stopped" : nullptr;
    if (!why) continue;
    kModeGlobals[i]->netFailed = true;
    reasons.append(String(kModeLabels[i]) + " Net " + why);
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

PillVisit readWpsdPills(const String& html, WpsdPills& pills, NetworkReasons& reasons) {
  return [&html, &pills, &reasons, modeRead = std::vector<bool>(6)](size_t pill, size_t openingEnd,
                                                                   const String& label) mutable {
    pills.any = true;
    const PillOpening opening = readPillOpening(html.str(), pill, openingEnd + 1);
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
    reasons.append(label + " stopped");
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
    if (end - i >= 4 && in.compare(i, 4, " MHz") == 0) {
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
    wpsdRadioValue(page, "TX Freq.", tx);
    wpsdRadioValue(page, "RX Freq.", rx);
    if (tx.isEmpty() && rx.isEmpty()) {
      // Simplex hotspots show one column for both.
      if (wpsdRadioValue(page, "TX/RX Freq.", tx) && rx.isEmpty()) rx = tx;
    }
    // Read beside the radio page, the status page's own radio cell is not the radio's word.
    if (role != STATUS_PAGE_BEFORE_RADIO) cellRead(payload, page.firstCell, statusText);
    // The older page writes a failed state ("OFFLINE") in an error cell.
    String errorCell;
    if (cellRead(payload, page.errorCell, errorCell) && hotspotRadioStateOf(errorCell) == HOTSPOT_RADIO_DOWN) {
      statusText = errorCell;
    }
    if (pills.hostStopped) statusText = PISTAR_STOPPED_STATUS_TEXT;
  } else {
    static const LabelTable kHeaders({"Tx", "Rx", "Trx"});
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
    String* const values[3] = {&tx, &rx, &statusText};
    for (int i = 0; i < 3; ++i) {
      if (cells.headers[i].step == CellChase::kDone) *values[i] = cells.headers[i].text(payload);
    }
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
  if (!statusText.isEmpty()) hotspotStatusText = std::move(statusText);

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
