#include "target_lists.h"

#include <algorithm>
#include <cstring>

#include "sources/dmr_user_lookup.h"
#include "sources/html_text.h"
#include "sources/http_get.h"
#include "state/globals.h"
#include "state/text_helpers.h"

namespace {

constexpr size_t kConvertPiece = 256;
constexpr int kMaxCells = 10;
// A row start split between two pieces must survive the trim.
constexpr size_t kKeepTail = 32;
constexpr size_t kRowTagLimit = 8192;
constexpr size_t kRowLimit = 16384;

struct ListMode {
  const char* mode;
  const char* defaultPath;
  const char* fieldName;
  String AppConfig::*overrideUrl;
  const char* tmpPath;
};
const ListMode kModes[] = {
    {"DMR", "brandmeister-talkgroups/", "target_list_dmr_url", &AppConfig::targetListDmrUrl,
     "/lookup/dmr.tmp"},
    {"DSTAR", "xlx-reflectors/", "target_list_dstar_url", &AppConfig::targetListDstarUrl,
     "/lookup/dstar.tmp"},
    {"YSF", "ysf-reflectors/", "target_list_ysf_url", &AppConfig::targetListYsfUrl,
     "/lookup/ysf.tmp"},
    {"P25", "p25-reflectors/", "target_list_p25_url", &AppConfig::targetListP25Url,
     "/lookup/p25.tmp"},
    {"NXDN", "nxdn-reflectors/", "target_list_nxdn_url", &AppConfig::targetListNxdnUrl,
     "/lookup/nxdn.tmp"},
};

const char kNoSource[] = "No source URL or file path is configured.";

const ListMode* listMode(const String& mode) {
  const String m = normalizeBrakelMode(mode);
  for (const ListMode& e : kModes)
    if (m == e.mode) return &e;
  return nullptr;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Where needle (lower case) starts in hay at or after from, in any letter case.
// A plain walk over the bytes: a search that stops at each byte equal to the
// needle's first would cost far more on a text made of that byte.
size_t findNoCase(const std::string& hay, const char* needle, size_t from) {
  const size_t n = strlen(needle);  // two bytes at least
  const char* h = hay.data();
  for (size_t i = from; i + n <= hay.size(); ++i) {
    // Both first bytes are looked at, every time: a text made of the first
    // costs no more than one made of letters.
    if (!((lowerAscii(h[i]) == needle[0]) & (lowerAscii(h[i + 1]) == needle[1]))) continue;
    size_t k = 2;
    while (k < n && lowerAscii(h[i + k]) == needle[k]) ++k;
    if (k == n) return i;
  }
  return std::string::npos;
}

// The converted list, written beside the old one and renamed over it in one
// step, so a failed or cut-short conversion never leaves a partial list.
class ListWriter {
public:
  ListWriter(const String& mode, const char* finalPath, const char* tmpPath) {
    storageRemove(tmpPath);  // a leftover of an interrupted run
    out_ = storageOpenReplacement(finalPath);
    if (!out_) return;
    String upper = mode;
    upper.toUpperCase();
    out_.print("# Quorrel target-name list\n");
    out_.print("# Format: target|name\n");
    out_.print((String("# Mode: ") + upper + "\n").c_str());
  }
  explicit operator bool() const { return static_cast<bool>(out_); }
  Print& out() { return out_; }

  // Every write is checked by commit(); without an entry the old list stays.
  bool finish(int entryCount) {
    if (entryCount <= 0) {
      out_.close();  // abandoned: the temporary file goes
      return false;
    }
    return out_.commit();
  }

private:
  fs::File out_;
};

// A refused reply is named in words alone; any other code stands in brackets.
String downloadFailed(const String& mode, int code, const String& why) {
  String text = String("Target list download failed for ") + mode;
  if (code != HTTP_CODE_TOO_LARGE) text += " (HTTP " + String(code) + ")";
  return text + ": " + why + ".";
}

// The lines of a downloaded text as entries, each line cut as the list file
// reader cuts it. A line is made a text only when it splits into a key and a
// name, so a text of blank or broken lines costs a walk over its bytes.
void convertPlainLines(Print& out, const String& mode, const std::string& s, int& entryCount) {
  const size_t maxLine = TargetListLineReader::MAX_LINE;
  size_t pos = s.size() >= 3 && memcmp(s.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  const char* d = s.data();
  while (pos < s.size()) {
    // Blank bytes, whole blank lines among them, are passed over in one run:
    // line feeds eight at a time, and a line whose kept part is blank to its
    // end by a search, so a text of blanks costs what one of letters does.
    size_t lineStart = pos;
    while (pos < s.size()) {
      const char c = s[pos];
      if (c == '\n') {
        pos = byteRunEnd(d, pos, s.size(), '\n');
        lineStart = pos;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        if (++pos - lineStart >= maxLine) {
          const void* nl = memchr(d + pos, '\n', s.size() - pos);
          pos = nl ? static_cast<const char*>(nl) - d : s.size();
        }
      } else {
        break;
      }
    }
    if (pos == s.size()) break;
    // A short line's end is found by looking; a long one's by a search.
    size_t end = pos;
    while (end < s.size() && end - pos < 32 && s[end] != '\n') ++end;
    if (end < s.size() && s[end] != '\n') {
      const void* nl = memchr(s.data() + end, '\n', s.size() - end);
      end = nl ? static_cast<const char*>(nl) - s.data() : s.size();
    }
    const size_t kept = std::min(end - lineStart, maxLine);
    TargetListLineParts parts;
    if (targetListLineParts(s.data() + lineStart, kept, parts) && parts.keyEnd > parts.keyBegin &&
        parts.nameEnd > parts.nameBegin) {
      writeTargetListLine(out, mode, String(s.substr(lineStart + parts.keyBegin, parts.keyEnd - parts.keyBegin)),
                          String(s.substr(lineStart + parts.nameBegin, parts.nameEnd - parts.nameBegin)),
                          entryCount);
    }
    pos = end + 1;
  }
}

}  // namespace

const char* targetListDefaultPathForMode(const String& mode) {
  const ListMode* m = listMode(mode);
  return m ? m->defaultPath : "";
}

String targetListOverrideUrlForMode(const String& mode) {
  const ListMode* m = listMode(mode);
  return m ? trimSafe(cfg.*(m->overrideUrl)) : String();
}

String targetListUrlForMode(const String& mode) {
  const ListMode* m = listMode(mode);
  if (!m) return "";
  const String override = targetListOverrideUrlForMode(m->mode);
  if (!override.isEmpty()) return override;
  String base = trimSafe(cfg.targetListBaseUrl);
  if (base.isEmpty()) base = TARGET_LIST_BASE_URL_DEFAULT;
  if (base.indexOf("%MODE%") >= 0 || base.indexOf("%PATH%") >= 0) {
    String lower = m->mode;
    lower.toLowerCase();
    base.replace("%MODE%", lower);
    base.replace("%PATH%", m->defaultPath);
    return base;
  }
  if (!base.endsWith("/")) base += "/";
  return base + m->defaultPath;
}

String targetListModeFieldName(const String& mode) {
  const ListMode* m = listMode(mode);
  return m ? String(m->fieldName) : String();
}

String targetListFileSizeText(const String& mode) {
  const String path = targetListFilePathForMode(normalizeBrakelMode(mode));
  if (path.isEmpty() || !storageExists(path)) return "Missing";
  fs::File f = storageOpen(path, "rb");
  if (!f) return "Unreadable";
  const size_t n = f.size();
  f.close();
  if (n < 1024) return String(static_cast<unsigned long>(n)) + " bytes";
  if (n < 1048576) return String(n / 1024.0, 1) + " KB";
  return String(n / 1048576.0, 2) + " MB";
}

const char* targetListTempFilePathForMode(const String& mode) {
  const ListMode* m = listMode(mode);
  return m ? m->tmpPath : "";
}

bool extractHtmlCellsFromRow(const String& row, String* cells, int maxCells, int& cellCount) {
  cellCount = 0;
  const std::string& s = row.str();
  // One walk over the row: each mark is the first at or after the last, so an
  // empty cell costs its own bytes, never a search to the row's end; a "<" that
  // opens no mark costs a look at the byte after it, however many there are.
  const auto nextMark = [&s](size_t from, const char* a, const char* b, size_t n) {
    const auto markAt = [&s, n](size_t at, const char* mark) {
      for (size_t k = 1; k < n; ++k)
        if (s[at + k] != mark[k]) return false;
      return true;
    };
    for (size_t at = from; at + n <= s.size(); ++at) {
      // "<" and the byte after it are both looked at, every time, as in findNoCase.
      if (((s[at] == '<') & ((s[at + 1] == a[1]) | (s[at + 1] == b[1]))) && (markAt(at, a) || markAt(at, b)))
        return at;
    }
    return std::string::npos;
  };
  size_t pos = 0;
  while (pos < s.size() && cellCount < maxCells) {
    const size_t start = nextMark(pos, "<td", "<th", 3);
    if (start == std::string::npos) break;
    const size_t open = s.find('>', start);
    if (open == std::string::npos) break;
    const size_t close = nextMark(open + 1, "</td>", "</th>", 5);
    if (close == std::string::npos) break;
    // An empty cell has no text to strip.
    const String text = close > open + 1 ? stripHtmlTags(String(s.substr(open + 1, close - open - 1))) : String();
    if (!text.isEmpty()) cells[cellCount++] = text;
    pos = close + 5;
  }
  return cellCount > 0;
}

bool writeTargetListLine(Print& out, const String& mode, const String& rawKey, const String& rawName,
                         int& writtenCount) {
  const String key = normalizeTargetLookupKey(mode, rawKey);
  if (key.isEmpty()) return false;  // its name is not worth cleaning
  const String name = sanitizeTargetListName(rawName);
  if (name.isEmpty()) return false;
  const String line = key + "|" + name + "\n";
  out.write(reinterpret_cast<const uint8_t*>(line.c_str()), line.length());
  ++writtenCount;
  return true;
}

void writeTargetListEntriesFromCells(Print& out, const String& mode, String* cells, int cellCount,
                                     int& writtenCount) {
  if (cellCount < 2) return;
  writeTargetListLine(out, mode, cells[0], cells[1], writtenCount);
  if (normalizeBrakelMode(mode) == "YSF" && cellCount > 5)
    writeTargetListLine(out, mode, cells[5], cells[1], writtenCount);
}

namespace {

// How far the row at the start of the unconverted rest was searched without a
// hit, for its tag's ">" and for its "</tr>": a row that arrives in many pieces
// is searched once, not from its start for each piece.
struct RowSearch {
  size_t tag = 0;
  size_t end = 0;
};

// The rows of b (the list's unconverted rest) as entries. The rows converted
// are cut off the front once, at the end: cutting each one off would move the
// rest of the buffer for every row.
void convertHtmlRows(Print& out, const String& mode, std::string& b, int& entryCount, bool finalFlush,
                     RowSearch& searched) {
  String cells[kMaxCells];
  size_t at = 0;  // where the rest begins
  // Keeps only the rest's last bytes: a row start split between pieces survives.
  const auto keepTail = [&b, &at, &searched] {
    if (b.size() - at > kKeepTail) at = b.size() - kKeepTail;
    searched = RowSearch();
  };
  while (at < b.size()) {
    const size_t rest = b.size() - at;
    const size_t start = findNoCase(b, "<tr", at);
    if (start == std::string::npos) {
      if (finalFlush) {
        at = b.size();
        searched = RowSearch();
      } else {
        keepTail();
      }
      break;
    }
    if (start > at) {
      at = start;
      searched = RowSearch();
      continue;
    }
    const size_t tagEnd = b.find('>', at + std::max<size_t>(3, searched.tag));
    if (tagEnd == std::string::npos) {
      searched.tag = rest;
      if (rest > kRowTagLimit) keepTail();
      break;
    }
    // A "</tr>" may straddle the end of what was searched.
    const size_t from = std::max(tagEnd + 1, at + (searched.end > 4 ? searched.end - 4 : 0));
    const size_t rowEnd = findNoCase(b, "</tr>", from);
    if (rowEnd == std::string::npos) {
      searched.end = rest;
      if (rest > kRowLimit) keepTail();
      break;
    }
    int cellCount = 0;
    if (extractHtmlCellsFromRow(String(b.substr(tagEnd + 1, rowEnd - tagEnd - 1)), cells, kMaxCells,
                                cellCount)) {
      writeTargetListEntriesFromCells(out, mode, cells, cellCount, entryCount);
    }
    at = rowEnd + 5;
    searched = RowSearch();
  }
  b.erase(0, at);
}

}  // namespace

void processTargetListHtmlRows(Print& out, const String& mode, String& buffer, int& entryCount, bool finalFlush) {
  std::string b = buffer.str();
  RowSearch searched;
  convertHtmlRows(out, mode, b, entryCount, finalFlush, searched);
  buffer = String(std::move(b));
}

bool writeTargetListFileFromBrakelHtml(const String& mode, const String& payload,
                                       const char* finalPath, const char* tmpPath, int& entryCount) {
  entryCount = 0;
  if (!ensureLookupDirectory()) return false;
  ListWriter writer(mode, finalPath, tmpPath);
  if (!writer) return false;
  const std::string& s = payload.str();
  std::string buffer;
  buffer.reserve(4096);
  RowSearch searched;
  for (size_t at = 0; at < s.size(); at += kConvertPiece) {
    buffer.append(s, at, kConvertPiece);
    convertHtmlRows(writer.out(), mode, buffer, entryCount, false, searched);
  }
  convertHtmlRows(writer.out(), mode, buffer, entryCount, true, searched);
  return writer.finish(entryCount);
}

bool writeTargetListFileFromPlainText(const String& mode, const String& payload,
                                      const char* finalPath, const char* tmpPath, int& entryCount) {
  entryCount = 0;
  if (!ensureLookupDirectory()) return false;
  ListWriter writer(mode, finalPath, tmpPath);
  if (!writer) return false;
  convertPlainLines(writer.out(), mode, payload.str(), entryCount);
  return writer.finish(entryCount);
}

bool targetNumericCellMatches(const String& cell, const String& key) {
  const String digits = targetDigitsOnly(cell);
  if (digits.isEmpty() || trimSafe(key).isEmpty()) return false;
  return trimLeadingZeros(digits) == trimSafe(key);
}

bool targetDstarCellMatches(const String& cell, const String& key) {
  const String k = normalizeDstarReflectorKey(cell);
  return !k.isEmpty() && k == trimSafe(key);
}

bool startTargetListDownload(PendingHttpGet& get, const String& mode, String& detail) {
  const String m = normalizeBrakelMode(mode);
  const String url = trimSafe(targetListUrlForMode(m));
  if (url.isEmpty() || !*targetListFilePathForMode(m) || !*targetListTempFilePathForMode(m)) {
    detail = kNoSource;
    return false;
  }
  // http and https only: a configured "file://" URL must not copy local files.
  if (!startsWithIgnoreCase(url, "http://") && !startsWithIgnoreCase(url, "https://")) {
    desktopTrace("[DESKTOP][LOOKUP] list download refused: %s (http and https only)\n", url.c_str());
    detail = downloadFailed(m, -1, "HTTP begin failed.");
    return false;
  }
  // Checked before anything is fetched: a list that cannot be stored is not downloaded.
  if (!ensureLookupDirectory()) {
    detail = downloadFailed(m, 0, "Could not create /lookup on the SD card.");
    return false;
  }
  if (!get.start(url, "text/html,text/plain,*/*", "", REPLY_LIMIT_TARGET_LIST)) {
    detail = downloadFailed(m, -1, "HTTP begin failed.");
    return false;
  }
  detail = "";
  return true;
}

bool installTargetListAnswer(const String& mode, const HttpAnswer& answer, String& detail) {
  const String m = normalizeBrakelMode(mode);
  const char* finalPath = targetListFilePathForMode(m);
  const char* tmpPath = targetListTempFilePathForMode(m);
  if (!*finalPath || !*tmpPath) {
    detail = kNoSource;
    return false;
  }
  if (!answer.ok) {
    detail =
        downloadFailed(m, answer.code, answer.tooLarge() ? String(HTTP_TOO_LARGE_TEXT) : "HTTP " + String(answer.code));
    return false;
  }
  if (answer.payload.isEmpty()) {
    detail = downloadFailed(m, answer.code, "HTTP 200 but no response body was received.");
    return false;
  }
  const String bytes = String(static_cast<unsigned long>(answer.payload.length()));
  int entries = 0;
  const bool ok =
      writeTargetListFileFromBrakelHtml(m, answer.payload, finalPath, tmpPath, entries) ||
      writeTargetListFileFromPlainText(m, answer.payload, finalPath, tmpPath, entries);
  if (!ok) {
    detail = String("Could not convert target list for ") + m + " to SD format. Downloaded " + bytes +
             " bytes. Expected Brakel HTML or text lines like 262|Germany.";
    return false;
  }
  clearTargetNameLookupCache();
  detail = String("Saved ") + String(entries) + " " + m + " target names to " + finalPath + " from " +
           bytes + " downloaded bytes.";
  return true;
}
