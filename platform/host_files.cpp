/*
 * Opens host files for the fs layer and reads whole files up to the same cap as network bodies.
 * The path is normalized and split into components, and File::openBelow opens them below a root;
 * an absolute path instead opens its last component below its parent folder. readWhole goes
 * through open, so it follows the same path rules.
 */
#include "host_files.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop_trace.h"
#include "host_paths.h"
#include "http_body_cap.h"  // files get the same cap as network bodies

namespace fs {

struct HostFiles {
  static File open(const std::string& hostPath, const char* mode) {
    File file;
    const std::string p = desktopNormalizePath(hostPath);
    if (!p.empty() && p[0] == '/') {
      // Absolute paths come from tests only; the last component is still guarded.
      std::string folder = p;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      // Example: "/a/b/" trims to "/a/b", giving leaf "b" and folder "/a"; "/x" gives folder "/";
      // a bare "/" passes no component.
      size_t slash = folder.rfind('/');
      std::string leaf = folder.substr(slash + 1);
      folder = slash == 0 ? "/" : folder.substr(0, slash);
      std::vector<std::string> parts;
      if (!leaf.empty()) parts.push_back(leaf);
      file.openBelow(folder, parts, mode, false);
      return file;
    }
    std::vector<std::string> parts;
    if (desktopPathComponents(p, parts)) file.openBelow("", parts, mode, false);
    return file;
  }

  static std::string readWhole(const std::string& path, bool* ok) {
    std::string data;
    File file = open(path, "rb");
    // Directories and files without a stream give empty data, with ok left false.
    if (!file || file.isDirectory() || !file.f_) return data;
    // Checked before reserve, so no buffer is sized for a file above the cap.
    if (file.size() > DESKTOP_HTTP_MAX_BODY) return tooLarge(path);
    data.reserve(file.size());
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.f_)) > 0) {
      if (data.size() + got > DESKTOP_HTTP_MAX_BODY) return tooLarge(path);  // it grew meanwhile
      data.append(block, got);
    }
    // A read error drops what was read.
    if (std::ferror(file.f_)) return std::string();
    if (ok) *ok = true;
    return data;
  }

  static std::string tooLarge(const std::string& path) {
    desktopTrace("[DESKTOP][FS] read refused: %s is larger than %zu bytes\n", path.c_str(),
                 DESKTOP_HTTP_MAX_BODY);
    return std::string();
  }
};

}  // namespace fs

fs::File desktopOpenHostFile(const std::string& hostPath, const char* mode) {
  return fs::HostFiles::open(hostPath, mode);
}

std::string desktopReadWholeFile(const std::string& path, bool* ok) {
  // ok starts false, so every early return in readWhole reports failure.
  if (ok) *ok = false;
  return fs::HostFiles::readWhole(path, ok);
}
