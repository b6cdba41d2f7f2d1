// The Pi-Star and WPSD status scraper per reply, over the dashboard fixtures:
// the usual page and one with a last-heard table of thousands of rows; and a
// WPSD page whose pills carry no label, grown to 256 KiB and to 1 MiB (its
// reading must stay linear in the page size).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sources/pistar_status.h"
#include "state/globals.h"

namespace {

String readFixture(const char* name) {
  std::ifstream in(std::string(QUORREL_SOURCE_DIR) + "/tests/fixtures/dashboards/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return String(text.str());
}

void scrapePage(benchmark::State& state, const char* backend, const String& page) {
  cfg.backend = backend;
  if (page.isEmpty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(parseDashboardStatusHtml(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.length()));
}

void scrape(benchmark::State& state, const char* backend, const char* file) {
  scrapePage(state, backend, readFixture(file));
}

// The usual WPSD page with label-less pills in its pill row, as a broken or
// hostile dashboard serves them.
String labelLessPillPage(size_t bytes) {
  std::string page = readFixture("wpsd/status_pills_radio.html").str();
  const size_t at = page.find("<div class='status-pill ");
  if (at == std::string::npos) return String();
  std::string pills;
  while (page.size() + pills.size() < bytes) pills += "<div class='status-pill error'></div>\n";
  page.insert(at, pills);
  return String(page);
}

void scrapeLabelLessPills(benchmark::State& state) {
  scrapePage(state, "wpsd", labelLessPillPage(static_cast<size_t>(state.range(0))));
}
BENCHMARK(scrapeLabelLessPills)->Arg(256 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(scrape, pistar, "pistar", "pistar/status_modes_radio.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, pistar_crlf, "pistar", "pistar/status_crlf_indented.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, pistar_huge, "pistar", "pistar/status_huge.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, pistar_login, "pistar", "pistar/status_login.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, wpsd, "wpsd", "wpsd/status_pills_radio.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, wpsd_simplex, "wpsd", "wpsd/status_simplex_crlf.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, wpsd_huge, "wpsd", "wpsd/status_huge.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, wpsd_login, "wpsd", "wpsd/status_login.html")->Unit(benchmark::kMicrosecond);

}  // namespace
