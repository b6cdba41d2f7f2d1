// Redraws requested and done at once.
#include <gtest/gtest.h>

#include "../state/state_fixture.h"
#include "ui/redraw.h"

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

}  // namespace
