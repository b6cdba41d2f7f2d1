// The real window under a private X server, drawn by the real pages, for
// every way the environment can ask SDL for its window: after every kind of
// change the window's picture, read back from the X server, is the frame, and
// where only the change is sent the X server's damage records show that a
// marquee step reached the window as no more than its own rows. SDL's calls
// fail on purpose (support/sdl_call_failures.cpp, linked into this program):
// after each failure road the picture is the frame again by the next turn.
#include <gtest/gtest.h>

#include <Arduino.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dashboard_server.h"
#include "desktop_process.h"
#include "desktop_trace.h"
#include "desktop_window.h"
#include "manual_clock.h"
#include "peer_process.h"
#include "sources/pistar_status.h"
#include "state/display_settings.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme_palette.h"
#include "temp_dir.h"
#include "ui/redraw.h"

namespace {

constexpr int W = DisplayCompat::kWidth;
constexpr int H = DisplayCompat::kHeight;

struct Area {
  int x0 = W, y0 = H, x1 = -1, y1 = -1;  // inclusive; empty while x1 < x0
  long long pixels = 0;                  // summed over every record, overlaps counted twice
  void add(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x + w - 1);
    y1 = std::max(y1, y + h - 1);
    pixels += static_cast<long long>(w) * h;
  }
};

// What a user's environment may say to SDL, and what the window must then be.
struct WindowEnvironment {
  const char* name;
  const char* renderDriver;             // SDL_RENDER_DRIVER, or null
  const char* framebufferAcceleration;  // SDL_FRAMEBUFFER_ACCELERATION, or null
  const char* accel;                    // QUORREL_DESKTOP_ACCEL, or null
  // The start-up line naming what SDL made.
  const char* road;
  // SDL's own X11 framebuffer under the surface: a present sends only the change.
  bool sendsOnlyTheChange;
};

const WindowEnvironment kWindowEnvironments[] = {
    {"Default", nullptr, nullptr, nullptr, "SDL renderer ready (software): window surface, ", true},
    {"RenderDriverSoftware", "software", nullptr, nullptr, "SDL renderer ready (software): window surface, ", true},
    {"RenderDriverOpengl", "opengl", nullptr, nullptr, "SDL renderer ready (software): window surface, ", true},
    {"RenderDriverOpengles2", "opengles2", nullptr, nullptr, "SDL renderer ready (software): window surface, ", true},
    // SDL puts the surface on a texture of its own and sends it whole.
    {"FramebufferAcceleration", nullptr, "1", nullptr, "SDL renderer ready (software): window surface, ", false},
    {"Accelerated", nullptr, nullptr, "1", "SDL renderer ready (accelerated): renderer ", false},
    {"AcceleratedSoftware", "software", nullptr, "1", "SDL renderer ready (accelerated): renderer software.", false},
    {"AcceleratedOpengl", "opengl", nullptr, "1", "SDL renderer ready (accelerated): renderer opengl.", false},
    {"AcceleratedOpengles2", "opengles2", nullptr, "1", "SDL renderer ready (accelerated): renderer opengles2.", false},
};

// Mesa's GL drivers leave a few blocks behind when SDL unloads them, which
// the leak check then counts as lost: keep every driver loaded, so that what
// it holds stays reachable.
void keepGlDriversLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so")) {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

void PrintTo(const WindowEnvironment& environment, std::ostream* out) { *out << environment.name; }

