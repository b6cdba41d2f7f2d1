/*
 * Turns a heard record's target into display text: a label chosen by mode, the target with any
 * such label stripped, and a name. The name comes from the record itself, else from the mode's
 * list file on storage, else, for DMR only, from a small built-in table. List files are read line
 * by line through TargetListLineReader, split by targetListLineParts, and matched on a digit key
 * or an "XLX" reflector key. Each result, misses included, goes into a fixed round-robin cache, so
 * a given target's file is scanned again only after its entry is overwritten or the cache is
 * cleared.
 */
#include "target_labels.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "sources/html_text.h"
#include "state/globals.h"
#include "state/text_helpers.h"

namespace {

// Pairs each list mode with its file; this table alone decides which modes
// targetListLookupSupported accepts and which file a lookup opens.
struct ModePath {
  const char* mode;
  const char* path;
};
const ModePath kListFiles[] = {
    {"DMR", "/lookup/dmr.txt"}, {"DSTAR", "/lookup/dstar.txt"}, {"YSF", "/lookup/ysf.txt"},
    {"P25", "/lookup/p25.txt"}, {"NXDN", "/lookup/nxdn.txt"},
};

struct CommonTalkgroup {
  const char* target;
  const char* name;
};
// Matched on the exact trimmed target text, and consulted only as the last DMR fallback in
// resolveTargetDisplay.
const CommonTalkgroup kCommonTalkgroups[] = {
    {"9", "Local"}, {"91", "World-Wide"}, {"92", "Europe"}, {"262", "Germany"}, {"9990", "Parrot"},
};

// The key rule for a mode already normalised (the list scan calls it per line).
String keyForListMode(const String& m, const String& target) {
  const String t = trimSafe(target);
  if (m.isEmpty() || t.isEmpty()) return "";
  if (m == "DSTAR") return normalizeDstarReflectorKey(t);
  // Any other mode keys on the target's digits with leading zeros dropped, so "TG 0262" and "262"
  // share the key "262"; a target without a digit has no key.
  const String digits = targetDigitsOnly(t);
  if (digits.isEmpty()) return "";
  return trimLeadingZeros(digits);
}

// Unlike the trim in targetListLineParts, this also counts form feed and vertical tab, so a
// blank-split line can break at those bytes.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Whether the digits of a line's key part, leading zeros dropped (zeros only
// read "0"), are exactly key: the numeric key rule, without making a text of
// the line, since a miss reads every line of the file on the draw path.
bool numericKeyIs(const char* part, size_t length, const std::string& key) {
  size_t k = 0;
  bool any = false;
  bool leading = true;
  for (size_t i = 0; i < length; ++i) {
    const char c = part[i];
    // Non-digit bytes are passed over, so a key part "26-2" reads as the digits "262".
    if (c < '0' || c > '9') continue;
    any = true;
    // A zero is skipped while no other digit came before it and another digit still follows;
    // "0262" reads "262", and "000" skips two zeros and compares its last one as "0".
    if (leading && c == '0') {
      // A lone zero (or zeros only) is the key "0".
      size_t j = i + 1;
      while (j < length && (part[j] < '0' || part[j] > '9')) ++j;
      if (j < length) continue;
    }
    leading = false;
    // A different digit, or more digits than the key holds, ends the match at once.
    if (k >= key.size() || key[k] != c) return false;
    ++k;
  }
  // A part without any digit never matches, not even an empty key.
  return any && k == key.size();
}

}  // namespace

// Maps the spellings "D-STAR" and "FUSION" onto the list-file names; a mode without a list file
// comes back empty, and callers treat that as no lookup.
String normalizeBrakelMode(const String& rawMode) {
  String m = normalizeModeName(rawMode);
  if (m == "D-STAR") m = "DSTAR";
  if (m == "FUSION") m = "YSF";
  return targetListLookupSupported(m) ? m : String();
}

bool targetListLookupSupported(const String& mode) {
  for (const ModePath& e : kListFiles)
    if (mode == e.mode) return true;
  return false;
}

// The key is "XLX" plus exactly three digits: "xlx 7" becomes "XLX007", and "XLX12345" is cut to
// "XLX123".
String normalizeDstarReflectorKey(String value) {
  value.trim();
  value.toUpperCase();
  if (!value.startsWith("XLX")) return "";
  std::string digits = targetDigitsOnly(value.substring(3)).str();
  // A cell that only says "XLX" names no reflector.
  if (digits.empty()) return "";
  if (digits.size() > 3) digits.resize(3);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  return String("XLX") + String(digits);
}

