#include "file_manager_api.h"

#include <Arduino.h>

#include <initializer_list>

#include "file_manager_paths.h"
#include "state/app_config.h"
#include "state/config_file.h"  // jsonEscape

namespace {

String argOr(const char* name, const char* fallback) {
  return server.hasArg(name) ? server.arg(name) : String(fallback);
}

String jsonText(const String& text) { return "\"" + jsonEscape(text) + "\""; }

void sendOk() { fileManagerSendJson(200, "{\"ok\":true}"); }

const char kProtectedRenameError[] = "This protected system file cannot be renamed from the file manager.";

bool isProtectedFile(const String& canonicalPath) {
  return canonicalPath == CONFIG_FILE || canonicalPath == IMPORT_CONFIG_TEMP_FILE;
}

// True (and the 400 sent) when any of the named arguments holds a control
// byte anywhere, ends included: such a request touches nothing. Download and
// read answer in plain text, the others in JSON.
bool refuseControlBytes(std::initializer_list<const char*> names, bool plainText) {
  for (const char* name : names) {
    if (!server.hasArg(name) || !fileManagerHasControlByte(server.arg(name))) continue;
    if (plainText) {
      server.send(400, "text/plain", FILE_MANAGER_CONTROL_BYTE_ERROR);
    } else {
      fileManagerSendError(400, FILE_MANAGER_CONTROL_BYTE_ERROR);
    }
    return true;
  }
  return false;
}

// True (and the 400 sent) when one of the arguments is not UTF-8: a name made
// so could not be listed, and a folder so named is never listed as one to open.
bool refuseNonUtf8(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!server.hasArg(name) || fileManagerIsUtf8(server.arg(name))) continue;
    fileManagerSendError(400, FILE_MANAGER_NOT_UTF8_ERROR);
    return true;
  }
  return false;
}

