#include "file_manager_paths.h"

#include <Arduino.h>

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
    const String name = child.name();
    const String childPath =
        name.startsWith("/") ? name : fileManagerJoinPath(p, name);
    child.close();
    if (!fileManagerRemoveRecursive(childPath)) {
      entry.close();
      return false;
    }
    delay(0);
  }
  entry.close();
  return storageRmdir(p);
}
