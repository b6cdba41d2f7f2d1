/*
 * Unpacks a ZIP package from storage into a destination folder, one small piece at a time, so a
 * caller can interleave the work with its main loop. A Job opens the package, checks the end
 * record, then walks the central directory one entry per piece. For each file entry,
 * fileManagerZipTargetPath builds and checks the path, and an EntryCopy copies the stored or
 * deflated data in 32 KiB steps into a replacement file. That file is committed only when its CRC
 * matches and, for deflated data, its size does too. All entries share the open package, and
 * storage is synced once when the job ends.
 */
#include "zip_package.h"

#include <Arduino.h>
#include <raw_inflate.h>

#include <memory>
#include <new>

#include "file_manager_paths.h"

namespace {

// Signatures of the end record, the central directory entry and the local file header, read
// little-endian.
constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
// Fixed part of each of those three records; variable-length fields follow each one.
constexpr size_t kEndRecordBytes = 22;
constexpr size_t kEndRecordWindow = 65557;  // the record and the longest comment
constexpr size_t kCentralBytes = 46;
constexpr size_t kLocalBytes = 30;
constexpr size_t kPieceBytes = 32768;  // one read or write of entry data
// A size or offset of all ones means the real value lives in a ZIP64 extra field, which this code
// does not read.
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;

template <typename T>
std::unique_ptr<T[]> tryAllocate(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// Used only for skip matching: backslashes become slashes and ASCII letters become lower case, so
// '__MACOSX\x' and '__macosx/x' compare alike.
String lowerWithSlashes(const String& name) {
  std::string s = name.str();
  for (char& c : s) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return String(s);
}

// The end-of-central-directory fields this code uses, stored little-endian in the package.
struct EndRecord {
  uint16_t thisDisk = 0;
  uint16_t directoryDisk = 0;
  uint16_t entriesHere = 0;
  uint16_t totalEntries = 0;
  uint32_t directorySize = 0;
  uint32_t directoryOffset = 0;
};

// Finds the end record in the package's last bytes, the last one first.
bool readEndRecord(fs::File& zip, uint32_t zipSize, EndRecord& end, String& err) {
  // The record is 22 bytes plus a comment of at most 65535 bytes, so only that tail is read; a
  // package shorter than the window is read whole. Callers have already made sure zipSize is at
  // least kEndRecordBytes.
  const size_t scanLen = zipSize < kEndRecordWindow ? zipSize : kEndRecordWindow;
  std::unique_ptr<uint8_t[]> window = tryAllocate<uint8_t>(scanLen);
  if (!window) {
    err = "Not enough RAM to inspect ZIP file.";
    return false;
  }
  if (!fileManagerSeekRead(zip, zipSize - static_cast<uint32_t>(scanLen), window.get(), scanLen)) {
    err = "Could not read ZIP directory.";
    return false;
  }
  // Scans backwards from the last offset where a whole record still fits, so the match nearest the
  // end wins. For a 100-byte package, i starts at 78.
  for (size_t i = scanLen - kEndRecordBytes + 1; i-- > 0;) {
    const uint8_t* p = window.get() + i;
    if (fileManagerZipReadLe32(p) != kEndRecordSignature) continue;
    end.thisDisk = fileManagerZipReadLe16(p + 4);
    end.directoryDisk = fileManagerZipReadLe16(p + 6);
    end.entriesHere = fileManagerZipReadLe16(p + 8);
    end.totalEntries = fileManagerZipReadLe16(p + 10);
    end.directorySize = fileManagerZipReadLe32(p + 12);
    end.directoryOffset = fileManagerZipReadLe32(p + 16);
    return true;
  }
  err = "ZIP end directory was not found.";
  return false;
}

// Returns an empty string when the record is usable, and otherwise the message to show.
String endRecordFault(const EndRecord& end, uint32_t zipSize) {
  // Only single-disk packages are read: both disk numbers must be zero and both entry counts must
  // agree.
  if (end.thisDisk != 0 || end.directoryDisk != 0 || end.entriesHere != end.totalEntries)
    return "Multi-part ZIP files are not supported.";
  // A count of 0xFFFF, or an all-ones size or offset, means ZIP64 fields hold the real values.
  if (end.totalEntries == 0 || end.totalEntries == 0xFFFF || end.directoryOffset == kZip64Marker ||
      end.directorySize == kZip64Marker)
    return "ZIP64 or empty ZIP packages are not supported.";
  if (end.totalEntries > ZIP_MAX_ENTRIES) return "ZIP package contains too many entries for this ESP32.";
  // The second test catches 32-bit wraparound. For example, offset 0xFFFFFFF0 plus size 0x20 gives
  // 0x10, which is below the offset.
  const uint32_t directoryEnd = end.directoryOffset + end.directorySize;
  if (directoryEnd > zipSize || directoryEnd < end.directoryOffset) return "ZIP central directory is invalid.";
  return "";
}

// The parts of a central directory entry that this code keeps. The sizes and CRC come from here
// and not from the local header.
struct CentralEntry {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t compSize = 0;
  uint32_t uncompSize = 0;
  uint32_t localOffset = 0;
  String name;
};

// Reads the directory entry at pos and moves pos past it.
bool readCentralEntry(fs::File& zip, uint32_t& pos, CentralEntry& entry, String& err) {
  uint8_t fixed[kCentralBytes];
  if (!fileManagerSeekRead(zip, pos, fixed, sizeof(fixed))) {
    err = "Could not read ZIP entry directory.";
    return false;
  }
  if (fileManagerZipReadLe32(fixed) != kCentralSignature) {
    err = "ZIP central directory entry is invalid.";
    return false;
  }
  entry.flags = fileManagerZipReadLe16(fixed + 8);
  entry.method = fileManagerZipReadLe16(fixed + 10);
  entry.crc = fileManagerZipReadLe32(fixed + 16);
  entry.compSize = fileManagerZipReadLe32(fixed + 20);
  entry.uncompSize = fileManagerZipReadLe32(fixed + 24);
  const uint16_t nameLength = fileManagerZipReadLe16(fixed + 28);
  const uint16_t extraLength = fileManagerZipReadLe16(fixed + 30);
  const uint16_t commentLength = fileManagerZipReadLe16(fixed + 32);
  entry.localOffset = fileManagerZipReadLe32(fixed + 42);
  // The length is checked before the read, so the name and its terminator fit the stack buffer.
  if (nameLength == 0 || nameLength > ZIP_MAX_NAME_BYTES) {
    err = "ZIP entry name is invalid or too long.";
    return false;
  }
  char name[ZIP_MAX_NAME_BYTES + 1];
  if (!fileManagerSeekRead(zip, pos + kCentralBytes, reinterpret_cast<uint8_t*>(name), nameLength)) {
    err = "Could not read ZIP entry name.";
    return false;
  }
  name[nameLength] = '\0';
  entry.name = String(name);  // ends at the first zero byte
  // The next entry starts after the name, the extra field and the comment; the caller passes pos
  // back in for each entry in turn.
  pos += kCentralBytes + nameLength + extraLength + commentLength;
  return true;
}

// Where the entry's data starts, from its local header.
bool entryDataOffset(fs::File& zip, const CentralEntry& entry, uint32_t zipSize, uint32_t& dataOffset,
                     String& err) {
  // The data starts after the local header's own name and extra fields. Their lengths, at offsets
  // 26 and 28, can differ from those in the central directory, so they are read here and not
  // reused.
  uint8_t local[kLocalBytes];
  if (!fileManagerSeekRead(zip, entry.localOffset, local, sizeof(local)) ||
      fileManagerZipReadLe32(local) != kLocalSignature) {
    err = "ZIP local file header is invalid.";
    return false;
  }
  dataOffset = entry.localOffset + static_cast<uint32_t>(kLocalBytes) + fileManagerZipReadLe16(local + 26) +
               fileManagerZipReadLe16(local + 28);
  const uint32_t dataEnd = dataOffset + entry.compSize;
  // Rejects data that ends past the package. The last test catches 32-bit wraparound of offset
  // plus size.
  if (dataOffset > zipSize || entry.compSize > zipSize || dataEnd > zipSize || dataEnd < dataOffset) {
    err = "ZIP entry points outside the uploaded file.";
    return false;
  }
  return true;
}

// Puts a checked entry in place; anything else abandons it.
bool finishOutput(fs::File& out, bool ok, uint32_t crc, uint32_t expectedCrc, const String& targetPath,
                  String& err) {
  // A failed copy or a CRC mismatch closes the output without commit; only a matching CRC reaches
  // commit.
  if (!ok) {
    out.close();
    return false;
  }
  if (crc != expectedCrc) {
    out.close();
    err = "CRC check failed for " + targetPath + ".";
    return false;
  }
  // Commits without a sync of its own; Job::end syncs storage once for the whole package.
  if (!out.commit(false)) {
    err = "Could not write extracted file to SD card.";
    return false;
  }
  return true;
}

// One entry's data copied into its output file, a piece per step: at most one
// read of the package and one write of the output, so a piece stays small
// however far an entry expands.
class EntryCopy {
public:
  // Opens the output and what the copy needs; false, with err, when that
  // fails (nothing is left open then).
  bool begin(fs::File& zip, bool deflated, uint32_t dataOffset, uint32_t compSize, uint32_t uncompSize,
             uint32_t expectedCrc, const String& targetPath, String& err);
  // True while pieces remain; once false, succeeded() says how the entry ended.
  bool step(fs::File& zip, String& err) { return deflated_ ? stepDeflated(zip, err) : stepStored(zip, err); }
  bool succeeded() const { return succeeded_; }
  uint32_t written() const { return written_; }

private:
  bool stepStored(fs::File& zip, String& err);
  bool stepDeflated(fs::File& zip, String& err);
  // More package data is read only while bytes of the entry remain, nothing has failed, and the
  // decoder has not reported the end of the stream.
  bool moreInput() const { return read_ < compSize_ && ok_ && !streamEnded_; }
  bool finish(String& err);

  bool deflated_ = false;
  uint32_t compSize_ = 0;
  uint32_t uncompSize_ = 0;
  uint32_t expectedCrc_ = 0;
  String target_;
  fs::File out_;
  // Both 32 KiB buffers exist only from begin to finish. output_ is allocated only for deflated
  // entries.
  std::unique_ptr<uint8_t[]> input_;
  std::unique_ptr<uint8_t[]> output_;
  RawInflater inflater_;
  uint32_t crc_ = 0;
  uint32_t read_ = 0;  // package bytes taken in
  uint32_t written_ = 0;
  bool ok_ = false;
  bool streamEnded_ = false;
  size_t pieceLength_ = 0;  // of the input piece being decoded
  size_t pieceOffset_ = 0;  // how far the decoder got in it
  bool needInput_ = true;   // the next step reads the next input piece
  // Set by finish; it is meaningful only after step has returned false.
  bool succeeded_ = false;
};

// Resets every per-entry field first, so one EntryCopy, like the one in Job, can be reused for
// entry after entry.
bool EntryCopy::begin(fs::File& zip, bool deflated, uint32_t dataOffset, uint32_t compSize,
                      uint32_t uncompSize, uint32_t expectedCrc, const String& targetPath, String& err) {
  deflated_ = deflated;
  compSize_ = compSize;
  uncompSize_ = uncompSize;
  expectedCrc_ = expectedCrc;
  target_ = targetPath;
  written_ = 0;
  read_ = 0;
  streamEnded_ = false;
  pieceLength_ = pieceOffset_ = 0;
  needInput_ = true;
  succeeded_ = false;
  // The output is opened before the buffers are allocated, and each later failure closes it again.
  if (!fileManagerZipPrepareOutput(targetPath, out_, err)) return false;
  input_ = tryAllocate<uint8_t>(kPieceBytes);
  if (deflated) output_ = tryAllocate<uint8_t>(kPieceBytes);
  if (!input_ || (deflated && !output_)) {
    out_.close();
    err = "Not enough RAM for ZIP extraction.";
    return false;
  }
  if (deflated && !inflater_.begin()) {
    out_.close();
    err = "Could not start ZIP deflate decoder.";
    return false;
  }
  // Starts the running CRC at the value crc32Update gives for no data.
  crc_ = crc32Update(0, nullptr, 0);
  // A failed seek still returns true. ok_ is then false, so the first step goes straight to
  // finish, which closes the output and leaves succeeded() false with this err.
  ok_ = zip.seek(dataOffset);
  if (!ok_) err = "Could not seek inside ZIP file.";
  return true;
}

// Stored data is copied as is, at most 32768 bytes per step. For example, 70000 bytes take steps
// of 32768, 32768 and 4464, and the step that copies the last piece also finishes the entry; a
// zero-length entry finishes on the first step.
bool EntryCopy::stepStored(fs::File& zip, String& err) {
  // The package is read front to back from the entry's start: only this copy moves it.
  if (ok_ && read_ < compSize_) {
    const size_t n = compSize_ - read_ < kPieceBytes ? compSize_ - read_ : kPieceBytes;
    if (zip.read(input_.get(), n) != n) {
      err = "ZIP file ended unexpectedly.";
      ok_ = false;
    } else if (out_.write(input_.get(), n) != n) {
      err = "Could not write extracted file to SD card.";
      ok_ = false;
    } else {
      crc_ = crc32Update(crc_, input_.get(), n);
      read_ += static_cast<uint32_t>(n);
      written_ = read_;
    }
    if (ok_ && read_ < compSize_) return true;
  }
  return finish(err);
}

// Each step either reads a new input piece and decodes once, or decodes more of the current piece.
bool EntryCopy::stepDeflated(fs::File& zip, String& err) {
  if (needInput_) {
    // With no input left, the entry ends. An entry whose compressed size is 0 gets here at once,
    // and finish reports an early end because no StreamEnd was seen.
    if (!moreInput()) return finish(err);
    const size_t n = compSize_ - read_ < kPieceBytes ? compSize_ - read_ : kPieceBytes;
    if (zip.read(input_.get(), n) != n) {
      err = "ZIP file ended unexpectedly.";
      ok_ = false;
      return finish(err);
    }
    read_ += static_cast<uint32_t>(n);
    pieceLength_ = n;
    pieceOffset_ = 0;
    needInput_ = false;
  }
  size_t consumed = 0;
  size_t produced = 0;
  // The decoder takes what it can from the rest of the piece and fills at most one output buffer;
  // consumed advances pieceOffset_, so the next call resumes where this one stopped.
  const RawInflater::Step step = inflater_.step(input_.get() + pieceOffset_, pieceLength_ - pieceOffset_,
                                                consumed, output_.get(), kPieceBytes, produced);
  pieceOffset_ += consumed;
  if (step == RawInflater::Step::StreamEnd) streamEnded_ = true;
  if (step == RawInflater::Step::Error) {
    err = "ZIP deflate decode failed for " + target_ + ".";
    ok_ = false;
  }
  if (produced > 0) {
    if (out_.write(output_.get(), produced) != produced) {
      err = "Could not write extracted file to SD card.";
      ok_ = false;
    }
    crc_ = crc32Update(crc_, output_.get(), produced);
    written_ += static_cast<uint32_t>(produced);
    // Caps the output at the declared size, which nextEntry has already counted against the
    // package-wide limit.
    if (written_ > uncompSize_) {
      err = "ZIP entry expanded larger than expected.";
      ok_ = false;
    }
  }
  // Decode again while input of this piece remains or the decoder may hold more output.
  const bool outputFull = produced == kPieceBytes;
  if (ok_ && !streamEnded_ && (pieceOffset_ < pieceLength_ || outputFull)) return true;
  // The piece is used up: the next step reads more input if any remains; otherwise finish ends the
  // entry and step returns false.
  needInput_ = true;
  return moreInput() || finish(err);
}

// Always returns false, so the step that ends the entry also tells the caller to stop stepping.
bool EntryCopy::finish(String& err) {
  if (deflated_) {
    inflater_.end();
    // A deflated entry succeeds only if the stream reached its end and produced exactly the
    // declared size. For example, a declared size of 1000 with 990 bytes written fails here.
    if (ok_ && (!streamEnded_ || written_ != uncompSize_)) {
      err = "ZIP deflate stream ended early for " + target_ + ".";
      ok_ = false;
    }
  }
  // The buffers are freed before the commit; finishOutput sets err when the CRC check or the
  // commit fails.
  input_.reset();
  output_.reset();
  succeeded_ = finishOutput(out_, ok_, crc_, expectedCrc_, target_, err);
  return false;
}

}  // namespace

// Little-endian reads, the byte order of every ZIP header field.
uint16_t fileManagerZipReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t fileManagerZipReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Returns false on a failed seek or a short read, so a truncated package shows up as a read error.
bool fileManagerSeekRead(fs::File& f, uint32_t pos, uint8_t* buf, size_t len) {
  if (!f.seek(pos)) return false;
  return f.read(buf, len) == len;
}

// Rejects absolute paths, any colon (as in drive prefixes) and control bytes. '..' is handled
// segment by segment in fileManagerZipTargetPath.
bool fileManagerZipNameLooksSafe(const String& rel) {
  const std::string& s = rel.str();
  if (s.empty() || s[0] == '/' || s[0] == '\\') return false;
  return s.find(':') == std::string::npos && !fileManagerHasControlByte(rel);
}

// Matches without regard to case after slash normalisation: skips the __MACOSX folder and
// .DS_Store files at any depth.
bool fileManagerZipShouldSkip(const String& rel) {
  const String lower = lowerWithSlashes(rel);
  return lower.startsWith("__macosx/") || lower.endsWith("/.ds_store") || lower == ".ds_store";
}

bool fileManagerZipTargetPath(const String& destDir, const String& zipName, String& outPath, bool& isDir,
                              String& err) {
  // Backslashes count as separators, and a trailing slash marks a folder entry.
  std::string rel = zipName.str();
  for (char& c : rel) {
    if (c == '\\') c = '/';
  }
  isDir = !rel.empty() && rel.back() == '/';
  // The name as the file-manager list would show it: a reply carrying the raw
  // bytes of a name that is not UTF-8 would be no JSON.
  const String shown = fileManagerShownName(zipName);
  if (!fileManagerZipNameLooksSafe(String(rel))) {
    err = "ZIP entry uses an unsafe path: " + shown;
    return false;
  }
  const String base = fileManagerNormalizePath(destDir, true);
  if (base.isEmpty()) {
    err = "Invalid destination folder.";
    return false;
  }
  // Builds the path one segment at a time onto the normalised destination. For example,
  // 'docs\./notes.txt' into '/sd' gives the segments 'docs' and 'notes.txt', with '.' dropped.
  String cur = base;
  bool added = false;
  size_t from = 0;
  // Using <= lets the text after the last slash form a final segment. A trailing slash gives an
  // empty segment that is skipped, after which from passes the end.
  while (from <= rel.size()) {
    size_t slash = rel.find('/', from);
    if (slash == std::string::npos) slash = rel.size();
    String segment(rel.substr(from, slash - from));
    segment.trim();
    from = slash + 1;
    // Empty segments from doubled slashes, and '.', add nothing; '..' is refused outright and
    // never resolved.
    if (segment.isEmpty() || segment == ".") continue;
    if (segment == "..") {
      err = "ZIP entry tries to leave the destination folder: " + shown;
      return false;
    }
    // A name that is not UTF-8 could be written but never named by a request
    // again: not listed, read, renamed or removed, nor its folder.
    const String safe = fileManagerSafeName(segment);
    if (safe.isEmpty() || !fileManagerIsUtf8(segment)) {
      err = "ZIP entry has an invalid name: " + shown;
      return false;
    }
    // Avoids a double slash when the destination is the root.
    cur = cur == "/" ? "/" + safe : cur + "/" + safe;
    added = true;
  }
  // A name made only of slashes, dots and spaces would resolve to the destination itself, so it is
  // refused.
  if (!added) {
    err = "ZIP entry has an empty path.";
    return false;
  }
  outPath = fileManagerNormalizePath(cur, false);
  if (outPath.isEmpty()) {
    err = "ZIP entry resolved to an invalid SD path.";
    return false;
  }
  // The result must not land on the reserved import name.
  if (fileManagerPathAtImportName(outPath)) {
    err = FILE_MANAGER_IMPORT_NAME_ERROR;
    return false;
  }
  return true;
}

// Returns true for the root without opening anything; a path that cannot be opened counts as not a
// directory.
bool fileManagerPathIsDirectory(const String& path) {
  const String p = fileManagerNormalizePath(path, true);
  if (p.isEmpty()) return false;
  if (p == "/") return true;
  fs::File f = storageOpen(p, "rb");
  const bool dir = f && f.isDirectory();
  if (f) f.close();
  return dir;
}

bool fileManagerEnsureDirectory(const String& path, String& err) {
  const String p = fileManagerNormalizePath(path, true);
  if (p.isEmpty()) {
    err = "Invalid folder path in ZIP.";
    return false;
  }
  if (p == "/") return true;
  // One walk when the folders are there or can be made; the step-by-step walk
  // below only finds out what stood in the way.
  if (storageMkdir(p)) return true;
  const std::string& s = p.str();
  // Walks the prefixes '/a', '/a/b' and so on, ending with the whole path; the search starts at 1
  // to skip the leading slash.
  for (size_t slash = s.find('/', 1);; slash = s.find('/', slash + 1)) {
    const String prefix(s.substr(0, slash == std::string::npos ? s.size() : slash));
    if (storageExists(prefix)) {
      if (!fileManagerPathIsDirectory(prefix)) {
        err = "A file blocks ZIP folder " + prefix + ".";
        return false;
      }
    } else if (!storageMkdir(prefix)) {
      err = "Could not create ZIP folder " + prefix + ".";
      return false;
    }
    if (slash == std::string::npos) break;
    // Yields between levels so that a deep path does not hold up other tasks.
    delay(0);
  }
  return true;
}

// Makes the parent folders, refuses when a folder stands at the target, and opens a replacement
// file that the caller must commit or close.
bool fileManagerZipPrepareOutput(const String& targetPath, fs::File& out, String& err) {
  if (!fileManagerEnsureDirectory(fileManagerParentPath(targetPath), err)) return false;
  if (storageExists(targetPath) && fileManagerPathIsDirectory(targetPath)) {
    err = "A folder already exists where ZIP wants to write " + targetPath + ".";
    return false;
  }
  out = storageOpenReplacement(targetPath);
  if (!out) {
    err = "Could not create extracted file " + targetPath + ".";
    return false;
  }
  return true;
}

// Whole entries: a copy stepped to its end.
namespace {
// Runs an EntryCopy to its end in one call; writtenBytes holds what was written even when the copy
// fails.
bool copyWholeEntry(fs::File& zip, bool deflated, uint32_t dataOffset, uint32_t compSize, uint32_t uncompSize,
                    uint32_t expectedCrc, const String& targetPath, uint32_t& writtenBytes, String& err) {
  writtenBytes = 0;
  EntryCopy copy;
  if (!copy.begin(zip, deflated, dataOffset, compSize, uncompSize, expectedCrc, targetPath, err)) return false;
  while (copy.step(zip, err)) {
  }
  writtenBytes = copy.written();
  return copy.succeeded();
}
}  // namespace

bool fileManagerZipExtractStored(fs::File& zip, uint32_t dataOffset, uint32_t compSize, uint32_t expectedCrc,
                                 const String& targetPath, uint32_t& writtenBytes, String& err) {
  // Stored data is uncompressed, so its expanded size is compSize.
  return copyWholeEntry(zip, false, dataOffset, compSize, compSize, expectedCrc, targetPath, writtenBytes, err);
}

bool fileManagerZipExtractDeflated(fs::File& zip, uint32_t dataOffset, uint32_t compSize, uint32_t uncompSize,
                                   uint32_t expectedCrc, const String& targetPath, uint32_t& writtenBytes,
                                   String& err) {
  return copyWholeEntry(zip, true, dataOffset, compSize, uncompSize, expectedCrc, targetPath, writtenBytes, err);
}

// Holds the whole state of one extraction between pieces; phase decides whether the next piece
// runs openPackage, nextEntry or copyPiece.
struct ZipExtraction::Job {
  enum class Phase { Package, Entries, Copying, Ended };

