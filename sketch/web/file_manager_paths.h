#pragma once
// What every file-manager request shares: the canonical form of a storage path
// (no "." or ".." segment ever passes), the safe form of one name, the size
// text and content type of a file, the JSON replies, and removing a tree.
// Every path or name from a request or an archive goes through these first.

#include <Arduino.h>

// True when the text holds a NUL or another control byte (0-31, 127). Every
// path and name a request or an archive brings is refused for it, whole:
// the storage would read a name only up to a NUL, so the name checked and
// the name opened could differ.
bool fileManagerHasControlByte(const String& text);
// The refusal's words, as every file-manager request gives them (status 400).
extern const char FILE_MANAGER_CONTROL_BYTE_ERROR[];

// True when the text is well-formed UTF-8. A name that is not could not be
// listed in JSON, so a request may not make one.
bool fileManagerIsUtf8(const String& text);
// The refusal of a path or name that is not UTF-8 (status 400).
extern const char FILE_MANAGER_NOT_UTF8_ERROR[];
// A name as the list shows it: each byte that starts no UTF-8 sequence as U+FFFD.
String fileManagerShownName(const String& name);
// The path that reaches the entry `name` (as the folder holds it) of the
// canonical folder `dir`; "" when no request could name it (not UTF-8, a
// control byte, ":" or "\", blanks at an end, "." or "..").
String fileManagerEntryPath(const String& dir, const String& name);

// "/a/b" or "/" (only with allowRoot); "" when refused, also for any text
// holding a control byte. Its own result normalises to itself.
String fileManagerNormalizePath(const String& path, bool allowRoot);
// One component: \ / : * ? " < > | and control bytes become "_", ".." runs
// become "_"; blanks, tabs, CR and LF trimmed. May come out empty (also a
// lone ".").
String fileManagerSafeName(const String& name);
// True when each component of the canonical path is its own safe name: what
// is made under that path is listed, read and removed under the same names.
bool fileManagerPathNamesSafe(const String& path);
// The refusal of a path that fails that rule (status 400).
extern const char FILE_MANAGER_UNSAFE_NAME_ERROR[];
// True when the canonical path is the import buffer's name or lies below it.
// Nothing may be made there: the start removes only a file of that name, and
// delete and rename refuse it, so what was made would outlive its maker or
// vanish unannounced.
bool fileManagerPathAtImportName(const String& path);
// The refusal of such a path (status 403).
extern const char FILE_MANAGER_IMPORT_NAME_ERROR[];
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
