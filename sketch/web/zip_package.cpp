#include "zip_package.h"

#include <Arduino.h>
#include <raw_inflate.h>

#include <memory>
#include <new>

#include "file_manager_paths.h"

namespace {

constexpr uint32_t kEndRecordSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kLocalSignature = 0x04034B50;
constexpr size_t kEndRecordBytes = 22;
constexpr size_t kEndRecordWindow = 65557;  // the record and the longest comment
constexpr size_t kCentralBytes = 46;
constexpr size_t kLocalBytes = 30;
constexpr size_t kPieceBytes = 2048;
constexpr uint32_t kZip64Marker = 0xFFFFFFFFu;

template <typename T>
std::unique_ptr<T[]> tryAllocate(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

String lowerWithSlashes(const String& name) {
  std::string s = name.str();
  for (char& c : s) {
    if (c == '\\') c = '/';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return String(s);
}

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

String endRecordFault(const EndRecord& end, uint32_t zipSize) {
  if (end.thisDisk != 0 || end.directoryDisk != 0 || end.entriesHere != end.totalEntries)
    return "Multi-part ZIP files are not supported.";
  if (end.totalEntries == 0 || end.totalEntries == 0xFFFF || end.directoryOffset == kZip64Marker ||
      end.directorySize == kZip64Marker)
    return "ZIP64 or empty ZIP packages are not supported.";
  if (end.totalEntries > ZIP_MAX_ENTRIES) return "ZIP package contains too many entries for this ESP32.";
  const uint32_t directoryEnd = end.directoryOffset + end.directorySize;
  if (directoryEnd > zipSize || directoryEnd < end.directoryOffset) return "ZIP central directory is invalid.";
  return "";
}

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
  pos += kCentralBytes + nameLength + extraLength + commentLength;
  return true;
}

// Where the entry's data starts, from its local header.
bool entryDataOffset(fs::File& zip, const CentralEntry& entry, uint32_t zipSize, uint32_t& dataOffset,
                     String& err) {
  uint8_t local[kLocalBytes];
  if (!fileManagerSeekRead(zip, entry.localOffset, local, sizeof(local)) ||
      fileManagerZipReadLe32(local) != kLocalSignature) {
    err = "ZIP local file header is invalid.";
    return false;
  }
  dataOffset = entry.localOffset + static_cast<uint32_t>(kLocalBytes) + fileManagerZipReadLe16(local + 26) +
               fileManagerZipReadLe16(local + 28);
  const uint32_t dataEnd = dataOffset + entry.compSize;
  if (dataOffset > zipSize || entry.compSize > zipSize || dataEnd > zipSize || dataEnd < dataOffset) {
    err = "ZIP entry points outside the uploaded file.";
    return false;
  }
  return true;
}

// Puts a checked entry in place; anything else abandons it.
bool finishOutput(fs::File& out, bool ok, uint32_t crc, uint32_t expectedCrc, const String& targetPath,
                  String& err) {
  if (!ok) {
    out.close();
    return false;
  }
  if (crc != expectedCrc) {
    out.close();
    err = "CRC check failed for " + targetPath + ".";
    return false;
  }
  if (!out.commit(false)) {
    err = "Could not write extracted file to SD card.";
    return false;
  }
  return true;
}

}  // namespace

uint16_t fileManagerZipReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t fileManagerZipReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool fileManagerSeekRead(fs::File& f, uint32_t pos, uint8_t* buf, size_t len) {
  if (!f.seek(pos)) return false;
  return f.read(buf, len) == len;
}

bool fileManagerZipNameLooksSafe(const String& rel) {
  const std::string& s = rel.str();
  if (s.empty() || s[0] == '/' || s[0] == '\\') return false;
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == ':' || c < 0x20) return false;
  }
  return true;
}

bool fileManagerZipShouldSkip(const String& rel) {
  const String lower = lowerWithSlashes(rel);
  return lower.startsWith("__macosx/") || lower.endsWith("/.ds_store") || lower == ".ds_store";
}

