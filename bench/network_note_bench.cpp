// The live page of a WPSD hotspot whose network note scrolls: the built
// program under Xvfb polling the shared fixture dashboard (tests/fixtures/
// dashboard_server.py) on 127.0.0.1, once with the real status page whose
// DMRGateway pill is in error and once with that pill repeated to 1 MiB (a
// broken dashboard; tests/fixtures/dashboards/make_huge_status.py writes it).
// Counters: cpu_percent of one core over 20 s with the note scrolling, and
// tap_p50_ms / tap_p95_ms from a tap on a tab to the first changed pixel.
//
// Run (Release build):
//   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-rel -j4 --target quorrel_network_note_bench
//   QUORREL_DESKTOP_BIN_BEFORE=/path/to/another/quorrel-desktop build-rel/bench/quorrel_network_note_bench
// QUORREL_DESKTOP_BIN_BEFORE adds the same runs of that binary ("before" rows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "program_harness.h"
#include "window_probe.h"

namespace {

constexpr int kSettleSeconds = 8;
constexpr int kCpuSeconds = 20;
constexpr int kTaps = 10;
constexpr int kTapTimeoutMs = 20000;
// Page body and footer: the tabs' pages differ there.
constexpr WindowRect kBelowHeader{0, 68, 800, 412};

struct Page {
  const char* name;
  const char* statusPage;
};
const Page kPages[] = {
    {"real_gateway_error", "wpsd/status_pills_gateway_stopped.html"},
    {"gateway_error_pills_1MiB", "wpsd/status_pills_gateway_error_huge.html"},
};

std::string wpsdConfig(int port) {
  return "{\"backend\":\"wpsd\",\"pistar_host\":\"127.0.0.1:" + std::to_string(port) +
         "\",\"wifi_ssid\":\"Shack\",\"wifi_pass\":\"secret-pass\",\"device_callsign\":\"DL0QRL\","
         "\"screensaver_enabled\":false,\"scrolling_text_enabled\":true,"
         "\"radioid_lookup_enabled\":false,\"target_list_lookup_enabled\":false}";
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::min(values.size(), std::max<size_t>(rank, 1)) - 1];
}

void measure(benchmark::State& state, const Page& page, const std::string& binary) {
  Xvfb x;
  if (x.display().empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  FixtureDashboard dashboard;
  if (dashboard.port() <= 0 || !dashboard.serve("/api/", "wpsd/last_heard_traffic.json", "") ||
      !dashboard.serve("/mmdvmhost/repeaterinfo.php", page.statusPage, "") ||
      !dashboard.serve("/mmdvmhost/radioinfo.php", "wpsd/radioinfo_idle.html", "")) {
    state.SkipWithError("the fixture dashboard did not start (or make_huge_status.py was not run)");
    return;
  }
  ProgramRun run(x.display(), wpsdConfig(dashboard.port()), {}, binary);
  if (!run.waitStarted()) {
    state.SkipWithError("the program did not start");
    return;
  }
  WindowProbe probe(x.display());
  if (!probe.connected() || !probe.find(kProgramWindowTitle, run.pid(), 20000)) {
    state.SkipWithError("the program's window did not show");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(kSettleSeconds));
  double cpu = 0;
  std::vector<double> taps;
  for (auto _ : state) {
    const Usage before = usageOf(run.pid());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kCpuSeconds));
    const Usage after = usageOf(run.pid());
    cpu = cpuPercent(before, after, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // HEARD, then LIVE again, and so on; each answered by a changed body.
    for (int i = 0; i < kTaps; ++i) {
      taps.push_back(probe.tapUntilChanged(i % 2 == 0 ? 227 : 82, 36, kBelowHeader, kTapTimeoutMs));
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
  }
  state.counters["cpu_percent"] = cpu;
  state.counters["tap_p50_ms"] = percentile(taps, 0.5);
  state.counters["tap_p95_ms"] = percentile(taps, 0.95);
}

const bool registered = [] {
  const char* before = std::getenv("QUORREL_DESKTOP_BIN_BEFORE");
  const bool sideBySide = before && *before;
  for (const Page& page : kPages) {
    for (int pass = sideBySide ? 0 : 1; pass < 2; ++pass) {
      const std::string binary = pass == 0 ? before : "";
      const std::string name =
          std::string("NetworkNote/") + page.name + (sideBySide ? (pass == 0 ? "/before" : "/after") : "");
      benchmark::RegisterBenchmark(name.c_str(),
                                   [&page, binary](benchmark::State& state) { measure(state, page, binary); })
          ->Unit(benchmark::kSecond)
          ->UseRealTime()
          ->Iterations(1);
    }
  }
  return true;
}();

}  // namespace
