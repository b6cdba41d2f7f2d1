// Touch handling: the press state machine driven by the test clock and
// scripted mouse events, the order in which overlays take taps, and the edges
// of every hit box.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop_touch_input.h"
#include "headless_window.h"
#include "manual_clock.h"
#include "sources/remote_actions.h"
#include "sources/watch/aprs_source.h"
#include "state/canonical_values.h"
#include "state/display_settings.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "temp_dir.h"
#include "ui/popups.h"
#include "ui/touch.h"
#include "ui_fixture.h"

namespace {

// Sets both the flag and a key. The tests below treat that as enough to add APRS to the watch
// sources.
void enableAprsFor(AppConfig& c) {
  c.aprsEnabled = true;
  c.aprsApiKey = "key";
}

// Tests here drive the real touch handler through the desktop pointer calls and a test clock.
// Popup flags, selections and source records are snapshotted in SetUp and put back in TearDown, so
// one test's overlays cannot leak into the next.
class TouchTest : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    // The snapshot is taken before closeEverything so that restore brings back what was there
    // before the test, not the cleared state.
    saved_ = Overlays::take();
    closeEverything();
    desktopTouchReset();
    // dir_ is built before SetUp runs, so this directory is made inside the temporary working
    // directory. The brightness test checks for sdcard/config.json there.
    mkdir("sdcard", 0700);
    currentWatchSource = WATCH_MMDVM;
    currentPage = PAGE_STATUS;
    screensaverActive = false;
    setupRequired = false;
    apModeActive = false;
    heardCount = 0;
    // Whatever an earlier test left pressed is released and long past. The
    // fixture puts the clock back after each test, so each starts later.
    static uint32_t run = 0;
    // A jump of 10,000,000 ms times the run count keeps every test's start far from any press time
    // an earlier test left behind.
    testClockSet(millis() + 10000000u * ++run);
    // Two turns 5000 ms apart with no press let the press machine settle into its released state
    // before the test begins.
    handleTouch();
    testClockAdvance(5000);
    handleTouch();
  }
  // Releasing and waiting 5000 ms keeps a held press from reaching the next test. Rotation is
  // reset because the flip test changes the panel orientation.
  void TearDown() override {
    desktopTouchReset();
    handleTouch();
    testClockAdvance(5000);
    saved_.restore();
    tft.setRotation(0);
    UiFrameTest::TearDown();
  }

  // Resets every popup flag, selection, list view setting, source record and task flag. Cases call
  // it between runs so each starts with nothing open.
  static void closeEverything() {
    detailPopupOpen = modeConfirmPopupOpen = quickActionPopupOpen = watchSourcePopupOpen = false;
    aprsCommentPopupOpen = adsbInfoPopupOpen = false;
    modeConfirmIsDvswitch = modeConfirmEnableRequested = false;
    modeConfirmTargetLabel = "";
    activeQuickActionIsSvxlink = activeQuickActionIsDvswitch = false;
    selectedHeardIndex = -1;
    selectedAdsbAircraftHex = "";
    alertToastState = AlertToastState();
    aprsInfoPopupScrollLines = aprsInfoPopupMaxScrollLines = 0;
    lastHeardFilter = LAST_HEARD_FILTER_ALL;
    lastHeardSort = LAST_HEARD_SORT_NEWEST;
    lastHeardPageIndex = 0;
    weatherState = WeatherState();
    hamqslState = HamqslState();
    aprsState = AprsState();
    adsbState = AdsbState();
    modeToggleTaskRunning = quickActionTaskRunning = false;
  }

  static void down(int x, int y) { desktopPointerButton(true, true, x, y, false); }
  static void move(int x, int y) { desktopPointerMotion(x, y, false); }
  // The release happens where the pointer last was, so a drag ends at its final position.
  static void up() { desktopPointerButton(false, true, gMouseX, gMouseY, false); }
  // One turn of the main cycle, ms after the last.
  static void turn(uint32_t ms = 10) {
    testClockAdvance(ms);
    handleTouch();
  }
  // A short tap, and enough time after it for the next one to count.
  static void tap(int x, int y) {
    down(x, y);
    turn();
    up();
    turn();
    // 300 ms exceeds the 220 ms gap the press scripts show a new press needs, so the next tap is
    // accepted as new.
    testClockAdvance(300);
  }

  ScopedTempWorkingDir dir_;

private:
  // A snapshot of the popup flags, selections, list view settings and per-source records that the
  // touch tests change.
  struct Overlays {
    bool detail, confirm, quick, source, aprs, adsb, confirmDv, confirmEnable, qaSvx, qaDv;
    String confirmLabel;
    int heardIndex;
    String adsbHex;
    int aprsScroll, aprsMax, pageIndex;
    AlertToastState toast;
    LastHeardFilter filter;
    LastHeardSort sort;
    WeatherState weather;
    HamqslState hamqsl;
    AprsState aprsRecord;
    AdsbState adsbRecord;
    // Aggregate initialization follows declaration order, so the brace list must keep the same
    // order as the fields above it.
    static Overlays take() {
      return {detailPopupOpen, modeConfirmPopupOpen, quickActionPopupOpen, watchSourcePopupOpen,
              aprsCommentPopupOpen, adsbInfoPopupOpen, modeConfirmIsDvswitch, modeConfirmEnableRequested,
              activeQuickActionIsSvxlink, activeQuickActionIsDvswitch, modeConfirmTargetLabel, selectedHeardIndex,
              selectedAdsbAircraftHex, aprsInfoPopupScrollLines, aprsInfoPopupMaxScrollLines, lastHeardPageIndex,
              alertToastState, lastHeardFilter, lastHeardSort, weatherState, hamqslState, aprsState, adsbState};
    }
    // Writes each field back to the global it was taken from.
    void restore() const {
      detailPopupOpen = detail;
      modeConfirmPopupOpen = confirm;
      quickActionPopupOpen = quick;
      watchSourcePopupOpen = source;
      aprsCommentPopupOpen = aprs;
      adsbInfoPopupOpen = adsb;
      modeConfirmIsDvswitch = confirmDv;
      modeConfirmEnableRequested = confirmEnable;
      activeQuickActionIsSvxlink = qaSvx;
      activeQuickActionIsDvswitch = qaDv;
      modeConfirmTargetLabel = confirmLabel;
      selectedHeardIndex = heardIndex;
      selectedAdsbAircraftHex = adsbHex;
      aprsInfoPopupScrollLines = aprsScroll;
      aprsInfoPopupMaxScrollLines = aprsMax;
      lastHeardPageIndex = pageIndex;
      alertToastState = toast;
      lastHeardFilter = filter;
      lastHeardSort = sort;
      weatherState = weather;
      hamqslState = hamqsl;
      aprsState = aprsRecord;
      adsbState = adsbRecord;
    }
  };
  // Value-initialized until SetUp fills it with take().
  Overlays saved_{};
};

