// The touch layer as the pumps drive it: pointer rules and the tap latch.
#include <gtest/gtest.h>

#include <Arduino.h>

#include "desktop_touch_input.h"

namespace {

class TouchTest : public ::testing::Test {
protected:
  void SetUp() override { desktopTouchReset(); }
  void TearDown() override { desktopTouchReset(); }

  // One turn of the sketch: touched(), and the point only when pressed.
  static bool readTurn(TS_Point& p) {
    if (!ts.touched()) return false;
    p = ts.getPoint();
    return true;
  }
};

void expectPoint(const TS_Point& p, int x, int y, int z) {
  EXPECT_EQ(p.x, x);
  EXPECT_EQ(p.y, y);
  EXPECT_EQ(p.z, z);
}

TEST_F(TouchTest, StartsReleasedAtTheOrigin) {
  EXPECT_FALSE(ts.touched());
  expectPoint(ts.getPoint(), 0, 0, 0);
}

TEST_F(TouchTest, DefaultPumpClampsTakesTheLeftButtonAndHoldsADragAtTheEdge) {
  desktopPointerMotion(-5, 900, false);
  expectPoint(ts.getPoint(), 0, 479, 0);

  desktopPointerButton(true, false, 50, 60, false);  // right button: no touch
  EXPECT_FALSE(ts.touched());

  desktopPointerButton(true, true, 50, 60, false);
  EXPECT_TRUE(ts.touched());
  expectPoint(ts.getPoint(), 50, 60, 1);
  desktopPointerMotion(120, 70, false);
  expectPoint(ts.getPoint(), 120, 70, 1);
  // Dragged out of the window: still pressed at the last inside point.
  desktopPointerMotion(900, 75, false);
  desktopPointerMotion(-40, -3, false);
  EXPECT_TRUE(ts.touched());
  expectPoint(ts.getPoint(), 120, 70, 1);

  desktopPointerButton(false, true, 950, 75, false);  // released outside
  EXPECT_FALSE(ts.touched());
  expectPoint(ts.getPoint(), 799, 75, 0);
}

TEST_F(TouchTest, RawLoopTakesAnyButtonUnclamped) {
  desktopPointerButton(true, false, 30, 40, true);
  EXPECT_TRUE(ts.touched());
  expectPoint(ts.getPoint(), 30, 40, 1);
  desktopPointerMotion(-5, 900, true);
  expectPoint(ts.getPoint(), -5, 900, 1);
  desktopPointerButton(false, false, 820, 10, true);
  EXPECT_FALSE(ts.touched());
  expectPoint(ts.getPoint(), 820, 10, 0);
}

TEST_F(TouchTest, ShortClickBetweenTwoReadsIsOneTap) {
  TS_Point p;
  EXPECT_FALSE(readTurn(p));
  desktopPointerButton(true, true, 200, 100, false);
  desktopPointerMotion(204, 101, false);
  desktopPointerButton(false, true, 205, 102, false);

  ASSERT_TRUE(readTurn(p));
  expectPoint(p, 200, 100, 1);  // where the press began
  EXPECT_FALSE(readTurn(p));    // and released at the next turn
  expectPoint(ts.getPoint(), 205, 102, 0);
}

TEST_F(TouchTest, LatchedTapServesReadersOfEitherKindOnce) {
  // getPoint() alone: pressed once, then released.
  desktopPointerButton(true, true, 10, 20, false);
  desktopPointerButton(false, true, 10, 20, false);
  expectPoint(ts.getPoint(), 10, 20, 1);
  expectPoint(ts.getPoint(), 10, 20, 0);

  // touched() alone: true once.
  desktopPointerButton(true, true, 30, 40, false);
  desktopPointerButton(false, true, 30, 40, false);
  EXPECT_TRUE(ts.touched());
  EXPECT_FALSE(ts.touched());
}

TEST_F(TouchTest, OnlyUnseenPressesLatch) {
  TS_Point p;
  // A press that a read has seen is simply released.
  desktopPointerButton(true, true, 10, 20, false);
  ASSERT_TRUE(readTurn(p));
  desktopPointerButton(false, true, 10, 20, false);
  EXPECT_FALSE(readTurn(p));

  // Several clicks within one turn are one tap; a new press replaces a latched one.
  for (int i = 0; i < 3; ++i) {
    desktopPointerButton(true, true, 100 + i, 50, false);
    desktopPointerButton(false, true, 100 + i, 50, false);
  }
  ASSERT_TRUE(readTurn(p));
  expectPoint(p, 102, 50, 1);
  EXPECT_FALSE(readTurn(p));

  desktopPointerButton(true, true, 300, 50, false);
  desktopPointerButton(false, true, 300, 50, false);
  desktopPointerButton(true, true, 400, 60, false);  // held now
  ASSERT_TRUE(readTurn(p));
  expectPoint(p, 400, 60, 1);
  desktopPointerButton(false, true, 400, 60, false);
  EXPECT_FALSE(readTurn(p));

  // A right click in the default pump neither presses nor latches.
  desktopPointerButton(true, false, 10, 10, false);
  desktopPointerButton(false, false, 10, 10, false);
  EXPECT_FALSE(readTurn(p));
}

}  // namespace
