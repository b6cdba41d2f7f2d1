#pragma once
// The Pi-Star and WPSD status pages as records of cells, tags and pills, each
// page read in one walk: the tags and markers it names are found together,
// and the text a cell holds is looked up among the labels, never each label
// searched for through the whole page. Positions are byte offsets of the page.

#include <Arduino.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

constexpr size_t STATUS_PAGE_NONE = std::string::npos;

// Labels, looked up by the whole text a cell holds. A label holds no ">".
class StatusLabels {
public:
  explicit StatusLabels(std::vector<std::string> labels);
  size_t size() const { return labels_.size(); }
  // The label's index; -1 for none.
  int find(std::string_view text) const;
  // The label written between a ">" and the closing tag at `close`
  // (">DMR</td>"), with that ">" in gt; -1 for none. Only as many bytes as the
  // longest label are looked back over.
  int before(const std::string& page, size_t close, size_t& gt) const;

private:
  std::vector<std::string> labels_;
  std::unordered_map<std::string_view, int> index_;
  size_t shortest_ = std::string::npos;
  size_t longest_ = 0;
};

// A cell reached from its start word: the first ">" after that word ends its
// opening tag, and the first end word after that ">" ends the cell, each
// search starting where the one before found. The ">" is looked for only once
// an end word is seen, so a page of ">" costs the chase nothing.
struct StatusCellChase {
  enum Step : uint8_t { kIdle, kStart, kOpen, kClose, kDone };
  Step step = kIdle;
  size_t from = 0;  // where the start word stands
  size_t open = 0;  // the ">" of the opening tag
  size_t close = 0;

  void started(size_t at);
  // An end word `length` bytes long (its last byte a ">") stands at `at`;
  // true when it ends the cell.
  bool ended(const std::string& page, size_t at, size_t length);
  bool done() const { return step == kDone; }
};

// The texts of finished cells, each read once: on WPSD's older page a row's
// first cell is a value, the row's first cell and the error cell at once.
class StatusCellTexts {
public:
  explicit StatusCellTexts(const String& page) : page_(page) {}
  const String& of(const StatusCellChase& cell);
  // For the cell's last reader: its text moved out, not copied (the cell
  // reads empty afterwards).
  String take(const StatusCellChase& cell) { return std::move(known(cell)); }

private:
  struct Known {
    size_t open, close;
    String text;
  };
  String& known(const StatusCellChase& cell);

  const String& page_;
  std::deque<Known> known_;  // a text given out stays where it is
};

// ---- Pi-Star: a table of cells ----

struct PiStarCells {
  struct Tag {
    bool found = false;
    size_t begin = 0;
    size_t end = 0;  // its ">"
  };
  std::vector<Tag> tags;                 // the opening tag of the cell each cell label names
  std::vector<StatusCellChase> headers;  // the cell after each header label
};

// ">label</td>" gives the cell's opening tag, from the last "<td" before it;
// ">label</th>" the cell after that header. The first place of each label
// decides, as a search for it from the start would.
PiStarCells readPiStarCells(const String& page, const StatusLabels& cellLabels, const StatusLabels& headerLabels);

// What the opening tag of a Pi-Star cell says, read in one walk over the tag.
struct PiStarTag {
  bool grey = false;  // #606060: switched off
  bool ariaDisabled = false;
  bool stoppedRed = false;  // #b00 as a whole value: on, but MMDVMHost is stopped
  bool coloured = false;    // a background in hexadecimal, as 8-bit red, green and blue
  int rgb[3] = {};
};
PiStarTag readPiStarTag(const String& page, const PiStarCells::Tag& cell);

// ---- WPSD: pills, division tables and cells ----

// What a pill's opening ("<div class='status-pill error' title='...'>") says.
struct WpsdPillOpening {
  bool paused = false;  // " paused", also in the title
  bool inactive = false;
  bool error = false;  // "error" among its classes
};
// The opening is page[begin, end).
WpsdPillOpening readWpsdPillOpening(const String& page, size_t begin, size_t end);

// A pill as the page lists it: where it opens, the ">" that ends its opening
// (STATUS_PAGE_NONE for none), and its label. True ends the walk.
using WpsdPillVisit = std::function<bool(size_t pill, size_t openingEnd, const String& label)>;

struct WpsdPage {
  // The older page's cells named by a label (">DMR</div>"): found, and whether
  // the division they open in is a "disabled-mode-cell".
  struct DivCell {
    bool found = false;
    bool disabled = false;
  };
  std::vector<DivCell> divCells;
  std::vector<StatusCellChase> afterDivLabels;  // the "divTableCell" after each such label, when asked for
  // The first table: its header row's cells and its second row's values.
  bool tableRead = false;
  std::vector<StatusCellChase> headers;
  std::vector<StatusCellChase> values;
  StatusCellChase firstCell;  // the first cell of the row after the table's first
  StatusCellChase errorCell;  // the cell marked "error-state-cell"
};

// The pills: each pill's end is the first "</div>" after it, and its label the
// first "<span>" after it with the first "</span>" after that, both before that
// end. Pills that open before that end share it: of such a run only the first
// can be the one read (when it has no label, none of the others has one), and
// after a pill that is read the next one is looked for past that end. A pill
// that repeats, byte for byte, the one visited right before it says what that
// one said and may not be visited.
// The table: its marker, body and first row one after the other; the second row
// is the first row marker after the first row's first "</div>". Header cells are
// read up to the second row (at most 16), values from it on, as many as there
// are headers.
WpsdPage readWpsdPage(const String& page, const StatusLabels& divLabels, const WpsdPillVisit& visit,
                      bool cellsAfterLabels = false);
