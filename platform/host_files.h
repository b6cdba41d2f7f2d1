#pragma once
// Platform-private: opening host paths (relative to the working folder, or
// absolute in tests). The sketch reaches files through storage paths only.

#include <string>

#include "storage_fs.h"

// Opens a host path. A relative one is walked from the working folder under the
// rule of desktopPathComponents (host_paths.h) without following any link; for
// an absolute one only the last component is guarded. Write and append modes
// create missing folders.
fs::File desktopOpenHostFile(const std::string& hostPath, const char* mode);
