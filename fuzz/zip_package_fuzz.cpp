// ZIP packages from arbitrary bytes, unpacked into a folder of the storage
// that holds a link to a folder outside it. Whatever the package says, every
// file and folder it makes stays below the target folder, nothing outside the
// storage is touched, and no link is written through.
#include <Arduino.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fuzz_workspace.h"
#include "web/zip_package.h"

namespace {

using fuzzspace::check;
using fuzzspace::namesIn;
using fuzzspace::readText;
namespace stdfs = std::filesystem;

const char kSentinelText[] = "OUTSIDE sentinel content";

class Workspace : public fuzzspace::ScratchFolder {
public:
  Workspace() : ScratchFolder("quorrel-zip-fuzz-") {
    stdfs::create_directories(dir() / "outside");
    std::ofstream(dir() / "outside/OUTSIDE_SENTINEL.txt", std::ios::binary) << kSentinelText;
  }

  void reset(const uint8_t* data, size_t size) {
    stdfs::remove_all("sdcard");  // removes links, never what they point to
    check(SD.begin());
    stdfs::create_directories("sdcard/out");
    stdfs::create_directory_symlink("../../outside", "sdcard/out/up");
    std::ofstream("sdcard/pkg.zip", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                            static_cast<std::streamsize>(size));
  }

  void checkOutsideUntouched() const {
    check(namesIn(dir()) == std::set<std::string>{"outside", "sdcard"});
    check(namesIn(dir() / "outside") == std::set<std::string>{"OUTSIDE_SENTINEL.txt"});
    check(readText(dir() / "outside/OUTSIDE_SENTINEL.txt") == kSentinelText);
    check(namesIn(dir() / "sdcard") == std::set<std::string>{"out", "pkg.zip"});
    check(stdfs::is_symlink(dir() / "sdcard/out/up"));
  }
};

Workspace& workspace() {
  static Workspace instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Workspace& space = workspace();
  space.enter();
  space.reset(data, size);
  uint16_t files = 0;
  uint16_t dirs = 0;
  uint32_t bytes = 0;
  String err;
  const bool ok = fileManagerExtractZipPackage("/pkg.zip", "/out", files, dirs, bytes, err);
  check(ok == err.isEmpty());
  check(bytes <= ZIP_MAX_EXPANDED_BYTES);
  space.checkOutsideUntouched();
  space.leave();
  return 0;
}