// The GL libraries a renderer loads, loaded before any thread starts: a thread
// started before a library with thread-local storage was loaded keeps a table
// of it that LeakSanitizer's check at exit misread, and crashed now and then,
// when a failure brought a GL renderer up in the middle of a test.
class GlLibrariesFirst : public testing::Environment {
public:
  void SetUp() override {
    for (const char* library : {"libGL.so.1", "libGLX_mesa.so.0", "libEGL.so.1", "libGLESv2.so.2"}) {
      dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu/dri/", "/usr/lib/aarch64-linux-gnu/dri/"}) {
      dlopen((std::string(folder) + "swrast_dri.so").c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
  }
};
testing::Environment* const kGlLibrariesFirst = testing::AddGlobalTestEnvironment(new GlLibrariesFirst);

// The calls of the window that support/sdl_call_failures.cpp can fail.
const char* const kFailingFunctions[] = {"SDL_GetWindowSurface", "SDL_UpdateWindowSurfaceRects",
                                         "SDL_CreateRenderer", "SDL_LockTexture", "SDL_RenderCopy"};

std::string failVariable(const char* function) { return std::string("QUORREL_TEST_FAIL_") + function; }

// Fails the next `times` calls of an SDL function.
void failCalls(const char* function, int times) {
  setenv(failVariable(function).c_str(), std::to_string(times).c_str(), 1);
}

// How many of the armed failures are still to come.
int failuresLeft(const char* function) {
  const char* value = std::getenv(failVariable(function).c_str());
  return value ? std::atoi(value) : 0;
}

struct FailingCall {
  const char* function;
  int times;
};

// SDL calls failing while the window presents, and what the window does about it.
struct PresentFailure {
  const char* name;
  FailingCall calls[2];  // a null function ends the list
  bool onRenderer;       // the calls belong to the accelerated road, else to the surface
  // The present that meets the failures still shows the frame.
  bool shownAtOnce;
  // The warning the log gets; null for none at all.
  const char* said;
};

const PresentFailure kPresentFailures[] = {
    // A surface gone stale under a present is taken again within it.
    {"StaleSurface", {{"SDL_UpdateWindowSurfaceRects", 1}, {}}, false, true, nullptr},
    // Failing again, the present fails; the next turn sends the whole picture.
    {"SurfaceFailsTwice", {{"SDL_UpdateWindowSurfaceRects", 2}, {}}, false, false,
     "[DESKTOP][WARN] the window could not be shown: SDL_UpdateWindowSurfaceRects failed on purpose\n"},
    // No surface any more: a renderer takes over and sends the whole picture;
    // where SDL's own renderer holds the window, the surface comes back next turn.
    {"SurfaceGone", {{"SDL_GetWindowSurface", 2}, {}}, false, false,
     "[DESKTOP][WARN] the window's surface is gone (SDL_GetWindowSurface failed on purpose); trying a renderer.\n"},
    // A renderer whose uploads or copies keep failing: the next present takes
    // the window's surface.
    {"UploadsKeepFailing", {{"SDL_LockTexture", 1000}, {}}, true, false,
     "[DESKTOP][WARN] the renderer failed; the window's surface takes over.\n"},
    {"CopiesKeepFailing", {{"SDL_RenderCopy", 1000}, {}}, true, false,
     "[DESKTOP][WARN] the renderer failed; the window's surface takes over.\n"},
};

// SDL calls failing while the window opens: the other road is taken.
struct OpenFailure {
  const char* name;
  FailingCall call;
  bool onRenderer;  // the environment asks for a renderer
  const char* said;
};

const OpenFailure kOpenFailures[] = {
    {"NoRenderer", {"SDL_CreateRenderer", 1}, true,
     "[DESKTOP][WARN] no accelerated renderer (SDL_CreateRenderer failed on purpose); using the window's surface.\n"},
    {"NoSurface", {"SDL_GetWindowSurface", 1}, false,
     "[DESKTOP][WARN] SDL gives the window no surface (SDL_GetWindowSurface failed on purpose); using a renderer.\n"},
};

void setOrUnset(const char* variable, const char* value) {
  if (value)
    setenv(variable, value, 1);
  else
    unsetenv(variable);
}

class RealWindowTest : public TempWorkingDir, public ::testing::WithParamInterface<WindowEnvironment> {
protected:
  static void SetUpTestSuite() {
    const std::string number =
        xvfb_.start({"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"});
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (scripts/install-deps.sh installs it)";
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    x_ = XOpenDisplay(display.c_str());
    ASSERT_NE(x_, nullptr);
    int errorBase = 0;
    ASSERT_TRUE(XDamageQueryExtension(x_, &damageEvent_, &errorBase));
  }
  static void TearDownTestSuite() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
    xvfb_.stop();
  }

  void SetUp() override {
    TempWorkingDir::SetUp();
    ASSERT_NE(x_, nullptr);
    testClockSet(100000);
    setDefaultTheme();
    cfg = AppConfig();
    ASSERT_NO_FATAL_FAILURE(openWindow());
    damage_ = XDamageCreate(x_, window_, XDamageReportRawRectangles);
    XSync(x_, False);
    takeDamage();
  }
  void TearDown() override {
    if (damage_) XDamageDestroy(x_, damage_);
    damage_ = 0;
    XSync(x_, False);
    for (const char* function : kFailingFunctions) unsetenv(failVariable(function).c_str());
    TempWorkingDir::TearDown();
  }

  // A window of its own for each environment, opened as the program opens
  // it, its start-up lines in a log of its own.
  void openWindow() {
    // Gone with the window it watches: destroyed before SDL destroys that.
    if (damage_) XDamageDestroy(x_, damage_);
    damage_ = 0;
    XSync(x_, False);
    const WindowEnvironment& environment = GetParam();
    setOrUnset("SDL_RENDER_DRIVER", environment.renderDriver);
    setOrUnset("SDL_FRAMEBUFFER_ACCELERATION", environment.framebufferAcceleration);
    setOrUnset("QUORREL_DESKTOP_ACCEL", environment.accel);
    if (desktopWindowExists()) desktopWindowShutdown();
    desktopCloseLog();
    std::remove(at("desktop.log").c_str());
    tft.init();
    keepGlDriversLoaded();
    ASSERT_TRUE(desktopRunning());
    ASSERT_TRUE(desktopWindowExists());
    ASSERT_NO_FATAL_FAILURE(findOurWindow());
  }

  // SDL makes the X window anew when a renderer needs another kind of window.
  void findOurWindow() {
    XSync(x_, False);
    window_ = findWindow(DefaultRootWindow(x_));
    ASSERT_NE(window_, 0u) << "the program window is not on the X display";
  }

  static Window findWindow(Window under) {
    char* name = nullptr;
    if (XFetchName(x_, under, &name) && name) {
      const bool ours = std::strcmp(name, "Quorrel - Desktop") == 0;
      XFree(name);
      if (ours) return under;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(x_, under, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !found; ++i) found = findWindow(children[i]);
      if (children) XFree(children);
    }
    return found;
  }

  // Everything the window received since the last call, from the X server's own records.
  Area takeDamage() {
    XSync(x_, False);
    Area area;
    while (XPending(x_)) {
      XEvent event;
      XNextEvent(x_, &event);
      if (event.type != damageEvent_ + XDamageNotify) continue;
      const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(event);
      area.add(d.area.x, d.area.y, d.area.width, d.area.height);
    }
    return area;
  }

  // The window's picture as 0x00RRGGBB pixels.
  std::vector<uint32_t> picture() {
    std::vector<uint32_t> out(static_cast<size_t>(W) * H, 0);
    XImage* image = XGetImage(x_, window_, 0, 0, W, H, AllPlanes, ZPixmap);
    if (!image) return {};
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) out[static_cast<size_t>(y) * W + x] = XGetPixel(image, x, y) & 0xFFFFFF;
    }
    XDestroyImage(image);
    return out;
  }

  // The frame as the window must show it: turned when the panel is flipped.
  static std::vector<uint32_t> frameAsShown() {
    const bool turned = currentDisplayRotation() == 2;
    std::vector<uint32_t> out(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        out[static_cast<size_t>(y) * W + x] =
            (turned ? tft.framePixel(W - 1 - x, H - 1 - y) : tft.framePixel(x, y)) & 0xFFFFFF;
      }
    }
    return out;
  }

  // First and last row where two pictures differ; {-1, -1} when none.
  static std::pair<int, int> changedRows(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int first = -1, last = -1;
    for (int y = 0; y < H; ++y) {
      if (std::memcmp(&a[static_cast<size_t>(y) * W], &b[static_cast<size_t>(y) * W], W * sizeof(uint32_t)) != 0) {
        if (first < 0) first = y;
        last = y;
      }
    }
    return {first, last};
  }

  ::testing::AssertionResult showsTheFrame() {
    const std::vector<uint32_t> shown = picture();
    if (shown.empty()) return ::testing::AssertionFailure() << "the window could not be read";
    const std::vector<uint32_t> frame = frameAsShown();
    const auto rows = changedRows(shown, frame);
    if (rows.first < 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window differs from the frame in rows " << rows.first << " to "
                                         << rows.second;
  }

  // The live page of a real Pi-Star hotspot whose POCSAG gateway is stopped:
  // "Listening - POCSAG Net stopped" does not fit its box, so the note scrolls.
  static void showPocsagStoppedLivePage() {
    resetModeStatuses();
    resetDashboardStatusMarks();
    hotspotStatusText = "";
    ASSERT_TRUE(parseDashboardStatusHtml(String(dashboardFixture("pistar/status_listening_pocsag_net_stopped.html"))));
    currentPage = PAGE_LIVE;
    redrawCurrentPageImmediate(true);
  }

  // One marquee step as the main cycle takes it; the frame and the X server's
  // record of what the window got are checked against the picture before it.
  void marqueeStep(const char* where) {
    SCOPED_TRACE(where);
    const std::vector<uint32_t> before = picture();
    takeDamage();  // what the window got before this step
    testClockAdvance(SCROLL_TEXT_STEP_MS);
    ASSERT_TRUE(redrawMmdvmLiveScrollingTextAreas());
    tft.flush();
    const Area got = takeDamage();
    ASSERT_TRUE(showsTheFrame());
    const auto rows = changedRows(before, frameAsShown());
    ASSERT_GE(rows.first, 0) << "the note did not move";
    if (!GetParam().sendsOnlyTheChange) return;
    const long long rowsArea = static_cast<long long>(rows.second - rows.first + 1) * W;
    EXPECT_LE(got.pixels, rowsArea) << "the window got more than the changed rows";
    EXPECT_GE(got.y0, rows.first);
    EXPECT_LE(got.y1, rows.second);
  }

  // A marquee step while the window is smaller than the frame: drawing goes
  // on, and only what fits can be shown.
  void marqueeStepWhileSmall() {
    testClockAdvance(SCROLL_TEXT_STEP_MS);
    ASSERT_TRUE(redrawMmdvmLiveScrollingTextAreas());
    tft.flush();
  }

  // Flushes as idle turns would until the window shows the frame (X events
  // take a moment to reach the program).
  ::testing::AssertionResult flushUntilShown() {
    for (int i = 0; i < 200; ++i) {
      tft.flush();
      if (showsTheFrame()) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return showsTheFrame();
  }

  // One turn of the host cycle: its events read first (a window that lost
  // its picture gets it back then), a marquee step drawn and flushed when
  // the page draws, nothing flushed when it does not.
  static void turn(bool draws) {
    desktopBeginTurnEvents();
    if (draws) {
      testClockAdvance(SCROLL_TEXT_STEP_MS);
      EXPECT_TRUE(redrawMmdvmLiveScrollingTextAreas());
      tft.flush();
    }
    desktopEndTurnEvents();
  }

  static PeerProcess xvfb_;
  static Display* x_;
  static int damageEvent_;
  Window window_ = 0;
  Damage damage_ = 0;
};

PeerProcess RealWindowTest::xvfb_;
Display* RealWindowTest::x_ = nullptr;
int RealWindowTest::damageEvent_ = 0;

TEST_P(RealWindowTest, ThePictureIsTheFrameAfterEveryKindOfChange) {
  showPocsagStoppedLivePage();
  ASSERT_TRUE(showsTheFrame()) << "the live page";
  for (int i = 0; i < 6; ++i) marqueeStep("marquee, upright");

  currentPage = PAGE_LAST;
  redrawCurrentPageImmediate(false);
  EXPECT_TRUE(showsTheFrame()) << "switched to the last-heard page";
  currentPage = PAGE_LIVE;
  redrawCurrentPageImmediate(false);
  EXPECT_TRUE(showsTheFrame()) << "back on the live page";

  watchSourcePopupOpen = true;
  redrawCurrentPageImmediate(false);
  EXPECT_TRUE(showsTheFrame()) << "a popup opened";
  watchSourcePopupOpen = false;
  redrawCurrentPageImmediate(false);
  EXPECT_TRUE(showsTheFrame()) << "the popup closed";
  marqueeStep("marquee after the popup");

  cfg.flipScreen = true;
  applyPanelOrientation();
  redrawCurrentPageImmediate(true);
  EXPECT_TRUE(showsTheFrame()) << "turned";
  for (int i = 0; i < 3; ++i) marqueeStep("marquee, turned");
  cfg.flipScreen = false;
  applyPanelOrientation();
  tft.flush();  // nothing drawn: the turn alone is a new picture
  EXPECT_TRUE(showsTheFrame()) << "upright again";
}

TEST_P(RealWindowTest, AWindowCoveredAndUncoveredGetsItsWholePictureBack) {
  showPocsagStoppedLivePage();
  ASSERT_TRUE(showsTheFrame());
  // Another window over the whole picture, painted white, then taken away:
  // the X server keeps no copy of what it covered.
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(x_, window_, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
  const Window cover = XCreateSimpleWindow(x_, DefaultRootWindow(x_), x, y, W, H, 0, 0, WhitePixel(x_, 0));
  XSetWindowAttributes attributes;
  attributes.override_redirect = True;
  XChangeWindowAttributes(x_, cover, CWOverrideRedirect, &attributes);
  XMapRaised(x_, cover);
  XSync(x_, False);
  XUnmapWindow(x_, cover);
  XDestroyWindow(x_, cover);
  XSync(x_, False);
  takeDamage();
  // The expose reaches the program with its next look at the window's events;
  // an idle page draws nothing, so the repaint alone must bring the picture back.
  EXPECT_TRUE(flushUntilShown());
  const Area got = takeDamage();
  EXPECT_EQ(got.x0, 0);
  EXPECT_EQ(got.y0, 0);
  EXPECT_EQ(got.x1, W - 1) << "the repaint sends the whole picture";
  EXPECT_EQ(got.y1, H - 1);
  marqueeStep("marquee after the repaint");
}

TEST_P(RealWindowTest, TheLogNamesWhatSdlMade) {
  const std::string log = readHostFile(at("desktop.log"));
  const WindowEnvironment& environment = GetParam();
  const size_t line = log.find(std::string("[DESKTOP] ") + environment.road);
  ASSERT_NE(line, std::string::npos) << log;
  const std::string named = log.substr(line, log.find('\n', line) - line);
  EXPECT_NE(log.find("[DESKTOP] SDL video driver: x11.\n"), std::string::npos) << log;
  EXPECT_LT(log.find("[DESKTOP] SDL video driver: "), line) << "the driver is named first";
  const std::string onTexture = "which SDL puts on a GL texture of its ";
  if (!environment.accel) {
    EXPECT_NE(named.find("SDL_PIXELFORMAT_"), std::string::npos) << named;
    if (environment.sendsOnlyTheChange) {
      EXPECT_EQ(named.find(onTexture), std::string::npos) << named;
    } else {
      // SDL's own renderer under the surface sends all of it at each present.
      EXPECT_NE(named.find(onTexture), std::string::npos) << named;
      EXPECT_NE(named.find(" renderer and sends whole at every present (SDL_FRAMEBUFFER_ACCELERATION)."),
                std::string::npos)
          << named;
    }
  } else if (!environment.renderDriver) {
    // SDL's own choice among its accelerated renderers.
    EXPECT_EQ(named.find("renderer software"), std::string::npos) << named;
  }
  EXPECT_EQ(log.find("[WARN]"), std::string::npos) << log;
}

// A window manager may give the window another size and back: SDL then makes
// the window's surface anew, and the picture must come back whole.
TEST_P(RealWindowTest, AWindowResizedAndBackGetsItsWholePictureBack) {
  showPocsagStoppedLivePage();
  ASSERT_TRUE(showsTheFrame());
  XResizeWindow(x_, window_, 640, 400);
  XSync(x_, False);
  for (int i = 0; i < 20; ++i) {
    tft.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  marqueeStepWhileSmall();
  XResizeWindow(x_, window_, W, H);
  XSync(x_, False);
  EXPECT_TRUE(flushUntilShown()) << "the size restored, nothing drawn";
  marqueeStep("marquee after the size came back");
  EXPECT_EQ(readHostFile(at("desktop.log")).find("[WARN]"), std::string::npos);
}

TEST_P(RealWindowTest, AFailedPresentLeavesTheFrameShownByTheNextTurn) {
  const bool onRenderer = GetParam().accel != nullptr;
  for (const PresentFailure& failure : kPresentFailures) {
    if (failure.onRenderer != onRenderer) continue;
    for (const bool nextTurnDraws : {false, true}) {
      SCOPED_TRACE(std::string(failure.name) +
                   (nextTurnDraws ? ", the next turn draws" : ", a page that draws nothing"));
      ASSERT_NO_FATAL_FAILURE(openWindow());
      showPocsagStoppedLivePage();
      ASSERT_TRUE(showsTheFrame());
      for (const FailingCall& call : failure.calls) {
        if (call.function) failCalls(call.function, call.times);
      }

      turn(true);  // its present meets the failures
      keepGlDriversLoaded();  // a renderer may have come up in its place
      for (const FailingCall& call : failure.calls) {
        if (call.function) {
          EXPECT_LT(failuresLeft(call.function), call.times) << call.function << " was not called";
        }
      }
      ASSERT_NO_FATAL_FAILURE(findOurWindow());
      if (failure.shownAtOnce) {
        EXPECT_TRUE(showsTheFrame()) << "the failing present";
      }
      turn(nextTurnDraws);
      ASSERT_NO_FATAL_FAILURE(findOurWindow());
      EXPECT_TRUE(showsTheFrame()) << "the next turn";

      for (const FailingCall& call : failure.calls) {
        if (call.function) unsetenv(failVariable(call.function).c_str());
      }
      turn(true);  // the road taken now goes on working
      ASSERT_NO_FATAL_FAILURE(findOurWindow());
      EXPECT_TRUE(showsTheFrame()) << "the turn after";
      const std::string log = readHostFile(at("desktop.log"));
      if (failure.said) {
        EXPECT_NE(log.find(failure.said), std::string::npos) << log;
      } else {
        EXPECT_EQ(log.find("[WARN]"), std::string::npos) << log;
      }
    }
  }
}

TEST_P(RealWindowTest, AWindowOpenedPastAFailedCallShowsTheFrame) {
  const bool onRenderer = GetParam().accel != nullptr;
  for (const OpenFailure& failure : kOpenFailures) {
    if (failure.onRenderer != onRenderer) continue;
    SCOPED_TRACE(failure.name);
    failCalls(failure.call.function, failure.call.times);
    ASSERT_NO_FATAL_FAILURE(openWindow());
    EXPECT_EQ(failuresLeft(failure.call.function), 0);
    showPocsagStoppedLivePage();
    EXPECT_TRUE(showsTheFrame()) << "the live page";
    turn(true);
    EXPECT_TRUE(showsTheFrame()) << "a marquee step";
    const std::string log = readHostFile(at("desktop.log"));
    EXPECT_NE(log.find(failure.said), std::string::npos) << log;
  }
}

INSTANTIATE_TEST_SUITE_P(Environments, RealWindowTest, ::testing::ValuesIn(kWindowEnvironments),
                         [](const ::testing::TestParamInfo<WindowEnvironment>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
