// The program's window on the real Pi-Star idle page, seen from its X server:
// what the program and Xvfb spend while the status note scrolls, beside the
// same page with scrolling off and a page with nothing to scroll, and how much
// of the window each redraw sends against the rows that really changed.
// QUORREL_DESKTOP_BIN_BEFORE adds the same runs of another binary, each run
// beside its twin so that both see the same machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include "program_harness.h"
#include "window_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kSettleSeconds = 5.0;
constexpr double kCostSeconds = 15.0;
constexpr double kRowsSeconds = 10.0;
// Steps of the note come 230 ms apart: reads this far apart never merge two.
constexpr auto kReadBackGap = std::chrono::milliseconds(50);
// A redraw may reach the window in several requests back to back: read once they stop.
constexpr auto kDamageQuiet = std::chrono::milliseconds(10);

struct Variant {
  const char* name;
  const char* statusPage;
  bool scrolling;
};

// "LISTENING - POCSAG NET STOPPED" is wider than the status box, so it scrolls
// while POCSAG Net is red; with every network green there is no note at all.
const Variant kVariants[] = {
    {"pocsag_red_scroll_on", "pistar/status_listening_pocsag_net_stopped.html", true},
    {"pocsag_red_scroll_off", "pistar/status_listening_pocsag_net_stopped.html", false},
    {"all_green", "pistar/status_modes_radio.html", true},
};

// The program's and Xvfb's CPU with scrolling on, per binary and page, for the row with scrolling off.
std::map<std::string, double> scrollOnCpuWithX;

struct WindowTraffic {
  double sentPx = 0;        // the damaged area of every request that drew into the window
  double changedRowPx = 0;  // rows that differ from the read before, times the width
  double seconds = 0;
};

int changedRows(const std::string& before, const std::string& now, int height) {
  if (before.size() != now.size() || now.empty() || height <= 0) return 0;
  const size_t stride = now.size() / static_cast<size_t>(height);
  int rows = 0;
  for (size_t at = 0; at + stride <= now.size(); at += stride) {
    rows += std::memcmp(before.data() + at, now.data() + at, stride) != 0;
  }
  return rows;
}

// Sums the window's damage for `seconds`; with readBack also reads the whole
// window back after damage and counts the rows that changed.
WindowTraffic watchWindow(WindowProbe& probe, int damageEventBase, double seconds, bool readBack) {
  Display* display = probe.display();
  XWindowAttributes attributes;
  XGetWindowAttributes(display, probe.window(), &attributes);
  const WindowRect whole{0, 0, attributes.width, attributes.height};
  WindowTraffic traffic;
  std::string last = readBack ? probe.grab(whole) : "";
  bool damaged = false;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  auto lastRead = start;
  auto lastDamage = start;
  auto readBackNow = [&] {
    std::string pixels = probe.grab(whole);
    traffic.changedRowPx += static_cast<double>(changedRows(last, pixels, whole.h)) * whole.w;
    last = std::move(pixels);
    lastRead = Clock::now();
    damaged = false;
  };
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damageEventBase + XDamageNotify) {
        const XRectangle& area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
        traffic.sentPx += static_cast<double>(area.width) * area.height;
        damaged = true;
        lastDamage = Clock::now();
      }
    }
    const auto now = Clock::now();
    if (now >= end) break;
    const auto readAt = std::max(lastRead + kReadBackGap, lastDamage + kDamageQuiet);
    if (readBack && damaged && now >= readAt) {
      readBackNow();
      continue;  // the read's round trip may have queued more events
    }
    const auto wake = readBack && damaged ? std::min(end, readAt) : end;
    const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(std::max<long long>(1, waitMs)));
  }
  if (readBack && damaged) readBackNow();
  traffic.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return traffic;
}

std::string pistarConfig(int port, bool scrolling) {
  return "{\"backend\":\"pistar\",\"pistar_host\":\"127.0.0.1:" + std::to_string(port) +
         "\",\"wifi_ssid\":\"Shack\",\"wifi_pass\":\"secret-pass\",\"device_callsign\":\"DL0QRL\","
         "\"screensaver_enabled\":false,\"refresh_ms\":1500,\"scrolling_text_enabled\":" +
         (scrolling ? "true" : "false") + "}";
}

