#include "storage_fs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kRootMode = 0700;    // the storage may hold passwords and keys
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0600;

class Fd {
public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
};

std::vector<std::string> splitComponents(const std::string& rel) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    std::string part = rel.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }
  return parts;
}

// The storage path without its leading slashes; false when it would leave the root.
bool storageRelative(const char* path, std::string& rel) {
  std::string p = desktopNormalizePath(path ? path : "");
  size_t first = p.find_first_not_of('/');
  rel = first == std::string::npos ? std::string() : p.substr(first);
  if (rel.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    if (rel.compare(start, slash - start, "..") == 0 && slash - start == 2) return false;
    start = slash + 1;
  }
  return true;
}

bool createRoot(const std::string& root) {
  if (!desktopCreateParentDirs(root)) return false;
  if (::mkdir(root.c_str(), kRootMode) != 0 && errno != EEXIST) return false;
  return desktopPathIsDirectory(root) || desktopPathExists(root);
}

// The root itself may be a link (a user may keep the storage elsewhere).
Fd openRoot(const std::string& root, bool create) {
  const std::string dir = root.empty() ? "." : root;
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd && create && errno == ENOENT && createRoot(dir)) {
    fd = Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  return fd;
}

// Walks the first `count` components below the root, never through a link;
// creates missing folders when asked.
Fd walkFolders(const std::string& root, const std::vector<std::string>& parts, size_t count,
               bool create) {
  Fd dir = openRoot(root, create);
  for (size_t i = 0; dir && i < count; ++i) {
    const char* name = parts[i].c_str();
    int next = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && create && errno == ENOENT) {
      if (::mkdirat(dir.get(), name, kFolderMode) == 0 || errno == EEXIST) {
        next = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
    }
    dir = Fd(next);
  }
  return dir;
}

struct Target {
  Fd parent;         // folder that holds the leaf
  std::string leaf;  // empty: the root itself
};

Target locate(const std::string& root, const std::string& rel, bool createParents) {
  std::vector<std::string> parts = splitComponents(rel);
  Target t;
  if (parts.empty()) {
    t.parent = openRoot(root, createParents);
    return t;
  }
  t.parent = walkFolders(root, parts, parts.size() - 1, createParents);
  t.leaf = parts.back();
  return t;
}

