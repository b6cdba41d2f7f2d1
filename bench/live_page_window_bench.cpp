// The program's window on the real Pi-Star idle page, seen from its X server:
// what the program and Xvfb spend while the status note scrolls, beside the
// same page with scrolling off and a page with nothing to scroll, and how much
// of the window each redraw sends against the rows that really changed.
// Every case of a round runs at the same time, each on an X server of its
// own, so that all see the same machine: a ratio of two cases taken one after
// the other moved by a third between runs on a shared machine. Beside them
// runs the floor (window_floor.cpp), the least a window spends on the same
// step. QUORREL_DESKTOP_BIN_BEFORE adds every case for another binary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include "program_harness.h"
#include "window_probe.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 7;
// Copies of every case in a round, their figures averaged: what one process
// spends strays by a fifth from its twin's in the same seconds on a busy machine.
constexpr int kCopies = 3;
constexpr double kSettleSeconds = 5.0;
constexpr double kCostSeconds = 12.0;
// The rows that changed are counted in the first round only: reading the
// windows back costs the X servers, so it never overlaps a cost window.
constexpr double kRowsSeconds = 10.0;
// Steps of the note come 230 ms apart: reads this far apart never merge two.
constexpr auto kReadBackGap = std::chrono::milliseconds(50);
// A redraw may reach the window in several requests back to back: read once they stop.
constexpr auto kDamageQuiet = std::chrono::milliseconds(10);
constexpr char kFloorTitle[] = "Quorrel - Window floor";

struct Variant {
  const char* name;
  const char* statusPage;
  bool scrolling;
};

// "LISTENING - POCSAG NET STOPPED" is wider than the status box, so it scrolls
// while POCSAG Net is red; with every network green there is no note at all.
const Variant kScrollOn = {"pocsag_red_scroll_on", "pistar/status_listening_pocsag_net_stopped.html", true};
const Variant kScrollOff = {"pocsag_red_scroll_off", "pistar/status_listening_pocsag_net_stopped.html", false};
const Variant kAllGreen = {"all_green", "pistar/status_modes_radio.html", true};
const Variant* const kVariants[] = {&kScrollOn, &kScrollOff, &kAllGreen};

// One window of a round: the program on a page, or the floor (no variant).
struct Case {
  std::string name;
  const Variant* variant;
  std::string binary;  // "" for this build's program
  std::string label;   // "before", "after", or "" without a before binary
};

struct Figures {
  double program = 0;  // percent of one core
  double server = 0;
  double wakeups = 0;  // the program's, per second
  double sentPx = 0;   // per second, from the first round's read-back
  double changedRowPx = 0;
  double withX() const { return program + server; }
};

std::vector<Case> cases;
std::vector<std::string> labels;
// Every round's figures, by case name.
std::map<std::string, std::vector<Figures>> figuresOf;

struct WindowTraffic {
  double sentPx = 0;        // the damaged area of every request that drew into the window
  double changedRowPx = 0;  // rows that differ from the read before, times the width
};

// A case's processes while its round runs, and its watch on the window.
struct Live {
  const Case* which = nullptr;
  std::unique_ptr<Xvfb> x;
  std::unique_ptr<ProgramRun> run;
  std::unique_ptr<WindowProbe> probe;
  int damageEventBase = 0;
  Damage damage = 0;
  WindowRect whole{0, 0, 0, 0};
  WindowTraffic traffic;
  std::string last;
  bool damaged = false;
  Clock::time_point lastRead;
  Clock::time_point lastDamage;
  Usage programBefore;
  Usage xBefore;

