#include "fresh_start.h"

#include <gtest/gtest.h>

#include <Arduino.h>

#include "desktop_process.h"
#include "desktop_touch_input.h"
#include "desktop_trace.h"
#include "display_compat.h"
#include "headless_window.h"
#include "http_async.h"
#include "manual_clock.h"

namespace {

class FreshStartListener : public testing::EmptyTestEventListener {
public:
  explicit FreshStartListener(void (*describe)(FreshStart&)) : describe_(describe) {}

  void OnTestProgramStart(const testing::UnitTest&) override { describe_(start_); }
  void OnTestStart(const testing::TestInfo&) override { start_.restore(); }

private:
  void (*describe_)(FreshStart&);
  FreshStart start_;
};

}  // namespace

void describePlatformStart(FreshStart& start) {
  start.reset([] {
    // A test's trace lines go to the log of its own working folder.
    desktopCloseLog();
    testClockSet(0);
    headlessWindowReset();
    desktopTouchReset();
    desktopForgetStopRequest();
    // An answer of an earlier test's request may still be waking the cycle.
    desktopHttpDrainWake();
  });
  start.keep(tft, WiFi, Update, gDesktopRunning);
}

bool startEveryTestFresh(void (*describe)(FreshStart&)) {
  testing::UnitTest::GetInstance()->listeners().Append(new FreshStartListener(describe));
  return true;
}
