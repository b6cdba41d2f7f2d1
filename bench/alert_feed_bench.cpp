// The MeteoAlarm Atom reader on a 3 MB feed: its one entry after 3 MB of
// feed-level elements (the reader walks every tag before it), and the same
// bytes with the entry moved to the top (the rest is never looked at).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sources/watch/alert_parse.h"

namespace {

std::string readFeed() {
  std::ifstream in(std::string(QUORREL_SOURCE_DIR) + "/tests/fixtures/services/alerts/meteoalarm_atom_3mb_late.xml",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The feed with its entry right after the feed's own title.
std::string entryFirst(const std::string& late) {
  const size_t entry = late.find("  <entry>\n");
  const size_t entryEnd = late.find("  </entry>\n", entry);
  const size_t preface = late.find("  <link ");
  if (entry == std::string::npos || entryEnd == std::string::npos || preface == std::string::npos) return "";
  const size_t afterEntry = entryEnd + 11;
  return late.substr(0, preface) + late.substr(entry, afterEntry - entry) + late.substr(preface, entry - preface) +
         late.substr(afterEntry);
}

void readAtom(benchmark::State& state, bool early) {
  const std::string late = readFeed();
  const String feed(early ? entryFirst(late) : late);
  ParsedAlert alert;
  if (feed.length() < 3u * 1024 * 1024 || !desktopParseMeteoAlarmAtomRaw(feed, alert)) {
    state.SkipWithError("fixture missing or unreadable");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(desktopParseMeteoAlarmAtomRaw(feed, alert));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(feed.length()));
}

BENCHMARK_CAPTURE(readAtom, first_entry_late, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readAtom, first_entry_early, true)->Unit(benchmark::kMicrosecond);

}  // namespace