// The filter control of the last-heard page counts accepted taps: each one
// steps the filter by one (modulo 7).
class PressMachineTest : public TouchTest {
protected:
  // A point on the last-heard page's filter control. Each accepted press there steps
  // lastHeardFilter by one.
  static constexpr int kFilterX = 150;
  static constexpr int kFilterY = 170;
  void SetUp() override {
    TouchTest::SetUp();
    currentPage = PAGE_LAST;
  }
  // Derives the accepted taps from how far the filter moved since the last call. For example,
  // moving from 6 to 1 is (1 - 6 + 7) % 7 = 2 taps. The result is only right if it is called
  // before seven taps pile up.
  int taps() {
    const int now = static_cast<int>(lastHeardFilter);
    taps_ += (now - last_ + 7) % 7;
    last_ = now;
    return taps_;
  }
  int taps_ = 0;
  int last_ = 0;
};

// Each script starts from a long-released state, and its steps give absolute times from the
// script's start. Together they pin the 220 ms gap before a new press acts and the single repeat
// once a hold passes 1500 ms.
TEST_F(PressMachineTest, DebounceAndRepeatFollowTheClock) {
  struct Step {
    uint32_t atMs;  // since the script began
    char op;        // 'd' press, 'u' release, '-' only a turn
    int taps;       // accepted taps so far
  };
  struct Script {
    const char* name;
    std::vector<Step> steps;
  } scripts[] = {
      {"a press acts when it begins, once", {{0, 'd', 1}, {10, '-', 1}, {900, '-', 1}, {910, 'u', 1}}},
      {"a second press 100 ms later, gone 50 ms after, does nothing",
       {{0, 'd', 1}, {20, 'u', 1}, {100, 'd', 1}, {150, 'u', 1}, {600, '-', 1}}},
      {"a second press still down 220 ms after the first acts then",
       {{0, 'd', 1}, {20, 'u', 1}, {100, 'd', 1}, {219, '-', 1}, {220, '-', 2}, {230, '-', 2}}},
      {"held 1600 ms: once at the start, once past 1500 ms",
       {{0, 'd', 1}, {1500, '-', 1}, {1501, '-', 2}, {1600, '-', 2}, {1600, 'u', 2}}},
      {"pressed again 220 ms after the last action acts at once",
       {{0, 'd', 1}, {1501, '-', 2}, {1600, 'u', 2}, {1721, 'd', 3}, {1730, 'u', 3}}},
      {"pressed again 219 ms after the last action waits",
       {{0, 'd', 1}, {50, 'u', 1}, {219, 'd', 1}, {220, '-', 2}}},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(s.name);
    // Resets the filter and the counters, then releases and waits 5000 ms, so the previous
    // script's press and timing do not carry over.
    lastHeardFilter = LAST_HEARD_FILTER_ALL;
    taps_ = last_ = 0;
    up();
    turn(5000);
    uint32_t at = 0;
    for (const Step& st : s.steps) {
      // Step times must not decrease: the unsigned difference would otherwise wrap into a huge
      // advance.
      testClockAdvance(st.atMs - at);
      at = st.atMs;
      if (st.op == 'd') down(kFilterX, kFilterY);
      if (st.op == 'u') up();
      // One handleTouch call per step, so the machine sees the pointer only at these instants.
      handleTouch();
      EXPECT_EQ(taps(), st.taps) << "at " << st.atMs << " ms";
    }
  }
}

TEST_F(PressMachineTest, PressHeldForMinutesRepeatsSteadilyAndAClickBetweenTurnsCountsOnce) {
  down(kFilterX, kFilterY);
  handleTouch();
  // Three minutes at the loop's 10 ms pace: a repeat every 1510 ms.
  for (int i = 0; i < 18000; ++i) {
    turn(10);
    // Sampled every turn, because the filter wraps every seven taps and taps() could not recover
    // more than six between calls.
    taps();
  }
  // With 10 ms turns, the first turn past 1500 ms is at 1510 ms, so a repeat comes every 1510 ms.
  // That gives 1 + 180000 / 1510 = 1 + 119 = 120.
  EXPECT_EQ(taps(), 1 + 180000 / 1510);
  up();
  turn();

  // Pressed and released between two turns: the touch layer latches it as one tap.
  testClockAdvance(400);
  down(kFilterX, kFilterY);
  up();
  const int before = taps();
  turn();
  turn();
  // Two turns yield exactly one tap: the latched press is not counted again after its release.
  EXPECT_EQ(taps(), before + 1);
}

TEST_F(PressMachineTest, AcrossTheClockWrap) {
  // 600 ms before the 32-bit millisecond counter wraps.
  testClockSet(0xFFFFFFFFu - 600);
  handleTouch();
  testClockAdvance(400);  // released, 200 ms before the wrap
  down(kFilterX, kFilterY);
  turn();  // wraps past 0 within the next turns
  EXPECT_EQ(taps(), 1);
  for (int i = 0; i < 160; ++i) turn(10);  // 1600 ms held across the wrap
  // Exactly one repeat across the wrap shows that elapsed times are still measured correctly when
  // the counter passes 0.
  EXPECT_EQ(taps(), 2);
  up();
  turn();
}

