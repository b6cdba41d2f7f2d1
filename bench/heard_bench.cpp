// The heard-list answer of a dashboard, parsed and applied as one poll does it:
// time per reply for a full list (12 entries) and for a dashboard that sends
// more than the display keeps (40 entries); and a broken list of 1 MiB whose
// elements carry no call sign, read to its end (target: 1 MiB in 20 ms, so the
// 32 MiB body limit stays well below a second).
#include <benchmark/benchmark.h>

#include <string>

#include "sources/heard_parse.h"
#include "state/globals.h"

namespace {

std::string heardReply(int entries) {
  std::string json = "{\"last_heard\":[";
  for (int i = 0; i < entries; ++i) {
    if (i) json += ',';
    json += "{\"time_utc\":\"2024-05-01 10:" + std::to_string(10 + i % 50) +
            ":00\",\"mode\":\"DMR\",\"callsign\":\"DL" + std::to_string(i % 10) + "AB" +
            std::string(1, char('A' + i % 26)) + "\",\"name\":\"Operator " + std::to_string(i) +
            "\",\"country\":\"Germany\",\"target\":\"TG 262" + std::to_string(i) +
            "\",\"timeslot\":\"" + std::to_string(1 + i % 2) +
            "\",\"src\":\"Net\",\"duration\":\"3.4\",\"loss\":\"0%\",\"ber\":\"0.1%\","
            "\"rssi\":\"-85\",\"rxFreq\":\"438.8000\",\"txFreq\":\"431.2000\"}";
  }
  return json + "]}";
}

void BM_ParseHeardArray(benchmark::State& state) {
  const String reply(heardReply(static_cast<int>(state.range(0))));
  cfg.apiUtcToLocalTime = false;
  for (auto _ : state) benchmark::DoNotOptimize(parseHeardArray(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(reply.length()));
}
BENCHMARK(BM_ParseHeardArray)->Arg(12)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_ParseHeardArrayWithoutCallsigns(benchmark::State& state) {
  const std::string element = state.range(0) == 0 ? "{}" : "{\"x\":1}";
  std::string json = "[";
  while (json.size() < (1u << 20)) json += element + ",";
  json += element + "]";
  const String reply(json);
  for (auto _ : state) benchmark::DoNotOptimize(parseHeardArray(reply));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.length()));
}
BENCHMARK(BM_ParseHeardArrayWithoutCallsigns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