  ~Live() {
    if (damage) XDamageDestroy(probe->display(), damage);
  }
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

void readBack(Live& live) {
  std::string pixels = live.probe->grab(live.whole);
  live.traffic.changedRowPx += static_cast<double>(changedRows(live.last, pixels, live.whole.h)) * live.whole.w;
  live.last = std::move(pixels);
  live.lastRead = Clock::now();
  live.damaged = false;
}

// Sums every window's damage for `seconds`, all at once; with readBackToo
// also reads each window back after damage and counts the rows that changed.
// Returns the seconds it took.
double watchWindows(std::vector<std::unique_ptr<Live>>& lives, double seconds, bool readBackToo) {
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (auto& live : lives) {
    XWindowAttributes attributes;
    XGetWindowAttributes(live->probe->display(), live->probe->window(), &attributes);
    live->whole = {0, 0, attributes.width, attributes.height};
    live->traffic = {};
    live->last = readBackToo ? live->probe->grab(live->whole) : "";
    live->damaged = false;
    live->lastRead = live->lastDamage = start;
  }
  std::vector<pollfd> connections;
  for (;;) {
    auto wake = end;
    bool readSome = false;
    for (auto& live : lives) {
      Display* display = live->probe->display();
      while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == live->damageEventBase + XDamageNotify) {
          const XRectangle& area = reinterpret_cast<const XDamageNotifyEvent&>(event).area;
          live->traffic.sentPx += static_cast<double>(area.width) * area.height;
          live->damaged = true;
          live->lastDamage = Clock::now();
        }
      }
      if (!readBackToo || !live->damaged) continue;
      const auto readAt = std::max(live->lastRead + kReadBackGap, live->lastDamage + kDamageQuiet);
      if (Clock::now() >= readAt) {
        readBack(*live);
        readSome = true;  // the read's round trip may have queued more events
      } else {
        wake = std::min(wake, readAt);
      }
    }
    const auto now = Clock::now();
    if (now >= end) break;
    if (readSome) continue;
    connections.clear();
    for (auto& live : lives) connections.push_back({ConnectionNumber(live->probe->display()), POLLIN, 0});
    const auto waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count();
    poll(connections.data(), connections.size(), static_cast<int>(std::max<long long>(1, waitMs)));
  }
  for (auto& live : lives) {
    if (readBackToo && live->damaged) readBack(*live);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string pistarConfig(int port, bool scrolling) {
  return "{\"backend\":\"pistar\",\"pistar_host\":\"127.0.0.1:" + std::to_string(port) +
         "\",\"wifi_ssid\":\"Shack\",\"wifi_pass\":\"secret-pass\",\"device_callsign\":\"DL0QRL\","
         "\"screensaver_enabled\":false,\"refresh_ms\":1500,\"scrolling_text_enabled\":" +
         (scrolling ? "true" : "false") + "}";
}

// Starts a case's X server and program without waiting for the program, so
// that a round's programs start together; "" when both run, else why not.
std::string launch(Live& live, FixtureDashboard* dashboard) {
  const Case& c = *live.which;
  live.x = std::make_unique<Xvfb>();
  if (live.x->display().empty()) return live.x->failure();
  const std::string config = c.variant ? pistarConfig(dashboard->port(), c.variant->scrolling) : "";
  live.run = std::make_unique<ProgramRun>(live.x->display(), config, std::vector<std::string>{},
                                          c.variant ? c.binary : QUORREL_WINDOW_FLOOR_BIN);
  return "";
}

// Waits for a launched case's window and watches it; "" once it shows, else why not.
std::string attach(Live& live) {
  const Case& c = *live.which;
  if (c.variant && !live.run->waitStarted()) {
    return "the program did not start (QUORREL_DESKTOP_BIN or QUORREL_DESKTOP_BIN_BEFORE?)";
  }
  if (!c.variant && !live.run->waitOutput("floor: stepping", 20000)) return "the floor did not start";
  live.probe = std::make_unique<WindowProbe>(live.x->display());
  if (!live.probe->connected()) return "could not connect to Xvfb on " + live.x->display();
  if (!live.probe->find(c.variant ? kProgramWindowTitle : kFloorTitle, live.run->pid(), 20000)) {
    return "the window did not show";
  }
  int damageErrorBase = 0;
  if (!XDamageQueryExtension(live.probe->display(), &live.damageEventBase, &damageErrorBase)) {
    return "Xvfb has no DAMAGE extension";
  }
  live.damage = XDamageCreate(live.probe->display(), live.probe->window(), XDamageReportRawRectangles);
  return "";
}

// One round: every case started, a settling time, then the cost of all at
// once while nothing reads the windows (a read-back costs an X server as much
// as an upload), then in the first round the changed rows while reading back.
std::string runRound(int round) {
  std::map<std::string, std::unique_ptr<FixtureDashboard>> dashboards;  // one per status page
  std::vector<std::unique_ptr<Live>> lives;
  std::vector<FixtureDashboard*> dashboardOf;
  for (int copy = 0; copy < kCopies; ++copy) {
    for (const Case& c : cases) {
      FixtureDashboard* dashboard = nullptr;
      if (c.variant) {
        auto& slot = dashboards[c.variant->statusPage];
        if (!slot) {
          slot = std::make_unique<FixtureDashboard>();
          if (slot->port() <= 0 || !slot->serve("/api/last_heard.php", "pistar/poll_last_heard.json", "") ||
              !slot->serve("/mmdvmhost/repeaterinfo.php", c.variant->statusPage, "")) {
            return "the fixture dashboard did not start";
          }
        }
        dashboard = slot.get();
      }
      dashboardOf.push_back(dashboard);
      lives.push_back(std::make_unique<Live>());
      lives.back()->which = &c;
    }
  }
  std::vector<std::string> failures(lives.size());
  for (size_t i = 0; i < lives.size(); ++i) failures[i] = launch(*lives[i], dashboardOf[i]);
  for (size_t i = 0; i < lives.size(); ++i) {
    if (failures[i].empty()) failures[i] = attach(*lives[i]);
  }
  // A case that failed to start gets one more try on a new X server; both failures are told.
  for (size_t i = 0; i < lives.size(); ++i) {
    if (failures[i].empty()) continue;
    const Case& c = *lives[i]->which;
    std::fprintf(stderr, "round %d, %s: %s; once more\n", round, c.name.c_str(), failures[i].c_str());
    lives[i] = std::make_unique<Live>();
    lives[i]->which = &c;
    std::string why = launch(*lives[i], dashboardOf[i]);
    if (why.empty()) why = attach(*lives[i]);
    if (!why.empty()) {
      std::fprintf(stderr, "round %d, %s: %s\n", round, c.name.c_str(), why.c_str());
      return c.name + ": " + why;
    }
  }
  watchWindows(lives, kSettleSeconds, false);
  for (auto& live : lives) {
    live->programBefore = usageOf(live->run->pid());
    live->xBefore = usageOf(live->x->pid());
  }
  const double seconds = watchWindows(lives, kCostSeconds, false);
  std::vector<Figures> figures;
  for (auto& live : lives) {
    const Usage program = usageOf(live->run->pid());
    const Usage server = usageOf(live->x->pid());
    Figures f;
    f.program = cpuPercent(live->programBefore, program, seconds);
    f.server = cpuPercent(live->xBefore, server, seconds);
    f.wakeups = static_cast<double>(program.switches - live->programBefore.switches) / seconds;
    figures.push_back(f);
  }
  if (round == 1) {
    const double rowSeconds = watchWindows(lives, kRowsSeconds, true);
    for (size_t i = 0; i < lives.size(); ++i) {
      figures[i].sentPx = lives[i]->traffic.sentPx / rowSeconds;
      figures[i].changedRowPx = lives[i]->traffic.changedRowPx / rowSeconds;
    }
  }
  std::map<std::string, Figures> mean;
  for (size_t i = 0; i < lives.size(); ++i) {
    Figures& m = mean[lives[i]->which->name];
    m.program += figures[i].program / kCopies;
    m.server += figures[i].server / kCopies;
    m.wakeups += figures[i].wakeups / kCopies;
    m.sentPx += figures[i].sentPx / kCopies;
    m.changedRowPx += figures[i].changedRowPx / kCopies;
  }
  for (const auto& [name, m] : mean) figuresOf[name].push_back(m);
  return "";
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

std::string caseName(const Variant& variant, const std::string& label) {
  return std::string(variant.name) + (label.empty() ? "" : "/" + label);
}

std::string suffix(const std::string& label) { return label == "before" ? "_before" : ""; }

// A round's ratios for one binary: scrolling on over off, and the marquee's
// cost (on minus off) over the floor's.
struct Ratios {
  double on = 0, off = 0, floor = 0;
  double onOverOff() const { return off > 0 ? on / off : 0; }
  double marquee() const { return on - off; }
  double marqueeOverFloor() const { return floor > 0 ? marquee() / floor : 0; }
};

Ratios ratiosOf(size_t round, const std::string& label) {
  Ratios r;
  r.on = figuresOf[caseName(kScrollOn, label)][round].withX();
  r.off = figuresOf[caseName(kScrollOff, label)][round].withX();
  r.floor = figuresOf["floor"][round].withX();
  return r;
}

size_t roundsDone() { return figuresOf["floor"].size(); }

void roundRow(benchmark::State& state, int round) {
  std::string error;
  for (auto _ : state) error = runRound(round);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const size_t at = roundsDone() - 1;
  for (const std::string& label : labels) {
    const Ratios r = ratiosOf(at, label);
    state.counters["on_over_off" + suffix(label)] = r.onOverOff();
    state.counters["marquee_over_floor" + suffix(label)] = r.marqueeOverFloor();
  }
  state.counters["floor_cpu_with_x_percent"] = figuresOf["floor"][at].withX();
}

// Each round, their median and the ratios of the rounds' means, as a table:
// the console's counters would round small figures to SI prefixes. The ratios
// of the means weigh every round by its CPU; the medians drop a round that
// went astray.
void medianRow(benchmark::State& state) {
  for (auto _ : state) {
  }
  const size_t rounds = roundsDone();
  if (rounds == 0) {
    state.SkipWithError("no round ran: keep the LivePageWindow/round rows in the filter");
    return;
  }
  std::printf("\nCPU with the X server, percent of one core; marquee = scrolling on minus off\n%-7s", "round");
  for (const std::string& label : labels) {
    const std::string tag = label.empty() ? "" : " " + label;
    std::printf(" %10s %10s %7s %8s %7s", ("on" + tag).c_str(), ("off" + tag).c_str(), "on/off", "marquee", "/floor");
  }
  std::printf(" %7s\n", "floor");
  std::map<std::string, std::vector<double>> onOverOff;
  std::map<std::string, std::vector<double>> overFloor;
  std::map<std::string, Ratios> sums;
  for (size_t round = 0; round < rounds; ++round) {
    std::printf("%-7zu", round + 1);
    for (const std::string& label : labels) {
      const Ratios r = ratiosOf(round, label);
      onOverOff[label].push_back(r.onOverOff());
      overFloor[label].push_back(r.marqueeOverFloor());
      sums[label].on += r.on / static_cast<double>(rounds);
      sums[label].off += r.off / static_cast<double>(rounds);
      sums[label].floor += r.floor / static_cast<double>(rounds);
      std::printf(" %10.3f %10.3f %7.2f %8.3f %7.2f", r.on, r.off, r.onOverOff(), r.marquee(), r.marqueeOverFloor());
    }
    std::printf(" %7.3f\n", figuresOf["floor"][round].withX());
  }
  std::printf("%-7s", "median");
  for (const std::string& label : labels) {
    std::printf(" %10s %10s %7.2f %8s %7.2f", "", "", median(onOverOff[label]), "", median(overFloor[label]));
  }
  std::printf("\n%-7s", "mean");
  for (const std::string& label : labels) {
    const Ratios& m = sums[label];
    std::printf(" %10.3f %10.3f %7.2f %8.3f %7.2f", m.on, m.off, m.onOverOff(), m.marquee(), m.marqueeOverFloor());
  }
  std::printf(" %7.3f\n\n", sums[labels.front()].floor);
  std::fflush(stdout);
  for (const std::string& label : labels) {
    state.counters["on_over_off" + suffix(label)] = median(onOverOff[label]);
    state.counters["marquee_over_floor" + suffix(label)] = median(overFloor[label]);
    state.counters["on_over_off_of_means" + suffix(label)] = sums[label].onOverOff();
    state.counters["marquee_over_floor_of_means" + suffix(label)] = sums[label].marqueeOverFloor();
  }
}

// A case's medians over the rounds, and its traffic from the first round.
void caseRow(benchmark::State& state, const std::string& name) {
  for (auto _ : state) {
  }
  const std::vector<Figures>& all = figuresOf[name];
  if (all.empty()) {
    state.SkipWithError("no round ran: keep the LivePageWindow/round rows in the filter");
    return;
  }
  auto medianOf = [&](double (*field)(const Figures&)) {
    std::vector<double> values;
    for (const Figures& f : all) values.push_back(field(f));
    return median(values);
  };
  state.counters["cpu_percent"] = medianOf([](const Figures& f) { return f.program; });
  state.counters["xvfb_cpu_percent"] = medianOf([](const Figures& f) { return f.server; });
  state.counters["cpu_with_x_percent"] = medianOf([](const Figures& f) { return f.withX(); });
  state.counters["wakeups_per_s"] = medianOf([](const Figures& f) { return f.wakeups; });
  state.counters["sent_px_per_s"] = all.front().sentPx;
  state.counters["changed_rows_px_per_s"] = all.front().changedRowPx;
  if (all.front().changedRowPx > 0) {
    state.counters["sent_over_changed_rows"] = all.front().sentPx / all.front().changedRowPx;
  }
}

// The rounds first, then their median, then each case's medians.
const bool registered = [] {
  const char* before = std::getenv("QUORREL_DESKTOP_BIN_BEFORE");
  const bool sideBySide = before && *before;
  labels = sideBySide ? std::vector<std::string>{"after", "before"} : std::vector<std::string>{""};
  for (const Variant* variant : kVariants) {
    for (const std::string& label : labels) {
      cases.push_back({caseName(*variant, label), variant, label == "before" ? before : "", label});
    }
  }
  cases.push_back({"floor", nullptr, "", ""});
  for (int round = 1; round <= kRounds; ++round) {
    benchmark::RegisterBenchmark(("LivePageWindow/round:" + std::to_string(round)).c_str(),
                                 [round](benchmark::State& state) { roundRow(state, round); })
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark("LivePageWindow/median", medianRow)->Unit(benchmark::kSecond)->Iterations(1);
  for (const Case& c : cases) {
    benchmark::RegisterBenchmark(("LivePageWindow/" + c.name).c_str(),
                                 [name = c.name](benchmark::State& state) { caseRow(state, name); })
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
  }
  return true;
}();

}  // namespace
