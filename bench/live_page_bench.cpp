// One full draw of the hotspot live page into the frame, as the redraw does
// it: idle; a live DMR station with its flag and a status long enough to run
// as a marquee; and both DMR slots live.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme_palette.h"
#include "ui/flags.h"
#include "ui/live_page.h"

namespace {

HeardRecord station(const char* callsign, const char* slot) {
  HeardRecord r;
  r.callsign = callsign;
  r.name = "Operator";
  r.mode = "DMR";
  r.target = "TG 262";
  r.timeslot = slot;
  r.rssi = "-85";
  r.ber = "0.1%";
  r.loss = "0%";
  r.timeUtc = "2024-05-01 13:45:10";
  r.valid = true;
  return r;
}

// A working folder of its own whose storage holds a German flag, so the live
// station's flag is really decoded and drawn.
char benchDir[] = "/tmp/quorrel-live-bench-XXXXXX";

void removeBenchDir() {
  unlink("sdcard/flags/de_64.png");
  rmdir("sdcard/flags");
  rmdir("sdcard");
  rmdir(benchDir);
}

void useStorageWithFlag() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!mkdtemp(benchDir) || chdir(benchDir) != 0) return;
  atexit(removeBenchDir);
  mkdir("sdcard", 0700);
  mkdir("sdcard/flags", 0755);
  std::ifstream in(std::string(QUORREL_SOURCE_DIR) + "/tests/platform/png_fixtures/ok_rgb8.png", std::ios::binary);
  std::ofstream out("sdcard/flags/de_64.png", std::ios::binary);
  out << in.rdbuf();
}

void prepare(int scene) {
  useStorageWithFlag();
  setDefaultTheme();
  cfg = AppConfig();
  // The live hold outlasts the run.
  cfg.callsignHoldMs = 0xFFFFFFFFu;
  modeDMR = {true, true};
  modeYSF = {true, false};
  hotspotStatusText = "";
  liveRecord = HeardRecord();
  dmrTs1LiveRecord = HeardRecord();
  dmrTs2LiveRecord = HeardRecord();
  dmrTs1LiveRecordMillis = 0;
  dmrTs2LiveRecordMillis = 0;
  footerText = "Dashboard OK";
  if (scene >= 1) {
    liveRecord = station("DL1ABC", "2");
    liveRecordMillis = millis();
    hotspotStatusText = "Receiving DMR Slot 2 from DL1ABC via a talkgroup with a long name";
  }
  if (scene == 2) {
    dmrTs1LiveRecord = station("PA3XYZ", "1");
    dmrTs2LiveRecord = liveRecord;
    dmrTs1LiveRecordMillis = millis() | 1u;
    dmrTs2LiveRecordMillis = millis() | 1u;
  }
}

void BM_DrawLivePage(benchmark::State& state) {
  prepare(static_cast<int>(state.range(0)));
  // 1 when the station's flag file is found and drawn.
  state.counters["flag"] = drawFlagForCallsign(60, 244, 64, 64, liveRecord.callsign, theme.panel2) ? 1 : 0;
  for (auto _ : state) {
    drawLivePage();
    benchmark::DoNotOptimize(tft.frameData());
  }
  state.SetLabel(state.range(0) == 0 ? "idle" : state.range(0) == 1 ? "live, flag, marquee" : "two slots");
}
BENCHMARK(BM_DrawLivePage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
