// The host cycle driven with stand-in sketch hooks, the headless window and
// the manual clock: which hook runs in which mode, how the run ends, and what
// wakes the cycle between turns.
#include <gtest/gtest.h>

#include <Arduino.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include "desktop_cycle.h"
#include "desktop_process.h"
#include "desktop_window.h"
#include "forked_child.h"
#include "headless_window.h"
#include "manual_clock.h"
#include "monotonic_clock.h"
#include "temp_dir.h"

namespace {

const char kClosed[] = "[DESKTOP] window closed; exiting normally.\n";
const char kFirstLoop[] = "[DESKTOP] main: first loop() returned.\n";

// The sketch's flags and how often each hook ran; `on*` add behaviour.
struct StandInSketch {
  bool setupRequired = false;
  bool apModeActive = false;
  bool uiDirty = false;
  bool footerDirty = false;
  bool headerClockDirty = false;
  bool scrollingTextDirty = false;
  int setups = 0;
  int loops = 0;
  int bootPages = 0;
  int webCalls = 0;
  std::function<void()> onSetup;
  std::function<void()> onLoop;
  std::function<void()> onBootPage;
  std::function<void()> onWeb;

  DesktopSketchHooks hooks() {
    DesktopSketchHooks h;
    h.setup = [this] {
      ++setups;
      if (onSetup) onSetup();
    };
    h.loop = [this] {
      ++loops;
      if (onLoop) onLoop();
    };
    h.drawBootReadyPage = [this] {
      ++bootPages;
      if (onBootPage) onBootPage();
    };
    h.handleWebClient = [this](uint32_t timeoutMs) {
      EXPECT_EQ(timeoutMs, 0u);
      ++webCalls;
      if (onWeb) onWeb();
    };
    h.setupRequired = &setupRequired;
    h.apModeActive = &apModeActive;
    h.uiDirty = &uiDirty;
    h.footerDirty = &footerDirty;
    h.headerClockDirty = &headerClockDirty;
    h.scrollingTextDirty = &scrollingTextDirty;
    return h;
  }
  bool anyDirty() const { return uiDirty || footerDirty || headerClockDirty || scrollingTextDirty; }
};

class CycleTest : public TempWorkingDir {
protected:
  void SetUp() override {
    TempWorkingDir::SetUp();
    headlessWindowReset();
    gDesktopRunning = true;
    testClockSet(0xFFFFFF00u);  // the run crosses the 32-bit wrap
  }
  void TearDown() override {
    unsetenv("QUORREL_DESKTOP_HOLD_LOOP");
    gDesktopRunning = true;
    headlessWindowReset();
    TempWorkingDir::TearDown();
  }
  // Runs the program and keeps what it traced.
  int run(const DesktopSketchHooks& hooks) {
    testing::internal::CaptureStdout();
    const int code = desktopRunProgram(hooks);
    output = testing::internal::GetCapturedStdout();
    return code;
  }
  static void stop() { gDesktopRunning = false; }
  std::string output;
};

TEST_F(CycleTest, SetupAndAccessPointModesServeOnlyTheBootPageAndTheWebUi) {
  struct Case {
    bool setupRequired, apModeActive;
    bool StandInSketch::*dirty;  // nullptr: no redraw asked for
  };
  const Case cases[] = {
      {true, false, &StandInSketch::uiDirty},
      {false, true, &StandInSketch::footerDirty},
      {true, true, &StandInSketch::headerClockDirty},
      {true, false, &StandInSketch::scrollingTextDirty},
      {false, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setupRequired << c.apModeActive << (c.dirty != nullptr));
    gDesktopRunning = true;
    StandInSketch sketch;
    sketch.setupRequired = c.setupRequired;
    sketch.apModeActive = c.apModeActive;
    if (c.dirty) sketch.*c.dirty = true;
    sketch.onWeb = [&] {
      if (sketch.webCalls == 3) stop();
    };
    EXPECT_EQ(run(sketch.hooks()), 0);
    EXPECT_EQ(sketch.setups, 1);
    EXPECT_EQ(sketch.loops, 0);
    EXPECT_EQ(sketch.webCalls, 3);
    EXPECT_EQ(sketch.bootPages, c.dirty ? 1 : 0);  // drawn once, the flags cleared after it
    EXPECT_FALSE(sketch.anyDirty());
    EXPECT_EQ(output.find(kFirstLoop), std::string::npos);
    EXPECT_NE(output.find(kClosed), std::string::npos) << output;
  }
}

TEST_F(CycleTest, LoopRunsOnceTheModeFlagsClearAndTheRunEndsWhenRunningTurnsFalse) {
  StandInSketch sketch;
  sketch.setupRequired = true;
  sketch.uiDirty = true;
  sketch.onWeb = [&] {
    if (sketch.webCalls == 2) sketch.setupRequired = false;
  };
  sketch.onLoop = [&] {
    testClockAdvance(400);  // timers cross the wrap
    if (sketch.loops == 3) stop();
  };
  EXPECT_EQ(run(sketch.hooks()), 0);
  EXPECT_EQ(sketch.webCalls, 2);
  EXPECT_EQ(sketch.bootPages, 1);
  EXPECT_EQ(sketch.loops, 3);
  const std::string tail = std::string(kFirstLoop) + kClosed;
  EXPECT_EQ(output.find(kFirstLoop), output.rfind(kFirstLoop));
  ASSERT_GE(output.size(), tail.size());
  EXPECT_EQ(output.substr(output.size() - tail.size()), tail) << output;
}

TEST_F(CycleTest, ExceptionsFromTheSketchEndWithExitCodeOneAndAFatalLine) {
  struct Case {
    bool fromSetup;
    std::function<void()> thrower;
    const char* line;
  };
  const Case cases[] = {
      {true, [] { throw std::runtime_error("no config"); },
       "[DESKTOP][FATAL] exception: no config\n"},
      {false, [] { throw std::out_of_range("index 9"); }, "[DESKTOP][FATAL] exception: index 9\n"},
      {false, [] { throw 42; }, "[DESKTOP][FATAL] unknown exception.\n"},
      {true, [] { throw "text"; }, "[DESKTOP][FATAL] unknown exception.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    gDesktopRunning = true;
    StandInSketch sketch;
    sketch.onSetup = [&] {
      ASSERT_TRUE(desktopWindowOpen());
      if (c.fromSetup) c.thrower();
    };
    sketch.onLoop = [&] {
      if (sketch.loops == 2) c.thrower();
    };
    EXPECT_EQ(run(sketch.hooks()), 1);
    EXPECT_EQ(sketch.loops, c.fromSetup ? 0 : 2);
    ASSERT_GE(output.size(), std::strlen(c.line));
    EXPECT_EQ(output.substr(output.size() - std::strlen(c.line)), c.line) << output;
    EXPECT_FALSE(desktopWindowExists());  // shut down on the way out
  }
}

// SIGTERM before setup() or while it runs (setup() gives way between its
// steps; the stand-in returns): the run ends in order with exit code 0 and
// the usual closing line, no turn taken, the window gone. In a child, since
// the stop cannot be taken back.
TEST_F(CycleTest, AStopBeforeOrDuringSetupEndsTheRunInOrderWithoutATurn) {
  for (bool duringSetup : {false, true}) {
    SCOPED_TRACE(duringSetup ? "during setup()" : "before setup()");
    const int code = runInForkedChild([&] {
      desktopInstallSignalHandlers();
      alarm(30);  // hang guard: SIGALRM's default action ends the child
      StandInSketch sketch;
      sketch.onSetup = [&] {
        desktopWindowOpen();
        if (duringSetup) raise(SIGTERM);
      };
      if (!duringSetup) raise(SIGTERM);
      if (run(sketch.hooks()) != 0) return 1;
      if (sketch.setups != (duringSetup ? 1 : 0)) return 2;
      if (sketch.loops + sketch.bootPages + sketch.webCalls != 0) return 3;
      const size_t closing = output.size() - std::strlen(kClosed);
      if (output.size() < std::strlen(kClosed) || output.substr(closing) != kClosed) return 4;
      if (output.find("setup() complete") != std::string::npos || desktopWindowExists()) return 5;
      return 0;
    });
    EXPECT_EQ(code, 0) << "1 exit code, 2 setup() calls, 3 a turn taken, 4 no closing line, 5 not shut down";
  }
}

TEST_F(CycleTest, HoldLoopOnlyPumpsTheWindowUntilItCloses) {
  setenv("QUORREL_DESKTOP_HOLD_LOOP", "1", 1);
  StandInSketch sketch;
  sketch.onSetup = [] { ASSERT_TRUE(desktopWindowOpen()); };
  headlessWindowCloseAtPump(25);
  EXPECT_EQ(run(sketch.hooks()), 0);
  EXPECT_GE(headlessWindowPumpCount(), 25);
  EXPECT_EQ(sketch.loops, 0);
  EXPECT_EQ(sketch.webCalls, 0);
  EXPECT_NE(output.find("[DESKTOP] main: hold loop active by QUORREL_DESKTOP_HOLD_LOOP=1.\n"),
            std::string::npos);
  const std::string tail =
      "[DESKTOP] main: native window close requested. Exiting hold loop.\n"
      "[DESKTOP] main: hold loop ended; exiting normally.\n";
  ASSERT_GE(output.size(), tail.size());
  EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
}

// Each turn reads window events once, in either branch; a close seen by that
// read ends the run before another turn starts.
TEST_F(CycleTest, EachTurnPumpsWindowEventsOnceAndACloseEndsTheRun) {
  for (bool setupMode : {false, true}) {
    SCOPED_TRACE(setupMode ? "setup mode" : "loop mode");
    headlessWindowReset();
    gDesktopRunning = true;
    StandInSketch sketch;
    sketch.setupRequired = setupMode;
    sketch.onSetup = [] { tft.init(); };
    auto drawAndFlush = [] {
      tft.fillRect(10, 10, 20, 20, 0xF800);
      tft.flush();
    };
    sketch.onLoop = drawAndFlush;
    sketch.onBootPage = drawAndFlush;
    sketch.onWeb = [&] { sketch.uiDirty = true; };
    headlessWindowCloseAtPump(5);
    EXPECT_EQ(run(sketch.hooks()), 0);
    EXPECT_EQ(headlessWindowPumpCount(), 5);
    EXPECT_EQ(setupMode ? sketch.webCalls : sketch.loops, 5);
    EXPECT_EQ(setupMode ? sketch.bootPages : sketch.webCalls, setupMode ? 4 : 0);
    EXPECT_NE(output.find(kClosed), std::string::npos);
  }
}

TEST_F(CycleTest, ProgramsWithoutTheCycleGetEventsFromEveryFlush) {
  DisplayCompat d;
  d.init();
  for (int i = 0; i < 3; ++i) d.flush();
  EXPECT_EQ(headlessWindowPumpCount(), 3);
  desktopBeginTurnEvents();
  d.flush();
  d.flush();  // the turn read the events already
  EXPECT_EQ(headlessWindowPumpCount(), 4);
  desktopEndTurnEvents();
  d.flush();
  EXPECT_EQ(headlessWindowPumpCount(), 5);
}

// Inside a turn the touch reads go by the turn's own read of the events, and a
// turn whose wait found the window's connection silent does not ask it again.
TEST_F(CycleTest, ATurnReadsWindowEventsOnlyWhenItsWaitLeftThemUnanswered) {
  DisplayCompat d;
  d.init();
  struct Case {
    bool windowQuiet;
    int pumps;
  };
  for (const Case c : {Case{false, 1}, Case{true, 0}}) {
    SCOPED_TRACE(c.windowQuiet ? "the wait found the window quiet" : "the wait did not ask the window");
    const int before = headlessWindowPumpCount();
    desktopBeginTurnEvents(c.windowQuiet);
    ts.touched();
    ts.getPoint();
    d.flush();
    desktopEndTurnEvents();
    EXPECT_EQ(headlessWindowPumpCount() - before, c.pumps);
  }
  const int before = headlessWindowPumpCount();
  ts.touched();
  ts.getPoint();
  EXPECT_EQ(headlessWindowPumpCount() - before, 2) << "outside a turn each read asks";
}

void stopFromSignal(int) { gDesktopRunning = false; }

// A turn a minute long: only work (a readable socket) can start the next one
// early. The work comes from the turn itself (ready at once) or from another
// thread a moment later (while the cycle waits). An alarm ends the run should
// the cycle sleep through the work.
TEST_F(CycleTest, WorkStartsTheNextTurnAtOnce) {
  struct sigaction onAlarm = {};
  onAlarm.sa_handler = stopFromSignal;
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGALRM, &onAlarm, &previous), 0);
  // No more turns than may start at once in a row, whichever way the work lands.
  const int turns = DesktopTurnWait::kMaxTurnsAtOnce + 1;

