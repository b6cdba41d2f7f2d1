#pragma once
// Unpacks a ZIP package stored on the storage into a storage folder: stored
// and deflated entries of a plain single-part package, at most 512 entries and
// 32 MiB expanded, every entry checked by CRC-32 and size, every name made safe
// and kept inside the folder. Stops at the first failing entry; the entries
// before it stay.

#include <Arduino.h>

#include <memory>

constexpr uint16_t ZIP_MAX_ENTRIES = 512;
constexpr uint16_t ZIP_MAX_NAME_BYTES = 384;
constexpr uint32_t ZIP_MAX_EXPANDED_BYTES = 33554432;

// files, dirs and bytes count what was made; on false, err says why.
// Runs a ZipExtraction to its end at once.
bool fileManagerExtractZipPackage(const String& zipPath, const String& destDir, uint16_t& filesOut,
                                  uint16_t& dirsOut, uint32_t& bytesOut, String& err);

// One package unpacked a piece at a time, so that the main cycle goes on
// between pieces: a piece is the package's end record, one directory entry,
// or at most one read and one write of an entry's data. Same checks, messages,
// counts and order as the whole run; the package stays open (and unchanged on
// the storage) until the job ends, and the storage is synced once then.
class ZipExtraction {
public:
  ZipExtraction();
  ~ZipExtraction();
  ZipExtraction(const ZipExtraction&) = delete;
  ZipExtraction& operator=(const ZipExtraction&) = delete;

  // Starts over with another package; nothing is read before the first step.
  void start(const String& zipPath, const String& destDir);
  // Works piece after piece until the job ends or budgetMs has passed, at
  // least one piece per call (a budget of 0 is exactly one). True once ended.
  bool step(uint32_t budgetMs);
  bool finished() const;
  bool succeeded() const;  // ended with every entry in place
  // What was made so far; on failure, error() says why.
  uint16_t files() const;
  uint16_t dirs() const;
  uint32_t bytes() const;
  const String& error() const;

private:
  struct Job;
  std::unique_ptr<Job> job_;
};

// The storage path of one entry below destDir; isDir for a name ending in "/".
// A name that is not UTF-8 is refused as an invalid name; every message shows
// the name as the file-manager list does (fileManagerShownName).
bool fileManagerZipTargetPath(const String& destDir, const String& zipName, String& outPath, bool& isDir,
                              String& err);
// Not empty, not absolute, no ":" and no control byte (0-31, 127).
bool fileManagerZipNameLooksSafe(const String& rel);
// macOS debris: "__MACOSX/..." and ".DS_Store" files, any letter case.
bool fileManagerZipShouldSkip(const String& rel);
// Makes each missing folder of path in turn; a file in the way is an error.
bool fileManagerEnsureDirectory(const String& path, String& err);
bool fileManagerPathIsDirectory(const String& path);
// Opens the entry's file as a replacement: nothing changes on the storage
// until commit(), so a failed entry never destroys the file it would replace.
// The extraction syncs the storage once when it ends.
bool fileManagerZipPrepareOutput(const String& targetPath, fs::File& out, String& err);
bool fileManagerZipExtractStored(fs::File& zip, uint32_t dataOffset, uint32_t compSize, uint32_t expectedCrc,
                                 const String& targetPath, uint32_t& writtenBytes, String& err);
bool fileManagerZipExtractDeflated(fs::File& zip, uint32_t dataOffset, uint32_t compSize, uint32_t uncompSize,
                                   uint32_t expectedCrc, const String& targetPath, uint32_t& writtenBytes,
                                   String& err);
bool fileManagerSeekRead(fs::File& f, uint32_t pos, uint8_t* buf, size_t len);
uint16_t fileManagerZipReadLe16(const uint8_t* p);
uint32_t fileManagerZipReadLe32(const uint8_t* p);
