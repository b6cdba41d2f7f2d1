// Redraws requested and done at once, and what a redraw sends to the window.
#include <gtest/gtest.h>

#include <memory>

#include "../state/state_fixture.h"
#include "headless_window.h"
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

}  // namespace
