// How the display answers while a weather or solar service is slow: the
// built program runs under Xvfb in a temporary folder, its weather, forecast
// and solar feeds served by the shared fixture server (tests/fixtures/
// dashboard_server.py) on 127.0.0.1, either 2.5 s late (late) or a byte a
// second (trickle). Taps go in through XTest and the window is read back
// with XGetImage until the picture changes.
//
// Run (Release build):
//   cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release
//   cmake --build build-rel -j2 --target quorrel_slow_services_bench
//   build-rel/bench/quorrel_slow_services_bench [--benchmark_filter=RefreshTap]
// QUORREL_DESKTOP_BIN=path times another binary of the program.
//
// Counters, in milliseconds unless named otherwise: p50_ms and p95_ms from a
// tap to the first changed pixel (a tap that changed nothing in 20 s counts
// as 20000; SIGTERM cases: signal to exit); next_tap_* for a second tap right
// behind the first; web_get_p50_ms and web_get_p95_ms for a web UI page asked
// for with each tap (20000 for no answer); samples; timeouts (taps that
// changed nothing, or a program that had to be killed); log_bytes_per_hour.
// Targets: a tap within 50 ms, a web page within 100 ms, SIGTERM to exit
// within 1 s, a log growing by a few KB an hour. Nothing here fails on a
// figure; it only reports. The whole run takes about 20 minutes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "loopback_client.h"
#include "program_harness.h"
#include "window_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSampleTimeoutMs = 20000;
// Per case: at most this many samples, and no new one once the budget is
// spent and a few are in (a display that waits on every trickle takes 20 s each).
constexpr int kMaxSamples = 10;
constexpr int kMinSamples = 3;
constexpr double kCaseBudgetSeconds = 90.0;

// The four header tabs and the clock box beside them stay out: the clock ticks by itself.
constexpr WindowRect kTabStrip{15, 12, 575, 48};
// Page body and footer.
constexpr WindowRect kBelowHeader{0, 68, 800, 412};
struct Point {
  int x, y;
};
constexpr Point kTab0{82, 36};
constexpr Point kTab1{227, 36};
constexpr Point kTab2{372, 36};
constexpr Point kRefresh{652, 110};
// WEATHER, the middle one of MMDVM, WEATHER and HAMQSL in the watch-source popup.
constexpr Point kPopupWeather{399, 262};

const char* const kHow[] = {"late", "trickle"};
// Two readings that look different on the weather page.
const char* const kCurrentWeather[] = {"services/weather/current.json", "services/weather/current_sparse.json"};

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Nearest rank: with ten samples p95 is the slowest one.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::min(values.size(), std::max<size_t>(rank, 1)) - 1];
}

void setPercentiles(benchmark::State& state, const std::string& prefix, const std::vector<double>& ms) {
  if (ms.empty()) return;
  state.counters[prefix + "p50_ms"] = percentile(ms, 0.50);
  state.counters[prefix + "p95_ms"] = percentile(ms, 0.95);
}

// The dashboard answers at once; weather, forecast and the solar feed as `how` says.
class SlowServices {
public:
  explicit SlowServices(const std::string& how) : how_(how) {
    ready_ = fixture_.port() > 0 && fixture_.serve("/api/last_heard.php", "pistar/poll_last_heard.json", "") &&
             fixture_.serve("/mmdvmhost/repeaterinfo.php", "pistar/status_modes_radio.html", "") &&
             serveWeather(kCurrentWeather[0], how) && fixture_.serve("/solarxml.php", "services/hamqsl/solar.xml", how);
  }
  bool ready() const { return ready_; }
  // The current weather from `file`, and the forecast, both as `how` says.
  bool serveWeather(const char* file, const std::string& how) {
    return fixture_.serve("/data/2.5/weather", file, how) &&
           fixture_.serve("/data/2.5/forecast", "services/weather/forecast.json", how);
  }
  const std::string& how() const { return how_; }
  FixtureDashboard& fixture() { return fixture_; }
  std::string host() { return "127.0.0.1:" + std::to_string(fixture_.port()); }

  // Weather and solar on, every host on loopback, nothing that redraws by itself.
  std::string config(const char* startPage) {
    return "{\"backend\":\"pistar\",\"pistar_host\":\"" + host() +
           "\",\"wifi_ssid\":\"Shack\",\"wifi_pass\":\"secret-pass\",\"refresh_ms\":1000,"
           "\"screensaver_enabled\":false,\"scrolling_text_enabled\":false,"
           "\"radioid_lookup_enabled\":false,\"target_list_lookup_enabled\":false,"
           "\"weather_enabled\":true,\"weather_lat\":\"50.11\",\"weather_lon\":\"8.68\","
           "\"weather_api_key\":\"bench-key\",\"weather_refresh_minutes\":60,"
           "\"hamqsl_enabled\":true,\"hamqsl_url\":\"http://" +
           host() + "/solarxml.php\",\"hamqsl_refresh_minutes\":180,\"start_page_after_boot\":\"" + startPage +
           "\"}";
  }
  std::vector<std::string> env() { return {"QUORREL_DESKTOP_WEATHER_API_BASE=http://" + host()}; }

