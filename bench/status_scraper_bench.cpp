// The Pi-Star and WPSD status scraper per reply, over the dashboard fixtures:
// the usual page and one with a last-heard table of thousands of rows.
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

void scrape(benchmark::State& state, const char* backend, const char* file) {
  cfg.backend = backend;
  const String page = readFixture(file);
  if (page.isEmpty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(parseDashboardStatusHtml(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.length()));
}

BENCHMARK_CAPTURE(scrape, pistar, "pistar", "pistar/status_modes_radio.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, pistar_crlf, "pistar", "pistar/status_crlf_indented.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, pistar_huge, "pistar", "pistar/status_huge.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, pistar_login, "pistar", "pistar/status_login.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, wpsd, "wpsd", "wpsd/status_pills_radio.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, wpsd_simplex, "wpsd", "wpsd/status_simplex_crlf.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, wpsd_huge, "wpsd", "wpsd/status_huge.html")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(scrape, wpsd_login, "wpsd", "wpsd/status_login.html")->Unit(benchmark::kMicrosecond);

}  // namespace