// One Xvfb, the program on the page, a settling time, then the cost while
// nothing reads the window (a read-back costs the X server as much as an
// upload), then the changed rows while reading it back.
void measureLivePage(benchmark::State& state, const Variant& variant, const std::string& binary,
                     const std::string& label) {
  Xvfb x;
  if (x.display().empty()) {
    state.SkipWithError(toolExists("Xvfb") ? "Xvfb did not start"
                                           : "Xvfb is missing: scripts/install-deps.sh installs it");
    return;
  }
  FixtureDashboard dashboard;
  if (dashboard.port() <= 0 || !dashboard.serve("/api/last_heard.php", "pistar/poll_last_heard.json", "") ||
      !dashboard.serve("/mmdvmhost/repeaterinfo.php", variant.statusPage, "")) {
    state.SkipWithError("the fixture dashboard did not start");
    return;
  }
  ProgramRun run(x.display(), pistarConfig(dashboard.port(), variant.scrolling), {}, binary);
  if (!run.waitStarted()) {
    state.SkipWithError("the program did not start (QUORREL_DESKTOP_BIN or QUORREL_DESKTOP_BIN_BEFORE?)");
    return;
  }
  WindowProbe probe(x.display());
  if (!probe.connected()) {
    state.SkipWithError("could not connect to Xvfb");
    return;
  }
  int damageEventBase = 0;
  int damageErrorBase = 0;
  if (!probe.find(kProgramWindowTitle, run.pid(), 20000)) {
    state.SkipWithError("the program's window did not show");
    return;
  }
  if (!XDamageQueryExtension(probe.display(), &damageEventBase, &damageErrorBase)) {
    state.SkipWithError("Xvfb has no DAMAGE extension");
    return;
  }
  const Damage damage = XDamageCreate(probe.display(), probe.window(), XDamageReportRawRectangles);
  watchWindow(probe, damageEventBase, kSettleSeconds, false);
  WindowTraffic cost;
  WindowTraffic rows;
  Usage programBefore;
  Usage programAfter;
  Usage xBefore;
  Usage xAfter;
  for (auto _ : state) {
    programBefore = usageOf(run.pid());
    xBefore = usageOf(x.pid());
    cost = watchWindow(probe, damageEventBase, kCostSeconds, false);
    programAfter = usageOf(run.pid());
    xAfter = usageOf(x.pid());
    rows = watchWindow(probe, damageEventBase, kRowsSeconds, true);
  }
  XDamageDestroy(probe.display(), damage);
  const double program = cpuPercent(programBefore, programAfter, cost.seconds);
  const double server = cpuPercent(xBefore, xAfter, cost.seconds);
  state.counters["cpu_percent"] = program;
  state.counters["xvfb_cpu_percent"] = server;
  state.counters["cpu_with_x_percent"] = program + server;
  state.counters["wakeups_per_s"] = static_cast<double>(programAfter.switches - programBefore.switches) / cost.seconds;
  // Both from the read-back time, so that a rare change (the clock) falls in both or neither.
  const double sent = rows.sentPx / rows.seconds;
  const double changed = rows.changedRowPx / rows.seconds;
  state.counters["sent_px_per_s"] = sent;
  state.counters["changed_rows_px_per_s"] = changed;
  if (changed > 0) state.counters["sent_over_changed_rows"] = sent / changed;
  const std::string twin = label + variant.statusPage;
  if (variant.scrolling) {
    scrollOnCpuWithX[twin] = program + server;
  } else if (scrollOnCpuWithX.count(twin) && program + server > 0) {
    state.counters["scroll_on_over_off_cpu_with_x"] = scrollOnCpuWithX[twin] / (program + server);
  }
}

// Scrolling on comes before scrolling off, so the off row can give the ratio.
const bool registered = [] {
  const char* before = std::getenv("QUORREL_DESKTOP_BIN_BEFORE");
  const bool sideBySide = before && *before;
  for (const Variant& variant : kVariants) {
    for (int pass = sideBySide ? 0 : 1; pass < 2; ++pass) {
      const std::string label = sideBySide ? (pass == 0 ? "before" : "after") : "";
      const std::string binary = pass == 0 ? before : "";
      const std::string name = std::string("LivePageWindow/") + variant.name + (label.empty() ? "" : "/" + label);
      benchmark::RegisterBenchmark(
          name.c_str(),
          [&variant, binary, label](benchmark::State& state) { measureLivePage(state, variant, binary, label); })
          ->Unit(benchmark::kSecond)
          ->UseRealTime()
          ->Iterations(1);
    }
  }
  return true;
}();

}  // namespace
