// What the main cycle pays to draw: one full redrawCurrentPage() of each page
// (body cleared, tabs, page, footer, flush into the headless window) and one
// marquee tick of the live page's scrolling fields.
#include <benchmark/benchmark.h>

#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme_palette.h"
#include "ui/redraw.h"

namespace {

void prepare(Page page) {
  setDefaultTheme();
  cfg = AppConfig();
  cfg.callsignHoldMs = 0xFFFFFFFFu;
  setupRequired = false;
  screensaverActive = false;
  currentWatchSource = WATCH_MMDVM;
  currentPage = page;
  footerText = "Updated from 127.0.0.1";
  liveRecord = HeardRecord();
  liveRecord.callsign = "DL1ABC";
  liveRecord.name = "Operator";
  liveRecord.mode = "DMR";
  liveRecord.target = "TG 262";
  liveRecord.timeslot = "2";
  liveRecord.rssi = "-85";
  liveRecord.valid = true;
  liveRecordMillis = millis();
  // Long enough to run as a marquee in the status box.
  hotspotStatusText = "Receiving DMR Slot 2 from DL1ABC via a talkgroup with a long name";
  heardList[0] = liveRecord;
  heardCount = 1;
  sessionInfo.totalQsos = 42;
}

void BM_RedrawFullPage(benchmark::State& state) {
  const Page page = static_cast<Page>(state.range(0));
  prepare(page);
  for (auto _ : state) redrawCurrentPage(true);
  state.SetLabel(page == PAGE_LIVE     ? "live"
                 : page == PAGE_LAST   ? "last heard"
                 : page == PAGE_STATUS ? "status"
                 : page == PAGE_AP     ? "access point"
                 : page == PAGE_INFO   ? "info"
                                       : "about");
}
BENCHMARK(BM_RedrawFullPage)
    ->Arg(PAGE_LIVE)
    ->Arg(PAGE_LAST)
    ->Arg(PAGE_STATUS)
    ->Arg(PAGE_AP)
    ->Arg(PAGE_INFO)
    ->Arg(PAGE_ABOUT)
    ->Unit(benchmark::kMicrosecond);

// Arg 1: each tick in a new 230 ms step, its text moved one character (the
// wait for the step is not timed); arg 0: ticks within one step, where nothing
// moved.
void BM_RedrawMarqueeTick(benchmark::State& state) {
  const bool moved = state.range(0) != 0;
  prepare(PAGE_LIVE);
  redrawCurrentPage(true);
  for (auto _ : state) {
    if (moved) {
      state.PauseTiming();
      const uint32_t step = millis() / SCROLL_TEXT_STEP_MS;
      while (millis() / SCROLL_TEXT_STEP_MS == step) delay(1);
      state.ResumeTiming();
    }
    if (!redrawScrollingTextAreasForCurrentPage()) {
      state.SkipWithError("the live page refused its partial redraw");
      break;
    }
  }
  state.SetLabel(moved ? "moved" : "within one step");
}
BENCHMARK(BM_RedrawMarqueeTick)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RedrawMarqueeTick)->Arg(1)->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace
