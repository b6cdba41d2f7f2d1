#include "status_page_walk.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "html_text.h"
#include "word_places.h"

namespace {

constexpr size_t kNone = STATUS_PAGE_NONE;
constexpr size_t kMaxWpsdColumns = 16;
// Past a copy of a tag word, what the walk's handlers look at and the longest
// word: a copy further than this from a run's end reads as the one before.
constexpr size_t kRepeatMargin = 64;

// Compared byte by byte: a library call per tag would cost more than the tag
// (under the sanitizers, a check per call).
template <size_t N>
bool startsAt(std::string_view text, size_t at, const char (&word)[N]) {
  constexpr size_t len = N - 1;
  if (at > text.size() || text.size() - at < len) return false;
  for (size_t i = 0; i < len; ++i) {
    if (text[at + i] != word[i]) return false;
  }
  return true;
}

// The first ">" in text[from, to); kNone when there is none.
size_t firstTagEnd(const std::string& text, size_t from, size_t to) {
  if (from >= to) return kNone;
  const void* gt = memchr(text.data() + from, '>', to - from);
  return gt ? static_cast<size_t>(static_cast<const char*>(gt) - text.data()) : kNone;
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

StatusLabels::StatusLabels(std::vector<std::string> labels) : labels_(std::move(labels)) {
  for (size_t i = 0; i < labels_.size(); ++i) {
    index_.emplace(labels_[i], static_cast<int>(i));
    if (labels_[i].size() > longest_) longest_ = labels_[i].size();
    if (labels_[i].size() < shortest_) shortest_ = labels_[i].size();
  }
}

int StatusLabels::find(std::string_view text) const {
  // Not hashed: a cell's text may be megabytes, and closing tags in a row hold none.
  if (text.size() > longest_ || text.size() < shortest_) return -1;
  const auto it = index_.find(text);
  return it == index_.end() ? -1 : it->second;
}

int StatusLabels::before(const std::string& page, size_t close, size_t& gt) const {
  const size_t stop = close > longest_ + 1 ? close - longest_ - 1 : 0;
  for (size_t j = close; j-- > stop;) {
    if (page[j] != '>') continue;
    gt = j;
    return find(std::string_view(page).substr(j + 1, close - j - 1));
  }
  return -1;
}

void StatusCellChase::started(size_t at) {
  if (step != kStart) return;
  from = at;
  step = kOpen;
}

bool StatusCellChase::ended(const std::string& page, size_t at, size_t length) {
  if (step == kOpen) {
    open = firstTagEnd(page, from, at);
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

const String& StatusCellTexts::of(const StatusCellChase& cell) { return known(cell); }

String& StatusCellTexts::known(const StatusCellChase& cell) {
  for (Known& k : known_) {
    if (k.open == cell.open && k.close == cell.close) return k.text;
  }
  known_.push_back({cell.open, cell.close, extractHtmlTextBetween(page_, cell.open + 1, cell.close)});
  return known_.back().text;
}

PiStarCells readPiStarCells(const String& page, const StatusLabels& cellLabels, const StatusLabels& headerLabels) {
  static const WordPlaces words({"<td", "</td>", "</th>"});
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
        if (out.headers[i].step != StatusCellChase::kStart) continue;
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
      if (header >= 0 && out.headers[header].step == StatusCellChase::kIdle) {
        out.headers[header].step = StatusCellChase::kStart;
        ++waitingTd;
      }
    }
    return false;
  });
  return out;
}

PiStarTag readPiStarTag(const String& page, const PiStarCells::Tag& cell) {
  static const WordPlaces words({"#606060", "aria-disabled", "#b00", "background"});
  enum { kGrey, kAria, kStoppedRed, kBackground };
  const std::string_view tag = std::string_view(page.str()).substr(cell.begin, cell.end - cell.begin + 1);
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

WpsdPillOpening readWpsdPillOpening(const String& page, size_t begin, size_t end) {
  const std::string_view opening = std::string_view(page.str()).substr(begin, end - begin);
  const size_t len = opening.size();
  // The classes end at the quote after "<div class='status-pill".
  const size_t quote = len > 20 ? opening.find('\'', 20) : std::string_view::npos;
  const size_t classEnd = quote != std::string_view::npos ? quote : len;
  WpsdPillOpening out;
  // Each word it seeks is a blank and a letter of its own: only a blank
  // before one of those letters is looked at further.
  for (size_t at = 0; at + 1 < len; ++at) {
    if (opening[at] != ' ') continue;
    switch (opening[at + 1]) {
      case 'p':
        if (opening.compare(at, 7, " paused") == 0) out.paused = true;
        break;
      case 'i':
        if (opening.compare(at, 9, " inactive") == 0) out.inactive = true;
        break;
      case 'e':
        if (opening.compare(at, 6, " error") == 0 &&
            (at + 6 == classEnd || (at + 6 < classEnd && opening[at + 6] == ' '))) {
          out.error = true;
        }
        break;
    }
  }
  return out;
}

namespace {

// A label's text, in one pass with its tags dropped; one that holds an entity
// or a blank is read as extractHtmlTextBetween reads it (what else that does
// leaves such a text as it is).
String pillLabel(const String& page, size_t span, size_t spanEnd) {
  const char* text = page.c_str() + span + 6;
  const size_t len = spanEnd - span - 6;
  std::string label;
  bool inTag = false;
  for (size_t i = 0; i < len; ++i) {
    const char c = text[i];
    if (c == '<') {
      inTag = true;
    } else if (c == '>') {
      inTag = false;
    } else if (!inTag) {
      if (c == '&' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        return extractHtmlTextBetween(page, span, spanEnd + 7);
      }
      label += c;
    }
  }
  return String(std::move(label));
}

}  // namespace

WpsdPage readWpsdPage(const String& page, const StatusLabels& divLabels, const WpsdPillVisit& visit,
                      bool cellsAfterLabels) {
  static const WordPlaces words({"<div", "</", "<span>", "divTable", "error-state-cell", "disabled-mode-cell"});
  enum { kDiv, kEndTag, kSpan, kDivTable, kErrorState, kDisabledMode };
  const std::string& html = page.str();
  WpsdPage out;
  out.divCells.resize(divLabels.size());
  if (cellsAfterLabels) out.afterDivLabels.resize(divLabels.size());
  std::vector<bool> labelSeen(divLabels.size());
  size_t lastDiv = kNone;
  size_t lastDisabled = kNone;
  // The pills that opened since the last "</div>", by the first of them;
  // plain: one pill, and nothing in it but its label.
  bool pillsOpen = false;
  bool plainPill = false;
  size_t pill = 0, span = kNone, spanEnd = kNone;
  // The table, step by step.
  enum { kTable, kBody, kFirstRow, kFirstClose, kSecondRow, kTableDone } tableStep = kTable;
  bool readingHeaders = false;
  bool firstRowSeen = false;
  size_t valuesWanted = 0;
  StatusCellChase header, value;
  size_t visits = 0, labelsSeen = 0;
  auto onDivClose = [&](size_t at) {
    if (pillsOpen) {
      pillsOpen = false;
      if (spanEnd != kNone) {
        ++visits;
        if (visit(pill, firstTagEnd(html, pill, span + 6), pillLabel(page, span, spanEnd))) return true;
      }
    }
    if (readingHeaders && header.ended(html, at, 6)) {
      out.headers.push_back(header);
      header.step = StatusCellChase::kStart;
      if (out.headers.size() >= kMaxWpsdColumns) readingHeaders = false;
    }
    if (value.ended(html, at, 6)) {
      out.values.push_back(value);
      if (out.values.size() < valuesWanted) value.step = StatusCellChase::kStart;
    }
    out.firstCell.ended(html, at, 6);
    out.errorCell.ended(html, at, 6);
    for (StatusCellChase& chase : out.afterDivLabels) chase.ended(html, at, 6);
    if (tableStep == kFirstClose) tableStep = kSecondRow;
    size_t gt = 0;
    const int label = divLabels.before(html, at, gt);
    if (label >= 0 && !labelSeen[label]) {
      labelSeen[label] = true;
      ++labelsSeen;
      if (cellsAfterLabels) out.afterDivLabels[label].step = StatusCellChase::kStart;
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
      header.step = StatusCellChase::kStart;
      firstRowSeen = true;
      return;
    }
    if (firstRowSeen && out.firstCell.step == StatusCellChase::kIdle) out.firstCell.step = StatusCellChase::kStart;
    if (tableStep == kSecondRow) {
      tableStep = kTableDone;
      out.tableRead = true;
      readingHeaders = false;
      valuesWanted = out.headers.empty() ? 1 : out.headers.size();
      value.step = StatusCellChase::kStart;
    }
  };
  // Where the walk goes on past copies that change nothing; kNone when it ended.
  size_t resume = kNone;
  // The last word found and where (see skipRepeats).
  int lastWord = -1;
  size_t lastAt = 0;
  // What a stretch of the page can change, as counts and steps: each only
  // grows, or comes round through a count that grows.
  auto progress = [&] {
    size_t chases = 0;
    for (const StatusCellChase& chase : out.afterDivLabels) chases += chase.step;
    const size_t steps = header.step + 8 * (value.step + 8 * (out.firstCell.step + 8 * out.errorCell.step));
    const size_t flags = (readingHeaders ? 1 : 0) | (firstRowSeen ? 2 : 0) | (plainPill ? 4 : 0);
    return std::array<size_t, 8>{out.headers.size(), out.values.size(), valuesWanted, labelsSeen,
                                 chases,             steps,              static_cast<size_t>(tableStep), flags};
  };
  // A stretch from one "</div>" to the next that changed none of that and
  // visited at most one pill, copied on: each copy does the same (a pill
  // visited again is the one visited right before it), so the walk goes on
  // past the "</div>" of a copy near the run's end. A place the stretch set
  // moves with it.
  size_t stretchStart = kNone;
  std::array<size_t, 8> stretchProgress{};
  size_t stretchVisits = 0;
  auto skipStretches = [&](size_t at) {
    const std::array<size_t, 8> now = progress();
    const size_t before = stretchStart;
    const bool steady = before != kNone && now == stretchProgress && visits - stretchVisits <= 1;
    stretchStart = at;
    stretchProgress = now;
    stretchVisits = visits;
    if (!steady) return false;
    const size_t gap = at - before;
    const size_t runEnd = copiesEnd(html, before, gap);
    if (runEnd < at + gap + kRepeatMargin) return false;
    const size_t shift = (runEnd - kRepeatMargin - at) / gap * gap;
    if (lastDiv != kNone && lastDiv > before) lastDiv += shift;
    if (lastDisabled != kNone && lastDisabled > before) lastDisabled += shift;
    resume = at + shift + 6;
    stretchStart = kNone;
    lastWord = -1;
    return true;
  };
  // After two closing tags in a row, or two copies of a plain pill, every
  // cell chase waits for a start word, and a label or pill read again says
  // what it said: further copies are passed over in one step. No word starts
  // in the last five bytes of a "</div>", so none is cut off where the walk
  // goes on.
  auto onDivCloseRun = [&](size_t at) {
    const bool plain = pillsOpen && plainPill;
    if (onDivClose(at)) return true;
    const size_t end = at + 6;
    if (plain) {
      const size_t len = end - pill;
      if (pill >= len && html.compare(pill - len, len, html, pill, len) == 0) {
        resume = copiesEnd(html, pill, len);
        if (resume > end) {
          lastDiv = resume - len;
          return true;
        }
      }
    } else if (at >= 6 && startsAt(html, at - 6, "</div>")) {
      resume = copiesEnd(html, at, 6);
      if (resume > end) return true;
    }
    resume = kNone;
    return skipStretches(at);
  };
  // Past the first of a run of "<span>" or "</span>", each changes nothing.
  auto skipCopies = [&](size_t at, size_t len) {
    if (html.compare(at + len, len, html, at, len) != 0) return false;
    resume = copiesEnd(html, at, len);
    return true;
  };
  // A tag word found twice in a row with nothing between, the text from the
  // first on repeating: each copy does what the one before did (a row marker
  // the second time), so after two the walk goes on near the run's end, where
  // a copy's look ahead or a word may reach past it.
  auto skipRepeats = [&](size_t before, size_t at) {
    const size_t gap = at - before;
    const size_t runEnd = copiesEnd(html, before, gap);
    if (runEnd < at + gap + kRepeatMargin) return false;
    resume = before + (runEnd - kRepeatMargin - before) / gap * gap;
    lastWord = -1;
    return true;
  };
  // Inlined into the walk: a page made of one word calls it at every place.
  const auto onWord = [&](int word, size_t at) __attribute__((always_inline)) {
    const bool again = word == lastWord;
    const size_t before = lastAt;
    lastWord = word;
    lastAt = at;
    switch (word) {
      case kDiv: {
        lastDiv = at;
        plainPill = false;
        if (!startsAt(html, at + 4, " class=")) break;
        const size_t q = at + 11;
        if (startsAt(html, q, "'status-pill ")) {
          if (!pillsOpen) {
            pillsOpen = true;
            plainPill = true;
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
        if (startsAt(html, at + 2, "div>")) return onDivCloseRun(at);
        if (startsAt(html, at + 2, "span>")) {
          if (pillsOpen && span != kNone && spanEnd == kNone) spanEnd = at;
          return skipCopies(at, 7);
        }
        break;
      case kSpan:
        if (pillsOpen && span == kNone) span = at;
        return skipCopies(at, 6);
      case kDivTable:
        plainPill = false;
        if (readingHeaders && startsAt(html, at + 8, "HeadCell")) header.started(at);
        if (startsAt(html, at + 8, "Cell")) {
          value.started(at);
          out.firstCell.started(at);
          for (StatusCellChase& chase : out.afterDivLabels) chase.started(at);
        }
        break;
      case kErrorState:
        plainPill = false;
        if (out.errorCell.step == StatusCellChase::kIdle) {
          out.errorCell.step = StatusCellChase::kStart;
          out.errorCell.started(at);
        }
        break;
      case kDisabledMode:
        plainPill = false;
        lastDisabled = at;
        break;
    }
    return again && skipRepeats(before, at);
  };
  for (size_t from = 0; from < html.size(); from = resume) {
    resume = kNone;
    words.run(html.data() + from, html.size() - from,
              [&](int word, size_t at) __attribute__((always_inline)) { return onWord(word, from + at); });
    if (resume == kNone) break;
  }
  return out;
}