  for (bool fromThread : {false, true}) {
    SCOPED_TRACE(fromThread ? "work from another thread" : "work from the turn");
    gDesktopRunning = true;
    int work[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, work), 0);
    int go[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, go), 0);
    std::thread writer([&] {
      char byte;
      while (read(go[1], &byte, 1) == 1) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (write(work[1], "w", 1) != 1) return;
      }
    });

    StandInSketch sketch;
    int waitListCalls = 0;
    DesktopSketchHooks hooks = sketch.hooks();
    hooks.turnMs = 60000;
    hooks.appendWaitFds = [&](DesktopWaitFds& fds) {
      ++waitListCalls;
      fds.emplace_back(work[0], static_cast<short>(POLLIN));
    };
    sketch.onLoop = [&] {
      char byte;
      while (read(work[0], &byte, 1) == 1) {
      }
      if (sketch.loops == turns) stop();
      else ASSERT_EQ(write(fromThread ? go[0] : work[1], "w", 1), 1);  // work for the next turn
    };
    alarm(30);
    EXPECT_EQ(run(hooks), 0);
    alarm(0);
    shutdown(go[0], SHUT_RDWR);
    writer.join();
    for (int fd : {work[0], work[1], go[0], go[1]}) close(fd);
    EXPECT_EQ(sketch.loops, turns);
    EXPECT_EQ(waitListCalls, turns - 1);  // asked afresh before each wait; none after the stop
  }
  sigaction(SIGALRM, &previous, nullptr);
}