bool leafStat(const Target& t, struct stat& st) {
  if (!t.parent) return false;
  if (t.leaf.empty()) return ::fstat(t.parent.get(), &st) == 0;
  return ::fstatat(t.parent.get(), t.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::vector<std::string> listNames(int dirFd) {
  std::vector<std::string> names;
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

int openFlagsFor(const char* mode, bool& ok) {
  ok = true;
  bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      return plus ? O_RDWR : O_RDONLY;
    case 'w':
      return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a':
      return (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default:
      ok = false;
      return 0;
  }
}

std::string joinPath(const std::string& root, const std::string& rel) {
  if (rel.empty()) return root;
  if (root.empty()) return rel;
  if (root.back() == '/') return root + rel;
  return root + "/" + rel;
}

// Splits a host path into its folder and last component.
void splitHostPath(const std::string& hostPath, std::string& folder, std::string& leaf) {
  std::string p = desktopNormalizePath(hostPath);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    leaf = p;
  } else if (slash == 0) {
    folder = "/";
    leaf = p.substr(1);
  } else {
    folder = p.substr(0, slash);
    leaf = p.substr(slash + 1);
  }
}

bool renameNoReplace(int fromDir, const char* fromName, int toDir, const char* toName) {
  if (::renameat2(fromDir, fromName, toDir, toName, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // Filesystems without RENAME_NOREPLACE: a hard link fails on an existing
  // target, which keeps the no-replace promise for files.
  struct stat st;
  if (::fstatat(fromDir, fromName, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    if (::fstatat(toDir, toName, &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
    return ::renameat(fromDir, fromName, toDir, toName) == 0;
  }
  if (::linkat(fromDir, fromName, toDir, toName, 0) != 0) return false;
  return ::unlinkat(fromDir, fromName, 0) == 0;
}

}  // namespace

namespace fs {

File::File(const std::string& hostPath, const char* mode) { open(hostPath, mode); }

File::~File() { close(); }

File::File(File&& other) noexcept { *this = std::move(other); }

File& File::operator=(File&& other) noexcept {
  if (this == &other) return *this;
  close();
  f_ = std::exchange(other.f_, nullptr);
  path_ = std::move(other.path_);
  name_ = std::move(other.name_);
  writeMode_ = other.writeMode_;
  dir_ = std::exchange(other.dir_, false);
  valid_ = std::exchange(other.valid_, false);
  dirEntries_ = std::move(other.dirEntries_);
  dirIndex_ = std::exchange(other.dirIndex_, 0);
  root_ = std::move(other.root_);
  rel_ = std::move(other.rel_);
  other.dirEntries_.clear();
  return *this;
}

bool File::open(const std::string& hostPath, const char* mode) {
  std::string folder, leaf;
  splitHostPath(hostPath, folder, leaf);
  return openBelow(folder, leaf, mode, false);
}

bool File::openBelow(const std::string& root, const std::string& rel, const char* mode,
                     bool listingEntry) {
  close();
  root_ = root;
  rel_ = rel;
  path_ = desktopNormalizePath(joinPath(root, rel));
  name_ = desktopBaseName(path_);
  if (!mode) mode = "rb";
  writeMode_ = std::strpbrk(mode, "wa+") != nullptr;

  bool modeOk = false;
  int flags = openFlagsFor(mode, modeOk);
  if (!modeOk) return false;

  Target target = locate(root, rel, writeMode_);
  if (!target.parent) return false;

  struct stat st;
  bool present = leafStat(target, st);
  if (!writeMode_ && present && S_ISDIR(st.st_mode)) {
    int dirFd = target.leaf.empty()
                    ? target.parent.get()
                    : ::openat(target.parent.get(), target.leaf.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return false;
    dirEntries_ = listNames(dirFd);
    if (!target.leaf.empty()) ::close(dirFd);
    dirIndex_ = 0;
    dir_ = true;
    valid_ = true;
    return true;
  }
  if (target.leaf.empty()) return false;  // the root is no file
  if (present && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // Links, pipes and devices are never opened; a listing shows them as
    // plain entries without content.
    if (listingEntry && !writeMode_) valid_ = true;
    return valid_;
  }

  int fd = ::openat(target.parent.get(), target.leaf.c_str(),
                    flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kFileMode);
  if (fd < 0) return false;
  // O_NONBLOCK only guarded the open against a pipe swapped in meanwhile.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat opened;
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return false;
  }
  f_ = ::fdopen(fd, mode);
  if (!f_) {
    ::close(fd);
    return false;
  }
  valid_ = true;
  return true;
}

File File::openNextFile(const char* mode) {
  File next;
  if (!valid_ || !dir_) return next;
  while (dirIndex_ < dirEntries_.size()) {
    const std::string& entry = dirEntries_[dirIndex_++];
    if (next.openBelow(root_, joinPath(rel_, entry), mode ? mode : "rb", true)) return next;
    // An entry that vanished since the listing is skipped, not an end of the list.
  }
  return next;
}

int File::read() {
  if (!f_) return -1;
  int c = std::fgetc(f_);
  return c == EOF ? -1 : c;
}

size_t File::read(uint8_t* buf, size_t n) {
  if (!f_ || !buf || n == 0) return 0;
  return std::fread(buf, 1, n, f_);
}

String File::readString() {
  std::string out;
  uint8_t block[512];
  while (available() > 0) {
    size_t got = read(block, sizeof block);
    if (got == 0) break;
    out.append(reinterpret_cast<const char*>(block), got);
  }
  return String(out);
}

String File::readStringUntil(char terminator) {
  std::string out;
  for (;;) {
    int c = read();
    if (c < 0 || static_cast<char>(c) == terminator) break;
    out += static_cast<char>(c);
  }
  return String(out);
}

size_t File::write(uint8_t c) { return write(&c, 1); }

size_t File::write(const uint8_t* buf, size_t n) {
  if (!f_ || !buf || n == 0) return 0;
  return std::fwrite(buf, 1, n, f_);
}

int File::available() {
  if (!f_) return 0;
  long pos = std::ftell(f_);
  if (pos < 0) return 0;
  size_t total = size();
  if (static_cast<size_t>(pos) >= total) return 0;
  size_t left = total - static_cast<size_t>(pos);
  return left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

size_t File::size() {
  if (!f_ || dir_) return 0;
  std::fflush(f_);
  struct stat st;
  if (::fstat(fileno(f_), &st) != 0) return 0;
  return static_cast<size_t>(st.st_size);
}

size_t File::position() {
  if (!f_) return 0;
  long pos = std::ftell(f_);
  return pos < 0 ? 0 : static_cast<size_t>(pos);
}

bool File::seek(uint32_t pos) {
  if (!f_) return false;
  return std::fseek(f_, static_cast<long>(pos), SEEK_SET) == 0;
}

void File::flush() {
  if (f_) std::fflush(f_);
}

void File::close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
  dirEntries_.clear();
  dirIndex_ = 0;
  dir_ = false;
  valid_ = false;
}

FS::FS(const char* root) : root_(root ? desktopNormalizePath(root) : std::string("sdcard")) {}

bool FS::begin(const char*, bool, bool) {
  Fd fd = openRoot(root_, true);
  return static_cast<bool>(fd);
}

std::string FS::mapPath(const char* path) const {
  std::string rel;
  if (!storageRelative(path, rel)) return std::string();
  return joinPath(root_, rel);
}

File FS::open(const char* path, const char* mode) const {
  File file;
  std::string rel;
  if (storageRelative(path, rel)) file.openBelow(root_, rel, mode, false);
  return file;
}

bool FS::exists(const char* path) const {
  std::string rel;
  if (!storageRelative(path, rel)) return false;
  Target t = locate(root_, rel, false);
  struct stat st;
  return leafStat(t, st);
}

bool FS::mkdir(const char* path) const {
  std::string rel;
  if (!storageRelative(path, rel)) return false;
  std::vector<std::string> parts = splitComponents(rel);
  Fd dir = walkFolders(root_, parts, parts.size(), true);
  return static_cast<bool>(dir);
}

bool FS::remove(const char* path) const {
  std::string rel;
  if (!storageRelative(path, rel)) return false;
  Target t = locate(root_, rel, false);
  if (t.leaf.empty()) return false;  // never the storage itself
  if (!t.parent) return errno == ENOENT;
  struct stat st;
  if (!leafStat(t, st)) return errno == ENOENT;
  // A link is removed as itself, never what it points to.
  int flags = S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0;
  if (::unlinkat(t.parent.get(), t.leaf.c_str(), flags) == 0) return true;
  return errno == ENOENT;
}

bool FS::rmdir(const char* path) const { return remove(path); }

bool FS::rename(const char* from, const char* to) const {
  std::string fromRel, toRel;
  if (!storageRelative(from, fromRel) || !storageRelative(to, toRel)) return false;
  Target source = locate(root_, fromRel, false);
  if (source.leaf.empty() || !source.parent) return false;
  struct stat st;
  if (!leafStat(source, st)) return false;
  Target target = locate(root_, toRel, true);
  if (target.leaf.empty() || !target.parent) return false;
  return renameNoReplace(source.parent.get(), source.leaf.c_str(), target.parent.get(),
                         target.leaf.c_str());
}

}  // namespace fs

fs::FS SD("sdcard");
fs::FS SD_MMC("sdcard");

fs::File storageOpen(const String& path, const char* mode) { return SD.open(path, mode); }
bool storageExists(const String& path) { return SD.exists(path); }
bool storageRemove(const String& path) {
  std::string rel;
  if (!storageRelative(path.c_str(), rel)) return false;
  return !SD.exists(path) || SD.remove(path);
}
bool storageMkdir(const String& path) { return SD.exists(path) || SD.mkdir(path); }
bool storageRename(const String& from, const String& to) { return SD.rename(from, to); }
bool storageRmdir(const String& path) { return SD.rmdir(path); }

std::string desktopNormalizePath(const std::string& path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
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

std::string desktopBaseName(const std::string& path) {
  std::string p = desktopNormalizePath(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") return p;
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::vector<std::string> desktopListDirectory(const std::string& dir) {
  std::string folder = desktopNormalizePath(dir);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::vector<std::string> entries;
  Fd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return entries;
  for (const std::string& name : listNames(fd.get())) {
    entries.push_back(folder == "/" ? "/" + name : folder + "/" + name);
  }
  return entries;
}

bool desktopRemovePath(const std::string& path) {
  std::string p = desktopNormalizePath(path);
  if (p.empty()) return false;
  int rc = desktopPathIsDirectory(p) ? ::rmdir(p.c_str()) : ::unlink(p.c_str());
  return rc == 0 || !desktopPathExists(p);
}

bool desktopMkdirOne(const std::string& path) {
  std::string p = desktopNormalizePath(path);
  if (p.empty() || desktopPathExists(p)) return true;
  return ::mkdir(p.c_str(), kFolderMode) == 0 || errno == EEXIST;
}

bool desktopCreateDirs(const std::string& path) {
  std::string p = desktopNormalizePath(path);
  if (p.empty()) return true;
  std::string prefix;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '/' && !prefix.empty()) desktopMkdirOne(prefix);
    prefix += p[i];
  }
  return desktopMkdirOne(p) && desktopPathIsDirectory(p);
}

bool desktopCreateParentDirs(const std::string& path) {
  std::string p = desktopNormalizePath(path);
  size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash == 0) return true;
  return desktopCreateDirs(p.substr(0, slash));
}

std::string desktopReadWholeFile(const std::string& path, bool* ok) {
  if (ok) *ok = false;
  std::string data;
  FILE* f = std::fopen(desktopNormalizePath(path).c_str(), "rb");
  if (!f) return data;
  if (ok) *ok = true;
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, f)) > 0) data.append(block, got);
  std::fclose(f);
  return data;
}