TEST_F(TouchTest, VerticalDragScrollsTheOpenPopupOnceAPress) {
  struct Case {
    int dx, dy;
    // Each vertical drag moves three lines: up gives 6 + 3 = 9, down gives 6 - 3 = 3. It needs at
    // least 48 pixels of height and must be taller than it is wide.
    int scrollAfter;  // from 6, largest 20
  } cases[] = {
      {10, -50, 9},  // upwards: later lines
      {10, 50, 3},   {-10, 48, 3}, {10, -47, 6},  // 47 is not enough
      {48, -48, 6},  // as wide as tall: not a vertical drag
      {47, -48, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    aprsCommentPopupOpen = true;
    aprsInfoPopupMaxScrollLines = 20;
    aprsInfoPopupScrollLines = 6;
    // 400 ms of quiet, so the press below counts as a new one.
    turn(400);
    down(400, 150);
    turn();  // the press is a tap on the popup, off its text and buttons
    move(400 + c.dx, 150 + c.dy);
    turn();
    EXPECT_EQ(aprsInfoPopupScrollLines, c.scrollAfter);
    // After a scroll, further motion and a 2 s hold must not scroll again. Only a new press can.
    if (c.scrollAfter != 6) {
      // Moving on does nothing more until the press ends.
      move(400 + c.dx, 150 + 3 * c.dy);
      turn();
      turn(2000);
      EXPECT_EQ(aprsInfoPopupScrollLines, c.scrollAfter);
    }
    up();
    turn();
  }
}

TEST_F(TouchTest, AlertToastTakesTheDragBeforeTheAprsPopup) {
  alertToastState.visible = true;  // no end time: shown until closed
  aprsCommentPopupOpen = true;
  aprsInfoPopupMaxScrollLines = 20;
  aprsInfoPopupScrollLines = 6;
  down(400, 250);
  turn();
  // Cleared here so that only the drag can set it again.
  uiDirty = false;
  move(410, 200);
  turn();
  EXPECT_TRUE(uiDirty);                      // the alert popup scrolled
  EXPECT_EQ(aprsInfoPopupScrollLines, 6);    // the APRS popup below did not
  // The drag itself records the interaction time as the current clock.
  EXPECT_EQ(lastInteractionMillis, millis());
  up();
  turn();
}

// Swipes start on the live page, where a horizontal drag changes the watch source.
class SwipeTest : public TouchTest {
protected:
  void SetUp() override {
    TouchTest::SetUp();
    currentPage = PAGE_LIVE;
  }
  static void enableAprs() { enableAprsFor(cfg); }
  // A press at (x0, y0) dragged by (dx, dy) over a few turns, then released.
  static void swipe(int x0, int y0, int dx, int dy) {
    // A 400 ms pause first, so the press is not lost to the gap after the previous one.
    turn(400);
    down(x0, y0);
    turn();
    for (int k = 1; k <= 4; ++k) {
      // Four equal steps. With k = 4 the integer division reaches exactly (x0 + dx, y0 + dy).
      move(x0 + dx * k / 4, y0 + dy * k / 4);
      turn();
    }
    up();
    turn();
  }
};

// A switch needs a horizontal travel of at least 160 pixels that is more than twice the vertical
// travel, and a start at y 69 or lower on the screen. For example, 170 against 90 fails because
// 170 <= 180, while 170 against 40 passes. A left swipe from MMDVM reaches APRS.
TEST_F(SwipeTest, ThresholdsAndStartBelowTheHeader) {
  enableAprs();
  struct Case {
    int y0, dx, dy;
    WatchSource after;
  } cases[] = {
      {300, -170, 90, WATCH_MMDVM},   // 170 is not more than twice 90
      {300, -170, 40, WATCH_APRS},    {300, -159, 0, WATCH_MMDVM}, {300, -160, 0, WATCH_APRS},
      {68, -300, 0, WATCH_MMDVM},     // begins in the header band
      {69, -300, 0, WATCH_APRS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y0 << " " << c.dx << "," << c.dy);
    currentWatchSource = WATCH_MMDVM;
    currentPage = PAGE_LIVE;
    swipe(600, c.y0, c.dx, c.dy);
    EXPECT_EQ(currentWatchSource, c.after);
  }
}

TEST_F(SwipeTest, DragLeavingTheWindowStopsAtItsLastInsidePoint) {
  enableAprs();
  turn(400);
  down(180, 300);
  turn();
  move(100, 300);
  turn();
  move(-500, 300);  // outside: the press stays at x 100, 80 pixels from its start
  turn();
  // Released outside the window. The press moved only 80 pixels, half of the 160 needed, so
  // neither the source nor the page changes.
  desktopPointerButton(false, true, -500, 300, false);
  turn();
  EXPECT_EQ(currentWatchSource, WATCH_MMDVM);
  EXPECT_EQ(currentPage, PAGE_LIVE);

  turn(400);
  down(700, 300);
  turn();
  move(1500, 300);  // outside at the right: nothing moved
  turn();
  // From 700 to 500 is 200 pixels, so the source switches while the press is still held, before
  // any release.
  move(500, 300);
  turn();
  EXPECT_EQ(currentWatchSource, WATCH_APRS);
  desktopPointerButton(false, true, 2000, -40, false);
  turn();
  int x = 0, y = 0;
  // After a release outside the window, there is no touch point.
  EXPECT_FALSE(getTouchPoint(x, y));  // released outside the window
}

TEST_F(SwipeTest, StepsThroughTheAvailableSourcesWithTheirFooters) {
  enableAprs();
  // With only MMDVM and APRS available, each left swipe toggles between the two.
  swipe(600, 300, -200, 0);
  EXPECT_EQ(currentWatchSource, WATCH_APRS);
  EXPECT_STREQ(footerText.c_str(), "WATCH: APRS");
  EXPECT_EQ(currentPage, PAGE_LIVE);
  swipe(600, 300, -200, 0);
  EXPECT_EQ(currentWatchSource, WATCH_MMDVM);
  EXPECT_STREQ(footerText.c_str(), "WATCH: MMDVM");

  // Two more sources: left steps forward in the cycle, right backward.
  cfg.weatherEnabled = true;
  cfg.svxlinkEnabled = true;
  // Each added source gets both its flag and a host.
  cfg.svxlinkHost = "127.0.0.1:1";
  swipe(600, 300, -200, 0);
  EXPECT_STREQ(footerText.c_str(), "WATCH: SVXLink");
  // A right swipe steps backward, and from MMDVM it wraps to Weather at the other end of the
  // cycle.
  swipe(300, 300, 200, 0);
  EXPECT_STREQ(footerText.c_str(), "WATCH: MMDVM");
  swipe(300, 300, 200, 0);
  EXPECT_STREQ(footerText.c_str(), "WATCH: Weather");
  EXPECT_EQ(currentWatchSource, WATCH_WEATHER);
}

TEST_F(SwipeTest, RefusedWithoutAnotherSourceOnOtherPagesAndUnderOverlays) {
  // Before APRS is on, MMDVM is the only source, so there is nowhere to swipe to.
  EXPECT_FALSE(handleWatchSourceSwipe(-200));  // nothing else is on
  enableAprs();
  cfg.screenMirrorEnabled = true;  // never in the swipe cycle
  // Screen mirroring, even when enabled, and values outside the WatchSource range are never
  // available.
  EXPECT_FALSE(watchSourceAvailable(WATCH_SCREEN_MIRROR));
  EXPECT_FALSE(watchSourceAvailable(99));
  EXPECT_FALSE(watchSourceAvailable(-1));
  // Each blocker alone, applied to an otherwise swipeable state, must refuse the swipe and leave
  // the source unchanged.
  const std::function<void()> blockers[] = {
      [] { currentPage = PAGE_STATUS; }, [] { currentPage = PAGE_ABOUT; }, [] { screensaverActive = true; },
      [] { setupRequired = true; },       [] { detailPopupOpen = true; },  [] { modeConfirmPopupOpen = true; },
      [] { quickActionPopupOpen = true; }, [] { watchSourcePopupOpen = true; },
      [] { aprsCommentPopupOpen = true; }, [] { adsbInfoPopupOpen = true; },
      [] { alertToastState.visible = true; },
  };
  for (const auto& block : blockers) {
    // Restores the swipeable base state before the next blocker, so only that one flag differs.
    closeEverything();
    currentPage = PAGE_LIVE;
    screensaverActive = setupRequired = false;
    block();
    EXPECT_FALSE(handleWatchSourceSwipe(-200));
    EXPECT_EQ(currentWatchSource, WATCH_MMDVM);
  }
  // The last blockers left these flags set, and TearDown's snapshot does not cover them.
  setupRequired = false;
  screensaverActive = false;
}

TEST_F(SwipeTest, SwipeHeldForMinutesNeverTurnsIntoATap) {
  enableAprs();
  // Turns on SSH touch mode and marks DMR known, as the overlay test does before using the live
  // page's mode buttons.
  cfg.touchModeSshEnabled = true;
  modeDMR.known = true;
  // Begins on the live page's panel, ends over the APRS page's refresh button.
  turn(400);
  down(700, 300);
  turn();
  move(500, 300);
  turn();
  ASSERT_EQ(currentWatchSource, WATCH_APRS);
  // While still held, the pointer rests where the APRS page has its refresh button. The error text
  // below would show in the footer if a refresh tap ran.
  move(600, 110);
  aprsState.error = "refresh was tapped";
  for (int i = 0; i < 12000; ++i) turn(10);  // two minutes
  // Two minutes of holding leave the footer at the swipe's text, so no repeat fired as a tap on
  // the button.
  EXPECT_STREQ(footerText.c_str(), "WATCH: APRS");
  EXPECT_EQ(currentWatchSource, WATCH_APRS);
  up();
  turn();
}

TEST_F(TouchTest, FirstPressDuringTheScreensaverOnlyWakesIt) {
  screensaverActive = true;
  currentPage = PAGE_LIVE;
  // The screen is first filled with kUntouched, so the check below proves a full repaint in
  // theme.bg.
  tft.fillScreen(kUntouched);
  down(700, 30);  // the clock box
  turn();
  EXPECT_FALSE(screensaverActive);
  EXPECT_EQ(currentPage, PAGE_LIVE);
  EXPECT_TRUE(uiDirty);
  // All 800 x 480 pixels are theme.bg after waking: the wake press redraws nothing of the page.
  EXPECT_EQ(countColorIn(0, 0, 800, 480, theme.bg), 800 * 480);
  EXPECT_EQ(lastInteractionMillis, millis());
  turn(100);
  up();
  turn();
  EXPECT_EQ(currentPage, PAGE_LIVE);
  testClockAdvance(300);
  // Only a later, separate tap acts on the clock box, which opens the about page.
  tap(700, 30);
  EXPECT_EQ(currentPage, PAGE_ABOUT);
}

// With flipScreen on, a window point (x, y) maps to panel point (799 - x, 479 - y), and the window
// shows the frame turned by 180 degrees.
TEST_F(TouchTest, FlippedScreenMirrorsThePointAsTheWindowTurnsThePicture) {
  headlessWindowReset();
  tft.init();
  cfg.flipScreen = true;
  applyPanelOrientation();
  // A picture where every pixel differs from its neighbours' colours.
  for (int y = 0; y < 480; y += 4)
    for (int x = 0; x < 800; x += 4) tft.fillRect(x, y, 4, 4, static_cast<uint16_t>((x / 4) * 131 + (y / 4) * 7));
  tft.flush();
  ASSERT_NE(headlessWindowPicture(), nullptr);
  const int points[][2] = {{0, 0}, {799, 479}, {0, 479}, {799, 0}, {123, 45}, {400, 240}, {650, 30}};
  for (const auto& p : points) {
    down(p[0], p[1]);
    int x = -1, y = -1;
    ASSERT_TRUE(getTouchPoint(x, y));
    EXPECT_EQ(x, 799 - p[0]);
    EXPECT_EQ(y, 479 - p[1]);
    // The frame pixel at the mirrored point must equal the window picture's pixel at the raw
    // point.
    EXPECT_EQ(tft.framePixel(x, y), headlessWindowPicture()[p[1] * 800 + p[0]]) << p[0] << "," << p[1];
    up();
    EXPECT_FALSE(getTouchPoint(x, y));
  }
  // Flipped, the clock box is at the window's lower left.
  currentPage = PAGE_LIVE;
  // The unflipped clock-box point (700, 30), mirrored, is what the flipped window receives.
  tap(799 - 700, 479 - 30);
  EXPECT_EQ(currentPage, PAGE_ABOUT);
  // Puts the orientation and the window back, since later tests assume an unflipped panel.
  cfg.flipScreen = false;
  applyPanelOrientation();
  headlessWindowReset();
}

// Each case opens one or more overlays, taps once and checks which ones closed. The order shown
// is: alert toast, APRS popup, chooser, mode confirm, quick actions, aircraft popup, detail popup.
// Only the topmost open one reacts to a tap.
TEST_F(TouchTest, OpenOverlayTakesEveryTapBeforeThePageBelow) {
  // Turns the live page's mode buttons on, so a tap leaking through to them would open a confirm.
  cfg.touchModeSshEnabled = true;
  modeDMR.known = true;
  struct Case {
    const char* name;
    std::function<void()> open;
    int x, y;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"alert toast above every other popup",
       [] {
         alertToastState.visible = true;
         aprsCommentPopupOpen = watchSourcePopupOpen = modeConfirmPopupOpen = quickActionPopupOpen = true;
         detailPopupOpen = adsbInfoPopupOpen = true;
       },
       700, 30,
       [] {
         EXPECT_TRUE(aprsCommentPopupOpen && watchSourcePopupOpen && modeConfirmPopupOpen);
         EXPECT_TRUE(quickActionPopupOpen && detailPopupOpen && adsbInfoPopupOpen);
       }},
      {"APRS popup above the chooser", [] { aprsCommentPopupOpen = watchSourcePopupOpen = true; }, 700, 30,
       [] { EXPECT_TRUE(watchSourcePopupOpen); }},
      {"chooser: a tap in the panel beside the buttons keeps it open",
       [] { watchSourcePopupOpen = modeConfirmPopupOpen = true; }, 120, 150,
       [] { EXPECT_TRUE(watchSourcePopupOpen && modeConfirmPopupOpen); }},
      {"chooser: a tap outside closes it", [] { watchSourcePopupOpen = modeConfirmPopupOpen = true; }, 700, 30,
       [] { EXPECT_FALSE(watchSourcePopupOpen); EXPECT_TRUE(modeConfirmPopupOpen); }},
      {"mode confirm: a tap elsewhere only closes it",
       [] {
         modeConfirmPopupOpen = quickActionPopupOpen = true;
         modeConfirmTargetLabel = "DMR";
       },
       700, 30,
       [] {
         EXPECT_FALSE(modeConfirmPopupOpen);
         EXPECT_TRUE(quickActionPopupOpen);
         // Closing the confirm by tapping elsewhere runs nothing, so the footer stays empty.
         EXPECT_STREQ(footerText.c_str(), "");
       }},
      {"quick actions: a tap outside closes it", [] { quickActionPopupOpen = adsbInfoPopupOpen = true; }, 700, 30,
       [] { EXPECT_FALSE(quickActionPopupOpen); EXPECT_TRUE(adsbInfoPopupOpen); }},
      {"aircraft popup: any tap closes it",
       [] {
         adsbInfoPopupOpen = detailPopupOpen = true;
         selectedAdsbAircraftHex = "3c6444";
         adsbInfoPopupScrollLines = 4;
       },
       700, 30,
       [] {
         EXPECT_FALSE(adsbInfoPopupOpen);
         EXPECT_EQ(selectedAdsbAircraftHex, "");
         EXPECT_EQ(adsbInfoPopupScrollLines, 0);
         EXPECT_TRUE(detailPopupOpen);
       }},
      {"detail popup: any tap closes it",
       [] {
         detailPopupOpen = true;
         selectedHeardIndex = 1;
         detailInfoPopupScrollLines = 3;
       },
       60, 90,  // over the DMR mode button
       [] {
         EXPECT_FALSE(detailPopupOpen);
         EXPECT_EQ(selectedHeardIndex, -1);
         EXPECT_EQ(detailInfoPopupScrollLines, 0);
         // The tap lands over the DMR mode button, but since the detail popup took it, no mode
         // confirm opened.
         EXPECT_FALSE(modeConfirmPopupOpen);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closeEverything();
    footerText = "";
    currentPage = PAGE_LIVE;
    c.open();
    tap(c.x, c.y);
    EXPECT_EQ(currentPage, PAGE_LIVE);  // the clock box below was never tapped
    c.check();
  }
}

// An enabled mode asks to be switched off, so modeConfirmEnableRequested stays false. "No" closes
// without a message. "Yes" ends with the SSH task's start failure in the footer and no task marked
// as running.
TEST_F(TouchTest, ModeButtonConfirmAndYesEndWithTheTaskFailure) {
  footerText = "";
  cfg.touchModeSshEnabled = true;
  modeDMR.known = true;
  modeDMR.enabled = true;
  currentPage = PAGE_LIVE;
  // x 199 is the DMR button's last column, and x 30 below hits the same button.
  tap(199, 76);  // the DMR button's last column
  ASSERT_TRUE(modeConfirmPopupOpen);
  EXPECT_EQ(modeConfirmTargetLabel, "DMR");
  EXPECT_FALSE(modeConfirmEnableRequested);
  int px, py, pw, ph, noX, noY, noW, noH, yesX, yesY, yesW, yesH;
  getModeConfirmPopupLayout(px, py, pw, ph, noX, noY, noW, noH, yesX, yesY, yesW, yesH);
  tap(noX, noY);
  EXPECT_FALSE(modeConfirmPopupOpen);
  EXPECT_STREQ(footerText.c_str(), "");

  tap(30, 80);
  ASSERT_TRUE(modeConfirmPopupOpen);
  // The bottom-right pixel of the Yes button still counts as Yes.
  tap(yesX + yesW - 1, yesY + yesH - 1);
  EXPECT_FALSE(modeConfirmPopupOpen);
  EXPECT_STREQ(footerText.c_str(), "Could not start SSH task.");
  EXPECT_FALSE(modeToggleTaskRunning);
}

TEST_F(TouchTest, QuickActionSlotsAndLaunchers) {
  currentPage = PAGE_LIVE;
  // The launcher with no actions configured only reports that in the footer and opens nothing.
  tap(280, 380);
  EXPECT_STREQ(footerText.c_str(), "No quick actions are configured yet.");
  EXPECT_FALSE(quickActionPopupOpen);

  cfg.quickActions[0] = {true, false, "Reboot", "sudo reboot"};
  tap(519, 427);
  ASSERT_TRUE(quickActionPopupOpen);
  EXPECT_FALSE(activeQuickActionIsSvxlink || activeQuickActionIsDvswitch);
  int x, y, w, h;
  // Slot rectangles come from quickActionSlotRect, so the taps hit a slot's corner pixels: slot
  // 1's top-right, slot 0's bottom-left.
  quickActionSlotRect(1, x, y, w, h);
  tap(x + w - 1, y);
  // An empty slot reports this and leaves the popup open.
  EXPECT_STREQ(footerText.c_str(), "Preset slot is empty.");
  EXPECT_TRUE(quickActionPopupOpen);
  quickActionSlotRect(0, x, y, w, h);
  tap(x, y + h - 1);
  EXPECT_FALSE(quickActionPopupOpen);
  EXPECT_STREQ(footerText.c_str(), "Could not start SSH task.");

  // Edges of the launcher: one pixel outside is nothing.
  footerText = "";
  // The launcher spans x 280 to 519 and y 380 to 427. Each of these points is one pixel past one
  // of its edges.
  for (const auto& p : std::vector<std::pair<int, int>>{{279, 400}, {520, 400}, {400, 379}, {400, 428}}) {
    tap(p.first, p.second);
    EXPECT_FALSE(quickActionPopupOpen) << p.first << "," << p.second;
  }
  // None of the four misses changed the footer.
  EXPECT_STREQ(footerText.c_str(), "");

  // The SvxLink page's own launcher and text.
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "127.0.0.1:1";
  currentWatchSource = WATCH_SVXLINK;
  // On the SvxLink page, two points hit its own launcher: the first gives a message while no
  // SvxLink action exists, the second opens the popup once slot 2 is set.
  tap(565, 88);
  EXPECT_STREQ(footerText.c_str(), "No SVXLink actions are configured yet.");
  cfg.svxlinkActions[2] = {true, false, "Echo", "echo"};
  tap(754, 131);
  EXPECT_TRUE(quickActionPopupOpen);
  EXPECT_TRUE(activeQuickActionIsSvxlink);
}

// Case by case: the clock box spans x 615 to 784 and y 12 to 59 and opens the about page from any
// page. The four tabs span x 15 to 149, 160 to 294, 305 to 439 and 450 to 584, from y 0 to 64,
// with dead gaps between them. Corners of the screen hit nothing.
TEST_F(TouchTest, HeaderHitBoxesAndEdgePixels) {
  struct Case {
    int x, y;
    Page from, to;
  } cases[] = {
      {615, 12, PAGE_LIVE, PAGE_ABOUT}, {784, 59, PAGE_STATUS, PAGE_ABOUT}, {614, 30, PAGE_LIVE, PAGE_LIVE},
      {785, 30, PAGE_LIVE, PAGE_LIVE},  {700, 11, PAGE_LIVE, PAGE_LIVE},    {700, 60, PAGE_LIVE, PAGE_LIVE},
      {15, 0, PAGE_STATUS, PAGE_LIVE},  {149, 64, PAGE_STATUS, PAGE_LIVE},  {14, 30, PAGE_STATUS, PAGE_STATUS},
      {150, 30, PAGE_STATUS, PAGE_STATUS}, {160, 30, PAGE_LIVE, PAGE_LAST}, {294, 30, PAGE_LIVE, PAGE_LAST},
      {295, 30, PAGE_LIVE, PAGE_LIVE},  {305, 30, PAGE_LIVE, PAGE_STATUS},  {439, 30, PAGE_LIVE, PAGE_STATUS},
      {450, 30, PAGE_LIVE, PAGE_INFO},  {584, 30, PAGE_LIVE, PAGE_INFO},    {585, 30, PAGE_LIVE, PAGE_LIVE},
      {160, 65, PAGE_STATUS, PAGE_STATUS},  // below the header: the status page has nothing there
      {0, 0, PAGE_LIVE, PAGE_LIVE},     {799, 0, PAGE_LIVE, PAGE_LIVE},     {0, 479, PAGE_LIVE, PAGE_LIVE},
      {799, 479, PAGE_LAST, PAGE_LAST}, {0, 479, PAGE_STATUS, PAGE_STATUS}, {799, 479, PAGE_ABOUT, PAGE_ABOUT},
      // Beyond the window's edge the pointer is held at the last pixel.
      {-20, -20, PAGE_LIVE, PAGE_LIVE}, {5000, 30, PAGE_LIVE, PAGE_LIVE},
  };
  for (const Case& c : cases) {
    currentPage = c.from;
    tap(c.x, c.y);
    EXPECT_EQ(currentPage, c.to) << c.x << "," << c.y;
    // No header tap opens any popup.
    EXPECT_FALSE(modeConfirmPopupOpen || quickActionPopupOpen || detailPopupOpen || watchSourcePopupOpen);
  }
}

TEST_F(TouchTest, TabBarFollowsTheSourcesSwitchedOn) {
  // Only DVSwitch: no chooser, the first tab is the live page.
  cfg.dvswitchEnabled = true;
  cfg.dvswitchHost = "127.0.0.1:1";
  // With one extra source, the first tab goes straight to the live page instead of opening the
  // chooser.
  tap(80, 30);
  EXPECT_FALSE(watchSourcePopupOpen);
  EXPECT_EQ(currentPage, PAGE_LIVE);

  // The solar source shows three tabs: STATUS, INFO, and nothing in the fourth place.
  cfg.hamqslEnabled = true;
  currentWatchSource = WATCH_HAMQSL;
  struct Case {
    int x;
    Page to;
  } three[] = {{220, PAGE_STATUS}, {370, PAGE_INFO}, {520, PAGE_ABOUT}};
  for (const Case& c : three) {
    currentPage = PAGE_ABOUT;
    tap(c.x, 30);
    EXPECT_EQ(currentPage, c.to) << c.x;
  }
  tap(80, 30);
  // With several sources, the first tab opens the chooser, aimed at the live page.
  EXPECT_TRUE(watchSourcePopupOpen);
  EXPECT_EQ(watchSourcePopupTargetPage, PAGE_LIVE);
}

TEST_F(TouchTest, WatchSourceChooserCellsSwitchTheSource) {
  cfg.dvswitchEnabled = true;
  cfg.dvswitchHost = "127.0.0.1:1";
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "127.0.0.1:1";
  enableAprsFor(cfg);
  // Four options: 770 x 296, two columns of 295-wide buttons.
  const WatchSourcePopupLayout four = watchSourcePopupLayout();
  ASSERT_EQ(four.count, 4);
  EXPECT_EQ(four.popupW, 770);
  EXPECT_EQ(four.popupH, 296);
  EXPECT_EQ(four.btnW, 295);
  struct Case {
    int x, y;
    WatchSource to;
    bool stillOpen;
  } cases[] = {
      {92, 196, WATCH_MMDVM, false},          {412, 276, WATCH_APRS, false},
      {412 + 294, 276 + 59, WATCH_APRS, false}, {412 + 295, 276, WATCH_MMDVM, true},  // popup, no button
      {92 + 295, 196, WATCH_MMDVM, true},     {14, 200, WATCH_MMDVM, false},           // outside: closes
  };
  for (const Case& c : cases) {
    currentWatchSource = WATCH_MMDVM;
    currentPage = PAGE_STATUS;
    watchSourcePopupOpen = true;
    watchSourcePopupTargetPage = PAGE_LIVE;
    tap(c.x, c.y);
    EXPECT_EQ(currentWatchSource, c.to) << c.x << "," << c.y;
    EXPECT_EQ(watchSourcePopupOpen, c.stillOpen) << c.x << "," << c.y;
    // A button closes the chooser and opens its target page. A tap outside (x 14) closes it
    // without changing the page, so the page is not checked there.
    if (!c.stillOpen && c.x > 14) {
      EXPECT_EQ(currentPage, PAGE_LIVE);
    }
  }
}

TEST_F(TouchTest, LastHeardBrowserControlsAndRows) {
  currentPage = PAGE_LAST;
  heardCount = 6;
  // Six entries make two pages, so page 2 holds entries 4 and 5.
  for (int i = 0; i < 6; ++i) heardList[i] = heard(("DL" + std::to_string(i) + "AB").c_str());
  for (int i = 1; i <= 7; ++i) {
    lastHeardPageIndex = 1;
    tap(110, 152);
    // Every filter step, including the wrap from 6 back to 0 at i = 7, resets the list to its
    // first page.
    EXPECT_EQ(static_cast<int>(lastHeardFilter), i % 7);
    EXPECT_EQ(lastHeardPageIndex, 0);
  }
  tap(534, 191);
  EXPECT_EQ(lastHeardSort, LAST_HEARD_SORT_CALLSIGN);
  tap(295, 152);
  EXPECT_EQ(lastHeardSort, LAST_HEARD_SORT_MODE);
  tap(295, 152);
  tap(35, 152);  // previous on the first page
  EXPECT_EQ(lastHeardPageIndex, 0);
  tap(764, 191);
  EXPECT_EQ(lastHeardPageIndex, 1);
  tap(764, 191);  // next on the last page
  EXPECT_EQ(lastHeardPageIndex, 1);

  // Page 2 holds two rows; taps on the empty rows below do nothing.
  struct Case {
    int x, y, opens;
  } rows[] = {{35, 208, 4}, {765, 256, 4}, {34, 208, -1}, {766, 230, -1}, {400, 257, -1},
              {400, 264, 5}, {400, 312, 5}, {400, 320, -1}, {400, 380, -1}};
  for (const Case& c : rows) {
    closeEverything();
    lastHeardPageIndex = 1;
    tap(c.x, c.y);
    EXPECT_EQ(detailPopupOpen, c.opens >= 0) << c.x << "," << c.y;
    EXPECT_EQ(selectedHeardIndex, c.opens) << c.x << "," << c.y;
  }
  // x 95 is one column right of the previous button, which spans x 35 to 94 between y 152 and 191.
  tap(95, 152);  // one past previous
  EXPECT_FALSE(detailPopupOpen);
  EXPECT_EQ(lastHeardPageIndex, 1);
  tap(94, 191);
  EXPECT_EQ(lastHeardPageIndex, 0);
}

// The slider accepts x 270 to 645 and y 370 to 418, with 270 giving 0, 645 giving 255 and 456
// giving 127. A config file is written only when the value changes.
TEST_F(TouchTest, BrightnessSliderSavesOnlyAChangedValue) {
  currentPage = PAGE_STATUS;
  // A nonzero start is what makes the first tap at 0 a change that saves.
  ASSERT_NE(cfg.brightness, 0);
  struct stat st;
  struct Case {
    int x, y;
    int brightness;  // -1: unchanged
    bool saved;
  } cases[] = {
      {269, 394, -1, false}, {270, 394, 0, true}, {271, 394, 0, false},  // same value: nothing written
      {645, 394, 255, true},  {646, 394, -1, false}, {400, 369, -1, false}, {400, 419, -1, false},
      {456, 370, 127, true},  {456, 418, 127, false},
  };
  for (const Case& c : cases) {
    // The file is removed before each tap, so stat shows whether this tap wrote it.
    unlink("sdcard/config.json");
    const int before = cfg.brightness;
    tap(c.x, c.y);
    EXPECT_EQ(cfg.brightness, c.brightness < 0 ? before : c.brightness) << c.x << "," << c.y;
    EXPECT_EQ(stat("sdcard/config.json", &st) == 0, c.saved) << c.x << "," << c.y;
  }
}

// Each case applies a failure state, then taps a refresh button. The footer must report the
// reason. Misses must leave the footer at "before".
TEST_F(TouchTest, RefreshButtonsClearTheTimerAndReportTheOutcome) {
  cfg.weatherEnabled = true;
  cfg.hamqslEnabled = true;
  cfg.hamqslUrl = "";  // the solar refresh fails at once, without the network
  enableAprsFor(cfg);
  cfg.adsbEnabled = true;
  cfg.adsbHost = "127.0.0.1:1";
  struct Case {
    const char* name;
    WatchSource source;
    Page page;
    int x, y;
    std::function<void()> fail;
    const char* footer;
  };
  const Case cases[] = {
      {"weather code", WATCH_WEATHER, PAGE_LIVE, 555, 88, [] { weatherState.lastHttpCode = 401; }, "Weather: HTTP 401"},
      {"weather, nothing known", WATCH_WEATHER, PAGE_LIVE, 749, 131, [] {}, "before"},
      {"forecast error", WATCH_WEATHER, PAGE_LAST, 555, 88, [] { weatherState.forecastError = "Wi-Fi not connected"; },
       "Wi-Fi not connected"},
      {"forecast code", WATCH_WEATHER, PAGE_LAST, 555, 88, [] { weatherState.forecastLastHttpCode = 503; },
       "Forecast: HTTP 503"},
      {"forecast, nothing known", WATCH_WEATHER, PAGE_LAST, 555, 88, [] {}, "Weather refresh failed"},
      {"solar error", WATCH_HAMQSL, PAGE_LIVE, 555, 88, [] { hamqslState.error = "Network busy"; }, "Network busy"},
      {"solar code", WATCH_HAMQSL, PAGE_LAST, 555, 88, [] { hamqslState.lastHttpCode = 404; }, "HAMQSL: HTTP 404"},
      // Held back before any request, the lookup and the poll say why.
      {"APRS", WATCH_APRS, PAGE_LIVE, 555, 96, [] { aprsState.nextAllowedAttemptMillis = millis() + 60000; },
       "APRS backoff: 60s"},
      // Inside the service's least gap, with the station's data held: the tap
      // is answered with the wait, not with a request that never went.
      {"APRS inside the gap", WATCH_APRS, PAGE_LIVE, 555, 96,
       [] {
         aprsState.nextAllowedAttemptMillis = 0;
         aprsState.valid = true;
         // The held station matches the one the lookup would ask for, so the tap is answered by
         // the wait. It is two minutes after the last attempt, and the footer gives 3 min.
         aprsState.callsign = aprsState.sourceCallsign = aprsLookupCallsign();
         aprsState.lastAttemptMillis = millis() - 120000;
       },
       "APRS next request in 3 min"},
      {"ADS-B live", WATCH_ADSB, PAGE_LIVE, 555, 96,
       [] {
         adsbState.fetchInProgress = true;
         adsbState.error = "ADSB HTTP -1";
       },
       "ADSB HTTP -1"},
      {"ADS-B radar", WATCH_ADSB, PAGE_LAST, 749, 139,
       [] {
         adsbState.fetchInProgress = true;
         adsbState.error = "no aircraft";
       },
       "no aircraft"},
      {"weather button missed", WATCH_WEATHER, PAGE_LIVE, 554, 88, [] { weatherState.lastHttpCode = 401; }, "before"},
      {"APRS button missed", WATCH_APRS, PAGE_LIVE, 555, 140, [] { aprsState.error = "x"; }, "before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closeEverything();
    currentWatchSource = c.source;
    currentPage = c.page;
    // All four timers start at 99. A sum of 3 x 99 = 297 afterwards holds when exactly one was
    // zeroed and the others kept 99.
    weatherState.lastAttemptMillis = hamqslState.lastAttemptMillis = adsbState.lastAttemptMillis = 99;
    aprsState.lastSuccessMillis = 99;
    footerText = "before";
    c.fail();
    uiDirty = false;
    tap(c.x, c.y);
    EXPECT_STREQ(footerText.c_str(), c.footer);
    // The redraw and timer checks apply only when the tap hit a button, which shows as a changed
    // footer.
    if (std::string(c.footer) != "before") {
      EXPECT_TRUE(uiDirty);
      EXPECT_EQ(weatherState.lastAttemptMillis + hamqslState.lastAttemptMillis + adsbState.lastAttemptMillis +
                    aprsState.lastSuccessMillis,
                3u * 99);  // only the source's own timer was cleared
    }
  }
}

}  // namespace