// How long nothing is due is asked at the end of a turn and counts from then:
// counted from the turn's start, a turn that took a while would wake the next
// one early, with nothing due, and the due step would take a second turn.
TEST_F(CycleTest, TheIdleWaitCountsFromWhenItIsAsked) {
  StandInSketch sketch;
  DesktopSketchHooks hooks = sketch.hooks();
  hooks.turnMs = 1;
  constexpr uint64_t kPeriodMs = 60;
  uint64_t due = 0;
  int wokeEarly = 0;
  hooks.idleWaitMs = [&due] {
    const uint64_t now = desktopMonotonicMs();
    return static_cast<uint32_t>(due > now ? due - now : 0);
  };
  sketch.onLoop = [&] {
    const uint64_t now = desktopMonotonicMs();
    if (sketch.loops > 1 && now < due) ++wokeEarly;
    due = now + kPeriodMs;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));  // the turn's own work
    if (sketch.loops == 6) stop();
  };
  EXPECT_EQ(run(hooks), 0);
  EXPECT_EQ(sketch.loops, 6);
  EXPECT_EQ(wokeEarly, 0);
}

// Bytes of a transfer that the last turn had no time for are the next turn's
// work: it follows at once, even with nothing else to wake the cycle.
TEST_F(CycleTest, ATransferWithBytesWaitingTakesTheNextTurnAtOnce) {
  struct sigaction onAlarm = {};
  onAlarm.sa_handler = stopFromSignal;
  struct sigaction previous = {};
  ASSERT_EQ(sigaction(SIGALRM, &onAlarm, &previous), 0);
  gDesktopRunning = true;
  StandInSketch sketch;
  DesktopSketchHooks hooks = sketch.hooks();
  hooks.turnMs = 60000;
  hooks.transferOpen = [] { return true; };
  hooks.transferMoving = [&sketch] { return sketch.loops < 20; };
  sketch.onLoop = [&] {
    if (sketch.loops == 20) stop();
  };
  alarm(30);
  EXPECT_EQ(run(hooks), 0);
  alarm(0);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_EQ(sketch.loops, 20);
}

