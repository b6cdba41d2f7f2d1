// Unpacking an uploaded ZIP package: ours against Info-ZIP's unzip on the same
// file in the same run (target: at least 0.8 of unzip's speed), for a package
// of 512 entries and 32 MiB and one of a quarter of that, and the peak memory
// the extraction adds, which must not grow with the package.
#include <benchmark/benchmark.h>

#include <Arduino.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "web/zip_package.h"

namespace {

// Creates a temporary folder and runs the fixture script, which writes the two packages into its
// sdcard folder. ok holds only if the script, the move into the folder and SD.begin all succeed.
struct Workspace {
  std::string dir;
  bool ok = false;
  Workspace() {
    char pattern[] = "/tmp/quorrel-zip-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    dir = pattern;
    const std::string make = std::string("python3 ") + QUORREL_SOURCE_DIR +
                             "/tests/fixtures/zip/make_zip_fixtures.py " + dir + "/sdcard bench_32mib bench_8mib";
    // The && chain stops at the first failure. chdir comes before SD.begin because the storage is
    // found under the working folder.
    ok = std::system(make.c_str()) == 0 && chdir(dir.c_str()) == 0 && SD.begin();
    setenv("QUORREL_DESKTOP_TRACE", "0", 1);
  }
  ~Workspace() {
    if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
  }
};

// Built on first use and shared by both benchmarks; its destructor removes the folder at exit.
Workspace& workspace() {
  static Workspace w;
  return w;
}

// Any argument other than 32 selects the 8 MiB package.
const char* packageFor(int64_t arg) { return arg == 32 ? "bench_32mib.zip" : "bench_8mib.zip"; }

// Resident kilobytes now, and the high-water mark since the last reset.
long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // A status line reads like "VmRSS:   1234 kB": atol skips the spaces and stops at " kB". A key
    // that is not found gives -1.
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

// Writing 5 to clear_refs resets the VmHWM high-water mark to the current resident size, so VmHWM
// minus the VmRSS read just after it is the peak the extraction adds.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Best of three unzip runs, each into a fresh folder. Any failed run gives -1, and
// BM_ExtractPackage then leaves out its speed_vs_unzip counter.
double unzipSeconds(const char* package) {
  const std::string cmd = std::string("rm -rf unzip-out && unzip -q -o sdcard/") + package + " -d unzip-out";
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::system("rm -rf unzip-out");
  return best;
}

void BM_ExtractPackage(benchmark::State& state) {
  if (!workspace().ok) {
    state.SkipWithError("no packages (python3 and zlib are needed)");
    return;
  }
  const char* package = packageFor(state.range(0));
  uint32_t bytes = 0;
  long addedKb = 0;
  double ourBest = 1e9;
  for (auto _ : state) {
    state.PauseTiming();
    std::system("rm -rf sdcard/out");
    resetPeak();
    const long before = statusKb("VmRSS:");
    // This wall-clock start is taken while timing is paused, so ourBest covers only the extraction
    // call.
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    uint16_t files = 0;
    uint16_t dirs = 0;
    String err;
    if (!fileManagerExtractZipPackage(String("/") + package, "/out", files, dirs, bytes, err)) {
      state.SkipWithError(err.c_str());
      return;
    }
    // The fastest iteration is kept. For example, unzip at 0.40 s against ours at 0.50 s gives a
    // speed_vs_unzip of 0.8, the target.
    ourBest = std::min(ourBest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    addedKb = std::max(addedKb, statusKb("VmHWM:") - before);
  }
  // bytes holds the count reported by the last extraction, multiplied here by the iteration count.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["peak_added_KiB"] = static_cast<double>(addedKb);
  const double unzip = unzipSeconds(package);
  if (unzip > 0) state.counters["speed_vs_unzip"] = unzip / ourBest;
}
BENCHMARK(BM_ExtractPackage)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_UnzipSamePackage(benchmark::State& state) {
  if (!workspace().ok) {
    state.SkipWithError("no packages (python3 and zlib are needed)");
    return;
  }
  const std::string cmd =
      std::string("unzip -q -o sdcard/") + packageFor(state.range(0)) + " -d unzip-out";
  for (auto _ : state) {
    state.PauseTiming();
    std::system("rm -rf unzip-out");
    state.ResumeTiming();
    // Each iteration also times starting a shell and the unzip process, as unzipSeconds does.
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  std::system("rm -rf unzip-out");
}
BENCHMARK(BM_UnzipSamePackage)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
