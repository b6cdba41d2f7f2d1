// Target-name lists: converting a downloaded HTML table or text list into the
// list file (MB/s, and the peak heap of one conversion beyond the downloaded
// text itself, which must stay flat as the list grows), and the draw path's name lookup: one miss scans the whole
// list file; a redraw with 15 visible targets pays 15 such scans once, then
// only cache hits.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "sources/target_lists.h"
#include "state/globals.h"

namespace {

// Live and peak heap bytes of operator new, for the peak-memory figures (the
// benchmarks run on one thread).
long long liveBytes = 0;
long long peakBytes = 0;

void noteAlloc(long long n) {
  liveBytes += n;
  if (liveBytes > peakBytes) peakBytes = liveBytes;
}

}  // namespace

void* operator new(std::size_t n) {
  void* p = std::malloc(n + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<std::size_t*>(p) = n;
  noteAlloc(static_cast<long long>(n));
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  liveBytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(base));
  std::free(base);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

char scratchDir[] = "/tmp/quorrel-list-bench-XXXXXX";

void removeScratchFolder() {
  if (DIR* d = opendir("sdcard/lookup")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
        unlink((std::string("sdcard/lookup/") + e->d_name).c_str());
    }
    closedir(d);
  }
  rmdir("sdcard/lookup");
  rmdir("sdcard");
  unlink("desktop.log");
  rmdir(scratchDir);
}

// Runs the benchmarks inside a fresh folder, so "sdcard" is their own.
void enterScratchFolder() {
  static bool entered = false;
  if (entered) return;
  if (!mkdtemp(scratchDir) || chdir(scratchDir) != 0) std::abort();
  mkdir("sdcard", 0700);
  mkdir("sdcard/lookup", 0755);
  std::atexit(removeScratchFolder);
  entered = true;
}

void writeStorageFile(const char* path, const std::string& content) {
  fs::File f = storageOpen(path, "wb");
  f.write(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  f.close();
}

// About 200 bytes a row, so 5000 rows are about 1 MB.
std::string htmlList(int rows) {
  std::string s = "<html><body><table>\n<tr><th>Talkgroup</th><th>Name</th><th>Country</th></tr>\n";
  for (int i = 0; i < rows; ++i) {
    s += "<tr class=\"row\"><td>" + std::to_string(1000 + i) +
         "</td><td>Talkgroup &amp; region number " + std::to_string(i) +
         " M&auml;rkisch</td><td>Germany</td><td>Some description of the group</td>"
         "<td><a href=\"/tg/" + std::to_string(i) + "\">link</a></td></tr>\n";
  }
  return s + "</table></body></html>\n";
}

std::string textList(int lines) {
  std::string s = "# list\n";
  for (int i = 0; i < lines; ++i)
    s += std::to_string(1000 + i) + "|Talkgroup name number " + std::to_string(i) + "\n";
  return s;
}

template <typename Convert>
void convertBench(benchmark::State& state, const std::string& raw, Convert convert) {
  enterScratchFolder();
  const String payload(raw);
  long long peak = 0;
  int entries = 0;
  for (auto _ : state) {
    const long long before = liveBytes;
    peakBytes = before;
    if (!convert(payload, entries)) state.SkipWithError("conversion failed");
    peak = std::max(peak, peakBytes - before);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(raw.size()));
  state.counters["file_KB"] = static_cast<double>(raw.size()) / 1024.0;
  state.counters["peak_heap_KB"] = static_cast<double>(peak) / 1024.0;
  state.counters["entries"] = entries;
}

void BM_ConvertHtmlList(benchmark::State& state) {
  convertBench(state, htmlList(static_cast<int>(state.range(0))), [](const String& payload, int& entries) {
    return writeTargetListFileFromBrakelHtml("DMR", payload, "/lookup/dmr.txt", "/lookup/dmr.tmp",
                                             entries);
  });
}
BENCHMARK(BM_ConvertHtmlList)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A broken list: rows of empty cells, each row as long as the row reader keeps
// (16 KiB), 1 MiB in all. The target is the real-shaped list's speed.
void BM_ConvertHtmlListOfEmptyCells(benchmark::State& state) {
  std::string row = "<tr>";
  while (row.size() < 16000) row += "<td></td>";
  row += "</tr>\n";
  std::string raw;
  while (raw.size() < (1u << 20)) raw += row;
  convertBench(state, raw, [](const String& payload, int& entries) {
    writeTargetListFileFromBrakelHtml("DMR", payload, "/lookup/dmr.txt", "/lookup/dmr.tmp", entries);
    return true;  // nothing to convert: the old list stays
  });
}
BENCHMARK(BM_ConvertHtmlListOfEmptyCells)->Unit(benchmark::kMillisecond);

void BM_ConvertTextList(benchmark::State& state) {
  convertBench(state, textList(static_cast<int>(state.range(0))), [](const String& payload, int& entries) {
    return writeTargetListFileFromPlainText("DMR", payload, "/lookup/dmr.txt", "/lookup/dmr.tmp",
                                            entries);
  });
}
BENCHMARK(BM_ConvertTextList)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void installDmrList(int lines) {
  enterScratchFolder();
  std::string list = "# Quorrel target-name list\n# Format: target|name\n# Mode: DMR\n";
  for (int i = 0; i < lines; ++i) list += std::to_string(1000 + i) + "|Talkgroup name " + std::to_string(i) + "\n";
  writeStorageFile("/lookup/dmr.txt", list);
}

// One key the list does not hold: the whole file is read.
void BM_LookupMissIn5000LineList(benchmark::State& state) {
  installDmrList(5000);
  String name;
  for (auto _ : state) benchmark::DoNotOptimize(lookupTargetNameInSdFile("DMR", "99", name));
}
BENCHMARK(BM_LookupMissIn5000LineList)->Unit(benchmark::kMicrosecond);

// A redraw of 15 visible records whose targets the list does not hold: the
// first pays 15 scans, later ones find every miss in the cache.
void BM_Redraw15TargetsFirst(benchmark::State& state) {
  installDmrList(5000);
  cfg.targetListLookupEnabled = true;
  for (auto _ : state) {
    clearTargetNameLookupCache();
    for (int i = 0; i < 15; ++i) benchmark::DoNotOptimize(targetNameLookupCached("DMR", String(90 + i)));
  }
}
BENCHMARK(BM_Redraw15TargetsFirst)->Unit(benchmark::kMillisecond);

void BM_Redraw15TargetsCached(benchmark::State& state) {
  installDmrList(5000);
  cfg.targetListLookupEnabled = true;
  clearTargetNameLookupCache();
  for (int i = 0; i < 15; ++i) targetNameLookupCached("DMR", String(90 + i));
  for (auto _ : state) {
    for (int i = 0; i < 15; ++i) benchmark::DoNotOptimize(targetNameLookupCached("DMR", String(90 + i)));
  }
}
BENCHMARK(BM_Redraw15TargetsCached)->Unit(benchmark::kMicrosecond);

}  // namespace
