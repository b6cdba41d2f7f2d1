// The built display program as a user runs it: how fast its web UI answers
// and what it costs while idle. It runs in a temporary working folder; the
// binary is QUORREL_DESKTOP_BIN or the one this build made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "loopback_client.h"
#include "program_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

void setPercentiles(benchmark::State& state, std::vector<double> micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p95_us"] = micros[std::min(micros.size() - 1, micros.size() * 95 / 100)];
}

// A small page from the running program, each request on a new connection:
// the time from connect to the closed reply is what a browser waits.
void BM_ProgramSmallPageGet(benchmark::State& state) {
  ProgramRun run("");
  if (!run.waitStarted()) {
    state.SkipWithError("the program did not start (QUORREL_DESKTOP_BIN?)");
    return;
  }
  const std::string request = "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(run.port()) + "\r\nConnection: close\r\n\r\n";
  std::vector<double> micros;
  for (auto _ : state) {
    for (int i = 0; i < 2000; ++i) {
      const auto start = Clock::now();
      int fd = connectLoopback(run.port());
      sendRaw(fd, request);
      const std::string reply = readAll(fd);
      close(fd);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (reply.find("Not found: /x") == std::string::npos) {
        state.SkipWithError("unexpected reply");
        return;
      }
    }
  }
  setPercentiles(state, micros);
}
BENCHMARK(BM_ProgramSmallPageGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The main configuration page, the largest of the web UI: 200 loads over
// loopback, each on a new connection as a browser's first load.
void BM_ProgramConfigPageGet(benchmark::State& state) {
  ProgramRun run("");
  if (!run.waitStarted()) {
    state.SkipWithError("the program did not start (QUORREL_DESKTOP_BIN?)");
    return;
  }
  const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" +
                              std::to_string(run.port()) + "\r\nConnection: close\r\n\r\n";
  std::vector<double> micros;
  size_t pageBytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) {
      const auto start = Clock::now();
      int fd = connectLoopback(run.port());
      sendRaw(fd, request);
      const HttpReply reply = parseReply(readAll(fd));
      close(fd);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (reply.status != 200 || reply.body.find("</html>") == std::string::npos) {
        state.SkipWithError("unexpected reply");
        return;
      }
      pageBytes = reply.body.size();
    }
  }
  setPercentiles(state, micros);
  state.counters["page_bytes"] = static_cast<double>(pageBytes);
}
BENCHMARK(BM_ProgramConfigPageGet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The program with its real window under Xvfb, doing nothing: every wake-up
// and every percent of a core here is spent on no work at all.
void BM_ProgramIdleUnderXvfb(benchmark::State& state) {
  if (!toolExists("Xvfb")) {
    state.SkipWithError("Xvfb is missing: scripts/install-deps.sh installs it");
    return;
  }
  Xvfb x;
  if (x.display().empty()) {
    state.SkipWithError("Xvfb did not start");
    return;
  }
  ProgramRun run(x.display());
  if (!run.waitStarted()) {
    state.SkipWithError("the program did not start (QUORREL_DESKTOP_BIN?)");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // start-up work settles
  constexpr double kSeconds = 10.0;
  Usage before;
  Usage after;
  for (auto _ : state) {
    before = usageOf(run.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    after = usageOf(run.pid());
  }
  state.counters["cpu_percent"] = cpuPercent(before, after, kSeconds);
  state.counters["wakeups_per_s"] =
      static_cast<double>(after.switches - before.switches) / kSeconds;
}
BENCHMARK(BM_ProgramIdleUnderXvfb)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The web UI and the idle cost while the dashboard answers promptly (0), 2.5 s
// late (1) or trickles its answer a byte a second (2): a display that waited on
// its polls would answer late or not at all.
void BM_ProgramWhileTheDashboardIsSlow(benchmark::State& state) {
  static const char* const kHow[] = {"", "late", "trickle"};
  const char* how = kHow[state.range(0)];
  FixtureDashboard dashboard;
  if (dashboard.port() <= 0 || !dashboard.serve("/api/last_heard.php", "pistar/poll_last_heard.json", how) ||
      !dashboard.serve("/mmdvmhost/repeaterinfo.php", "pistar/status_modes_radio.html", how)) {
    state.SkipWithError("the fixture dashboard did not start");
    return;
  }
  const std::string config = "{\"backend\":\"pistar\",\"pistar_host\":\"127.0.0.1:" +
                             std::to_string(dashboard.port()) +
                             "\",\"wifi_ssid\":\"Shack\",\"wifi_pass\":\"secret-pass\","
                             "\"refresh_ms\":1000,\"screensaver_enabled\":false}";
  ProgramRun run("", config);
  if (!run.waitStarted()) {
    state.SkipWithError("the program did not start (QUORREL_DESKTOP_BIN?)");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // polls are under way
  constexpr double kIdleSeconds = 5.0;
  const std::string request = "GET /x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(run.port()) +
                              "\r\nConnection: close\r\n\r\n";
  std::vector<double> micros;
  Usage before;
  Usage after;
  int unanswered = 0;
  for (auto _ : state) {
    before = usageOf(run.pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleSeconds));
    after = usageOf(run.pid());
    for (int i = 0; i < 50; ++i) {
      const auto start = Clock::now();
      int fd = connectLoopback(run.port(), "127.0.0.1", 5000);
      sendRaw(fd, request);
      const std::string reply = readAll(fd);
      close(fd);
      if (reply.find("Not found: /x") == std::string::npos) ++unanswered;
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  setPercentiles(state, micros);
  state.counters["unanswered_in_5s"] = unanswered;
  state.counters["idle_cpu_percent"] = cpuPercent(before, after, kIdleSeconds);
}
BENCHMARK(BM_ProgramWhileTheDashboardIsSlow)
    ->ArgName("late1_trickle2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