// Each turn is told what the wait before it found of the descriptors it waited
// on, so that it need not ask them again: nothing waiting after a wait that ran
// its time, the work that ended a wait, and nothing at all when no wait came
// before the turn (the first one, or one that follows a transfer at once).
TEST_F(CycleTest, EachTurnIsToldWhatTheWaitBeforeItFound) {
  int work[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, work), 0);
  StandInSketch sketch;
  DesktopSketchHooks hooks = sketch.hooks();
  // Counted from when it is asked, so a slow turn still waits.
  hooks.idleWaitMs = [] { return 20u; };
  hooks.appendWaitFds = [&](DesktopWaitFds& fds) { fds.emplace_back(work[0], static_cast<short>(POLLIN)); };
  enum class Found { NoWait, Quiet, Ready, Absent };
  std::vector<Found> found;
  hooks.takeWaitAnswer = [&](const DesktopWaitFds& answer) {
    Found f = answer.empty() ? Found::NoWait : Found::Absent;
    for (const auto& [fd, revents] : answer) {
      if (fd == work[0]) f = revents == 0 ? Found::Quiet : (revents & POLLIN ? Found::Ready : Found::Absent);
    }
    found.push_back(f);
  };
  bool moving = false;
  hooks.transferMoving = [&moving] { return moving; };
  sketch.onLoop = [&] {
    char byte;
    while (read(work[0], &byte, 1) == 1) {
    }
    switch (sketch.loops) {
      case 2: ASSERT_EQ(write(work[1], "w", 1), 1); break;  // work for the next turn
      case 3: moving = true; break;                         // the next turn follows at once
      case 4: moving = false; break;
      case 5: stop(); break;
      default: break;
    }
  };
  EXPECT_EQ(run(hooks), 0);
  const std::vector<Found> expected = {Found::NoWait, Found::Quiet, Found::Ready, Found::NoWait, Found::Quiet};
  EXPECT_TRUE(found == expected);
  close(work[0]);
  close(work[1]);
}

