#include "file_manager_paths.h"

#include <Arduino.h>

#include "state/app_config.h"
#include "state/config_file.h"  // jsonEscape

namespace {

bool isEdgeBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

String trimEdges(const String& text) {
  const std::string& s = text.str();
  size_t from = 0;
  size_t to = s.size();
  while (from < to && isEdgeBlank(s[from])) ++from;
  while (to > from && isEdgeBlank(s[to - 1])) --to;
  return String(s.substr(from, to - from));
}

void replaceAll(std::string& s, const std::string& what, const std::string& with) {
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
}

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

struct MimeRow {
  const char* endings[5];
  const char* type;
};

const MimeRow kMimeTable[] = {
    {{".html", ".htm"}, "text/html"},
    {{".css"}, "text/css"},
    {{".js"}, "application/javascript"},
    {{".json"}, "application/json"},
    {{".txt", ".log", ".csv", ".ini", ".cfg"}, "text/plain"},
    {{".png"}, "image/png"},
    {{".jpg", ".jpeg"}, "image/jpeg"},
    {{".gif"}, "image/gif"},
    {{".svg"}, "image/svg+xml"},
    {{".ico"}, "image/x-icon"},
    {{".pdf"}, "application/pdf"},
    {{".zip"}, "application/zip"},
};

}  // namespace

const char FILE_MANAGER_CONTROL_BYTE_ERROR[] = "Paths and names cannot hold control characters.";
const char FILE_MANAGER_UNSAFE_NAME_ERROR[] =
    "File and folder names cannot hold \\ : * ? \" < > | or two dots in a row.";

const char FILE_MANAGER_NOT_UTF8_ERROR[] = "File and folder names must be UTF-8 text.";