String normalizeTargetLookupKey(const String& mode, const String& target) {
  return keyForListMode(normalizeBrakelMode(mode), target);
}

const char* targetListFilePathForMode(const String& mode) {
  for (const ModePath& e : kListFiles)
    if (mode == e.mode) return e.path;
  return "";
}

String sanitizeTargetListName(String name) {
  // After decoding, CR, LF and TAB become blanks and "|" becomes "-". A blank then joins the
  // output only when the previous output byte is not a blank, so runs shrink to one.
  name = readableAsciiText(htmlEntityDecode(std::move(name)));
  std::string out;
  out.reserve(name.length());
  for (char c : name.str()) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    if (c == '|') c = '-';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  String clean(std::move(out));
  clean.trim();
  return clean;
}

void clearTargetNameLookupCache() {
  // Every entry loses its valid flag and writing restarts at slot 0, so the next lookups read the
  // files again.
  for (TargetNameLookupCacheEntry& e : targetNameLookupCache) e = TargetNameLookupCacheEntry();
  targetNameLookupCacheWriteIndex = 0;
}

bool targetListLineParts(const char* line, size_t length, TargetListLineParts& parts) {
  // Trimmed as String::trim trims; the white-space split takes any isBlank byte.
  const auto trimBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t begin = 0;
  size_t end = length;
  while (begin < end && trimBlank(line[begin])) ++begin;
  while (end > begin && trimBlank(line[end - 1])) --end;
  // An empty line, or one whose first kept byte is "#", yields no parts.
  if (begin == end || line[begin] == '#') return false;
  const char* s = line + begin;
  const size_t n = end - begin;
  // The first "|", else TAB, ";" or ",": one look at each byte of a short line,
  // a search per mark over a long one.
  size_t sep = n;
  if (n <= 64) {
    size_t first[4] = {n, n, n, n};
    // The scan runs backwards, so each slot ends up holding the lowest index of its mark. The loop
    // that follows then picks by priority, not by position: in "A;B|C" the "|" wins.
    for (size_t i = n; i-- > 0;) {
      const char c = s[i];
      if (c == '|') first[0] = i;
      else if (c == '\t') first[1] = i;
      else if (c == ';') first[2] = i;
      else if (c == ',') first[3] = i;
    }
    for (size_t f : first) {
      if (f < n) {
        sep = f;
        break;
      }
    }
  } else {
    // The same priority as the short-line path: the first mark in this list that occurs at all
    // decides, wherever it lies.
    for (char c : {'|', '\t', ';', ','}) {
      if (const void* at = memchr(s, c, n)) {
        sep = static_cast<const char*>(at) - s;
        break;
      }
    }
  }
  // With no mark, the line splits at its first blank byte. A one-word line has no name part and
  // yields nothing.
  if (sep == n) {
    sep = 0;
    while (sep < n && !isBlank(s[sep])) ++sep;
    if (sep < 1 || sep >= n) return false;
  }
  parts.keyBegin = begin;
  parts.keyEnd = begin + sep;
  while (parts.keyBegin < parts.keyEnd && trimBlank(line[parts.keyBegin])) ++parts.keyBegin;
  while (parts.keyEnd > parts.keyBegin && trimBlank(line[parts.keyEnd - 1])) --parts.keyEnd;
  // The name starts right after the separator byte; its end is the line's trimmed end. The key may
  // still be empty, as in "|Name", which callers check.
  parts.nameBegin = begin + sep + 1;
  parts.nameEnd = end;
  while (parts.nameBegin < parts.nameEnd && trimBlank(line[parts.nameBegin])) ++parts.nameBegin;
  return true;
}

bool splitTargetListLine(const String& line, String& keyPart, String& namePart) {
  const std::string& s = line.str();
  TargetListLineParts parts;
  if (!targetListLineParts(s.data(), s.size(), parts)) return false;
  keyPart = String(s.substr(parts.keyBegin, parts.keyEnd - parts.keyBegin));
  namePart = String(s.substr(parts.nameBegin, parts.nameEnd - parts.nameBegin));
  // Parts that split but are empty count as a failed split here.
  return !keyPart.isEmpty() && !namePart.isEmpty();
}

