#include "target_lists.h"

#include "sources/dmr_user_lookup.h"
#include "sources/html_text.h"
#include "sources/http_get.h"
#include "state/globals.h"
#include "state/text_helpers.h"

namespace {

constexpr uint32_t kIdleLimitMs = 4000;
constexpr size_t kDownloadPiece = 512;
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
  const char* rawPath;
};
const ListMode kModes[] = {
    {"DMR", "brandmeister-talkgroups/", "target_list_dmr_url", &AppConfig::targetListDmrUrl,
     "/lookup/dmr.tmp", "/lookup/dmr.raw"},
    {"DSTAR", "xlx-reflectors/", "target_list_dstar_url", &AppConfig::targetListDstarUrl,
     "/lookup/dstar.tmp", "/lookup/dstar.raw"},
    {"YSF", "ysf-reflectors/", "target_list_ysf_url", &AppConfig::targetListYsfUrl,
     "/lookup/ysf.tmp", "/lookup/ysf.raw"},
    {"P25", "p25-reflectors/", "target_list_p25_url", &AppConfig::targetListP25Url,
     "/lookup/p25.tmp", "/lookup/p25.raw"},
    {"NXDN", "nxdn-reflectors/", "target_list_nxdn_url", &AppConfig::targetListNxdnUrl,
     "/lookup/nxdn.tmp", "/lookup/nxdn.raw"},
};

const ListMode* listMode(const String& mode) {
  const String m = normalizeBrakelMode(mode);
  for (const ListMode& e : kModes)
    if (m == e.mode) return &e;
  return nullptr;
}

