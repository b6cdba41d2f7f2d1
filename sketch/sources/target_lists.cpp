#include "target_lists.h"

#include <algorithm>
#include <climits>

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

// Where needle (lower case) starts in hay at or after from, in any letter case.
size_t findNoCase(const std::string& hay, const char* needle, size_t from) {
  const size_t n = strlen(needle);
  // A first mark that has no case ("<") is jumped to; only its places are compared.
  const bool jump = tolower(static_cast<unsigned char>(needle[0])) == toupper(static_cast<unsigned char>(needle[0]));
  for (size_t i = from; i + n <= hay.size(); ++i) {
    if (jump) {
      i = hay.find(needle[0], i);
      if (i == std::string::npos || i + n > hay.size()) break;
    }
    size_t k = 0;
    while (k < n && tolower(static_cast<unsigned char>(hay[i + k])) == needle[k]) ++k;
    if (k == n) return i;
  }
  return std::string::npos;
}

void keepTail(std::string& buffer) {
  if (buffer.size() > kKeepTail) buffer.erase(0, buffer.size() - kKeepTail);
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

// A downloaded text read in place, for the line reader.
class PayloadStream : public Stream {
public:
  explicit PayloadStream(const std::string& text) : text_(text) {}
  int available() override {
    return static_cast<int>(std::min<size_t>(text_.size() - pos_, INT_MAX));
  }
  int read() override {
    return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : -1;
  }
  size_t readBytes(uint8_t* buf, size_t n) override {
    n = std::min(n, text_.size() - pos_);
    memcpy(buf, text_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  using Stream::readBytes;

private:
  const std::string& text_;
  size_t pos_ = 0;
};

String downloadFailed(const String& mode, int code, const String& why) {
  return String("Target list download failed for ") + mode + " (HTTP " + String(code) + "): " +
         why + ".";
}

void convertPlainLine(Print& out, const String& mode, const String& line, int& entryCount) {
  String key, name;
  if (splitTargetListLine(line, key, name)) writeTargetListLine(out, mode, key, name, entryCount);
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
  // One walk from "<" to "<": each mark is the first at or after the last, so
  // an empty cell costs its own bytes, never a search to the row's end.
  const auto nextMark = [&s](size_t from, const char* a, const char* b, size_t n) {
    for (size_t at = s.find('<', from); at != std::string::npos; at = s.find('<', at + 1)) {
      if (s.compare(at, n, a) == 0 || s.compare(at, n, b) == 0) return at;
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
    const String text = stripHtmlTags(String(s.substr(open + 1, close - open - 1)));
    if (!text.isEmpty()) cells[cellCount++] = text;
    pos = close + 5;
  }
  return cellCount > 0;
}

bool writeTargetListLine(Print& out, const String& mode, const String& rawKey, const String& rawName,
                         int& writtenCount) {
  const String key = normalizeTargetLookupKey(mode, rawKey);
  const String name = sanitizeTargetListName(rawName);
  if (key.isEmpty() || name.isEmpty()) return false;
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

// The rows of b (the list's unconverted rest) as entries. endSearched: how far
// the row at b[0] was searched for its "</tr>" without a hit, so a row that
// arrives in many pieces is searched once, not from its start for each piece.
void convertHtmlRows(Print& out, const String& mode, std::string& b, int& entryCount, bool finalFlush,
                     size_t& endSearched) {
  String cells[kMaxCells];
  for (;;) {
    if (b.empty()) break;
    const size_t start = findNoCase(b, "<tr", 0);
    if (start == std::string::npos) {
      if (finalFlush) {
        b.clear();
      } else {
        keepTail(b);
      }
      endSearched = 0;
      break;
    }
    if (start > 0) {
      b.erase(0, start);
      endSearched = 0;
      continue;
    }
    const size_t tagEnd = b.find('>', 3);
    if (tagEnd == std::string::npos) {
      if (b.size() > kRowTagLimit) {
        keepTail(b);
        endSearched = 0;
      }
      break;
    }
    // A "</tr>" may straddle the end of what was searched.
    const size_t from = std::max(tagEnd + 1, endSearched > 4 ? endSearched - 4 : 0);
    const size_t rowEnd = findNoCase(b, "</tr>", from);
    if (rowEnd == std::string::npos) {
      endSearched = b.size();
      if (b.size() > kRowLimit) {
        keepTail(b);
        endSearched = 0;
      }
      break;
    }
    int cellCount = 0;
    if (extractHtmlCellsFromRow(String(b.substr(tagEnd + 1, rowEnd - tagEnd - 1)), cells, kMaxCells,
                                cellCount)) {
      writeTargetListEntriesFromCells(out, mode, cells, cellCount, entryCount);
    }
    b.erase(0, rowEnd + 5);
    endSearched = 0;
  }
}

}  // namespace

void processTargetListHtmlRows(Print& out, const String& mode, String& buffer, int& entryCount, bool finalFlush) {
  std::string b = buffer.str();
  size_t endSearched = 0;
  convertHtmlRows(out, mode, b, entryCount, finalFlush, endSearched);
  buffer = String(b);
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
  size_t endSearched = 0;
  for (size_t at = 0; at < s.size(); at += kConvertPiece) {
    buffer.append(s, at, kConvertPiece);
    convertHtmlRows(writer.out(), mode, buffer, entryCount, false, endSearched);
  }
  convertHtmlRows(writer.out(), mode, buffer, entryCount, true, endSearched);
  return writer.finish(entryCount);
}

bool writeTargetListFileFromPlainText(const String& mode, const String& payload,
                                      const char* finalPath, const char* tmpPath, int& entryCount) {
  entryCount = 0;
  if (!ensureLookupDirectory()) return false;
  ListWriter writer(mode, finalPath, tmpPath);
  if (!writer) return false;
  PayloadStream in(payload.str());
  TargetListLineReader reader(in);
  String line;
  while (reader.next(line)) convertPlainLine(writer.out(), mode, line, entryCount);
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