// A download's Content-Disposition: an ASCII stand-in in quotes for old
// readers, and the real name percent-encoded. Nothing of the name can end
// the header or the quoted text.
String attachmentHeader(const String& name) {
  static const char kHex[] = "0123456789ABCDEF";
  String plain;
  String encoded;
  for (const char ch : name.str()) {
    const unsigned char c = static_cast<unsigned char>(ch);
    plain += (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') ? '_' : ch;
    if (std::isalnum(c) || std::strchr("!#$&+-.^_`|~", ch) != nullptr) {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

// The file at `p` (the root refused), open for reading; a text/plain failure
// has been sent when it is not a readable file.
fs::File openRequestedFile(String& path) {
  if (refuseControlBytes({"p"}, true)) return fs::File();
  path = fileManagerNormalizePath(argOr("p", ""), false);
  if (path.isEmpty()) {
    server.send(400, "text/plain", "Invalid path");
    return fs::File();
  }
  fs::File file = storageOpen(path, "rb");
  if (!file || file.isDirectory()) {
    if (file) file.close();
    server.send(404, "text/plain", "File not found");
    return fs::File();
  }
  return file;
}

}  // namespace

void handleFileManagerList() {
  if (refuseControlBytes({"p"}, false) || refuseNonUtf8({"p"})) return;
  const String path = fileManagerNormalizePath(argOr("p", "/"), true);
  if (path.isEmpty()) {
    fileManagerSendError(400, "Invalid path.");
    return;
  }
  fs::File dir = storageOpen(path, "rb");
  if (!dir || !dir.isDirectory()) {
    if (dir) dir.close();
    fileManagerSendError(404, "Folder not found.");
    return;
  }
  String json;
  json.reserve(12000);
  json += "{\"ok\":true,\"path\":" + jsonText(path) +
          ",\"parent\":" + jsonText(fileManagerParentPath(path)) + ",\"items\":[";
  bool first = true;
  for (fs::File entry = dir.openNextFile(); entry; entry = dir.openNextFile()) {
    // Every entry under the name it has; one no request could name is shown,
    // valid JSON, and marked so nothing is tried on it.
    const String name = entry.name();
    const String entryPath = fileManagerEntryPath(path, name);
    const String shown = fileManagerShownName(name);
    const bool folder = entry.isDirectory();
    const uint32_t size = folder ? 0 : static_cast<uint32_t>(entry.size());
    if (!first) json += ",";
    first = false;
    const String shownPath = entryPath.isEmpty() ? (path == "/" ? path : path + "/") + shown : entryPath;
    json += "{\"name\":" + jsonText(shown) + ",\"path\":" + jsonText(shownPath) +
            ",\"dir\":" + (folder ? "true" : "false") + ",\"size\":" + String(size) +
            ",\"sizeText\":" + jsonText(folder ? String("Folder") : fileManagerByteText(size));
    if (entryPath.isEmpty()) json += ",\"actionable\":false";
    json += "}";
    entry.close();
    delay(0);
  }
  dir.close();
  json += "]}";
  fileManagerSendJson(200, json);
}

void handleFileManagerDownload() {
  String path;
  fs::File file = openRequestedFile(path);
  if (!file) return;
  String name = fileManagerBaseName(path);
  if (name.isEmpty()) name = "download.bin";
  server.sendHeader("Cache-Control", "no-store");
  server.sendHeader("Content-Disposition", attachmentHeader(name));
  server.streamFile(file, fileManagerMimeType(path));
  file.close();
}

void handleFileManagerRead() {
  String path;
  fs::File file = openRequestedFile(path);
  if (!file) return;
  if (file.size() > FILE_MANAGER_EDIT_LIMIT) {
    file.close();
    server.send(413, "text/plain",
                "File is too large for browser editing on the ESP32. Download it instead.");
    return;
  }
  const String text = file.readString();
  file.close();
  server.sendHeader("Cache-Control", "no-store");
  server.send(200, "text/plain; charset=utf-8", text);
}

void handleFileManagerSave() {
  if (refuseControlBytes({"p"}, false) || refuseNonUtf8({"p"})) return;
  const String path = fileManagerNormalizePath(argOr("p", ""), false);
  if (path.isEmpty()) {
    fileManagerSendError(400, "Invalid path.");
    return;
  }
  // A name the list would show changed could never be read or removed again.
  if (!fileManagerPathNamesSafe(path)) {
    fileManagerSendError(400, FILE_MANAGER_UNSAFE_NAME_ERROR);
    return;
  }
  if (fileManagerPathAtImportName(path)) {
    fileManagerSendError(403, FILE_MANAGER_IMPORT_NAME_ERROR);
    return;
  }
  if (!server.hasArg("content")) {
    fileManagerSendError(400, "Missing file content.");
    return;
  }
  const String content = server.arg("content");
  if (content.length() > FILE_MANAGER_EDIT_LIMIT) {
    fileManagerSendError(413, "File is too large for browser editing on this ESP32.");
    return;
  }
  // The new content lands beside the file and replaces it whole at commit.
  fs::File file = storageOpenReplacement(path);
  if (!file) {
    fileManagerSendError(500, "Could not open temporary file for writing.");
    return;
  }
  const size_t written =
      file.write(reinterpret_cast<const uint8_t*>(content.c_str()), content.length());
  // Flushed here: a write the disk refuses is a write failure, not a failed replace.
  if (written != content.length() || !file.flush()) {
    file.close();
    fileManagerSendError(500, "Could not write the full file.");
    return;
  }
  if (!file.commit()) {
    fileManagerSendError(500, "Could not replace the original file.");
    return;
  }
  sendOk();
}

void handleFileManagerDelete() {
  if (refuseControlBytes({"p"}, false)) return;
  const String path = fileManagerNormalizePath(argOr("p", ""), false);
  if (path.isEmpty()) {
    fileManagerSendError(400, "Invalid path.");
    return;
  }
  if (isProtectedFile(path)) {
    fileManagerSendError(403, "This protected system file cannot be deleted from the file manager.");
    return;
  }
  // Only what was there can be deleted: a path that names nothing is no success.
  if (!storageExists(path)) {
    fileManagerSendError(404, "File or folder not found.");
    return;
  }
  if (fileManagerRemoveRecursive(path)) {
    sendOk();
  } else {
    fileManagerSendError(500, "Delete failed.");
  }
}

void handleFileManagerMkdir() {
  if (refuseControlBytes({"dir", "name"}, false) || refuseNonUtf8({"dir", "name"})) return;
  const String dir = fileManagerNormalizePath(argOr("dir", "/"), true);
  const String safe = fileManagerSafeName(argOr("name", ""));
  const String path = fileManagerJoinPath(dir, safe);
  if (dir.isEmpty() || safe.isEmpty() || path.isEmpty()) {
    fileManagerSendError(400, "Invalid folder name.");
    return;
  }
  if (!fileManagerPathNamesSafe(dir)) {
    fileManagerSendError(400, FILE_MANAGER_UNSAFE_NAME_ERROR);
    return;
  }
  if (fileManagerPathAtImportName(path)) {
    fileManagerSendError(403, FILE_MANAGER_IMPORT_NAME_ERROR);
    return;
  }
  if (storageMkdir(path)) {
    sendOk();
  } else {
    fileManagerSendError(500, "Could not create folder.");
  }
}

void handleFileManagerRename() {
  if (refuseControlBytes({"p", "name"}, false) || refuseNonUtf8({"name"})) return;
  const String path = fileManagerNormalizePath(argOr("p", ""), false);
  const String safe = fileManagerSafeName(argOr("name", ""));
  const String toPath = fileManagerJoinPath(fileManagerParentPath(path), safe);
  if (path.isEmpty() || safe.isEmpty() || toPath.isEmpty()) {
    fileManagerSendError(400, "Invalid rename request.");
    return;
  }
  // Moving one away would delete it under another name; moving onto one
  // would replace it.
  if (isProtectedFile(path) || isProtectedFile(toPath)) {
    fileManagerSendError(403, kProtectedRenameError);
    return;
  }
  if (storageExists(toPath)) {
    fileManagerSendError(409, "A file or folder with that name already exists.");
    return;
  }
  if (storageRename(path, toPath)) {
    fileManagerSendJson(200, "{\"ok\":true,\"path\":" + jsonText(toPath) + "}");
  } else {
    fileManagerSendError(500, "Rename failed.");
  }
}
