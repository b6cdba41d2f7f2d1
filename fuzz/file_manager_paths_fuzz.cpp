// The file manager's path rule from arbitrary bytes. The first byte chooses
// whether the root is allowed (bit 0) and how many of the last bytes form a
// name (the rest, up to 127); the bytes before the name are a path.
// What the rule gives is checked against a model of our own, written over
// components rather than text searches: never outside the root, never a
// control byte, normalising is idempotent, and the host path the storage
// would open names exactly the components that were checked.
#include <Arduino.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_paths.h"
#include "web/file_manager_paths.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool holdsControl(const std::string& text) {
  for (const char c : text) {
    if (isControl(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

std::vector<std::string> splitSlashes(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : text) {
    if (c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// The components a canonical path names, checking its form on the way: one
// leading slash, no empty, "." or ".." component, no backslash, no control byte.
std::vector<std::string> canonicalComponents(const std::string& path) {
  check(!path.empty() && path[0] == '/');
  check(!holdsControl(path));
  check(path.find('\\') == std::string::npos);
  if (path == "/") return {};
  std::vector<std::string> parts = splitSlashes(path.substr(1));
  // Resolved one by one from the root: the depth never drops below it, and
  // nothing here would even move it up.
  size_t depth = 0;
  for (const std::string& part : parts) {
    check(!part.empty() && part != "." && part != "..");
    ++depth;
  }
  check(depth == parts.size());
  check(path.back() != '/' && path.back() != ' ');
  return parts;
}

// What the rule should give, worked out over components: refused ("") for a
// control byte anywhere, for a "." or ".." component, for a first component
// beginning with two dots, and for the root where it is not allowed. Blanks at
// the ends of the text go, and so does every trailing component that is only
// blanks, with the blanks at the end of the last one.
std::string modelNormalize(const std::string& raw, bool allowRoot) {
  if (holdsControl(raw)) return "";
  size_t from = 0;
  size_t to = raw.size();
  while (from < to && raw[from] == ' ') ++from;
  while (to > from && raw[to - 1] == ' ') --to;
  std::string text = raw.substr(from, to - from);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  std::vector<std::string> parts;
  for (std::string& part : splitSlashes(text)) {
    if (!part.empty()) parts.push_back(std::move(part));
  }
  while (!parts.empty()) {
    std::string& last = parts.back();
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (!last.empty()) break;
    parts.pop_back();
  }
  for (const std::string& part : parts) {
    if (part == "." || part == "..") return "";
  }
  if (!parts.empty() && parts.front().compare(0, 2, "..") == 0) return "";
  if (parts.empty()) return allowRoot ? "/" : "";
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out;
}

// The storage opens the host path it maps the text to; that must name the
// very components that were checked (or be refused as a whole, as for ":").
void checkStorageOpensWhatWasChecked(const std::string& path, const std::vector<std::string>& parts) {
  std::vector<std::string> host;
  const bool accepted = desktopPathComponents(path, host);
  const std::string mapped = SD.mapPath(path.c_str());
  if (path.find(':') != std::string::npos) {
    check(!accepted && mapped.empty());
    return;
  }
  check(accepted && host == parts);
  std::string expected = SD.root();
  for (const std::string& part : parts) expected += "/" + part;
  check(mapped == expected);
}

void checkPath(const std::string& raw, bool allowRoot) {
  const String normalized = fileManagerNormalizePath(String(raw), allowRoot);
  const std::string& out = normalized.str();
  check(out == modelNormalize(raw, allowRoot));
  if (holdsControl(raw)) check(out.empty());
  if (out.empty()) return;
  check(allowRoot || out != "/");
  const std::vector<std::string> parts = canonicalComponents(out);
  check(fileManagerNormalizePath(normalized, allowRoot) == normalized);
  check(fileManagerNormalizePath(normalized, true) == normalized);
  checkStorageOpensWhatWasChecked(out, parts);
}

void checkSafeName(const std::string& raw) {
  const String safe = fileManagerSafeName(String(raw));
  const std::string& s = safe.str();
  check(fileManagerSafeName(safe) == safe);
  if (s.empty()) return;
  check(!holdsControl(s));
  check(s.find_first_of("\\/:*?\"<>|") == std::string::npos);
  check(s.find("..") == std::string::npos && s != ".");
  check(s.front() != ' ' && s.back() != ' ');
}

void checkJoin(const std::string& dir, const std::string& name) {
  const String joined = fileManagerJoinPath(String(dir), String(name));
  const String folder = fileManagerNormalizePath(String(dir), true);
  const String safe = fileManagerSafeName(String(name));
  check(joined.isEmpty() == (folder.isEmpty() || safe.isEmpty()));
  if (joined.isEmpty()) return;
  const std::string& out = joined.str();
  const std::vector<std::string> parts = canonicalComponents(out);
  // One level below the folder, under the safe name: never a second level.
  check(!parts.empty() && parts.back() == safe.str());
  check(fileManagerParentPath(joined) == folder);
  check(fileManagerBaseName(joined) == safe);
  check(fileManagerNormalizePath(joined, false) == joined);
  check(fileManagerPathNamesSafe(joined) == fileManagerPathNamesSafe(folder));
  checkStorageOpensWhatWasChecked(out, parts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool allowRoot = (data[0] & 1) != 0;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t nameLength = std::min<size_t>(data[0] >> 1, rest.size());
  const std::string path = rest.substr(0, rest.size() - nameLength);
  const std::string name = rest.substr(rest.size() - nameLength);
  checkPath(path, allowRoot);
  checkPath(rest, !allowRoot);
  checkSafeName(name);
  checkJoin(path, name);
  return 0;
}
