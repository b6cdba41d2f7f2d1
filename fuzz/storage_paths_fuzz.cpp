// Storage paths from arbitrary bytes. A working folder holds the storage root
// "sdcard" with planted links (to a folder outside, to a file outside, a loop,
// one through a subfolder) and, outside the root, a sentinel file and folder.
// Every storage operation runs on paths built from the input; afterwards
// nothing outside the root may have been read, written, created or removed.
#include <Arduino.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_workspace.h"
#include "host_files.h"

namespace {

using fuzzspace::check;
using fuzzspace::namesIn;
using fuzzspace::readText;
namespace stdfs = std::filesystem;

// Upper case never appears in a name or content the harness makes, so seeing
// either anywhere means a link was followed or a path left the root.
const char kMarker[] = "OUTSIDE";
const char kSentinelText[] = "OUTSIDE sentinel content";

class Workspace : public fuzzspace::ScratchFolder {
public:
  Workspace() : ScratchFolder("quorrel-storage-fuzz-") {
    stdfs::create_directories(dir() / "outside/OUTSIDE_FOLDER");
    std::ofstream(dir() / "outside/OUTSIDE_SENTINEL.txt", std::ios::binary) << kSentinelText;
    std::ofstream(dir() / "OUTSIDE_BESIDE.txt", std::ios::binary) << kSentinelText;
  }

  // A fresh root with its links for every input.
  void reset() {
    stdfs::remove_all("sdcard");  // removes links, never what they point to
    check(SD.begin());
    stdfs::create_directories("sdcard/sub");
    std::ofstream("sdcard/a.txt", std::ios::binary) << "inside";
    stdfs::create_directory_symlink("../outside", "sdcard/dirlink");
    stdfs::create_symlink("../outside/OUTSIDE_SENTINEL.txt", "sdcard/filelink");
    stdfs::create_symlink("loop", "sdcard/loop");
    stdfs::create_directory_symlink("../../outside", "sdcard/sub/uplink");
  }

  void checkOutsideUntouched() const {
    check(namesIn(dir()) == std::set<std::string>{"OUTSIDE_BESIDE.txt", "outside", "sdcard"});
    check(namesIn(dir() / "outside") ==
          std::set<std::string>{"OUTSIDE_FOLDER", "OUTSIDE_SENTINEL.txt"});
    check(namesIn(dir() / "outside/OUTSIDE_FOLDER").empty());
    check(readText(dir() / "outside/OUTSIDE_SENTINEL.txt") == kSentinelText);
    check(readText(dir() / "OUTSIDE_BESIDE.txt") == kSentinelText);
  }
};

Workspace& workspace() {
  static Workspace instance;
  return instance;
}

// Reads the input front to back; past the end every byte is 0.
class Input {
public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  // A path made of tokens that matter to the rule, or of raw lower-case text.
  String path() {
    static const char* const kTokens[] = {
        "a.txt", "b",     "sub",   "dirlink", "filelink", "loop", "uplink", "..",  ".",
        "",      "...",   "a:b",   "sdcard",  "outside",  "x..",  "..x",    "new", ".b.tmp-1-0",
    };
    constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];
    static const char kSeparators[] = {'/', '\\'};
    std::string out;
    if (byte() & 1) out += kSeparators[byte() & 1];
    size_t count = byte() % 6;
    for (size_t i = 0; i < count; ++i) {
      uint8_t b = byte();
      if (i > 0) out += kSeparators[b >> 7];
      if ((b & 0x40) == 0) {
        out += kTokens[(b & 0x3f) % kTokenCount];
      } else {
        static const char kRaw[] = "abz09._-: \\/";
        size_t length = 1 + (b & 0x07);
        for (size_t k = 0; k < length; ++k) out += kRaw[byte() % (sizeof kRaw - 1)];
      }
    }
    return String(out);
  }

  std::string content() {
    size_t length = byte() % 48;
    std::string out;
    for (size_t i = 0; i < length; ++i) out += static_cast<char>('a' + byte() % 26);
    return out;
  }

private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void checkRead(const std::string& text) { check(text.find(kMarker) == std::string::npos); }

void readAll(fs::File& f) {
  checkRead(f.readString().str());
  uint8_t block[64];
  f.seek(0);
  size_t got = f.read(block, sizeof block);
  checkRead(std::string(reinterpret_cast<const char*>(block), got));
}

void writeSome(fs::File& f, const std::string& text) {
  f.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  f.flush();
}

void list(const String& path) {
  fs::File dir = storageOpen(path, "rb");
  if (!dir.isDirectory()) return;
  for (int n = 0; n < 64; ++n) {
    fs::File entry = dir.openNextFile();
    if (!entry) break;
    check(std::string(entry.name()).find(kMarker) == std::string::npos);
    if (!entry.isDirectory()) readAll(entry);
  }
}

void runOne(Input& in) {
  const uint8_t op = in.byte();
  const String path = in.path();
  switch (op % 14) {
    case 0: {
      fs::File f = storageOpen(path, "rb");
      readAll(f);
      break;
    }
    case 1:
    case 2: {
      fs::File f = storageOpen(path, op % 14 == 1 ? "wb" : "ab");
      writeSome(f, in.content());
      f.close();
      break;
    }
    case 3: {
      fs::File f = storageOpen(path, "r+");
      readAll(f);
      writeSome(f, in.content());
      break;
    }
    case 4:
      storageExists(path);
      break;
    case 5:
      storageMkdir(path);
      break;
    case 6:
      storageRemove(path);
      break;
    case 7:
      storageRmdir(path);
      break;
    case 8:
      storageRename(path, in.path());
      break;
    case 9:
      storageReplace(path, String(in.content()));
      break;
    case 10: {
      fs::File f = storageOpenReplacement(path);
      writeSome(f, in.content());
      if (in.byte() & 1) f.commit();  // otherwise abandoned
      break;
    }
    case 11:
      list(path);
      break;
    case 12: {
      bool ok = false;
      checkRead(desktopReadWholeFile(SD.mapPath(path.c_str()), &ok));
      break;
    }
    case 13: {
      static const char* const kModes[] = {"rb", "r+", "wb", "ab"};
      fs::File f = desktopOpenHostFile(SD.mapPath(path.c_str()), kModes[in.byte() % 4]);
      readAll(f);
      writeSome(f, in.content());
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Workspace& space = workspace();
  space.enter();
  space.reset();
  Input in(data, size);
  for (int n = 0; n < 16 && !in.done(); ++n) runOne(in);
  space.checkOutsideUntouched();
  space.leave();
  return 0;
}
