// The configuration file per call: a load of a full file (read, scan, convert;
// finalisation included as it stands), the text the writer builds, and a whole
// save through the atomic replace.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "state/config_file.h"
#include "state/globals.h"

namespace {

std::string benchFolder;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }
void removeBenchFolder() { nftw(benchFolder.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

// Every benchmark runs in one temporary working folder holding the full fixture.
void enterFolderWithFullConfig() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  std::ifstream in(std::string(QUORREL_SOURCE_DIR) + "/tests/sketch/state/fixtures/config/full.json",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  char folder[] = "/tmp/quorrel-bench-XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0 || mkdir("sdcard", 0700) != 0) std::abort();
  benchFolder = folder;
  std::atexit(removeBenchFolder);
  std::ofstream("sdcard/config.json", std::ios::binary) << text.str();
  setenv("QUORREL_DESKTOP_TRACE", "0", 1);
}

void BM_ConfigLoad(benchmark::State& state) {
  enterFolderWithFullConfig();
  for (auto _ : state) benchmark::DoNotOptimize(loadConfig());
}
BENCHMARK(BM_ConfigLoad);

void BM_ConfigSnapshotText(benchmark::State& state) {
  enterFolderWithFullConfig();
  loadConfig();
  for (auto _ : state) benchmark::DoNotOptimize(desktopConfigSnapshotText());
}
BENCHMARK(BM_ConfigSnapshotText);

void BM_ConfigSave(benchmark::State& state) {
  enterFolderWithFullConfig();
  loadConfig();
  for (auto _ : state) {
    if (!saveConfigToFile()) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_ConfigSave);

}  // namespace
