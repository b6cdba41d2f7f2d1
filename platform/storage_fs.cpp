#include "storage_fs.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "desktop_trace.h"
#include "host_paths.h"

namespace {

constexpr mode_t kRootMode = 0700;    // the storage may hold passwords and keys
constexpr mode_t kFolderMode = DESKTOP_FOLDER_MODE;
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

using Parts = std::vector<std::string>;

std::string joinParts(const Parts& parts) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// The storage path as components below the root; false when it would leave it.
bool storageParts(const char* path, Parts& parts) {
  return desktopPathComponents(path ? path : "", parts);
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

constexpr size_t kNothingMissing = SIZE_MAX;

// Walks the first `count` components below the root, never through a link;
// creates missing folders when asked. `firstCreated` receives the index of the
// first folder this walk made (`count` when it made none); `missingDepth` how
// many components the walk had behind it when one was not there (0: the root),
// else kNothingMissing.
Fd walkFolders(const std::string& root, const Parts& parts, size_t count, bool create,
               size_t* firstCreated = nullptr, size_t* missingDepth = nullptr) {
  if (firstCreated) *firstCreated = count;
  if (missingDepth) *missingDepth = kNothingMissing;
  Fd dir = openRoot(root, create);
  if (!dir && missingDepth && !create && errno == ENOENT) *missingDepth = 0;
  for (size_t i = 0; dir && i < count; ++i) {
    const char* name = parts[i].c_str();
    int next = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && missingDepth && !create && errno == ENOENT) *missingDepth = i + 1;
    if (next < 0 && create && errno == ENOENT) {
      bool made = ::mkdirat(dir.get(), name, kFolderMode) == 0;
      if (made && firstCreated && *firstCreated == count) *firstCreated = i;
      if (made || errno == EEXIST) {
        next = ::openat(dir.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
    }
    dir = Fd(next);
  }
  return dir;
}

// Removes the folders parts[first, count) that a walk made, deepest first.
void removeMadeFolders(const std::string& root, const Parts& parts, size_t first, size_t count) {
  for (size_t i = count; i-- > first;) {
    Fd parent = walkFolders(root, parts, i, false);
    if (parent) ::unlinkat(parent.get(), parts[i].c_str(), AT_REMOVEDIR);
  }
}

struct Target {
  Fd parent;         // folder that holds the leaf
  std::string leaf;  // empty: the root itself
};

// `missingDepth` as walkFolders gives it, for the folders above the leaf.
Target locate(const std::string& root, const Parts& parts, bool createParents,
              size_t* missingDepth = nullptr) {
  Target t;
  if (parts.empty()) {
    t.parent = walkFolders(root, parts, 0, createParents, nullptr, missingDepth);
    return t;
  }
  t.parent = walkFolders(root, parts, parts.size() - 1, createParents, nullptr, missingDepth);
  t.leaf = parts.back();
  return t;
}

bool leafStat(const Target& t, struct stat& st) {
  if (!t.parent) return false;
  if (t.leaf.empty()) return ::fstat(t.parent.get(), &st) == 0;
  return ::fstatat(t.parent.get(), t.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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

// The most of a target's name that goes into its temporary file's name.
constexpr size_t kTemporaryLeafMax = 200;

// ".<name>.tmp-<pid>-<n>", hidden; it is created O_EXCL, so an entry already
// standing under that name is never touched.
std::string temporaryNameFor(const std::string& leaf) {
  static std::atomic<unsigned> counter{0};
  return "." + leaf.substr(0, kTemporaryLeafMax) + ".tmp-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1));
}

// Decimal digits as std::to_string writes them: no sign, no leading zero.
bool plainDecimal(const std::string& text, size_t from, size_t to) {
  if (from >= to || to - from > 20) return false;
  if (text[from] == '0' && to - from > 1) return false;
  for (size_t i = from; i < to; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// True when `name` is exactly a name temporaryNameFor makes; `pid` is the one in it.
bool temporaryNamePid(const std::string& name, long long& pid) {
  static const char kMark[] = ".tmp-";
  const size_t markLength = sizeof kMark - 1;
  if (name.size() < 2 || name[0] != '.') return false;
  const size_t mark = name.rfind(kMark);
  // The leaf between the leading dot and the mark: 1 to kTemporaryLeafMax bytes.
  if (mark == std::string::npos || mark < 2 || mark - 1 > kTemporaryLeafMax) return false;
  const size_t pidStart = mark + markLength;
  const size_t dash = name.find('-', pidStart);
  if (dash == std::string::npos) return false;
  if (!plainDecimal(name, pidStart, dash) || !plainDecimal(name, dash + 1, name.size())) {
    return false;
  }
  if (dash - pidStart > 10) return false;
  pid = std::stoll(name.substr(pidStart, dash - pidStart));
  return pid > 0;
}

// A process other than this one that still runs (or is not ours to signal).
bool otherLiveProcess(long long pid) {
  if (pid > INT_MAX || pid == static_cast<long long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

constexpr int kLeftoverWalkDepth = 64;

// What a written file gathers before the disk sees it.
constexpr size_t kWriteBufferBytes = 256 * 1024;

// A NUL ends the name the host reads: the path would not be the one asked for.
bool holdsNul(const String& path) {
  if (path.str().find('\0') == std::string::npos) return false;
  desktopTrace("[DESKTOP][FS] refused: a path holds a NUL byte (%s...)\n", path.c_str());
  return true;
}

// Gives f a large buffer of its own before its first write.
void bufferWrites(FILE* f, std::unique_ptr<char[]>& buffer) {
  buffer.reset(new (std::nothrow) char[kWriteBufferBytes]);
  if (buffer && ::setvbuf(f, buffer.get(), _IOFBF, kWriteBufferBytes) != 0) buffer.reset();
}

// Removes a file, link or empty folder; true when it is gone.
bool removeBelow(const std::string& root, const Parts& parts) {
  Target t = locate(root, parts, false);
  if (t.leaf.empty()) return false;  // never the storage itself
  if (!t.parent) return errno == ENOENT;
  struct stat st;
  if (!leafStat(t, st)) return errno == ENOENT;
  // A link is removed as itself, never what it points to.
  int flags = S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0;
  if (::unlinkat(t.parent.get(), t.leaf.c_str(), flags) == 0) return true;
  return errno == ENOENT;
}

std::atomic<uint32_t> changeCount{0};

void noteStorageChange() { changeCount.fetch_add(1); }

// Storage paths existsRemembered() found missing, each standing for all below it too,
// as of one storage generation. Pages ask for the same missing flags and icons
// on every redraw; the host is asked again only after a change.
class MissMemory {
public:
  bool knownMissing(const std::string& root, const Parts& parts) {
    std::lock_guard<std::mutex> hold(lock_);
    if (paths_.empty() || !current()) return false;
    std::string key = root + '\0';
    if (paths_.count(key)) return true;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) key += '/';
      key += parts[i];
      if (paths_.count(key)) return true;
    }
    return false;
  }

  // The first `depth` components of `parts` were missing (0: the root) when
  // the storage was at `generation`.
  void remember(const std::string& root, const Parts& parts, size_t depth, uint32_t generation) {
    std::lock_guard<std::mutex> hold(lock_);
    current();
    if (generation != generation_) return;  // changed since the look
    if (paths_.size() >= kMostRemembered) paths_.clear();  // names from outside are many
    paths_.insert(root + '\0' + joinParts(Parts(parts.begin(), parts.begin() + depth)));
  }

private:
  static constexpr size_t kMostRemembered = 512;

  // Forgets everything after a change; false when it had to.
  bool current() {
    const uint32_t now = changeCount.load();
    if (now == generation_) return true;
    paths_.clear();
    generation_ = now;
    return false;
  }

  std::mutex lock_;
  uint32_t generation_ = 0;
  std::unordered_set<std::string> paths_;
};

MissMemory& misses() {
  static MissMemory memory;
  return memory;
}

bool existsBelow(const std::string& root, const char* path, bool rememberMisses) {
  Parts parts;
  if (!storageParts(path, parts)) return false;
  MissMemory& memory = misses();
  if (rememberMisses && memory.knownMissing(root, parts)) return false;
  const uint32_t generation = changeCount.load();
  size_t missingDepth = kNothingMissing;
  Target t = locate(root, parts, false, &missingDepth);
  struct stat st;
  if (leafStat(t, st)) {
    // Seen by a look past the memory: put there by hand, so nothing remembered holds.
    if (!rememberMisses && memory.knownMissing(root, parts)) noteStorageChange();
    return true;
  }
  if (t.parent && !parts.empty() && errno == ENOENT) missingDepth = parts.size();
  if (rememberMisses && missingDepth != kNothingMissing) memory.remember(root, parts, missingDepth, generation);
  return false;
}

// Removes the plain files below `dirFd` named as replacement temporary files whose
// process is gone; never follows a link, never removes anything but plain files.
size_t removeLeftoverTemporaries(int dirFd, int depth) {
  size_t removed = 0;
  for (const std::string& name : desktopListNames(dirFd)) {
    struct stat st;
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth >= kLeftoverWalkDepth) continue;
      Fd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub) removed += removeLeftoverTemporaries(sub.get(), depth + 1);
      continue;
    }
    long long pid = 0;
    if (!S_ISREG(st.st_mode) || !temporaryNamePid(name, pid) || otherLiveProcess(pid)) continue;
    // Swapped for something else since the look: a link or file goes as itself, a
    // folder refuses.
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

}  // namespace

namespace fs {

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
  failed_ = std::exchange(other.failed_, false);
  written_ = std::exchange(other.written_, false);
  readSize_ = std::exchange(other.readSize_, 0);
  readPos_ = std::exchange(other.readPos_, 0);
  dirEntries_ = std::move(other.dirEntries_);
  dirIndex_ = std::exchange(other.dirIndex_, 0);
  root_ = std::move(other.root_);
  parts_ = std::move(other.parts_);
  replaceDir_ = std::exchange(other.replaceDir_, -1);
  tempName_ = std::move(other.tempName_);
  targetName_ = std::move(other.targetName_);
  firstMadeFolder_ = std::exchange(other.firstMadeFolder_, 0);
  writeBuffer_ = std::move(other.writeBuffer_);
  other.dirEntries_.clear();
  return *this;
}

bool File::openBelow(const std::string& root, const std::vector<std::string>& parts,
                     const char* mode, bool listingEntry) {
  close();
  root_ = root;
  parts_ = parts;
  path_ = joinPath(root, joinParts(parts));
  name_ = parts.empty() ? desktopBaseName(root) : parts.back();
  if (!mode) mode = "rb";
  writeMode_ = std::strpbrk(mode, "wa+") != nullptr;
  // "r+" opens what is there; only writing or appending makes the folders.
  const bool createParents = mode[0] == 'w' || mode[0] == 'a';

  bool modeOk = false;
  int flags = openFlagsFor(mode, modeOk);
  if (!modeOk) return false;
  // A file or its folders may appear, or an old content go.
  if (writeMode_) noteStorageChange();

  Target target = locate(root, parts, createParents);
  if (!target.parent) return false;

  struct stat st;
  bool present = leafStat(target, st);
  if (!writeMode_ && present && S_ISDIR(st.st_mode)) {
    int dirFd = target.leaf.empty()
                    ? target.parent.get()
                    : ::openat(target.parent.get(), target.leaf.c_str(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return false;
    dirEntries_ = desktopListNames(dirFd);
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
  if (writeMode_) bufferWrites(f_, writeBuffer_);
  readSize_ = static_cast<size_t>(opened.st_size);
  valid_ = true;
  return true;
}

void File::noteFailure(const char* what) {
  if (!failed_) {
    desktopTrace("[DESKTOP][FS] %s failed: %s (%s)\n", what, path_.c_str(), std::strerror(errno));
  }
  failed_ = true;
}

File File::openNextFile(const char* mode) {
  File next;
  if (!valid_ || !dir_) return next;
  while (dirIndex_ < dirEntries_.size()) {
    const std::string& entry = dirEntries_[dirIndex_++];
    Parts entryParts = parts_;
    entryParts.push_back(entry);  // a name as the folder holds it, never split again
    if (next.openBelow(root_, entryParts, mode ? mode : "rb", true)) return next;
    // An entry that vanished since the listing is skipped, not an end of the list.
  }
  return next;
}

int File::read() {
  if (!f_) return -1;
  int c = std::fgetc(f_);
  if (c == EOF) return -1;
  ++readPos_;
  return c;
}

size_t File::read(uint8_t* buf, size_t n) {
  if (!f_ || !buf || n == 0) return 0;
  size_t got = std::fread(buf, 1, n, f_);
  readPos_ += got;
  return got;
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
  // After a failure nothing more is taken: what follows would land after a gap.
  if (!f_ || !writeMode_ || failed_ || !buf || n == 0) return 0;
  written_ = true;
  size_t put = std::fwrite(buf, 1, n, f_);
  if (put < n) noteFailure("write");
  return put;
}

int File::available() {
  if (!f_) return 0;
  size_t pos = position();
  size_t total = size();
  if (pos >= total) return 0;
  size_t left = total - pos;
  return left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

size_t File::size() {
  if (!f_ || dir_) return 0;
  // Flushing a file being read would throw its read buffer away.
  if (!writeMode_) return readSize_;
  if (std::fflush(f_) != 0) noteFailure("write");
  struct stat st;
  if (::fstat(fileno(f_), &st) != 0) return 0;
  return static_cast<size_t>(st.st_size);
}

size_t File::position() {
  if (!f_) return 0;
  // ftell asks the kernel each time; a read-only file counts for itself.
  if (!writeMode_) return readPos_;
  long pos = std::ftell(f_);
  return pos < 0 ? 0 : static_cast<size_t>(pos);
}

bool File::seek(uint32_t pos) {
  if (!f_) return false;
  if (std::fseek(f_, static_cast<long>(pos), SEEK_SET) != 0) return false;
  readPos_ = pos;
  return true;
}

bool File::flush() {
  if (!f_) return false;
  if (writeMode_ && std::fflush(f_) != 0) noteFailure("write");
  return !failed_;
}

bool File::close() {
  bool ok = valid_;
  if (replaceDir_ >= 0) {
    // Abandoned: the temporary file goes, and so do the folders made for it;
    // the target stays as it was.
    if (f_) std::fclose(f_);
    ::unlinkat(replaceDir_, tempName_.c_str(), 0);
    ::close(replaceDir_);
    replaceDir_ = -1;
    removeMadeFolders(root_, parts_, firstMadeFolder_, parts_.size() - 1);
    ok = false;
  } else if (f_) {
    if (writeMode_) {
      if (std::fflush(f_) != 0) {
        noteFailure("write");
      } else if (written_ && ::fsync(fileno(f_)) != 0) {
        noteFailure("sync");
      }
    }
    if (std::fclose(f_) != 0 && writeMode_) noteFailure("close");
    if (written_) noteStorageChange();
    ok = !failed_;
  }
  f_ = nullptr;
  writeBuffer_.reset();  // only once the stream that used it is closed
  dirEntries_.clear();
  dirIndex_ = 0;
  dir_ = false;
  valid_ = false;
  failed_ = false;
  written_ = false;
  readSize_ = 0;
  readPos_ = 0;
  tempName_.clear();
  targetName_.clear();
  return ok;
}

bool File::commit(bool sync) {
  if (replaceDir_ < 0) return false;
  const int dir = replaceDir_;
  std::string reason;
  auto fail = [&reason](const char* step) {
    if (reason.empty()) reason = std::string(step) + ": " + std::strerror(errno);
  };
  if (failed_) reason = "an earlier write failed";
  if (!f_) {
    reason = "not open";
  } else {
    if (std::fflush(f_) != 0) {
      fail("write");
    } else if (sync && ::fsync(fileno(f_)) != 0) {
      fail("sync");
    }
    if (std::fclose(f_) != 0) fail("close");
    f_ = nullptr;
  }
  struct stat st;
  if (reason.empty() && ::fstatat(dir, targetName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(st.st_mode)) {
    reason = "the target is no plain file";
  }
  if (reason.empty() && ::renameat(dir, tempName_.c_str(), dir, targetName_.c_str()) != 0) {
    fail("rename");
  }
  noteStorageChange();
  if (reason.empty()) {
    if (sync) ::fsync(dir);  // the new name itself must last
  } else {
    ::unlinkat(dir, tempName_.c_str(), 0);
    desktopTrace("[DESKTOP][FS] replace failed: %s (%s)\n", path_.c_str(), reason.c_str());
  }
  ::close(dir);
  replaceDir_ = -1;
  if (!reason.empty()) removeMadeFolders(root_, parts_, firstMadeFolder_, parts_.size() - 1);
  close();
  return reason.empty();
}

std::string File::temporaryPath() const {
  if (replaceDir_ < 0 || parts_.empty()) return std::string();
  std::string path;
  for (size_t i = 0; i + 1 < parts_.size(); ++i) path += "/" + parts_[i];
  return path + "/" + tempName_;
}

FS::FS(const char* root) : root_(root ? desktopNormalizePath(root) : std::string("sdcard")) {}

bool FS::begin(const char*, bool, bool) {
  Fd fd = openRoot(root_, true);
  noteStorageChange();  // made, or mounted afresh
  if (!fd) return false;
  const size_t removed = removeLeftoverTemporaries(fd.get(), 0);
  if (removed > 0) {
    desktopTrace(
        "[DESKTOP][FS] removed %zu leftover temporary file%s of interrupted saves below %s\n",
        removed, removed == 1 ? "" : "s", root_.c_str());
  }
  return true;
}

std::string FS::mapPath(const char* path) const {
  Parts parts;
  if (!storageParts(path, parts)) return std::string();
  return joinPath(root_, joinParts(parts));
}

File FS::open(const char* path, const char* mode) const {
  File file;
  Parts parts;
  if (!storageParts(path, parts)) return file;
  // An open is never answered from memory: what it finds that is remembered
  // missing was put there by hand, and nothing remembered is trusted further.
  if (file.openBelow(root_, parts, mode, false) && misses().knownMissing(root_, parts)) {
    noteStorageChange();
  }
  return file;
}

bool FS::exists(const char* path) const { return existsBelow(root_, path, false); }
bool FS::existsRemembered(const char* path) const { return existsBelow(root_, path, true); }

bool FS::mkdir(const char* path) const {
  Parts parts;
  if (!storageParts(path, parts)) return false;
  Fd dir = walkFolders(root_, parts, parts.size(), true);
  noteStorageChange();
  return static_cast<bool>(dir);
}

bool FS::remove(const char* path) const {
  Parts parts;
  if (!storageParts(path, parts)) return false;
  const bool removed = removeBelow(root_, parts);
  noteStorageChange();
  return removed;
}

bool FS::rmdir(const char* path) const { return remove(path); }

File FS::open(const String& path, const char* mode) const {
  return holdsNul(path) ? File() : open(path.c_str(), mode);
}
bool FS::exists(const String& path) const { return !holdsNul(path) && exists(path.c_str()); }
bool FS::existsRemembered(const String& path) const {
  return !holdsNul(path) && existsRemembered(path.c_str());
}
bool FS::mkdir(const String& path) const { return !holdsNul(path) && mkdir(path.c_str()); }
bool FS::remove(const String& path) const { return !holdsNul(path) && remove(path.c_str()); }
bool FS::rmdir(const String& path) const { return !holdsNul(path) && rmdir(path.c_str()); }
bool FS::rename(const String& from, const String& to) const {
  return !holdsNul(from) && !holdsNul(to) && rename(from.c_str(), to.c_str());
}
File FS::openReplacement(const String& path, bool ownerOnly) const {
  return holdsNul(path) ? File() : openReplacement(path.c_str(), ownerOnly);
}

bool FS::sync() const {
  Fd root = openRoot(root_, false);
  return root && ::syncfs(root.get()) == 0;
}

bool FS::rename(const char* from, const char* to) const {
  Parts fromParts, toParts;
  if (!storageParts(from, fromParts) || !storageParts(to, toParts)) return false;
  Target source = locate(root_, fromParts, false);
  if (source.leaf.empty() || !source.parent) return false;
  struct stat st;
  if (!leafStat(source, st)) return false;
  if (toParts.empty()) return false;
  const size_t folders = toParts.size() - 1;
  size_t firstMade = folders;
  Fd targetDir = walkFolders(root_, toParts, folders, true, &firstMade);
  const bool moved = targetDir && renameNoReplace(source.parent.get(), source.leaf.c_str(),
                                                  targetDir.get(), toParts.back().c_str());
  // A failed move leaves no folders behind.
  if (!moved) removeMadeFolders(root_, toParts, firstMade, folders);
  noteStorageChange();
  return moved;
}

File FS::openReplacement(const char* path, bool ownerOnly) const {
  File file;
  Parts parts;
  if (!storageParts(path, parts) || parts.empty()) {
    desktopTrace("[DESKTOP][FS] replace refused: %s (not a file path below the storage)\n",
                 path ? path : "");
    return file;
  }
  const std::string hostPath = joinPath(root_, joinParts(parts));
  const size_t folders = parts.size() - 1;
  size_t firstMade = folders;
  Target target;
  target.parent = walkFolders(root_, parts, folders, true, &firstMade);
  target.leaf = parts.back();
  noteStorageChange();  // its folders may be new, and its temporary file is
  // A replacement that never opens leaves no folders behind.
  struct MadeFolders {
    const std::string& root;
    const Parts& parts;
    size_t first;
    size_t count;
    ~MadeFolders() { removeMadeFolders(root, parts, first, count); }
  } madeFolders{root_, parts, firstMade, folders};
  if (!target.parent) {
    desktopTrace("[DESKTOP][FS] replace refused: %s (no folder for it: %s)\n", hostPath.c_str(),
                 std::strerror(errno));
    return file;
  }
  mode_t mode = kFileMode;
  struct stat st;
  if (leafStat(target, st)) {
    if (!S_ISREG(st.st_mode)) {
      desktopTrace("[DESKTOP][FS] replace refused: %s (not a plain file)\n", hostPath.c_str());
      return file;
    }
    if (!ownerOnly) mode = st.st_mode & 07777;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = temporaryNameFor(target.leaf);
    int fd = ::openat(target.parent.get(), temp.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;  // someone's file or folder: never touched
    FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (!f) {
      desktopTrace("[DESKTOP][FS] replace failed: %s (temporary file: %s)\n", hostPath.c_str(),
                   std::strerror(errno));
      if (fd >= 0) {
        ::close(fd);
        ::unlinkat(target.parent.get(), temp.c_str(), 0);
      }
      return file;
    }
    ::fchmod(fd, mode);  // the umask may have narrowed it
    bufferWrites(f, file.writeBuffer_);
    file.f_ = f;
    file.path_ = hostPath;
    file.name_ = parts.back();
    file.root_ = root_;
    file.parts_ = parts;
    file.writeMode_ = true;
    file.valid_ = true;
    file.tempName_ = temp;
    file.targetName_ = target.leaf;
    file.replaceDir_ = target.parent.release();
    // Until it is committed, they are the file's to remove.
    file.firstMadeFolder_ = firstMade;
    madeFolders.first = folders;
    return file;
  }
  desktopTrace("[DESKTOP][FS] replace failed: %s (no free temporary name)\n", hostPath.c_str());
  return file;
}

}  // namespace fs

fs::FS SD("sdcard");
fs::FS SD_MMC("sdcard");

uint32_t storageGeneration() { return changeCount.load(); }
void storageChangedOutside() { noteStorageChange(); }

fs::File storageOpen(const String& path, const char* mode) { return SD.open(path, mode); }
bool storageExists(const String& path) { return SD.exists(path); }
bool storageExistsRemembered(const String& path) { return SD.existsRemembered(path); }
bool storageSync() { return SD.sync(); }
bool storageRemove(const String& path) {
  Parts parts;
  if (holdsNul(path) || !storageParts(path.c_str(), parts)) return false;
  return !SD.exists(path) || SD.remove(path);
}
bool storageMkdir(const String& path) { return SD.exists(path) || SD.mkdir(path); }
bool storageRename(const String& from, const String& to) { return SD.rename(from, to); }
bool storageRmdir(const String& path) { return SD.rmdir(path); }
fs::File storageOpenReplacement(const String& path, bool ownerOnly) {
  return SD.openReplacement(path, ownerOnly);
}
bool storageReplace(const String& path, const uint8_t* data, size_t n, bool ownerOnly) {
  fs::File f = SD.openReplacement(path, ownerOnly);
  if (!f) return false;
  // A short write was traced where it happened; the temporary file goes with f.
  if (n > 0 && (!data || f.write(data, n) != n)) return false;
  return f.commit();
}
bool storageReplace(const String& path, const String& content, bool ownerOnly) {
  return storageReplace(path, reinterpret_cast<const uint8_t*>(content.c_str()), content.length(),
                        ownerOnly);
}
