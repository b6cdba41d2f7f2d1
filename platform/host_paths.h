#pragma once
// Platform-private: host paths (relative to the working folder, or absolute in
// tests) as plain text and folders. Opening files lives in host_files.h.

#include <string>
#include <vector>

// Mode of every folder the platform makes; the storage root alone is owner-only.
constexpr unsigned DESKTOP_FOLDER_MODE = 0755;

// The one rule for a path that must stay below its folder: "\" counts as "/",
// empty and "." components drop out, and a ".." component or a ":" anywhere
// refuses the path.
bool desktopPathComponents(const std::string& path, std::vector<std::string>& parts);

// Path text helpers: every "\" as "/"; the last component.
std::string desktopNormalizePath(const std::string& path);
std::string desktopBaseName(const std::string& path);

// Entry names of an open folder without "." and "..", sorted by bytes; the
// descriptor stays open and usable.
std::vector<std::string> desktopListNames(int dirFd);

// Host helpers over host paths; the storage's own root handling uses them.
// None of them follows a link in the last component.
bool desktopPathExists(const std::string& path);
bool desktopPathIsDirectory(const std::string& path);
std::vector<std::string> desktopListDirectory(const std::string& dir);
bool desktopRemovePath(const std::string& path);
bool desktopMkdirOne(const std::string& path);
bool desktopCreateDirs(const std::string& path);
bool desktopCreateParentDirs(const std::string& path);
