// The SvxLink dashboard page and the DVSwitch last-heard page, per page: the
// node page grown to 150 KB and to 1 MB (its clean-up passes must stay linear
// in the page size), and a DVSwitch table of 20 rows.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sources/dvswitch_source.h"
#include "sources/svxlink_source.h"
#include "state/globals.h"

namespace {

std::string readFixture(const char* name) {
  std::ifstream in(std::string(QUORREL_SOURCE_DIR) + "/tests/fixtures/dashboards/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The node page with a system log of blank-padded lines in front of its
// status table, as a dashboard that shows its log serves it.
String grownNodePage(size_t bytes) {
  std::string page = readFixture("svxlink/dashboard_node.html");
  const size_t at = page.find("<div class=\"panel\">");
  if (at == std::string::npos) return String();
  std::string log = "<pre class=\"log\">";
  while (page.size() + log.size() < bytes) {
    log += "03.05.2024 18:43:51: ReflectorLogic: Talker start on TG #2620: DL1QRL      \t\n";
  }
  page.insert(at, log + "</pre>");
  return String(page);
}

void svxlinkPage(benchmark::State& state) {
  cfg.svxlinkEnabled = true;
  cfg.svxlinkHost = "svx-qrl.local";
  const String page = grownNodePage(static_cast<size_t>(state.range(0)));
  if (page.isEmpty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(parseSvxlinkDashboardHtml(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.length()));
}
BENCHMARK(svxlinkPage)->Arg(150 * 1024)->Arg(1024 * 1024)->Unit(benchmark::kMicrosecond);

void dvswitchLastHeard20Rows(benchmark::State& state) {
  std::string page =
      "<table><tr><th>Time (CEST)</th><th>Mode</th><th>Callsign</th><th>Target</th><th>Src</th>"
      "<th>Dur(s)</th><th>Loss</th><th>BER</th></tr>\n";
  for (int i = 0; i < 20; ++i) {
    page += "<tr><td align=\"left\">&nbsp;18:" + std::to_string(10 + i) +
            ":51 May 3rd</td><td align=\"left\">&nbsp;DMR Slot 2</td><td align=\"left\">&nbsp;"
            "<a href=\"https://example.org/db/DL1QRL\" target=\"_blank\">DL" +
            std::to_string(i) +
            "QRL</a>&nbsp;<img src=\"images/flags/de.png\"></td><td align=\"left\">&nbsp;TG 262</td>"
            "<td align=\"left\">&nbsp;Net</td><td align=\"left\">&nbsp;4.2</td><td align=\"left\">&nbsp;0%</td>"
            "<td align=\"left\">&nbsp;0.0%</td></tr>\n";
  }
  page += "</table>";
  const String html(page);
  HeardRecord list[MAX_HEARD];
  int count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(dvswitchScanLastHeardRecords(html, list, count));
}
BENCHMARK(dvswitchLastHeard20Rows)->Unit(benchmark::kMicrosecond);

}  // namespace
