#pragma once
// Names of talkgroups and reflectors: the per-mode list files in "/lookup",
// their small in-memory cache, and the one destination text the views show.

#include <Arduino.h>

#include "state/heard_model.h"
#include "state/watch_state.h"

// The five list modes: "DMR", "DSTAR", "YSF", "P25", "NXDN"; "" for any other.
String normalizeBrakelMode(const String& rawMode);
bool targetListLookupSupported(const String& mode);
// "XLX" and three digits (xlx7 c gives XLX007); "" without "XLX" or without digits.
String normalizeDstarReflectorKey(String value);
// The key both a list line and a record's target are compared by; "" when none.
String normalizeTargetLookupKey(const String& mode, const String& target);
// "/lookup/dmr.txt" and its siblings; "" for other modes.
const char* targetListFilePathForMode(const String& mode);
// Entities decoded, readable ASCII, one line, "|" as "-", trimmed.
String sanitizeTargetListName(String name);
void clearTargetNameLookupCache();

// Key and name of one list line, split at "|", else TAB, ";", "," or the first
// white space. False for comments, blank lines and lines without both parts.
bool splitTargetListLine(const String& line, String& keyPart, String& namePart);
// The same split over the line's bytes, as trimmed ranges of them (either may
// be empty): a reader learns whether a line gives anything without making a
// text of it. False when the line has no separator.
struct TargetListLineParts {
  size_t keyBegin = 0, keyEnd = 0, nameBegin = 0, nameEnd = 0;
};
bool targetListLineParts(const char* line, size_t length, TargetListLineParts& parts);
// Reads a list file line by line in pieces: a line feed ends a line, a line
// longer than MAX_LINE keeps its first MAX_LINE bytes, a UTF-8 byte-order mark
// at the very start is skipped, and the file is never held whole.
class TargetListLineReader {
public:
  static constexpr size_t MAX_LINE = 4096;
  explicit TargetListLineReader(Stream& in) : in_(in) {}
  // False at the end of the input.
  bool next(String& line);
  bool next(std::string& line);
  // The next line with more than blanks on it, cut the same way, without its
  // leading blanks; blank lines are passed over in runs.
  bool nextWithText(std::string& line);

private:
  bool fill();  // false at the end of the input
  bool readLine(std::string& out, size_t limit);
  Stream& in_;
  char buf_[512];
  size_t pos_ = 0;
  size_t len_ = 0;
  bool eof_ = false;
  bool started_ = false;
};
// A linear scan of the mode's list file; the first line with the key decides.
bool lookupTargetNameInSdFile(const String& mode, const String& key, String& outName);
int targetNameLookupCacheIndex(const String& mode, const String& key);
TargetNameLookupCacheEntry* targetNameLookupCacheSlot(const String& mode, const String& key,
                                                      bool createIfMissing);
// The list name of a target through the cache (hits and misses are kept); "" when none.
String targetNameLookupCached(const String& mode, const String& target);
bool targetListMissingForAnyMode();
// The main cycle's lookup step: lookups happen while drawing, so it does nothing.
void processTargetNameLookups();

// Built-in names of a few DMR talkgroups ("91" gives "World-Wide"); "" for others.
String lookupCommonTalkgroupName(const String& target);
// "TG", "REF", "NET", "DST" or "" by the record's mode.
String resolveTargetLabel(const HeardRecord& rec);
bool targetPrefixSeparator(char c);
String stripTargetLabelPrefix(String value, const String& label);
String cleanSvxlinkTargetValue(String value);
String cleanTargetValueForMode(String value, const String& mode);
// "TG 262 Germany"; "-" when all three are empty.
String joinTargetDisplay(const String& label, const String& target, const String& name);
// The one text the views show for a record's destination.
String resolveTargetDisplay(const HeardRecord& rec);
