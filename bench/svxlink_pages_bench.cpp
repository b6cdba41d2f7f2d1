// One full draw of the SvxLink live and heard pages into the frame, filled
// from the node dashboard fixture, with talk-group texts long enough to run
// as marquees.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sources/svxlink_source.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme_palette.h"
#include "ui/flags.h"
#include "ui/svxlink_pages.h"

namespace {

void prepare() {
  setDefaultTheme();
  cfg = AppConfig();
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "svx-qrl.local";
  currentWatchSource = WATCH_SVXLINK;
  std::ifstream in(std::string(QUORREL_SOURCE_DIR) + "/tests/fixtures/dashboards/svxlink/dashboard_node.html");
  std::stringstream page;
  page << in.rdbuf();
  parseSvxlinkDashboardHtml(String(page.str()));
  svxlinkDefaultTg = "262 Deutschland Bundesweit Sammelruf";
  svxlinkMonitorTgs = "262 2620 26200 91 2621 2622 2623 2624 2625";
  svxlinkActiveTg = "2620 Sachsen-Anhalt Regional";
  lastHeardPageIndex = 0;
  footerText = "SVXLink dashboard OK";
}

void BM_DrawSvxlinkLivePage(benchmark::State& state) {
  prepare();
  state.counters["heard"] = heardCount;
  // 1 when the station's flag file is found and drawn (this bench stores none).
  state.counters["flag"] = drawFlagForCallsign(50, 254, 64, 64, liveRecord.callsign, theme.panel2) ? 1 : 0;
  for (auto _ : state) {
    drawSvxlinkLivePage();
    benchmark::DoNotOptimize(tft.frameData());
  }
}
BENCHMARK(BM_DrawSvxlinkLivePage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DrawSvxlinkHeardPage(benchmark::State& state) {
  prepare();
  state.counters["heard"] = heardCount;
  for (auto _ : state) {
    drawSvxlinkHeardPage();
    benchmark::DoNotOptimize(tft.frameData());
  }
}
BENCHMARK(BM_DrawSvxlinkHeardPage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