// Where needle (lower case) starts in hay at or after from, in any letter case.
size_t findNoCase(const std::string& hay, const char* needle, size_t from) {
  const size_t n = strlen(needle);
  for (size_t i = from; i + n <= hay.size(); ++i) {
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

bool convertReady(const char* rawPath, int& entryCount) {
  entryCount = 0;
  return rawPath && *rawPath && ensureLookupDirectory();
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

const char* targetListRawTempFilePathForMode(const String& mode) {
  const ListMode* m = listMode(mode);
  return m ? m->rawPath : "";
}

bool httpDownloadToSdFile(const String& url, const char* path, int& codeOut, size_t& bytesOut,
                          String* errorOut) {
  codeOut = 0;
  bytesOut = 0;
  if (errorOut) *errorOut = "";
  auto fail = [errorOut](const String& why) {
    if (errorOut) *errorOut = why;
    return false;
  };
  if (!path || !*path) return fail("No temporary file path is configured.");
  // http and https only: a configured "file://" URL must not copy local files.
  const String target = trimSafe(url);
  if (!startsWithIgnoreCase(target, "http://") && !startsWithIgnoreCase(target, "https://")) {
    desktopTrace("[DESKTOP][LOOKUP] list download refused: %s (http and https only)\n",
                 target.c_str());
    codeOut = -1;
    return fail("HTTP begin failed.");
  }
  if (!ensureLookupDirectory()) return fail("Could not create /lookup on the SD card.");
  storageRemove(path);
  fs::File file = storageOpen(path, "wb");
  if (!file) return fail(String("Could not open ") + path + " for writing.");
  auto discard = [&file, path]() {
    file.close();
    storageRemove(path);
  };

  NetworkGuard guard(HTTP_NETWORK_LOCK_WAIT_MS);
  if (!guard) {
    discard();
    codeOut = -98;
    return fail("Network is busy.");
  }
  HTTPClient http;
  WiFiClient plainClient;
  WiFiClientSecure secureClient;
  if (!beginHttpGet(http, plainClient, secureClient, target)) {
    discard();
    codeOut = -1;
    return fail("HTTP begin failed.");
  }
  http.addHeader("Accept", "text/html,text/plain,*/*");
  codeOut = http.GET();
  if (codeOut != 200) {
    http.end();
    discard();
    return fail(String("HTTP ") + String(codeOut));
  }
  Stream* body = http.getStreamPtr();
  if (!body) {
    http.end();
    discard();
    return fail("HTTP stream unavailable.");
  }
  long remaining = http.getSize();
  uint32_t lastProgress = millis();
  bool stalled = false;
  uint8_t piece[kDownloadPiece];
  while (http.connected() && (remaining > 0 || remaining == -1)) {
    const int available = body->available();
    if (available <= 0) {
      if ((uint32_t)(millis() - lastProgress) > kIdleLimitMs) {
        stalled = true;
        break;
      }
      delay(1);
      continue;
    }
    size_t want = std::min(static_cast<size_t>(available), sizeof(piece));
    if (remaining > 0) want = std::min(want, static_cast<size_t>(remaining));
    const size_t got = body->readBytes(piece, want);
    if (got == 0) continue;
    if (file.write(piece, got) != got) {
      http.end();
      discard();
      return fail("SD write failed while downloading.");
    }
    bytesOut += got;
    if (remaining > 0) remaining -= static_cast<long>(got);
    lastProgress = millis();
  }
  http.end();
  if (!file.close()) {
    storageRemove(path);
    return fail("SD write failed while downloading.");
  }
  if (bytesOut == 0) {
    storageRemove(path);
    return fail("HTTP 200 but no response body was received.");
  }
  // Only a whole body counts: a part of a list would replace the whole old one.
  if (stalled || remaining > 0) {
    storageRemove(path);
    return fail(String("Download stopped after ") + String(static_cast<unsigned long>(bytesOut)) +
                " bytes, before the whole body arrived.");
  }
  return true;
}

bool extractHtmlCellsFromRow(const String& row, String* cells, int maxCells, int& cellCount) {
  cellCount = 0;
  const std::string& s = row.str();
  size_t pos = 0;
  while (pos < s.size() && cellCount < maxCells) {
    const size_t td = s.find("<td", pos);
    const size_t th = s.find("<th", pos);
    const size_t start = std::min(td, th);
    if (start == std::string::npos) break;
    const size_t open = s.find('>', start);
    if (open == std::string::npos) break;
    const size_t closeTd = s.find("</td>", open + 1);
    const size_t closeTh = s.find("</th>", open + 1);
    const size_t close = std::min(closeTd, closeTh);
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

void processTargetListHtmlRows(Print& out, const String& mode, String& buffer, int& entryCount,
                               bool finalFlush) {
  std::string b = buffer.str();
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
      break;
    }
    if (start > 0) {
      b.erase(0, start);
      continue;
    }
    const size_t tagEnd = b.find('>', 3);
    if (tagEnd == std::string::npos) {
      if (b.size() > kRowTagLimit) keepTail(b);
      break;
    }
    const size_t rowEnd = findNoCase(b, "</tr>", tagEnd + 1);
    if (rowEnd == std::string::npos) {
      if (b.size() > kRowLimit) keepTail(b);
      break;
    }
    int cellCount = 0;
    if (extractHtmlCellsFromRow(String(b.substr(tagEnd + 1, rowEnd - tagEnd - 1)), cells, kMaxCells,
                                cellCount)) {
      writeTargetListEntriesFromCells(out, mode, cells, cellCount, entryCount);
    }
    b.erase(0, rowEnd + 5);
  }
  buffer = String(b);
}

bool writeTargetListFileFromBrakelHtmlFile(const String& mode, const char* rawPath,
                                           const char* finalPath, const char* tmpPath,
                                           int& entryCount) {
  if (!convertReady(rawPath, entryCount)) return false;
  fs::File raw = storageOpen(rawPath, "rb");
  if (!raw) return false;
  ListWriter writer(mode, finalPath, tmpPath);
  if (!writer) return false;
  String buffer;
  buffer.reserve(4096);
  char piece[kConvertPiece];
  for (;;) {
    const size_t got = raw.read(piece, sizeof(piece));
    if (got == 0) break;
    buffer += std::string(piece, strnlen(piece, got));
    processTargetListHtmlRows(writer.out(), mode, buffer, entryCount, false);
  }
  processTargetListHtmlRows(writer.out(), mode, buffer, entryCount, true);
  raw.close();
  return writer.finish(entryCount);
}

bool writeTargetListFileFromPlainTextFile(const String& mode, const char* rawPath,
                                          const char* finalPath, const char* tmpPath,
                                          int& entryCount) {
  if (!convertReady(rawPath, entryCount)) return false;
  fs::File raw = storageOpen(rawPath, "rb");
  if (!raw) return false;
  ListWriter writer(mode, finalPath, tmpPath);
  if (!writer) return false;
  TargetListLineReader reader(raw);
  String line;
  while (reader.next(line)) convertPlainLine(writer.out(), mode, line, entryCount);
  raw.close();
  return writer.finish(entryCount);
}

bool writeTargetListFileFromBrakelHtml(const String& mode, const String& payload,
                                       const char* finalPath, const char* tmpPath, int& entryCount) {
  entryCount = 0;
  if (!ensureLookupDirectory()) return false;
  ListWriter writer(mode, finalPath, tmpPath);
  if (!writer) return false;
  const std::string& s = payload.str();
  String cells[kMaxCells];
  size_t pos = 0;
  for (;;) {
    const size_t start = s.find("<tr", pos);
    if (start == std::string::npos) break;
    const size_t tagEnd = s.find('>', start);
    if (tagEnd == std::string::npos) break;
    const size_t rowEnd = s.find("</tr>", tagEnd + 1);
    if (rowEnd == std::string::npos) break;
    int cellCount = 0;
    if (extractHtmlCellsFromRow(String(s.substr(tagEnd + 1, rowEnd - tagEnd - 1)), cells, kMaxCells,
                                cellCount)) {
      writeTargetListEntriesFromCells(writer.out(), mode, cells, cellCount, entryCount);
    }
    pos = rowEnd + 5;
  }
  return writer.finish(entryCount);
}

bool writeTargetListFileFromPlainText(const String& mode, const String& payload,
                                      const char* finalPath, const char* tmpPath, int& entryCount) {
  entryCount = 0;
  if (!ensureLookupDirectory()) return false;
  ListWriter writer(mode, finalPath, tmpPath);
  if (!writer) return false;
  const std::string& s = payload.str();
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find('\n', pos);
    if (end == std::string::npos) end = s.size();
    convertPlainLine(writer.out(), mode, String(s.substr(pos, end - pos)), entryCount);
    pos = end + 1;
  }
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

bool downloadTargetListForMode(const String& mode, String* detailOut) {
  const String m = normalizeBrakelMode(mode);
  const String url = targetListUrlForMode(m);
  const char* finalPath = targetListFilePathForMode(m);
  const char* tmpPath = targetListTempFilePathForMode(m);
  const char* rawPath = targetListRawTempFilePathForMode(m);
  String detail;
  bool ok = false;
  if (url.isEmpty() || !*finalPath || !*tmpPath || !*rawPath) {
    detail = "No source URL or file path is configured.";
  } else {
    int code = 0;
    size_t bytes = 0;
    String error;
    if (!httpDownloadToSdFile(url, rawPath, code, bytes, &error)) {
      detail = String("Target list download failed for ") + m + " (HTTP " + String(code) + ")";
      if (!error.isEmpty()) detail += String(": ") + error;
      detail += ".";
    } else {
      int entries = 0;
      ok = writeTargetListFileFromBrakelHtmlFile(m, rawPath, finalPath, tmpPath, entries) ||
           writeTargetListFileFromPlainTextFile(m, rawPath, finalPath, tmpPath, entries);
      storageRemove(rawPath);
      if (ok) {
        clearTargetNameLookupCache();
        detail = String("Saved ") + String(entries) + " " + m + " target names to " + finalPath +
                 " from " + String(static_cast<unsigned long>(bytes)) + " downloaded bytes.";
      } else {
        detail = String("Could not convert target list for ") + m + " to SD format. Downloaded " +
                 String(static_cast<unsigned long>(bytes)) +
                 " bytes. Expected Brakel HTML or text lines like 262|Germany.";
      }
    }
  }
  if (detailOut) *detailOut = detail;
  return ok;
}
