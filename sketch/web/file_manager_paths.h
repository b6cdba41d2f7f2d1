#pragma once
// What every file-manager request shares: the canonical form of a storage path
// (no "." or ".." segment ever passes), the safe form of one name, the size
// text and content type of a file, the JSON replies, and removing a tree.
// Every path or name from a request or an archive goes through these first.

#include <Arduino.h>

// "/a/b" or "/" (only with allowRoot); "" when refused.
String fileManagerNormalizePath(const String& path, bool allowRoot);
// One component: \ / : * ? " < > | and control bytes become "_", ".." runs
// become "_"; blanks, tabs, CR and LF trimmed. May come out empty.
String fileManagerSafeName(const String& name);
// The child path, or "" when the folder is refused or the name comes out empty.
String fileManagerJoinPath(const String& dir, const String& name);
String fileManagerParentPath(const String& path);
String fileManagerBaseName(const String& path);
// "512 B", "1.5 KB", "5.00 MB".
String fileManagerByteText(uint64_t bytes);
String fileManagerMimeType(const String& path);

// The reply to the request being served: never cached, application/json.
void fileManagerSendJson(int code, const String& json);
// {"ok":false,"error":message}
void fileManagerSendError(int code, const String& message);
// A file, a link (as itself) or a folder with all it holds; true when gone,
// also when it never was. The root is never removed.
bool fileManagerRemoveRecursive(const String& path);