  // Until no late or trickling reply is on its way (a program cut off leaves one for a moment).
  bool waitNoneOpen(int timeoutMs) {
    const auto start = Clock::now();
    while (millisSince(start) < timeoutMs) {
      if (fixture_.openReplies() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool waitSomeOpen(int timeoutMs) {
    const auto start = Clock::now();
    while (millisSince(start) < timeoutMs) {
      if (fixture_.openReplies() > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

private:
  FixtureDashboard fixture_;
  std::string how_;
  bool ready_ = false;
};

// One web UI page asked for right behind a tap, on a thread of its own. Sent
// a moment later, so a display that waits on the tap's request waits on it.
class WebGet {
public:
  explicit WebGet(int port)
      : thread_([this, port] {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          const auto start = Clock::now();
          const int fd = connectLoopback(port, "127.0.0.1", kSampleTimeoutMs);
          sendRaw(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n\r\n");
          const HttpReply reply = parseReply(readAll(fd));
          if (fd >= 0) close(fd);
          ms_ = reply.status == 200 ? std::min<double>(millisSince(start), kSampleTimeoutMs) : kSampleTimeoutMs;
        }) {}
  double join() {
    thread_.join();
    return ms_;
  }

private:
  double ms_ = 0;
  std::thread thread_;
};

// Tap and web figures of one case.
struct Samples {
  std::vector<double> tap;
  std::vector<double> next;  // taps right behind a timed one, where a case takes them
  std::vector<double> web;
  int timeouts = 0;
  Clock::time_point start = Clock::now();

  bool wantMore() const {
    return tap.size() < static_cast<size_t>(kMaxSamples) &&
           (tap.size() < static_cast<size_t>(kMinSamples) ||
            std::chrono::duration<double>(Clock::now() - start).count() < kCaseBudgetSeconds);
  }
  // One tap timed to its first changed pixel in `r`, with a web UI GET sent
  // right behind it; `meanwhile` runs before the GET's answer is waited for.
  void timeTap(WindowProbe& window, Point p, const WindowRect& r, int webPort,
               const std::function<void()>& meanwhile = {}) {
    WebGet get(webPort);
    const double ms = window.tapUntilChanged(p.x, p.y, r, kSampleTimeoutMs);
    if (ms >= kSampleTimeoutMs) ++timeouts;
    tap.push_back(ms);
    if (meanwhile) meanwhile();
    web.push_back(get.join());
  }
  void report(benchmark::State& state) const {
    setPercentiles(state, "", tap);
    setPercentiles(state, "next_tap_", next);
    setPercentiles(state, "web_get_", web);
    state.counters["samples"] = static_cast<double>(tap.size());
    state.counters["timeouts"] = timeouts;
  }
};

// Until `r` has stayed the same for `stillMs` and `settled` held all along.
bool waitStill(WindowProbe& window, const WindowRect& r, int stillMs, int timeoutMs,
               const std::function<bool()>& settled) {
  const auto start = Clock::now();
  std::string last = window.grab(r);
  auto stillSince = Clock::now();
  while (millisSince(start) < timeoutMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::string now = window.grab(r);
    if (now.empty() || now != last || !settled()) {
      last = now;
      stillSince = Clock::now();
    } else if (millisSince(stillSince) >= stillMs) {
      return true;
    }
  }
  return false;
}

// Quiet: no slow reply on its way and the page unchanged for half a second
// (longer than the touch debounce). The next tap then times only what it starts itself.
bool waitQuiet(SlowServices& services, WindowProbe& window, const WindowRect& r, int timeoutMs) {
  return waitStill(window, r, 500, timeoutMs, [&services] { return services.fixture().openReplies() == 0; });
}

// Under Xvfb with the services set up; false (the case skipped) when anything is missing.
bool prepare(benchmark::State& state, Xvfb& x, SlowServices& services) {
  if (!toolExists("Xvfb")) {
    state.SkipWithError("Xvfb is missing: scripts/install-deps.sh installs it");
    return false;
  }
  if (x.display().empty()) {
    state.SkipWithError("Xvfb did not start");
    return false;
  }
  if (!services.ready()) {
    state.SkipWithError("the fixture server did not start");
    return false;
  }
  return true;
}

bool startShown(benchmark::State& state, ProgramRun& run, WindowProbe& window) {
  if (!window.connected()) {
    state.SkipWithError("no connection to the X server");
    return false;
  }
  if (!run.waitOutput("[DESKTOP] post-boot: complete", kSampleTimeoutMs) ||
      !window.find(kProgramWindowTitle, run.pid(), kSampleTimeoutMs)) {
    state.SkipWithError("the program did not start (QUORREL_DESKTOP_BIN?)");
    return false;
  }
  return true;
}

// The live page of the hotspot while the refresh at start-up is still on its
// way: one program per sample, a header tab tapped as soon as the fixture
// server holds a weather or solar reply.
void BM_SlowServiceLivePageTabTap(benchmark::State& state) {
  const char* how = kHow[state.range(0)];
  Xvfb x;
  SlowServices services(how);
  if (!prepare(state, x, services)) return;
  WindowProbe window(x.display());
  Samples samples;
  for (auto _ : state) {
    while (samples.wantMore()) {
      services.waitNoneOpen(kSampleTimeoutMs);
      ProgramRun run(x.display(), services.config("mmdvm_live"), services.env());
      if (!startShown(state, run, window)) return;
      // The first page on the screen (the window may still show the boot picture a moment).
      waitStill(window, kTabStrip, 200, kSampleTimeoutMs, [] { return true; });
      if (!services.waitSomeOpen(kSampleTimeoutMs)) {
        state.SkipWithError("no weather or solar request reached the fixture server");
        return;
      }
      samples.timeTap(window, kTab1, kTabStrip, run.port());
      run.stopWith(SIGKILL, kSampleTimeoutMs);
    }
  }
  samples.report(state);
}

// A tap that only moves between pages: it must change the picture, and all it
// started must be over before the next tap.
bool untimedTap(WindowProbe& window, SlowServices& services, Point p) {
  const std::string before = window.grab(kBelowHeader);
  window.tap(p.x, p.y);
  return window.waitChanged(kBelowHeader, before, kSampleTimeoutMs) &&
         waitQuiet(services, window, kBelowHeader, 3 * kSampleTimeoutMs);
}

// The weather page, one program for the whole case: each sample starts from a
// quiet page, so the tap itself starts the request it must not wait for.
// `one` takes one sample (and brings the page back to where it began).
void weatherPageCase(benchmark::State& state,
                     const std::function<bool(Samples&, WindowProbe&, SlowServices&, int)>& one) {
  const char* how = kHow[state.range(0)];
  Xvfb x;
  SlowServices services(how);
  if (!prepare(state, x, services)) return;
  WindowProbe window(x.display());
  ProgramRun run(x.display(), services.config("weather_live"), services.env());
  if (!startShown(state, run, window)) return;
  // The fetches at start-up first, however long they take.
  if (!waitQuiet(services, window, kBelowHeader, 3 * kSampleTimeoutMs)) {
    state.SkipWithError("the weather page never settled");
    return;
  }
  Samples samples;
  for (auto _ : state) {
    while (samples.wantMore()) {
      if (!one(samples, window, services, run.port())) {
        state.SkipWithError("the weather page never settled after a sample");
        return;
      }
    }
  }
  samples.report(state);
  run.stopWith(SIGKILL, kSampleTimeoutMs);
}

// REFRESH on the weather page: the tap must show at once that a refresh is
// under way. A refresh that only brought the same picture again would change
// no pixel, so each timed one follows a prompt untimed one that showed the
// other reading (a trickle never arrives: its failure is the change).
void BM_SlowServiceRefreshTap(benchmark::State& state) {
  weatherPageCase(state, [](Samples& s, WindowProbe& w, SlowServices& services, int webPort) {
    const size_t turn = s.tap.size() % 2;
    if (!services.serveWeather(kCurrentWeather[turn], "")) return false;
    w.tap(kRefresh.x, kRefresh.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!waitQuiet(services, w, kBelowHeader, 3 * kSampleTimeoutMs) ||
        !services.serveWeather(kCurrentWeather[1 - turn], services.how())) {
      return false;
    }
    s.timeTap(w, kRefresh, kBelowHeader, webPort);
    return waitQuiet(services, w, kBelowHeader, 3 * kSampleTimeoutMs);
  });
}

// The forecast tab of the weather source; back through the popup, untimed.
void BM_SlowServiceForecastTabTap(benchmark::State& state) {
  weatherPageCase(state, [](Samples& s, WindowProbe& w, SlowServices& services, int webPort) {
    s.timeTap(w, kTab1, kTabStrip, webPort);
    return waitQuiet(services, w, kBelowHeader, 3 * kSampleTimeoutMs) &&
           untimedTap(w, services, kTab0) && untimedTap(w, services, kPopupWeather);
  });
}

// WEATHER chosen in the watch-source popup (opened untimed): the popup must
// close at once (p50_ms, p95_ms), and the status tab, tapped 0.3 s after the
// choice while its weather request is on its way, must open at once as well
// (next_tap_p50_ms, next_tap_p95_ms). The next sample starts from the status page.
void BM_SlowServiceChooseWeatherTap(benchmark::State& state) {
  weatherPageCase(state, [](Samples& s, WindowProbe& w, SlowServices& services, int webPort) {
    if (!untimedTap(w, services, kTab0)) return false;
    const auto chosen = Clock::now();
    s.timeTap(w, kPopupWeather, kBelowHeader, webPort, [&] {
      std::this_thread::sleep_until(chosen + std::chrono::milliseconds(300));
      const double ms = w.tapUntilChanged(kTab2.x, kTab2.y, kTabStrip, kSampleTimeoutMs);
      if (ms >= kSampleTimeoutMs) ++s.timeouts;
      s.next.push_back(ms);
    });
    return waitQuiet(services, w, kBelowHeader, 3 * kSampleTimeoutMs);
  });
}

// SIGTERM while the weather request at start-up is on its way: the time until
// the process has ended (20000 when it had to be killed).
void BM_SlowServiceSigtermToExit(benchmark::State& state) {
  const char* how = kHow[state.range(0)];
  Xvfb x;
  SlowServices services(how);
  if (!prepare(state, x, services)) return;
  WindowProbe window(x.display());
  std::vector<double> exits;
  int timeouts = 0;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      services.waitNoneOpen(kSampleTimeoutMs);
      ProgramRun run(x.display(), services.config("weather_live"), services.env());
      if (!startShown(state, run, window)) return;
      if (!services.waitSomeOpen(kSampleTimeoutMs)) {
        state.SkipWithError("no weather request reached the fixture server");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(300));  // well inside the reply
      const double ms = run.stopWith(SIGTERM, kSampleTimeoutMs);
      if (ms >= kSampleTimeoutMs) ++timeouts;
      exits.push_back(ms);
    }
  }
  setPercentiles(state, "", exits);
  state.counters["samples"] = static_cast<double>(exits.size());
  state.counters["timeouts"] = timeouts;
}

long long fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

// desktop.log while the dashboard refuses every connection (a closed port on
// 127.0.0.1), over two minutes after start-up, as bytes an hour.
void BM_UnreachableDashboardLogGrowth(benchmark::State& state) {
  Xvfb x;
  if (!toolExists("Xvfb") || x.display().empty()) {
    state.SkipWithError("Xvfb is missing or did not start");
    return;
  }
  const std::string config = "{\"backend\":\"pistar\",\"pistar_host\":\"127.0.0.1:" +
                             std::to_string(freeLoopbackPort()) +
                             "\",\"wifi_ssid\":\"Shack\",\"wifi_pass\":\"secret-pass\",\"refresh_ms\":1000,"
                             "\"screensaver_enabled\":false}";
  ProgramRun run(x.display(), config);
  if (!run.waitStarted()) {
    state.SkipWithError("the program did not start (QUORREL_DESKTOP_BIN?)");
    return;
  }
  std::this_thread::sleep_for(std::chrono::seconds(5));  // start-up lines are not growth
  constexpr double kSeconds = 120.0;
  auto logBytes = [&run] { return fileSize(run.at("desktop.log")) + fileSize(run.at("desktop.log.1")); };
  long long before = 0;
  long long after = 0;
  for (auto _ : state) {
    before = logBytes();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    after = logBytes();
  }
  state.counters["log_bytes_per_hour"] = static_cast<double>(after - before) * 3600.0 / kSeconds;
  state.counters["log_bytes_in_run"] = static_cast<double>(after - before);
}

}  // namespace

BENCHMARK(BM_SlowServiceLivePageTabTap)->ArgName("late0_trickle1")->DenseRange(0, 1)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SlowServiceRefreshTap)->ArgName("late0_trickle1")->DenseRange(0, 1)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SlowServiceForecastTabTap)->ArgName("late0_trickle1")->DenseRange(0, 1)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SlowServiceChooseWeatherTap)->ArgName("late0_trickle1")->DenseRange(0, 1)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SlowServiceSigtermToExit)->ArgName("late0_trickle1")->DenseRange(0, 1)
    ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_UnreachableDashboardLogGrowth)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
