#pragma once
// Platform-private: host paths (relative to the working folder, or absolute in
// tests). The sketch reaches files through storage paths only.

#include <string>
#include <vector>

#include "storage_fs.h"

// The one rule for a path that must stay below its folder: "\" counts as "/",
// empty and "." components drop out, and a ".." component or a ":" anywhere
// refuses the path.
bool desktopPathComponents(const std::string& path, std::vector<std::string>& parts);

// Opens a host path. A relative one is walked from the working folder under the
// rule above without following any link; for an absolute one only the last
// component is guarded. Write and append modes create missing folders.
fs::File desktopOpenHostFile(const std::string& hostPath, const char* mode);

// Host helpers over host paths (relative to the working folder or absolute);
// the storage's own root handling uses them. None of them follows a link in
// the last component.
bool desktopPathExists(const std::string& path);
bool desktopPathIsDirectory(const std::string& path);
std::vector<std::string> desktopListDirectory(const std::string& dir);
bool desktopRemovePath(const std::string& path);
bool desktopMkdirOne(const std::string& path);
bool desktopCreateDirs(const std::string& path);
bool desktopCreateParentDirs(const std::string& path);