  // One piece of the job.
  void piece();
  void openPackage();
  void nextEntry();
  void copyPiece();
  void end(bool ok);
  // An empty message keeps the err that the failed helper already set.
  void fail(const String& message) {
    if (!message.isEmpty()) err = message;
    end(false);
  }

  String zipPath;
  String destDir;
  Phase phase = Phase::Package;
  fs::File zip;
  uint32_t zipSize = 0;
  // Each entry goes in place unsynced; the whole package reaches the disk in
  // one sync at the end, whatever the outcome (a sync per file made unpacking
  // several times slower).
  bool syncAtEnd = false;
  EndRecord endRecord;
  uint32_t pos = 0;     // of the next directory entry
  uint16_t entry = 0;   // its index
  EntryCopy copy;
  bool ok = false;
  uint16_t files = 0;
  uint16_t dirs = 0;
  uint32_t bytes = 0;
  String err;
};

void ZipExtraction::Job::piece() {
  switch (phase) {
    case Phase::Package:
      openPackage();
      break;
    case Phase::Entries:
      nextEntry();
      break;
    case Phase::Copying:
      copyPiece();
      break;
    case Phase::Ended:
      break;
  }
}

// On an open failure the job ends without end(), since no file is open and nothing needs a sync.
void ZipExtraction::Job::openPackage() {
  zip = storageOpen(zipPath, "rb");
  if (!zip || zip.isDirectory()) {
    if (zip) zip.close();
    err = "Uploaded ZIP file could not be opened.";
    phase = Phase::Ended;
    return;
  }
  // Set once the package is open, so every later end, failed or not, syncs storage.
  syncAtEnd = true;
  zipSize = static_cast<uint32_t>(zip.size());
  if (zipSize < kEndRecordBytes) return fail("Uploaded ZIP file is too small.");
  if (!readEndRecord(zip, zipSize, endRecord, err)) return fail("");
  const String fault = endRecordFault(endRecord, zipSize);
  if (!fault.isEmpty()) return fail(fault);
  // The destination is created before any entry, so it exists even when every entry is skipped.
  if (!fileManagerEnsureDirectory(destDir, err)) return fail("");
  pos = endRecord.directoryOffset;
  entry = 0;
  phase = Phase::Entries;
}

void ZipExtraction::Job::nextEntry() {
  // Ends successfully after totalEntries directory entries, each read at pos, which
  // readCentralEntry advances.
  if (entry >= endRecord.totalEntries) return end(true);
  ++entry;
  CentralEntry central;
  if (!readCentralEntry(zip, pos, central, err)) return fail("");
  // Skipped entries still count toward totalEntries, but they are neither checked nor written nor
  // counted as files.
  if (fileManagerZipShouldSkip(central.name)) return;
  if (central.flags & 1) return fail("Encrypted ZIP entries are not supported.");
  if (central.uncompSize == kZip64Marker || central.compSize == kZip64Marker ||
      central.localOffset == kZip64Marker)
    return fail("ZIP64 entries are not supported.");
  // bytes holds what earlier entries actually wrote. Adding this entry's declared size and
  // checking for wraparound keeps the total under ZIP_MAX_EXPANDED_BYTES before anything is
  // written.
  const uint32_t expanded = bytes + central.uncompSize;
  if (expanded < bytes || expanded > ZIP_MAX_EXPANDED_BYTES)
    return fail("ZIP package expands beyond the safety limit.");
  String target;
  bool isDir = false;
  if (!fileManagerZipTargetPath(destDir, central.name, target, isDir, err)) return fail("");
  if (isDir) {
    if (!fileManagerEnsureDirectory(target, err)) return fail("");
    ++dirs;
    return;
  }
  uint32_t dataOffset = 0;
  if (!entryDataOffset(zip, central, zipSize, dataOffset, err)) return fail("");
  bool deflated = false;
  // Method 0 is stored and 8 is deflate, the only two the copy handles; a stored entry's two sizes
  // must be equal.
  if (central.method == 0) {
    if (central.compSize != central.uncompSize) return fail("Stored ZIP entry has invalid sizes.");
  } else if (central.method == 8) {
    deflated = true;
  } else {
    return fail("Unsupported ZIP compression method " + String(central.method) + " in " + central.name + ".");
  }
  // begin seeks the package to the entry's data. Directory reads seek on their own, so the copy
  // may leave the file position anywhere.
  if (!copy.begin(zip, deflated, dataOffset, central.compSize, central.uncompSize, central.crc, target, err))
    return fail("");
  phase = Phase::Copying;
}

// One copy step per piece; once the entry ends, the next piece reads the next directory entry.
void ZipExtraction::Job::copyPiece() {
  if (copy.step(zip, err)) return;
  if (!copy.succeeded()) return fail("");
  ++files;
  bytes += copy.written();
  phase = Phase::Entries;
}

// Closes the package and syncs storage once for every entry written so far, whatever the outcome.
void ZipExtraction::Job::end(bool succeeded) {
  zip.close();
  if (syncAtEnd) storageSync();
  ok = succeeded;
  phase = Phase::Ended;
}

ZipExtraction::ZipExtraction() = default;
ZipExtraction::~ZipExtraction() = default;

// Replaces any earlier job, so the counts and the error start again from zero.
void ZipExtraction::start(const String& zipPath, const String& destDir) {
  job_.reset(new Job());
  job_->zipPath = zipPath;
  job_->destDir = destDir;
}

// Runs at least one piece per call and continues until the job ends or budgetMs has passed; the
// unsigned subtraction stays correct across a millis() wraparound. With no job, it reports
// finished.
bool ZipExtraction::step(uint32_t budgetMs) {
  if (!job_) return true;
  const uint32_t started = millis();
  do {
    job_->piece();
  } while (job_->phase != Job::Phase::Ended && static_cast<uint32_t>(millis() - started) < budgetMs);
  return job_->phase == Job::Phase::Ended;
}

bool ZipExtraction::finished() const { return !job_ || job_->phase == Job::Phase::Ended; }
bool ZipExtraction::succeeded() const { return job_ && job_->phase == Job::Phase::Ended && job_->ok; }
uint16_t ZipExtraction::files() const { return job_ ? job_->files : 0; }
uint16_t ZipExtraction::dirs() const { return job_ ? job_->dirs : 0; }
uint32_t ZipExtraction::bytes() const { return job_ ? job_->bytes : 0; }
const String& ZipExtraction::error() const {
  // A reference to a static empty string is returned when no job was ever started.
  static const String none;
  return job_ ? job_->err : none;
}

// Blocking form of ZipExtraction: it repeats step with an unlimited budget until the job ends,
// then copies the counts out, even after a failure.
bool fileManagerExtractZipPackage(const String& zipPath, const String& destDir, uint16_t& filesOut,
                                  uint16_t& dirsOut, uint32_t& bytesOut, String& err) {
  ZipExtraction job;
  job.start(zipPath, destDir);
  while (!job.step(UINT32_MAX)) {
  }
  filesOut = job.files();
  dirsOut = job.dirs();
  bytesOut = job.bytes();
  if (!job.succeeded()) err = job.error();
  return job.succeeded();
}
