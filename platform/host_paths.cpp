/*
 * Splits host path text into components and does folder work on the host: existence checks,
 * listing, removal and creation. Every function first turns "\" into "/" through
 * desktopNormalizePath. The existence and folder checks use lstat, so a link in the last component
 * is reported as itself. desktopCreateDirs makes each prefix in turn through desktopMkdirOne, and
 * desktopCreateParentDirs does the same for everything before the last slash.
 */
#include "host_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool desktopPathComponents(const std::string& path, std::vector<std::string>& parts) {
  parts.clear();
  // Normalised first, checked after: "\" must never slip past as a separator.
  const std::string p = desktopNormalizePath(path);
  if (p.find(':') != std::string::npos) return false;
  size_t start = 0;
  // "<=" also visits the part after the last slash: "a/b" yields "a", then "b" with slash at size,
  // then start 4 ends the loop.
  while (start <= p.size()) {
    size_t slash = p.find('/', start);
    if (slash == std::string::npos) slash = p.size();
    std::string part = p.substr(start, slash - start);
    if (part == "..") {
      // Cleared so a refused path leaves no partial components for the caller.
      parts.clear();
      return false;
    }
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = slash + 1;
  }
  return true;
}

std::string desktopNormalizePath(const std::string& path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string desktopBaseName(const std::string& path) {
  std::string p = desktopNormalizePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") return p;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::vector<std::string> desktopListNames(int dirFd) {
  std::vector<std::string> names;
  // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate keeps
  // the caller's descriptor open.
  int copy = ::dup(dirFd);
  if (copy < 0) return names;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return names;
  }
  ::rewinddir(dir);
  while (struct dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool desktopPathExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(desktopNormalizePath(path).c_str(), &st) == 0;
}

bool desktopPathIsDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::lstat(desktopNormalizePath(path).c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

std::vector<std::string> desktopListDirectory(const std::string& dir) {
  std::string folder = desktopNormalizePath(dir);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::vector<std::string> entries;
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return entries;
  for (const std::string& name : desktopListNames(fd)) {
    // Avoids a doubled slash when listing the root.
    entries.push_back(folder == "/" ? "/" + name : folder + "/" + name);
  }
  ::close(fd);
  return entries;
}

bool desktopRemovePath(const std::string& path) {
  std::string p = desktopNormalizePath(path);
  if (p.empty()) return false;
  int rc = desktopPathIsDirectory(p) ? ::rmdir(p.c_str()) : ::unlink(p.c_str());
  // Also counts as success when the path is gone anyway, for example when it never existed.
  return rc == 0 || !desktopPathExists(p);
}

bool desktopMkdirOne(const std::string& path) {
  std::string p = desktopNormalizePath(path);
  // An existing path counts as done even when it is a file; EEXIST covers a folder made meanwhile.
  if (p.empty() || desktopPathExists(p)) return true;
  return ::mkdir(p.c_str(), DESKTOP_FOLDER_MODE) == 0 || errno == EEXIST;
}

bool desktopCreateDirs(const std::string& path) {
  std::string p = desktopNormalizePath(path);
  if (p.empty()) return true;
  std::string prefix;
  for (size_t i = 0; i < p.size(); ++i) {
    // Results for prefixes are ignored; only the final check decides. "a/b/c" makes "a", then
    // "a/b", then "a/b/c" at the end.
    if (p[i] == '/' && !prefix.empty()) desktopMkdirOne(prefix);
    prefix += p[i];
  }
  return desktopMkdirOne(p) && desktopPathIsDirectory(p);
}

bool desktopCreateParentDirs(const std::string& path) {
  std::string p = desktopNormalizePath(path);
  size_t slash = p.rfind('/');
  // A slash at 0 means the parent is the root, which needs nothing made.
  if (slash == std::string::npos || slash == 0) return true;
  return desktopCreateDirs(p.substr(0, slash));
}
