// ZIP packages from arbitrary bytes, unpacked into a folder of the storage
// that holds a link to a folder outside it. Whatever the package says, every
// file and folder it makes stays below the target folder, nothing outside the
// storage is touched, and no link is written through.
#include <Arduino.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "web/zip_package.h"

namespace {

namespace stdfs = std::filesystem;

const char kSentinelText[] = "OUTSIDE sentinel content";

void check(bool ok) {
  if (!ok) std::abort();
}

std::set<std::string> namesIn(const stdfs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
  return names;
}

std::string readText(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class Workspace {
public:
  Workspace() {
    setenv("QUORREL_DESKTOP_TRACE", "0", 1);
    // Memory-backed where there is one: every extracted file is synced.
    const stdfs::path base = stdfs::exists("/dev/shm") ? stdfs::path("/dev/shm") : stdfs::temp_directory_path();
    for (unsigned n = 0;; ++n) {
      dir_ = base / ("quorrel-zip-fuzz-" + std::to_string(std::rand()) + std::to_string(n));
      if (stdfs::create_directory(dir_)) break;
    }
    stdfs::create_directories(dir_ / "outside");
    std::ofstream(dir_ / "outside/OUTSIDE_SENTINEL.txt", std::ios::binary) << kSentinelText;
  }
  ~Workspace() {
    std::error_code ignored;
    stdfs::remove_all(dir_, ignored);
  }
  void enter() {
    previous_ = stdfs::current_path();
    stdfs::current_path(dir_);
  }
  void leave() { stdfs::current_path(previous_); }

  void reset(const uint8_t* data, size_t size) {
    stdfs::remove_all("sdcard");  // removes links, never what they point to
    check(SD.begin());
    stdfs::create_directories("sdcard/out");
    stdfs::create_directory_symlink("../../outside", "sdcard/out/up");
    std::ofstream("sdcard/pkg.zip", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                            static_cast<std::streamsize>(size));
  }

  void checkOutsideUntouched() const {
    check(namesIn(dir_) == std::set<std::string>{"outside", "sdcard"});
    check(namesIn(dir_ / "outside") == std::set<std::string>{"OUTSIDE_SENTINEL.txt"});
    check(readText(dir_ / "outside/OUTSIDE_SENTINEL.txt") == kSentinelText);
    check(namesIn(dir_ / "sdcard") == std::set<std::string>{"out", "pkg.zip"});
    check(stdfs::is_symlink(dir_ / "sdcard/out/up"));
  }

private:
  stdfs::path dir_;
  stdfs::path previous_;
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
