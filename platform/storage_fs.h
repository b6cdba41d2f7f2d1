#pragma once
// The board's SD card, kept in the host folder "sdcard" of the working folder.
// Storage paths begin with "/"; a path with a ".." component or a ":" is
// refused, and symbolic links below the root are never followed. A file's
// content is replaced whole through openReplacement and commit.
//
// existsRemembered() remembers what it found missing (a file, or a folder with
// all below it) until the storage changes: every write, removal, new folder,
// rename or mount made through this door is a change. Something put into the
// host folder by hand meanwhile shows there after the next change, or once
// open() or exists(), which always ask the host, find it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arduino_string.h"
#include "print_stream.h"

namespace fs {

struct HostFiles;  // platform code opens host paths through host_files.h

class File : public Stream {
public:
  File() = default;
  ~File() override;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  explicit operator bool() const { return valid_; }
  bool isDirectory() const { return valid_ && dir_; }
  const char* name() const { return name_.c_str(); }
  const char* path() const { return path_.c_str(); }
  File openNextFile(const char* mode = "rb");

  int read() override;
  size_t read(uint8_t* buf, size_t n);
  size_t read(char* buf, size_t n) { return read(reinterpret_cast<uint8_t*>(buf), n); }
  size_t readBytes(uint8_t* buf, size_t n) override { return read(buf, n); }
  size_t readBytes(char* buf, size_t n) { return read(buf, n); }
  String readString();
  String readStringUntil(char terminator);

  size_t write(uint8_t c) override;
  size_t write(const uint8_t* buf, size_t n) override;
  size_t write(const char* buf, size_t n) { return write(reinterpret_cast<const uint8_t*>(buf), n); }
  using Print::write;

  int available() override;
  size_t size();
  size_t position();
  bool seek(uint32_t pos);
  // False when a write or the flush failed since the file was opened, or when
  // nothing is open.
  bool flush();
  // Writes out, syncs what was written and closes; false when any of that (or an
  // earlier write) failed, or nothing was open. A replacement closed without
  // commit() is abandoned: its temporary file goes, with the folders made for
  // it that stayed empty; the target stays.
  bool close();
  // For a file from openReplacement: writes out, syncs and closes the temporary
  // file and renames it over the target. False (temporary file removed, target
  // untouched) when anything failed; always false for other files. Without
  // `sync`, the new content is in place but may not have reached the disk: a
  // caller putting many files in place syncs once at the end (storageSync).
  bool commit(bool sync = true);
  // For a file from openReplacement: the storage path of its temporary file
  // (readable through the storage while this file stays open); "" otherwise.
  std::string temporaryPath() const;
  // The host descriptor of an open plain file, for platform code that moves
  // its bytes itself (sendfile); -1 otherwise.
  int hostFd() const { return f_ ? fileno(f_) : -1; }

private:
  friend class FS;
  friend struct HostFiles;
  // Opens the components `parts` below the folder `root` without following any
  // link below it.
  bool openBelow(const std::string& root, const std::vector<std::string>& parts, const char* mode,
                 bool listingEntry);
  void noteFailure(const char* what);

  FILE* f_ = nullptr;
  std::string path_;
  std::string name_;
  bool writeMode_ = false;
  bool dir_ = false;
  bool valid_ = false;
  bool failed_ = false;   // a write, flush or sync failed: close() reports it
  bool written_ = false;  // bytes went out, so close() syncs
  size_t readSize_ = 0;   // a read-only file's size, measured at open
  size_t readPos_ = 0;    // its position, counted here
  std::vector<std::string> dirEntries_;  // entry names, sorted by bytes
  size_t dirIndex_ = 0;
  std::string root_;
  std::vector<std::string> parts_;
  int replaceDir_ = -1;     // a replacement's folder, or -1
  std::string tempName_;    // the replacement's temporary file in that folder
  std::string targetName_;  // what commit() renames it to
  size_t firstMadeFolder_ = 0;  // parts_[from here] up to the leaf were made for the replacement
  // A written file's stdio buffer: large, so the disk sees large writes.
  std::unique_ptr<char[]> writeBuffer_;
};

class FS {
public:
  explicit FS(const char* root = nullptr);

  // Opens the root, making it (owner-only) when missing, and removes what
  // interrupted replacements left: plain files anywhere below the root named
  // exactly ".<name>.tmp-<pid>-<n>" whose <pid> is no running process other than
  // this one (links are never followed). One trace line counts them.
  bool begin(const char* mountPoint = nullptr, bool formatOnFail = false, bool unused = false);
  // Host path for a storage path; "" when the path is refused. Platform code
  // opens it with desktopOpenHostFile (host_files.h), which follows no link.
  std::string mapPath(const char* path) const;
  const std::string& root() const { return root_; }

  File open(const char* path, const char* mode = "rb") const;
  // The String forms refuse a path holding a NUL byte: the host call would
  // read it only up to the NUL, another path than the caller checked.
  File open(const String& path, const char* mode = "rb") const;
  bool exists(const char* path) const;
  bool exists(const String& path) const;
  // exists() for what is looked for again and again (flags, icons): a miss is
  // answered from memory until the storage changes.
  bool existsRemembered(const char* path) const;
  bool existsRemembered(const String& path) const;
  bool mkdir(const char* path) const;
  bool mkdir(const String& path) const;
  bool remove(const char* path) const;
  bool remove(const String& path) const;
  bool rmdir(const char* path) const;
  bool rmdir(const String& path) const;
  // Waits until everything written below the root has reached the disk.
  bool sync() const;
  // Never replaces an existing target.
  bool rename(const char* from, const char* to) const;
  bool rename(const String& from, const String& to) const;
  // A write-mode file on a fresh temporary file beside `path`; its commit()
  // puts the content in place whole. Invalid for the root, a folder, a link or
  // anything else that is not a plain file, and for refused paths. The new
  // file keeps the old one's mode, or is owner-only (0600) when asked or new.
  File openReplacement(const char* path, bool ownerOnly = false) const;
  File openReplacement(const String& path, bool ownerOnly = false) const;

private:
  std::string root_;
};

}  // namespace fs

extern fs::FS SD;
extern fs::FS SD_MMC;

// Counts the changes made to the storage. An answer learnt from the storage
// (a search, a missing file) holds while this stays the same.
uint32_t storageGeneration();
// A change made behind the door's back (another folder or card put in its
// place): counts as a change, so nothing learnt before holds.
void storageChangedOutside();

// The sketch's storage calls, all over SD.
fs::File storageOpen(const String& path, const char* mode);
bool storageExists(const String& path);
bool storageExistsRemembered(const String& path);
bool storageRemove(const String& path);
bool storageMkdir(const String& path);
bool storageRename(const String& from, const String& to);
bool storageRmdir(const String& path);
bool storageSync();
// Whoever replaces a file's content goes through these: the content appears
// whole at commit, and on any failure the old file stays as it was.
// ownerOnly: the file holds secrets and ends 0600 whatever the old one was.
fs::File storageOpenReplacement(const String& path, bool ownerOnly = false);
bool storageReplace(const String& path, const uint8_t* data, size_t n, bool ownerOnly = false);
bool storageReplace(const String& path, const String& content, bool ownerOnly = false);

// A plain file of at most DESKTOP_HTTP_MAX_BODY bytes, opened as
// desktopOpenHostFile does; ok is false for anything else (folders, devices,
// pipes, links, larger files). Defined in host_files.cpp, beside that opener.
std::string desktopReadWholeFile(const std::string& path, bool* ok = nullptr);