bool fileManagerZipTargetPath(const String& destDir, const String& zipName, String& outPath, bool& isDir,
                              String& err) {
  std::string rel = zipName.str();
  for (char& c : rel) {
    if (c == '\\') c = '/';
  }
  isDir = !rel.empty() && rel.back() == '/';
  if (!fileManagerZipNameLooksSafe(String(rel))) {
    err = "ZIP entry uses an unsafe path: " + zipName;
    return false;
  }
  const String base = fileManagerNormalizePath(destDir, true);
  if (base.isEmpty()) {
    err = "Invalid destination folder.";
    return false;
  }
  String cur = base;
  bool added = false;
  size_t from = 0;
  while (from <= rel.size()) {
    size_t slash = rel.find('/', from);
    if (slash == std::string::npos) slash = rel.size();
    String segment(rel.substr(from, slash - from));
    segment.trim();
    from = slash + 1;
    if (segment.isEmpty() || segment == ".") continue;
    if (segment == "..") {
      err = "ZIP entry tries to leave the destination folder: " + zipName;
      return false;
    }
    const String safe = fileManagerSafeName(segment);
    if (safe.isEmpty()) {
      err = "ZIP entry has an invalid name: " + zipName;
      return false;
    }
    cur = cur == "/" ? "/" + safe : cur + "/" + safe;
    added = true;
  }
  if (!added) {
    err = "ZIP entry has an empty path.";
    return false;
  }
  outPath = fileManagerNormalizePath(cur, false);
  if (outPath.isEmpty()) {
    err = "ZIP entry resolved to an invalid SD path.";
    return false;
  }
  return true;
}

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
    delay(0);
  }
  return true;
}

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

bool fileManagerZipExtractStored(fs::File& zip, uint32_t dataOffset, uint32_t compSize, uint32_t expectedCrc,
                                 const String& targetPath, uint32_t& writtenBytes, String& err) {
  writtenBytes = 0;
  fs::File out;
  if (!fileManagerZipPrepareOutput(targetPath, out, err)) return false;
  std::unique_ptr<uint8_t[]> buffer = tryAllocate<uint8_t>(kPieceBytes);
  if (!buffer) {
    out.close();
    err = "Not enough RAM for ZIP extraction.";
    return false;
  }
  uint32_t crc = crc32Update(0, nullptr, 0);
  bool ok = zip.seek(dataOffset);
  if (!ok) err = "Could not seek inside ZIP file.";
  // The package is read front to back from here: nothing else moves it.
  for (uint32_t done = 0; done < compSize && ok;) {
    const size_t n = compSize - done < kPieceBytes ? compSize - done : kPieceBytes;
    if (zip.read(buffer.get(), n) != n) {
      err = "ZIP file ended unexpectedly.";
      ok = false;
    } else if (out.write(buffer.get(), n) != n) {
      err = "Could not write extracted file to SD card.";
      ok = false;
    } else {
      crc = crc32Update(crc, buffer.get(), n);
      done += static_cast<uint32_t>(n);
      writtenBytes = done;
    }
  }
  return finishOutput(out, ok, crc, expectedCrc, targetPath, err);
}

bool fileManagerZipExtractDeflated(fs::File& zip, uint32_t dataOffset, uint32_t compSize, uint32_t uncompSize,
                                   uint32_t expectedCrc, const String& targetPath, uint32_t& writtenBytes,
                                   String& err) {
  writtenBytes = 0;
  fs::File out;
  if (!fileManagerZipPrepareOutput(targetPath, out, err)) return false;
  std::unique_ptr<uint8_t[]> input = tryAllocate<uint8_t>(kPieceBytes);
  std::unique_ptr<uint8_t[]> output = tryAllocate<uint8_t>(kPieceBytes);
  if (!input || !output) {
    out.close();
    err = "Not enough RAM for ZIP extraction.";
    return false;
  }
  RawInflater inflater;
  if (!inflater.begin()) {
    out.close();
    err = "Could not start ZIP deflate decoder.";
    return false;
  }
  uint32_t crc = crc32Update(0, nullptr, 0);
  bool ok = zip.seek(dataOffset);
  if (!ok) err = "Could not seek inside ZIP file.";
  bool streamEnded = false;
  for (uint32_t read = 0; read < compSize && ok && !streamEnded;) {
    const size_t n = compSize - read < kPieceBytes ? compSize - read : kPieceBytes;
    if (zip.read(input.get(), n) != n) {
      err = "ZIP file ended unexpectedly.";
      ok = false;
      break;
    }
    read += static_cast<uint32_t>(n);
    size_t offset = 0;
    bool outputFull = false;
    // Decode while input of this piece remains or the decoder may hold more output.
    do {
      size_t consumed = 0;
      size_t produced = 0;
      const RawInflater::Step step =
          inflater.step(input.get() + offset, n - offset, consumed, output.get(), kPieceBytes, produced);
      offset += consumed;
      if (step == RawInflater::Step::StreamEnd) streamEnded = true;
      if (step == RawInflater::Step::Error) {
        err = "ZIP deflate decode failed for " + targetPath + ".";
        ok = false;
      }
      if (produced > 0) {
        if (out.write(output.get(), produced) != produced) {
          err = "Could not write extracted file to SD card.";
          ok = false;
        }
        crc = crc32Update(crc, output.get(), produced);
        writtenBytes += static_cast<uint32_t>(produced);
        if (writtenBytes > uncompSize) {
          err = "ZIP entry expanded larger than expected.";
          ok = false;
        }
      }
      outputFull = produced == kPieceBytes;
    } while (ok && !streamEnded && (offset < n || outputFull));
  }
  inflater.end();
  if (ok && (!streamEnded || writtenBytes != uncompSize)) {
    err = "ZIP deflate stream ended early for " + targetPath + ".";
    ok = false;
  }
  return finishOutput(out, ok, crc, expectedCrc, targetPath, err);
}

