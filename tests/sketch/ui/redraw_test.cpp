// Redraws requested and done at once, and what a redraw sends to the window.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "headless_window.h"
#include "manual_clock.h"
#include "sources/pistar_status.h"
#include "state/globals.h"
#include "temp_dir.h"
#include "ui/chrome.h"
#include "ui/redraw.h"
#include "ui_fixture.h"

namespace {

using Redraw = SketchStateTest;

TEST_F(Redraw, ImmediateRedrawLeavesNoFlagForTheLoop) {
  for (bool full : {true, false}) {
    uiDirty = false;
    footerDirty = true;
    headerClockDirty = true;
    scrollingTextDirty = true;
    redrawCurrentPageImmediate(full);
    EXPECT_FALSE(uiDirty);
    EXPECT_FALSE(footerDirty);
    EXPECT_FALSE(headerClockDirty);
    EXPECT_FALSE(scrollingTextDirty);
  }
}

// The pages over the headless window, which counts what is sent to it.
class RedrawToWindow : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    dir_ = std::make_unique<ScopedTempWorkingDir>();  // init() opens the trace log
    headlessWindowReset();
    tft.init();
  }
  void TearDown() override {
    headlessWindowReset();
    dir_.reset();
    UiFrameTest::TearDown();
  }

private:
  std::unique_ptr<ScopedTempWorkingDir> dir_;
};

TEST_F(RedrawToWindow, APollThatChangesNothingSendsNoFrame) {
  setupRequired = false;
  screensaverActive = false;
  currentPage = PAGE_LIVE;
  heardList[0].callsign = "DL1POL";
  heardList[0].mode = "DMR Slot 2";
  heardCount = 1;
  footerText = "Updated from 127.0.0.1";
  footerDirty = false;
  redrawCurrentPage(true);
  const int presents = headlessWindowPresentCount();

  // What the tail of a turn draws after such a poll: the whole page again
  // (full or over itself), the footer with the text it already shows.
  redrawCurrentPage(true);
  redrawCurrentPage(false);
  setFooterText("Updated from 127.0.0.1", true);
  EXPECT_FALSE(footerDirty) << "the same footer text asks for nothing";
  drawFooter();
  tft.flush();
  EXPECT_EQ(headlessWindowPresentCount(), presents) << "nothing on the page changed";

  // A poll that does change the page is shown.
  setFooterText("Updated from 127.0.0.2", false);
  EXPECT_TRUE(footerDirty);
  drawFooter();
  tft.flush();
  EXPECT_EQ(headlessWindowPresentCount(), presents + 1);
  currentPage = PAGE_LAST;
  redrawCurrentPage(false);
  EXPECT_EQ(headlessWindowPresentCount(), presents + 2);
  redrawCurrentPage(false);
  EXPECT_EQ(headlessWindowPresentCount(), presents + 2);
}

void showStatusPage(const char* page) {
  resetModeStatuses();
  resetDashboardStatusMarks();
  hotspotStatusText = "";
  ASSERT_TRUE(parseDashboardStatusHtml(String(dashboardFixture(page))));
}

// The live page of a Pi-Star hotspot whose POCSAG gateway is stopped:
// "Listening - POCSAG Net stopped" does not fit the status box, so the note
// scrolls beside the state; nobody is live.
void startScene() {
  cfg.scrollingTextEnabled = true;
  setDefaultTheme();
  showStatusPage("pistar/status_listening_pocsag_net_stopped.html");
  liveRecord = HeardRecord();
  liveRecordMillis = 0;
  dmrTs1LiveRecord = dmrTs2LiveRecord = HeardRecord();
  dmrTs1LiveRecordMillis = dmrTs2LiveRecordMillis = 0;
}

class MarqueeStepTest : public RedrawToWindow {
protected:
  void SetUp() override {
    RedrawToWindow::SetUp();
    setupRequired = false;
    screensaverActive = false;
    currentPage = PAGE_LIVE;
    cfg.backend = "pistar";
    startScene();
  }
  void TearDown() override {
    resetDashboardStatusMarks();
    resetModeStatuses();
    hotspotStatusText = "";
    RedrawToWindow::TearDown();
  }