TEST(TurnWait, ReturnsWhenADescriptorIsReadyAndIgnoresClosedSlots) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const short in = POLLIN;
  const short out = POLLOUT;
  DesktopTurnWait waiter;
  EXPECT_FALSE(waiter.wait({{pair[0], in}, {-1, in}}, 0));
  EXPECT_FALSE(waiter.wait({}, 1));
  EXPECT_TRUE(waiter.wait({{pair[0], out}}, 20000));
  ASSERT_EQ(write(pair[1], "x", 1), 1);
  EXPECT_TRUE(waiter.wait({{-1, in}, {pair[0], in}}, 20000));
  close(pair[0]);
  close(pair[1]);
}

// Work that nobody takes (a connection while the web UI is not served) must
// not keep the cycle from ever waiting: after a few turns at once it is left
// out of one wait, which then runs its time.
TEST(TurnWait, WorkThatStaysWaitingIsLeftOutAfterAFewTurns) {
  int stale[2];
  int other[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stale), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, other), 0);
  ASSERT_EQ(write(stale[1], "x", 1), 1);  // never read
  const DesktopWaitFds fds = {{stale[0], POLLIN}, {other[0], POLLIN}};
  DesktopTurnWait waiter;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < DesktopTurnWait::kMaxTurnsAtOnce; ++i) {
      EXPECT_TRUE(waiter.wait(fds, 20000)) << round << " " << i;
    }
    EXPECT_FALSE(waiter.wait(fds, 1)) << round;
  }
  // While a transfer is under way every turn serves its sockets: what is
  // ready ends each wait at once, never sat out.
  for (int i = 0; i < 3 * DesktopTurnWait::kMaxTurnsAtOnce; ++i) {
    EXPECT_TRUE(waiter.wait(fds, 20000, true)) << i;
  }
  for (int fd : {stale[0], stale[1], other[0], other[1]}) close(fd);
}

// SIGTERM may land on any thread that does not block it (a library's helper
// thread), and just before the wait begins: either way the wait ends at once
// and the cycle sees the stop. In a child, since the stop cannot be taken back.
TEST(TurnWait, AStopOnAnotherThreadOrJustBeforeTheWaitEndsIt) {
  for (bool beforeTheWait : {true, false}) {
    SCOPED_TRACE(beforeTheWait ? "just before the wait" : "during the wait");
    const int code = runInForkedChild([beforeTheWait] {
      desktopInstallSignalHandlers();
      alarm(30);  // hang guard: SIGALRM's default action ends the child
      std::thread other([beforeTheWait] {
        if (!beforeTheWait) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(pthread_self(), SIGTERM);  // handled on this thread, not the waiting one
      });
      if (beforeTheWait) other.join();
      DesktopTurnWait waiter;
      // An answer from before the fork may still wake one wait; the stop ends the next.
      int waits = 0;
      while (waiter.wait({}, 3600u * 1000u) && ++waits < 3) {
      }
      if (!beforeTheWait) other.join();
      return !desktopRunning() && waits < 3 ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << "-1: the wait slept through the stop until the hang guard";
  }
}

}  // namespace
