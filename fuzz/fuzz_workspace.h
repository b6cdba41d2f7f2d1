#pragma once
// A scratch folder for harnesses that work on the storage: memory-backed where
// there is one (every replace and close syncs), entered for one input at a
// time, removed at exit; and the checks they make on it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace fuzzspace {

namespace stdfs = std::filesystem;

inline void check(bool ok) {
  if (!ok) std::abort();
}

inline std::set<std::string> namesIn(const stdfs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
  return names;
}

inline std::string readText(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class ScratchFolder {
public:
  explicit ScratchFolder(const std::string& prefix) {
    setenv("QUORREL_DESKTOP_TRACE", "0", 1);
    const stdfs::path base = stdfs::exists("/dev/shm") ? stdfs::path("/dev/shm") : stdfs::temp_directory_path();
    for (unsigned n = 0;; ++n) {
      dir_ = base / (prefix + std::to_string(std::rand()) + std::to_string(n));
      if (stdfs::create_directory(dir_)) break;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    stdfs::remove_all(dir_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const stdfs::path& dir() const { return dir_; }
  // Works in the folder for one input; the caller's working folder comes back
  // afterwards (the corpus replay names its files relative to it).
  void enter() {
    previous_ = stdfs::current_path();
    stdfs::current_path(dir_);
  }
  void leave() { stdfs::current_path(previous_); }

private:
  stdfs::path dir_;
  stdfs::path previous_;
};

}  // namespace fuzzspace