  static std::vector<uint32_t> pixelsIn(const UiRect& r) {
    std::vector<uint32_t> out;
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) out.push_back(tft.framePixel(x, y));
    }
    return out;
  }

  // The value boxes' text areas, all a marquee step may draw.
  static constexpr UiRect kStatusText{65, 308, 307, 40};
  static constexpr UiRect kTargetText{427, 308, 308, 40};
  // The note's rows beside "Listening - ", and the target's rows.
  static constexpr UiRect kNoteRows{209, 321, 163, 14};
  static constexpr UiRect kTargetRows{427, 321, 308, 14};
};

// A step changes what happens between the steps; `steps` steps follow it,
// each 230 ms after the one before (or at the same time, when `still`).
struct Change {
  const char* what;
  void (*apply)();
  int steps;
  bool still = false;
};

HeardRecord liveStation() {
  HeardRecord r = heard("DL1ABC", "13:45:10", "DMR");
  r.timeslot = "2";
  r.target = "TG 26298";
  r.targetName = "Deutschland Sachsen-Thueringen Regional";
  return r;
}

const Change kChanges[] = {
    {"the note scrolls round once and a step more", [] {}, 23},
    {"a step within the same 230 ms", [] {}, 2, true},
    {"the state beside the note changes", [] { hotspotStatusText = "TX DMR Slot 2"; }, 5},
    {"another network fails as well", [] { showStatusPage("pistar/status_dmr_net_login_failed.html"); }, 5},
    {"every network is up: the state stands alone", [] { showStatusPage("pistar/status_modes_radio.html"); }, 3},
    {"the note comes back", [] { showStatusPage("pistar/status_listening_pocsag_net_stopped.html"); }, 4},
    {"a state so long that it scrolls alone",
     [] { hotspotStatusText = "MMDVM STOPPED - MODEM NOT FOUND ON /dev/ttyAMA0"; }, 5},
    {"the state is short again", [] { hotspotStatusText = ""; }, 3},
    {"the colours change", [] { theme.panel2 = color565(40, 48, 96); }, 3},
    {"a station goes live: its long target scrolls",
     [] {
       liveRecord = liveStation();
       liveRecordMillis = millis();
     },
     5},
    {"both DMR slots live: the two-slot panel covers the boxes",
     [] {
       dmrTs1LiveRecord = heard("PA3XYZ", "13:45:11", "DMR");
       dmrTs2LiveRecord = liveStation();
       dmrTs1LiveRecordMillis = dmrTs2LiveRecordMillis = millis();
     },
     2},
    {"one slot ends: the boxes come back", [] { dmrTs1LiveRecordMillis = millis() - cfg.callsignHoldMs - 1; }, 3},
    {"the station has left", [] { liveRecordMillis = millis() - cfg.callsignHoldMs - 1; }, 3},
    {"scrolling is switched off", [] { cfg.scrollingTextEnabled = false; }, 2},
    {"and on again, after a page redraw",
     [] {
       cfg.scrollingTextEnabled = true;
       redrawCurrentPage(false);
     },
     4},
};

