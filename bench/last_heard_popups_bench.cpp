// One full draw of the last-heard page with a full heard list, and the popup
// text engine on a 16 KB alert: what one redraw or one scroll step costs.
#include <benchmark/benchmark.h>

#include <string>

#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme_palette.h"
#include "ui/last_heard_page.h"
#include "ui/rich_text.h"

namespace {

void prepareHeardList() {
  setDefaultTheme();
  cfg = AppConfig();
  currentWatchSource = WATCH_MMDVM;
  footerText = "Dashboard OK";
  const char* modes[] = {"DMR", "D-Star", "YSF", "P25", "NXDN", "DMR"};
  for (int i = 0; i < MAX_HEARD; ++i) {
    HeardRecord& r = heardList[i];
    r = HeardRecord();
    r.callsign = ("DL" + std::to_string(i) + "ABC").c_str();
    r.mode = modes[i % 6];
    r.target = "TG 262";
    r.timeslot = "2";
    r.timeUtc = ("2024-05-01 12:" + std::to_string(10 + i) + ":56").c_str();
    r.valid = true;
  }
  heardCount = MAX_HEARD;
}

// Sorted by mode and filtered to DMR: the sort and the filter run on every draw.
void BM_DrawLastHeardPage(benchmark::State& state) {
  prepareHeardList();
  lastHeardFilter = static_cast<LastHeardFilter>(state.range(0));
  lastHeardSort = static_cast<LastHeardSort>(state.range(1));
  lastHeardPageIndex = 0;
  for (auto _ : state) {
    drawLastPage();
    benchmark::DoNotOptimize(tft.frameData());
  }
  lastHeardFilter = LAST_HEARD_FILTER_ALL;
  lastHeardSort = LAST_HEARD_SORT_NEWEST;
}
BENCHMARK(BM_DrawLastHeardPage)
    ->Args({LAST_HEARD_FILTER_ALL, LAST_HEARD_SORT_NEWEST})
    ->Args({LAST_HEARD_FILTER_ALL, LAST_HEARD_SORT_MODE})
    ->Args({LAST_HEARD_FILTER_DMR, LAST_HEARD_SORT_CALLSIGN})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 16 KB of warnings: fields, long descriptions and blank lines.
String alertText() {
  std::string text;
  for (int n = 0; text.size() < 16 * 1024; ++n) {
    text += "Severity: Severe\nArea: District " + std::to_string(n) + " and the coast\n";
    text += "Event: Gale warning\nDescription: ";
    for (int w = 0; w < 40; ++w) text += "Strong winds with gusts up to 90 km/h are expected. ";
    text += "\n\nInstruction: Stay indoors and keep away from trees.\n\n";
  }
  text.resize(16 * 1024);
  return String(text.c_str());
}

// The window the alert popup uses: 650 pixels wide, four lines of 38.
void BM_WrapAlertText(benchmark::State& state) {
  setDefaultTheme();
  const String text = alertText();
  tft.setTextFont(2);
  const int width = 650;
  int lines = 0;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0: lines = countAlertPopupRichLines(text, width); break;
      case 1: lines = countWrappedLinesForCurrentFont(text, width); break;
      default:
        // The last page: every line before it is wrapped to find it.
        drawAlertPopupRichTextWindow(text, 75, 192, width, RICH_TEXT_MAX_LINES - 4, 4, 38, theme.warn, theme.text,
                                     theme.panel);
        break;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.counters["bytes"] = static_cast<double>(text.length());
  if (state.range(0) < 2) state.counters["lines"] = lines;
  state.SetLabel(state.range(0) == 0 ? "rich count" : state.range(0) == 1 ? "plain count" : "rich window, last page");
}
BENCHMARK(BM_WrapAlertText)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
