// The weather and solar sources per reply: the current-weather read, the
// forecast fold of 32 samples and the solar XML parse; and one full draw of
// the weather live and forecast pages and of the solar page.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sources/watch/hamqsl_parse.h"
#include "sources/watch/weather_parse.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme_palette.h"
#include "ui/watch/hamqsl_page.h"
#include "ui/watch/weather_pages.h"

namespace {

// Both the forecast-fold bench and prepareWeather pass this fixed time to foldWeatherForecast, so
// both fold the fixture against the same moment, whatever the clock says.
constexpr time_t kEvening = 1935433800;  // 2031-05-01 20:30 UTC, the fixture's first evening

// Reads one reply fixture whole into a String; a file that cannot be opened gives an empty String.
String serviceReply(const char* name) {
  std::ifstream in(std::string(QUORREL_SOURCE_DIR) + "/tests/fixtures/services/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return String(text.str());
}

// Sets up the globals the weather pages draw from, as a successful refresh would leave them:
// default theme and config, the current reading, the valid flag, a last-success time and the
// folded forecast days.
void prepareWeather() {
  setDefaultTheme();
  cfg = AppConfig();
  cfg.weatherEnabled = true;
  cfg.weatherLat = "52.52";
  cfg.weatherLon = "13.405";
  cfg.weatherApiKey = "k3y";
  currentWatchSource = WATCH_WEATHER;
  // Cleared first, so no state from an earlier benchmark in the same process carries into the
  // draw.
  weatherState = WeatherState();
  readCurrentWeather(serviceReply("weather/current.json"), weatherState);
  weatherState.valid = true;
  weatherState.lastSuccessMillis = millis();
  WeatherForecastFold fold;
  // Runs after readCurrentWeather because it takes weatherState.tempC, which that read has just
  // filled.
  foldWeatherForecast(serviceReply("weather/forecast.json"), kEvening, weatherState.tempC, fold);
  // All WEATHER_FORECAST_DAYS slots are copied; forecastCount then marks how many of them the fold
  // filled.
  for (int i = 0; i < WEATHER_FORECAST_DAYS; ++i) weatherState.forecast[i] = fold.days[i];
  weatherState.forecastCount = fold.count;
  footerText = "Weather refresh requested";
}

void BM_ReadCurrentWeather(benchmark::State& state) {
  const String reply = serviceReply("weather/current.json");
  for (auto _ : state) {
    // A fresh WeatherState each pass, so every read starts from an empty state.
    WeatherState s;
    benchmark::DoNotOptimize(readCurrentWeather(reply, s));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.length()));
}
BENCHMARK(BM_ReadCurrentWeather)->Unit(benchmark::kMicrosecond);

void BM_FoldForecast32Samples(benchmark::State& state) {
  const String reply = serviceReply("weather/forecast.json");
  // Declared outside the loop, so the days counter below reports the fold of the last iteration.
  WeatherForecastFold fold;
  for (auto _ : state) {
    benchmark::DoNotOptimize(foldWeatherForecast(reply, kEvening, 12.0f, fold));
  }
  state.counters["days"] = fold.count;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.length()));
}
BENCHMARK(BM_FoldForecast32Samples)->Unit(benchmark::kMicrosecond);

void BM_ParseHamqslFeed(benchmark::State& state) {
  const String reply = serviceReply("hamqsl/solar.xml");
  // Reused across iterations; the bands counter reports the last parse.
  HamqslState parsed;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parseHamqslDocument(reply, parsed));
  }
  state.counters["bands"] = parsed.hfBandCount;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.length()));
}
BENCHMARK(BM_ParseHamqslFeed)->Unit(benchmark::kMicrosecond);

void BM_DrawWeatherLivePage(benchmark::State& state) {
  prepareWeather();
  for (auto _ : state) {
    drawWeatherLivePage();
    // Marks the frame as used, so the draw's writes into it are not dropped.
    benchmark::DoNotOptimize(tft.frameData());
  }
}
// Five runs with only their mean, median and spread reported.
BENCHMARK(BM_DrawWeatherLivePage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DrawWeatherForecastPage(benchmark::State& state) {
  prepareWeather();
  currentPage = PAGE_LAST;
  for (auto _ : state) {
    drawWeatherForecastPage();
    benchmark::DoNotOptimize(tft.frameData());
  }
}
BENCHMARK(BM_DrawWeatherForecastPage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_DrawHamqslPage(benchmark::State& state) {
  setDefaultTheme();
  cfg = AppConfig();
  cfg.hamqslEnabled = true;
  cfg.hamqslUrl = "http://127.0.0.1/solarxml.php";
  currentWatchSource = WATCH_HAMQSL;
  parseHamqslDocument(serviceReply("hamqsl/solar.xml"), hamqslState);
  // Stamped with the current millis(), as prepareWeather does for the weather state.
  hamqslState.lastSuccessMillis = millis();
  footerText = "HAMQSL refresh requested";
  for (auto _ : state) {
    drawHamqslLivePage();
    benchmark::DoNotOptimize(tft.frameData());
  }
}
BENCHMARK(BM_DrawHamqslPage)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