// After every step of a run that changes the page in every way a step may
// meet, without the page redraws that would follow most of them, the boxes'
// text shows what a redraw of the whole page shows at the same moment: a step
// that draws only what moved leaves nothing stale behind.
TEST_F(MarqueeStepTest, AfterEachStepTheBoxesShowWhatAWholeRedrawShows) {
  struct Frames {
    std::vector<std::vector<uint32_t>> status, target;
  };
  auto runChanges = [](bool wholePage) {
    Frames frames;
    startScene();
    testClockSet(100000);
    redrawCurrentPage(true);
    for (const Change& c : kChanges) {
      c.apply();
      for (int i = 0; i < c.steps; ++i) {
        if (!c.still) testClockAdvance(SCROLL_TEXT_STEP_MS);
        if (wholePage) {
          redrawCurrentPage(false);
        } else {
          const int presents = headlessWindowPresentCount();
          EXPECT_TRUE(redrawMmdvmLiveScrollingTextAreas()) << c.what;
          tft.flush();
          // Only the note moves in the first steps: the window gets no more than its rows.
          const DesktopFrameRect sent = headlessWindowLastSent();
          if (&c == &kChanges[0]) {
            EXPECT_EQ(headlessWindowPresentCount(), presents + 1) << "step " << i;
            EXPECT_TRUE(kNoteRows.contains(sent.x, sent.y) &&
                        kNoteRows.contains(sent.x + sent.w - 1, sent.y + sent.h - 1))
                << "step " << i << " sent " << sent.x << "," << sent.y << " " << sent.w << "x" << sent.h;
          }
          if (c.still) {
            EXPECT_EQ(headlessWindowPresentCount(), presents) << "nothing moved";
          }
        }
        frames.status.push_back(pixelsIn(kStatusText));
        frames.target.push_back(pixelsIn(kTargetText));
      }
    }
    return frames;
  };
  const Frames steps = runChanges(false);
  const Frames whole = runChanges(true);
  ASSERT_EQ(steps.status.size(), whole.status.size());
  size_t at = 0;
  for (const Change& c : kChanges) {
    for (int i = 0; i < c.steps; ++i, ++at) {
      EXPECT_TRUE(steps.status[at] == whole.status[at]) << c.what << ", step " << i << ": the status box";
      EXPECT_TRUE(steps.target[at] == whole.target[at]) << c.what << ", step " << i << ": the target box";
    }
  }
}

// A step draws the rows of the text that moved and nothing else: what the page
// shows around them is not drawn again (painted over here, it stays so).
TEST_F(MarqueeStepTest, AStepDrawsOnlyTheRowsOfTheTextThatMoved) {
  struct Case {
    const char* what;
    void (*apply)();
    UiRect moving;
  };
  const Case cases[] = {
      {"the note beside the state", [] {}, kNoteRows},
      {"the target of a live station",
       [] {
         liveRecord = liveStation();
         liveRecordMillis = millis();
       },
       kTargetRows},
  };
  const UiRect boxes[] = {{45, 304, 347, 48}, {407, 304, 348, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testClockSet(200000);
    c.apply();
    redrawCurrentPage(true);
    for (int step = 0; step < 6; ++step) {
      // Everything in the two boxes but the moving rows painted over.
      for (const UiRect& b : boxes) tft.fillRect(b.x, b.y, b.w, b.h, kUntouched);
      testClockAdvance(SCROLL_TEXT_STEP_MS);
      ASSERT_TRUE(redrawMmdvmLiveScrollingTextAreas());
      const std::vector<uint32_t> drawn = pixelsIn(c.moving);
      int untouchedOutside = 0;
      int untouchedInside = 0;
      for (const UiRect& b : boxes) {
        for (int y = b.y; y < b.y + b.h; ++y) {
          for (int x = b.x; x < b.x + b.w; ++x) {
            const bool moving = c.moving.contains(x, y);
            const bool untouched = pixelIs(x, y, kUntouched);
            untouchedOutside += !moving && untouched;
            untouchedInside += moving && untouched;
          }
        }
      }
      EXPECT_EQ(untouchedOutside, boxes[0].w * boxes[0].h + boxes[1].w * boxes[1].h - c.moving.w * c.moving.h)
          << "step " << step << " drew outside the moving text's rows";
      EXPECT_EQ(untouchedInside, 0) << "step " << step;
      // The rows hold what a whole redraw at the same moment shows there.
      redrawCurrentPage(true);
      EXPECT_TRUE(drawn == pixelsIn(c.moving)) << "step " << step;
    }
  }
}

}  // namespace
