#pragma once
// Every reader of a dashboard or service reply, each with a real reply of its
// kind and what it looks for in it, and the broken or hostile replies made from
// that: runs of the first byte of each key, label or tag, and of the bytes that
// give a reply its structure. The cost test and the benchmark walk this table.

#include <Arduino.h>

#include <functional>
#include <string>
#include <vector>

struct ReplyReader {
  const char* name;     // letters and digits only: it names a test
  const char* fixture;  // below tests/fixtures
  // Its keys, labels and tags, as a real reply spells them.
  std::vector<std::string> seeks;
  // It compares letters in any case, so a run of either case is one it may look at.
  bool anyCase;
  // Where a run goes: each text found in turn after the one before, the run
  // at the "^" of the last. The padding's place lies in text the reader walks
  // over (a string value or a text node); the other lies inside an element
  // the reader reads (a heard entry with a call sign, the cell of a label),
  // ahead of what it reads there where it can, so that a search for each
  // key on its own would cross the run once per key.
  std::vector<std::string> padAt;
  const char* padWhere;
  std::vector<std::string> matchAt;
  const char* matchWhere;
  // Reads a reply as the program does; true when it found what it reads.
  std::function<bool(const String&)> read;
  // Puts back what an earlier read left in the display's state (the status
  // pages keep the texts they read), so a read costs the same whatever was
  // read before it. Called before each measured read; may be empty.
  std::function<void()> forget = nullptr;
  // Whole words and markup a page of its kind may be made of, beside each
  // thing it seeks and all of them joined; empty: its runs are of first bytes
  // alone. A page of them gives the reader a hit every few bytes.
  std::vector<std::string> words = {};
};

const std::vector<ReplyReader>& replyReaders();

// Where a hostile run goes: where the padding goes, inside the matching
// element, or nowhere else: the whole reply is the run.
enum class RunPlace { kPad, kMatch, kAlone };

// One hostile reply: `unit` repeated at one place of the reader's reply, in
// whole units. A run of '"' pairs up as empty strings only when it is even:
// an odd one opens a string that the reply's next quote closes, and what lay
// inside a string lies outside from there on (and the other way round), so
// `odd` runs end on one quote more than whole pairs.
struct ReplyShape {
  std::string unit;
  RunPlace place = RunPlace::kPad;
  bool odd = false;
  // A run of whole words (from the reader's words and what it seeks).
  bool word = false;
  // "a run of '<' inside the DMR pill", for messages and benchmark labels.
  std::string what(const ReplyReader& reader) const;
};

// A run of the first byte of each thing the reader seeks (both cases where
// it compares in any case), and runs of '""', '<', '>', '{', '}' and "{}",
// each at every place; an odd run of '"' where the padding goes and inside
// the matching element; for a reader with words, a run of each of them, of
// each thing it seeks and of all of those joined, at every place. `fewer`:
// runs of a letter or a word only inside the matching element, for builds
// where every read costs ten times as much.
std::vector<ReplyShape> hostileShapes(const ReplyReader& reader, bool fewer = false);
// A letter the reader seeks nothing by, in either case: the plain padding.
char paddingLetter(const ReplyReader& reader);
// Where `at` puts a run in `real`; std::string::npos when a text is missing.
size_t replyPlace(const std::string& real, const std::vector<std::string>& at);
// The hostile reply of `size` bytes: `real` grown by the shape's run.
std::string grownReply(const std::string& real, const ReplyReader& reader, const ReplyShape& shape, size_t size);
// The real reply padded with plain letters to `size` bytes.
std::string paddedReply(const std::string& real, const ReplyReader& reader, size_t size);
// The bytes of a fixture below fixturesRoot; "" when it cannot be read.
std::string readReplyFixture(const std::string& fixturesRoot, const std::string& relative);
