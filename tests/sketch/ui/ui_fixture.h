#pragma once
// Drawing tests of the sketch: the state fixture, plus the globals the pages
// read that it does not keep, the default palette and a frame painted with a
// colour no page uses, so untouched pixels stand out.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../state/state_fixture.h"
#include "frame_text.h"
#include "state/globals.h"
#include "state/theme_palette.h"
#include "ui/marquee_field.h"

constexpr uint16_t kUntouched = 0x1234;
constexpr uint16_t kWhite = 0xFFFF;

class UiFrameTest : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    status_ = hotspotStatusText;
    rx_ = currentRxFreq;
    tx_ = currentTxFreq;
    ts1_ = dmrTs1LiveRecord;
    ts2_ = dmrTs2LiveRecord;
    ts1Ms_ = dmrTs1LiveRecordMillis;
    ts2Ms_ = dmrTs2LiveRecordMillis;
    activeFrame_ = scrollingTextActiveFrame;
    scrollingTextActiveFrame = false;
    setDefaultTheme();
    tft.setTextDatum(0);
    tft.fillScreen(kUntouched);
    // Painted over: a marquee step draws its boxes whole again.
    forgetMarqueeFields();
  }
  void TearDown() override {
    hotspotStatusText = status_;
    currentRxFreq = rx_;
    currentTxFreq = tx_;
    dmrTs1LiveRecord = ts1_;
    dmrTs2LiveRecord = ts2_;
    dmrTs1LiveRecordMillis = ts1Ms_;
    dmrTs2LiveRecordMillis = ts2Ms_;
    scrollingTextActiveFrame = activeFrame_;
    SketchStateTest::TearDown();
  }

  // With QUORREL_TEST_FRAME_DIR set, keeps the frame as <dir>/<name>.png to look at.
  static void keepFrame(const std::string& name) {
    const char* dir = std::getenv("QUORREL_TEST_FRAME_DIR");
    if (dir && *dir) {
      EXPECT_TRUE(writeFramePng(std::string(dir) + "/" + name + ".png"));
    }
  }

private:
  String status_, rx_, tx_;
  HeardRecord ts1_, ts2_;
  uint32_t ts1Ms_ = 0, ts2Ms_ = 0;
  bool activeFrame_ = false;
};