bool fileManagerExtractZipPackage(const String& zipPath, const String& destDir, uint16_t& filesOut,
                                  uint16_t& dirsOut, uint32_t& bytesOut, String& err) {
  filesOut = dirsOut = 0;
  bytesOut = 0;
  fs::File zip = storageOpen(zipPath, "rb");
  if (!zip || zip.isDirectory()) {
    if (zip) zip.close();
    err = "Uploaded ZIP file could not be opened.";
    return false;
  }
  // Each entry goes in place unsynced; the whole package reaches the disk in
  // one sync at the end, whatever the outcome (a sync per file made unpacking
  // several times slower).
  struct SyncAtEnd {
    ~SyncAtEnd() { storageSync(); }
  } syncAtEnd;
  auto fail = [&zip, &err](const String& message) {
    zip.close();
    if (!message.isEmpty()) err = message;
    return false;
  };
  const uint32_t zipSize = static_cast<uint32_t>(zip.size());
  if (zipSize < kEndRecordBytes) return fail("Uploaded ZIP file is too small.");
  EndRecord end;
  if (!readEndRecord(zip, zipSize, end, err)) return fail("");
  const String fault = endRecordFault(end, zipSize);
  if (!fault.isEmpty()) return fail(fault);
  if (!fileManagerEnsureDirectory(destDir, err)) return fail("");

  uint32_t pos = end.directoryOffset;
  for (uint16_t i = 0; i < end.totalEntries; ++i) {
    CentralEntry entry;
    if (!readCentralEntry(zip, pos, entry, err)) return fail("");
    if (fileManagerZipShouldSkip(entry.name)) {
      delay(0);
      continue;
    }
    if (entry.flags & 1) return fail("Encrypted ZIP entries are not supported.");
    if (entry.uncompSize == kZip64Marker || entry.compSize == kZip64Marker || entry.localOffset == kZip64Marker)
      return fail("ZIP64 entries are not supported.");
    const uint32_t expanded = bytesOut + entry.uncompSize;
    if (expanded < bytesOut || expanded > ZIP_MAX_EXPANDED_BYTES)
      return fail("ZIP package expands beyond the safety limit.");
    String target;
    bool isDir = false;
    if (!fileManagerZipTargetPath(destDir, entry.name, target, isDir, err)) return fail("");
    if (isDir) {
      if (!fileManagerEnsureDirectory(target, err)) return fail("");
      ++dirsOut;
      delay(0);
      continue;
    }
    uint32_t dataOffset = 0;
    if (!entryDataOffset(zip, entry, zipSize, dataOffset, err)) return fail("");
    uint32_t written = 0;
    bool ok = false;
    if (entry.method == 0) {
      if (entry.compSize != entry.uncompSize) return fail("Stored ZIP entry has invalid sizes.");
      ok = fileManagerZipExtractStored(zip, dataOffset, entry.compSize, entry.crc, target, written, err);
    } else if (entry.method == 8) {
      ok = fileManagerZipExtractDeflated(zip, dataOffset, entry.compSize, entry.uncompSize, entry.crc, target,
                                         written, err);
    } else {
      return fail("Unsupported ZIP compression method " + String(entry.method) + " in " + entry.name + ".");
    }
    if (!ok) return fail("");
    ++filesOut;
    bytesOut += written;
    delay(0);
  }
  zip.close();
  return true;
}