bool TargetListLineReader::fill() {
  // Bytes still buffered are used first; the stream is read only once they are all used.
  if (pos_ < len_) return true;
  if (eof_) return false;
  len_ = in_.readBytes(reinterpret_cast<uint8_t*>(buf_), sizeof(buf_));
  pos_ = 0;
  // Text editors on some systems start a UTF-8 file with a byte-order mark.
  if (!started_ && len_ >= 3 && memcmp(buf_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  started_ = true;
  // A read of zero bytes marks the end for good; later calls do not read again.
  if (len_ == 0) eof_ = true;
  return len_ != 0;
}

bool TargetListLineReader::readLine(std::string& out, size_t limit) {
  bool any = false;
  while (fill()) {
    any = true;
    const char* start = buf_ + pos_;
    // A short line's end is found by looking; a long one's by a search.
    const char* nl = start;
    const char* last = buf_ + len_;
    while (nl < last && nl - start < 32 && *nl != '\n') ++nl;
    if (nl == last) nl = nullptr;
    else if (*nl != '\n') nl = static_cast<const char*>(memchr(nl, '\n', last - nl));
    const size_t take = nl ? static_cast<size_t>(nl - start) : len_ - pos_;
    // Bytes past the limit are still consumed but dropped, so the next call starts on the next
    // line. A trailing CR stays in the text.
    if (out.size() < limit) out.append(start, std::min(take, limit - out.size()));
    pos_ += take;
    if (nl) {
      ++pos_;
      break;
    }
  }
  // True once any block had bytes, so a last line without a line feed still counts. It is false
  // only at the end of the file.
  return any;
}

bool TargetListLineReader::next(std::string& out) {
  out.clear();
  return readLine(out, MAX_LINE);
}

bool TargetListLineReader::nextWithText(std::string& out) {
  out.clear();
  // Blank bytes at the start of a line, and whole blank lines, are passed over
  // where they lie; a line whose kept part is blank is passed over whole.
  size_t blanks = 0;
  for (;;) {
    if (pos_ >= len_) {
      if (!fill()) return false;
      continue;
    }
    const char* at = buf_ + pos_;
    const char* last = buf_ + len_;
    for (; at < last; ++at) {
      // Eight line feeds, or eight blanks, at a time: a file of them is passed over at a copy's pace.
      uint64_t eight = 0;
      // memcpy avoids an unaligned load. Since all eight bytes of the constant are equal, byte
      // order does not matter.
      while (last - at >= 8 && (memcpy(&eight, at, 8), eight == 0x0A0A0A0A0A0A0A0Aull)) {
        blanks = 0;
        at += 8;
      }
      // The guard stops the count from jumping past MAX_LINE in steps of eight, so the single-byte
      // path below can land exactly on MAX_LINE.
      while (last - at >= 8 && blanks + 8 < MAX_LINE && (memcpy(&eight, at, 8), eight == 0x2020202020202020ull)) {
        blanks += 8;
        at += 8;
      }
      if (at == last) break;
      if (*at == '\n') {
        blanks = 0;
      } else if (*at == ' ' || *at == '\t' || *at == '\r') {
        if (++blanks == MAX_LINE) break;
      } else {
        break;
      }
    }
    if (at == last) {
      pos_ = len_;
      continue;
    }
    pos_ = at - buf_;
    if (blanks < MAX_LINE) break;
    // The first MAX_LINE bytes of this line are all blank, the whole of what next() would keep.
    // The rest of the line, up to its line feed, is drained with a limit of 0 and the search
    // starts over.
    ++pos_;
    readLine(out, 0);
    blanks = 0;
  }
  // The line goes on from its first other byte, cut where the whole line is cut.
  readLine(out, MAX_LINE - blanks);
  return true;
}

bool TargetListLineReader::next(String& line) {
  std::string out;
  const bool any = next(out);
  line = String(std::move(out));
  return any;
}

bool lookupTargetNameInSdFile(const String& mode, const String& key, String& outName) {
  outName = "";
  // The file is picked by exact comparison with the list names, so mode and key must already be
  // normalised, as targetNameLookupCached passes them.
  const String path = targetListFilePathForMode(mode);
  if (path.isEmpty() || !storageExists(path)) return false;
  fs::File f = storageOpen(path, "rb");
  if (!f) return false;
  const String m = normalizeBrakelMode(mode);
  TargetListLineReader reader(f);
  std::string line;
  const bool numeric = m != "DSTAR";
  // Each line is split in place; a text is made only of a key that can be the one sought.
  while (reader.nextWithText(line)) {
    TargetListLineParts parts;
    if (!targetListLineParts(line.data(), line.size(), parts)) continue;
    const size_t keyLength = parts.keyEnd - parts.keyBegin;
    if (keyLength == 0 || parts.nameEnd == parts.nameBegin) continue;
    const char* keyPart = line.data() + parts.keyBegin;
    if (numeric) {
      // Digit keys are compared in place, without building a String for each of the many lines
      // that do not match.
      if (!numericKeyIs(keyPart, keyLength, key.str())) continue;
    } else {
      // Only a key part that begins with "XLX" has a reflector key.
      if (keyLength < 3 || toupper(static_cast<unsigned char>(keyPart[0])) != 'X' ||
          toupper(static_cast<unsigned char>(keyPart[1])) != 'L' || toupper(static_cast<unsigned char>(keyPart[2])) != 'X')
        continue;
      // The full reflector rule is applied to the line's key only after the cheap "XLX" prefix
      // test passes.
      const String lineKey = keyForListMode(m, String(std::string(keyPart, keyLength)));
      if (lineKey.isEmpty() || lineKey != key) continue;
    }
    // The first matching line decides. If its name cleans to nothing, the lookup fails without
    // looking at later lines.
    outName = sanitizeTargetListName(String(line.substr(parts.nameBegin, parts.nameEnd - parts.nameBegin)));
    f.close();
    return !outName.isEmpty();
  }
  f.close();
  return false;
}

int targetNameLookupCacheIndex(const String& mode, const String& key) {
  for (int i = 0; i < TARGET_NAME_LOOKUP_CACHE_SIZE; ++i) {
    const TargetNameLookupCacheEntry& e = targetNameLookupCache[i];
    if (e.valid && e.mode == mode && e.target == key) return i;
  }
  return -1;
}

TargetNameLookupCacheEntry* targetNameLookupCacheSlot(const String& mode, const String& key,
                                                      bool createIfMissing) {
  const int index = targetNameLookupCacheIndex(mode, key);
  if (index >= 0) return &targetNameLookupCache[index];
  if (!createIfMissing) return nullptr;
  // Slots are overwritten round-robin in insertion order. The modulo and the sign fix keep the
  // slot in range whatever the write index holds.
  int slot = targetNameLookupCacheWriteIndex % TARGET_NAME_LOOKUP_CACHE_SIZE;
  if (slot < 0) slot += TARGET_NAME_LOOKUP_CACHE_SIZE;
  targetNameLookupCacheWriteIndex = (slot + 1) % TARGET_NAME_LOOKUP_CACHE_SIZE;
  TargetNameLookupCacheEntry& e = targetNameLookupCache[slot];
  e = TargetNameLookupCacheEntry();
  e.mode = mode;
  e.target = key;
  e.valid = true;
  return &e;
}

String targetNameLookupCached(const String& mode, const String& target) {
  if (!cfg.targetListLookupEnabled) return "";
  const String m = normalizeBrakelMode(mode);
  const String key = normalizeTargetLookupKey(m, target);
  if (!targetListLookupSupported(m) || key.isEmpty()) return "";
  // Misses are cached too, so a target missing from its file does not rescan the file on each draw
  // until its slot is reused.
  if (TargetNameLookupCacheEntry* hit = targetNameLookupCacheSlot(m, key, false))
    return hit->found ? trimSafe(hit->name) : String();
  String name;
  const bool found = lookupTargetNameInSdFile(m, key, name);
  TargetNameLookupCacheEntry* e = targetNameLookupCacheSlot(m, key, true);
  e->name = found ? name : String();
  e->found = found;
  // The time is stored with the entry; the lookups shown here do not read it back.
  e->lastFetchMillis = millis();
  return found ? trimSafe(name) : String();
}

// True as soon as any one of the five list files is absent, even when the others exist.
bool targetListMissingForAnyMode() {
  for (const ModePath& e : kListFiles)
    if (!storageExists(e.path)) return true;
  return false;
}

void processTargetNameLookups() {}

String lookupCommonTalkgroupName(const String& target) {
  const String t = trimSafe(target);
  for (const CommonTalkgroup& e : kCommonTalkgroups)
    if (t == e.target) return e.name;
  return "";
}

String resolveTargetLabel(const HeardRecord& rec) {
  const String mode = normalizeModeName(rec.mode);
  if (mode == "DMR") return "TG";
  if (mode == "DSTAR") return "REF";
  // YSF and SVXLINK targets are shown without any label; a mode not named here falls back to
  // "DST".
  if (mode == "YSF" || mode == "SVXLINK") return "";
  if (mode == "P25" || mode == "NXDN") return "NET";
  return "DST";
}

bool targetPrefixSeparator(char c) { return c == ' ' || c == ':' || c == '-' || c == '#' || c == '\t'; }

String stripTargetLabelPrefix(String value, const String& label) {
  value.trim();
  const String l = trimSafe(label);
  if (value.isEmpty() || l.isEmpty()) return value;
  String upper = value;
  upper.toUpperCase();
  String upperLabel = l;
  upperLabel.toUpperCase();
  // Matching ignores letter case. A value that is only the label becomes empty, and "TG262", "tg:
  // 262" and "TG - 262" all give "262".
  if (upper == upperLabel) return "";
  if (!upper.startsWith(upperLabel)) return value;
  size_t pos = l.length();
  if (pos >= value.length()) return "";
  if (targetPrefixSeparator(value[pos])) {
    while (pos < value.length() && targetPrefixSeparator(value[pos])) ++pos;
  } else if (value[pos] < '0' || value[pos] > '9') {
    return value;  // the label starts a longer word (NETWORK, TGIF)
  }
  return trimSafe(value.substring(static_cast<int>(pos)));
}

String cleanSvxlinkTargetValue(String value) {
  // The labels are tried in turn, so "DST TG 262", "DST 262" and "TG 262" all come down to "262".
  value = stripTargetLabelPrefix(value, "DST TG");
  value = stripTargetLabelPrefix(value, "DST");
  value = stripTargetLabelPrefix(value, "TG");
  return trimSafe(value);
}

String cleanTargetValueForMode(String value, const String& mode) {
  value.trim();
  if (value.isEmpty()) return value;
  const String m = normalizeModeName(mode);
  if (m == "SVXLINK") return cleanSvxlinkTargetValue(value);
  if (m == "DMR") return stripTargetLabelPrefix(value, "TG");
  if (m == "DSTAR") return stripTargetLabelPrefix(value, "REF");
  if (m == "YSF") return stripTargetLabelPrefix(value, "ROOM");
  if (m == "P25" || m == "NXDN") return stripTargetLabelPrefix(value, "NET");
  return stripTargetLabelPrefix(value, "DST");
}

String joinTargetDisplay(const String& label, const String& target, const String& name) {
  const String l = trimSafe(label);
  const String t = trimSafe(target);
  String n = trimSafe(name);
  // A name that repeats the target, ignoring letter case, is dropped. ("TG", "262", "Germany")
  // gives "TG 262 Germany", and all-empty input gives "-".
  if (!t.isEmpty() && n.equalsIgnoreCase(t)) n = "";
  String out = l;
  if (!t.isEmpty()) {
    if (!out.isEmpty()) out += ' ';
    out += t;
  }
  if (!n.isEmpty()) {
    if (!out.isEmpty()) out += ' ';
    out += n;
  }
  return out.isEmpty() ? String("-") : out;
}

String resolveTargetDisplay(const HeardRecord& rec) {
  const String mode = normalizeModeName(rec.mode);
  const String label = resolveTargetLabel(rec);
  const String rawTarget = cleanTargetValueForMode(rec.target, mode);
  String explicitName = cleanTargetValueForMode(rec.targetName, mode);
  // A SvxLink target shows its own name alone, else the cleaned target, with no label and no list
  // lookup.
  if (mode == "SVXLINK") {
    if (!explicitName.isEmpty()) return explicitName;
    return rawTarget.isEmpty() ? String("-") : rawTarget;
  }
  if (explicitName.isEmpty()) explicitName = targetNameLookupCached(mode, rawTarget);
  // The list file is tried before the built-in table. For a DMR target "TG 9" with no list hit,
  // the result is "TG 9 Local".
  if (mode == "DMR" && explicitName.isEmpty()) explicitName = lookupCommonTalkgroupName(rawTarget);
  return joinTargetDisplay(label, rawTarget, explicitName);
}
