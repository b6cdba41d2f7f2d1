#include <benchmark/benchmark.h>

#include <Arduino.h>

// Building a page of text by appends, as the web UI does.
static void BM_StringAppendPage(benchmark::State& state) {
  for (auto _ : state) {
    String page;
    page.reserve(64 * 1024);
    for (int i = 0; i < 2000; ++i) {
      page += "<tr><td>";
      page += String(i);
      page += "</td></tr>\n";
    }
    benchmark::DoNotOptimize(page.c_str());
  }
}
BENCHMARK(BM_StringAppendPage);