namespace {

// The length of the well-formed UTF-8 sequence at text[at], or 0: no overlong
// form, no surrogate, nothing above U+10FFFF.
size_t utf8SequenceAt(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[at + i]);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace

bool fileManagerIsUtf8(const String& text) {
  const std::string& s = text.str();
  for (size_t at = 0; at < s.size();) {
    const size_t n = utf8SequenceAt(s, at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

String fileManagerShownName(const String& name) {
  const std::string& s = name.str();
  std::string out;
  out.reserve(s.size());
  for (size_t at = 0; at < s.size();) {
    const size_t n = utf8SequenceAt(s, at);
    if (n == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD for each byte that starts no sequence
      ++at;
    } else {
      out.append(s, at, n);
      at += n;
    }
  }
  return String(out);
}

String fileManagerEntryPath(const String& dir, const String& name) {
  const std::string& n = name.str();
  if (n.empty() || !fileManagerIsUtf8(name) || fileManagerHasControlByte(name)) return "";
  // The storage refuses any path holding ":", and "\" would read as a separator.
  if (n.find_first_of(":\\/") != std::string::npos) return "";
  const String path = (dir == "/" ? dir : dir + "/") + name;
  // Blanks at an end, "." or ".." would be trimmed or refused on the way back.
  if (fileManagerNormalizePath(path, false) != path) return "";
  return path;
}

bool fileManagerHasControlByte(const String& text) {
  for (const char ch : text.str()) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

String fileManagerNormalizePath(const String& path, bool allowRoot) {
  // Refused whole, before any trimming: the storage would stop reading a name
  // at a NUL, and the text checked must be the text used.
  if (fileManagerHasControlByte(path)) return "";
  std::string p = trimEdges(path).str();
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.empty() || p[0] != '/') p.insert(p.begin(), '/');
  // One pass collapses every run of slashes.
  std::string collapsed;
  collapsed.reserve(p.size());
  for (char c : p) {
    if (c == '/' && !collapsed.empty() && collapsed.back() == '/') continue;
    collapsed += c;
  }
  p.swap(collapsed);
  // Blanks that a dropped slash leaves at the end go too, or normalising the
  // result again would trim them and name another path.
  while (p.size() > 1 && (p.back() == '/' || p.back() == ' ')) p.pop_back();
  // Only after that ending is settled: "/a/. /" must not come out as "/a/.".
  // Every component follows a "/" now, so these catch each dot segment.
  if (p.find("/../") != std::string::npos || endsWith(p, "/..") || p.compare(0, 3, "/..") == 0 ||
      p.find("/./") != std::string::npos || endsWith(p, "/.")) {
    return "";
  }
  if (!allowRoot && p == "/") return "";
  return String(p);
}

String fileManagerSafeName(const String& name) {
  std::string s = trimEdges(name).str();
  for (char& ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Control bytes too: no CR or LF may reach a file name or a header.
    if (std::strchr("\\/:*?\"<>|", ch) != nullptr || c < 0x20 || c == 0x7F) ch = '_';
  }
  while (s.find("..") != std::string::npos) replaceAll(s, "..", "_");
  // "." names the folder itself, never an entry in it.
  if (s == ".") s.clear();
  return String(s);
}

bool fileManagerPathAtImportName(const String& path) {
  const String name(IMPORT_CONFIG_TEMP_FILE);
  return path == name || path.startsWith(name + "/");
}

const char FILE_MANAGER_IMPORT_NAME_ERROR[] =
    "This protected system file cannot be created or replaced from the file manager.";

bool fileManagerPathNamesSafe(const String& path) {
  const std::string& p = path.str();
  size_t from = 1;
  while (from < p.size()) {
    size_t slash = p.find('/', from);
    if (slash == std::string::npos) slash = p.size();
    const String part(p.substr(from, slash - from));
    if (fileManagerSafeName(part) != part) return false;
    from = slash + 1;
  }
  return true;
}

String fileManagerJoinPath(const String& dir, const String& name) {
  const String d = fileManagerNormalizePath(dir, true);
  const String n = fileManagerSafeName(name);
  if (d.isEmpty() || n.isEmpty()) return "";
  return d == "/" ? "/" + n : d + "/" + n;
}

String fileManagerParentPath(const String& path) {
  std::string p = path.str();
  if (p.empty() || p == "/") return "/";
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return String(p.substr(0, slash));
}

String fileManagerBaseName(const String& path) {
  const std::string& p = path.str();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? path : String(p.substr(slash + 1));
}

String fileManagerByteText(uint64_t bytes) {
  if (bytes >= 1048576) return String(static_cast<float>(bytes) / 1048576.0f, 2) + " MB";
  if (bytes >= 1024) return String(static_cast<float>(bytes) / 1024.0f, 1) + " KB";
  return String(static_cast<unsigned long long>(bytes)) + " B";
}

String fileManagerMimeType(const String& path) {
  std::string lower = path.str();
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (const MimeRow& row : kMimeTable) {
    for (const char* ending : row.endings) {
      if (ending && endsWith(lower, ending)) return row.type;
    }
  }
  return "application/octet-stream";
}

void fileManagerSendJson(int code, const String& json) {
  server.sendHeader("Cache-Control", "no-store, no-cache, must-revalidate, max-age=0");
  server.send(code, "application/json", json);
}

void fileManagerSendError(int code, const String& message) {
  fileManagerSendJson(code, "{\"ok\":false,\"error\":\"" + jsonEscape(message) + "\"}");
}

bool fileManagerRemoveRecursive(const String& path) {
  const String p = fileManagerNormalizePath(path, false);
  if (p.isEmpty()) return false;
  fs::File entry = storageOpen(p, "rb");
  // Not openable: missing, or a link, which the storage removes as itself.
  if (!entry) return storageRemove(p);
  if (!entry.isDirectory()) {
    entry.close();
    return storageRemove(p);
  }
  for (fs::File child = entry.openNextFile(); child; child = entry.openNextFile()) {
    // Under its own name: a name the storage cannot reach keeps the folder.
    const String childPath = fileManagerEntryPath(p, child.name());
    child.close();
    if (childPath.isEmpty() || !fileManagerRemoveRecursive(childPath)) {
      entry.close();
      return false;
    }
    delay(0);
  }
  entry.close();
  return storageRmdir(p);
}
