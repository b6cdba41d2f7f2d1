// The weather and forecast pages as a user sees them, in each of their states,
// filled from the weather service's fixture replies and read back from the
// headless frame; and the icons they find on the storage.
#include "ui/watch/weather_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "dashboard_server.h"
#include "solid_png.h"
#include "sources/watch/weather_parse.h"
#include "sources/watch/weather_source.h"
#include "state/canonical_values.h"
#include "state/theme_palette.h"
#include "temp_dir.h"
#include "ui/last_heard_page.h"
#include "ui/live_page.h"
#include "ui/screensaver.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace {

// Pure red in RGB565. The icon helper writes solid 255,0,0 PNGs, so counting this colour in the
// frame counts icon pixels drawn.
constexpr uint16_t kRed = 0xF800;
// Reference instant handed to foldWeatherForecast as "now". The forecast expectations below, with
// FRIDAY as the first folded day, depend on it.
constexpr time_t kEvening = 1935433800;  // 2031-05-01 20:30 UTC

// Loads a canned service reply from the fixture tree under weather/ and wraps it in the sketch's
// String, so parsers get the same type the fetcher would give them.
String weatherReply(const std::string& name) { return String(serviceFixture("weather/" + name)); }

// Expected backgrounds: each repeats the panel/accent blend the pages paint for one surface.
// frameShowsText compares the background exactly, so a changed blend fraction in a page fails
// every check on that surface.
uint16_t softPanel() { return mix565(theme.panel, theme.accent, 0.04f); }
uint16_t buttonFill() { return mix565(theme.panel2, theme.accent, 0.10f); }
uint16_t heroFill() { return mix565(theme.panel2, theme.accent, 0.08f); }
uint16_t iconFill() { return mix565(theme.panel, theme.accent, 0.10f); }
uint16_t metricFill() { return mix565(theme.panel2, theme.accent, 0.05f); }
uint16_t dayFill() { return mix565(theme.panel2, theme.accent, 0.06f); }

// The font is set first because fitTextInCurrentFont measures in the current font. The result is
// what a page draws when it cuts text to width, so expectations follow the fitting rule rather
// than hard-coding a cut.
String fitted(const String& text, uint8_t font, int width) {
  tft.setTextFont(font);
  return fitTextInCurrentFont(text, width);
}

class WeatherPagesTest : public UiFrameTest {
protected:
  // dir_ is a member, so it is constructed before SetUp runs. The relative sdcard/weather
  // directories are made in the working directory current at that point.
  void SetUp() override {
    UiFrameTest::SetUp();
    saved_ = weatherState;
    // Starts each test from a default state; saved_ brings the global back in TearDown.
    weatherState = WeatherState();
    cfg.weatherEnabled = true;
    cfg.weatherLat = "52.52";
    cfg.weatherLon = "13.405";
    // A complete configuration (position and key), so the pages show data or status rather than
    // setup hints unless a case removes a part.
    cfg.weatherApiKey = "k3y";
    currentWatchSource = WATCH_WEATHER;
    currentPage = PAGE_LIVE;
    // expectFrame looks for this exact footer at the bottom of every page.
    footerText = "Weather refresh requested";
    // Base for millis(). readCurrent stamps its times with this value, which makes the status
    // "Just now". After testClockAdvance(300000), 300000 ms is 5 minutes, giving "5m ago".
    testClockSet(500000);
    mkdir("sdcard", 0700);
    mkdir("sdcard/weather", 0700);
  }
  void TearDown() override {
    weatherState = saved_;
    UiFrameTest::TearDown();
  }

  // Parses the reply, then sets by hand the fields a successful fetch leaves: valid, both times at
  // now, code 200. An ASSERT failure here returns only from this helper, not from the calling
  // test.
  static void readCurrent(const char* file = "current.json") {
    ASSERT_EQ(readCurrentWeather(weatherReply(file), weatherState), CurrentWeatherRead::kRead);
    weatherState.valid = true;
    weatherState.lastSuccessMillis = millis();
    weatherState.lastAttemptMillis = millis();
    weatherState.lastHttpCode = 200;
  }
  // Passes weatherState.tempC into the fold, so readCurrent must run first. All
  // WEATHER_FORECAST_DAYS slots are copied. forecastCount says how many of them hold real days.
  static void readForecast() {
    WeatherForecastFold fold;
    ASSERT_TRUE(foldWeatherForecast(weatherReply("forecast.json"), kEvening, weatherState.tempC, fold));
    for (int i = 0; i < WEATHER_FORECAST_DAYS; ++i) weatherState.forecast[i] = fold.days[i];
    weatherState.forecastCount = fold.count;
  }
  // A red icon of its size on the storage.
  static void icon(const std::string& name, int size = 64) {
    // The file name follows the code[_size].png pattern the icon lookup searches under /weather.
    writeHostFile("sdcard/weather/" + name, makeSolidPng(size, size, 255, 0, 0));
  }
  static void drawLive() {
    // Repainting with the marker colour first lets a second draw in the same test start from a
    // blank frame. Any pixel the page skips keeps kUntouched.
    tft.fillScreen(kUntouched);
    drawWeatherLivePage();
  }
  static void drawForecast() {
    tft.fillScreen(kUntouched);
    drawWeatherForecastPage();
  }
  // The status line in amber when it tells of a failure.
  static void expectFrame(const char* title, const String& status, bool failed = false) {
    // Checks the parts both pages share: title, the REFRESH button centred on datum 4, the status
    // line (failure colour only when failed), and the footer. Arguments are text, font, datum, x,
    // y, foreground, background.
    EXPECT_TRUE(frameShowsText(title, 2, 0, 45, 90, theme.accent, softPanel()));
    EXPECT_TRUE(frameShowsText("REFRESH", 2, 4, 652, 110, theme.text, buttonFill()));
    EXPECT_TRUE(frameShowsText(status, 2, 0, 45, 128, failed ? watchFailureColor() : theme.subtext, softPanel()));
    EXPECT_TRUE(frameShowsText("Weather refresh requested", 2, 0, 10, 452, theme.subtext, theme.panel2));
  }

  ScopedTempWorkingDir dir_;

private:
  WeatherState saved_;
};

// A frame file's name: the prefix and the case, blanks as underscores.
std::string frameName(const char* prefix, const char* name) {
  // Example: prefix "weather_live_" with case "no key" gives "weather_live_no_key".
  std::string out = std::string(prefix) + name;
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

// A failed attempt as the fetch leaves it, the service's words from its reply.
WeatherFailure failure(int code, const char* reply = nullptr) {
  // Without a reply the message stays empty and the pages word the failure from the code alone.
  // Code -2 shows "No answer"; code 200 shows "Unreadable reply".
  WeatherFailure f;
  f.failed = true;
  f.httpCode = code;
  if (reply) f.message = weatherErrorMessage(weatherReply(reply));
  return f;
}

// One expected piece of text, its fields in frameShowsText's argument order.
struct Spot {
  const char* text;
  uint8_t font, datum;
  int x, y;
  uint16_t fg, bg;
};

// Table-driven. Each case changes one thing from the fixture's complete setup, draws the live
// page, then checks the common frame and its own spots.
TEST_F(WeatherPagesTest, LivePageTellsWhyThereIsNoWeather) {
  struct Case {
    const char* name;
    // Captureless lambdas in the table convert to this plain function pointer.
    void (*arrange)();
    String status;
    std::vector<Spot> spots;
    bool failed = false;
  };
  // Read after SetUp has set the default theme, so it matches what the pages paint.
  const uint16_t p2 = theme.panel2;
  const Case cases[] = {
      {"switched off",
       [] { cfg.weatherEnabled = false; },
       "Configure OpenWeather in Web UI",
       {{"WX", 4, 4, 400, 224, theme.warn, p2},
        {"Weather is disabled", 2, 4, 400, 290, theme.text, p2},
        {"Enable it in Web UI > Settings > Weather", 2, 4, 400, 332, theme.subtext, p2}}},
      {"no key",
       [] { cfg.weatherApiKey = " "; },
       "Configure OpenWeather in Web UI",
       {{"Weather setup incomplete", 2, 0, 70, 188, theme.warn, p2},
        {"Add latitude, longitude and API key.", 2, 0, 70, 232, theme.subtext, p2},
        {"LAT/LON", 2, 3, 55, 322, theme.warn, softPanel()},
        {"Ready", 2, 3, 233, 322, theme.text, p2},
        {"API KEY", 2, 3, 55, 374, theme.warn, softPanel()},
        {"Missing", 2, 3, 233, 374, theme.text, p2}}},
      {"before any fetch",
       [] {},
       "Updated Waiting",
       {{"No weather data yet", 2, 4, 400, 216, theme.warn, p2},
        {"Tap REFRESH or wait for auto update", 2, 4, 400, 264, theme.subtext, p2},
        {"LOCATION", 2, 3, 55, 374, theme.warn, softPanel()},
        {"52.52, 13.405", 2, 3, 238, 374, theme.text, p2}}},
      {"fetching",
       [] { weatherState.fetchInProgress = true; },
       "Updated Fetching...",
       {{"Fetching weather...", 2, 4, 400, 216, theme.good, p2}}},
      {"refused key",
       [] {
         // Clock is at 500000, so this attempt lies 100 s back. The status still reports the
         // failure rather than an age.
         weatherState.lastAttemptMillis = 400000;
         weatherState.lastHttpCode = 401;
         weatherState.readingFailure = failure(401, "unauthorized.json");
       },
       "Update failed: HTTP 401: Invalid API key",
       {{"No weather data yet", 2, 4, 400, 216, theme.warn, p2},
        {"Last HTTP: 401", 2, 4, 400, 264, watchFailureColor(), p2}},
       true},
      {"unknown place",
       [] { weatherState.readingFailure = failure(404, "city_not_found.json"); },
       "Update failed: HTTP 404: city not found",
       {{"Last HTTP: 404", 2, 4, 400, 264, watchFailureColor(), p2}},
       true},
      {"no answer",
       [] { weatherState.readingFailure = failure(-2); },
       "Update failed: No answer",
       {{"No weather data yet", 2, 4, 400, 216, theme.warn, p2},
        {"Last try: No answer", 2, 4, 400, 264, watchFailureColor(), p2}},
       true},
      {"unreadable reply",
       [] { weatherState.readingFailure = failure(200); },
       "Update failed: Unreadable reply",
       {{"Last try: Unreadable reply", 2, 4, 400, 264, watchFailureColor(), p2}},
       true},
      {"trying again",
       [] {
         // A failure with a new fetch running. The status says fetching, and the old code stays
         // visible in subtext rather than the failure colour, so failed is left false.
         weatherState.readingFailure = failure(401, "unauthorized.json");
         weatherState.fetchInProgress = true;
       },
       "Updated Fetching...",
       {{"Fetching weather...", 2, 4, 400, 216, theme.good, p2},
        {"Last HTTP: 401", 2, 4, 400, 264, theme.subtext, p2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset on every pass, because earlier cases' arrange steps switched weather off, blanked the
    // key or left failures in weatherState.
    cfg.weatherEnabled = true;
    cfg.weatherApiKey = "k3y";
    weatherState = WeatherState();
    c.arrange();
    drawLive();
    keepFrame(frameName("weather_live_", c.name));
    expectFrame("WEATHER WATCH", c.status, c.failed);
    // Streaming the text names which spot is missing when a case has several.
    for (const Spot& s : c.spots) EXPECT_TRUE(frameShowsText(s.text, s.font, s.datum, s.x, s.y, s.fg, s.bg)) << s.text;
  }
}

TEST_F(WeatherPagesTest, LivePageShowsTheReadingWithMetricCards) {
  readCurrent();
  drawLive();
  keepFrame("weather_live_metrics");
  expectFrame("WEATHER WATCH", "Updated Just now");
  // No icon file exists yet, so the tile shows the WX placeholder.
  EXPECT_TRUE(frameShowsText("WX", 4, 4, 142, 238, theme.accent, iconFill())) << "no icon file";
  EXPECT_TRUE(frameShowsText("Berlin", 2, 0, 255, 172, theme.subtext, heroFill()));
  EXPECT_TRUE(frameShowsText("22 C", 4, 0, 255, 202, theme.good, heroFill()));
  EXPECT_TRUE(frameShowsText("Broken clouds", 2, 0, 255, 256, theme.text, heroFill()));
  EXPECT_TRUE(frameShowsText("Wind 15 km/h W  L/H 20/23 C", 2, 0, 255, 296, theme.subtext, heroFill()));
  const struct {
    const char *label, *value;
    int x;
  } cards[] = {{"FEELS", "21 C", 40}, {"HUMID", "53%", 225}, {"HPA", "1016", 410}, {"VIS", "10.0 km", 595}};
  for (const auto& card : cards) {
    EXPECT_TRUE(frameShowsText(card.label, 2, 0, card.x + 20, 358, theme.subtext, metricFill())) << card.label;
    EXPECT_TRUE(frameShowsText(card.value, 2, 0, card.x + 20, 388, theme.text, metricFill())) << card.label;
  }

  // Zero pressure and humidity; a place too long for the column; an icon on the storage.
  weatherState.pressureHpa = 0;
  weatherState.humidity = 0;
  weatherState.visibilityM = 800;
  weatherState.location = "Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch Station";
  icon("04_64.png");
  drawLive();
  EXPECT_TRUE(frameShowsText("-", 2, 0, 430, 388, theme.text, metricFill()));
  EXPECT_TRUE(frameShowsText("0%", 2, 0, 245, 388, theme.text, metricFill()));
  EXPECT_TRUE(frameShowsText("800 m", 2, 0, 615, 388, theme.text, metricFill()));
  EXPECT_TRUE(frameShowsText(fitted(weatherState.location, 2, 475), 2, 0, 255, 172, theme.subtext, heroFill()));
  // The cut is marked with a trailing "~".
  EXPECT_TRUE(fitted(weatherState.location, 2, 475).endsWith("~"));
  EXPECT_EQ(countColorIn(110, 206, 64, 64, kRed), 64 * 64) << "the icon, centred in its tile";
  EXPECT_EQ(countColorIn(60, 176, 165, 124, kRed), 64 * 64);
}

// A description that is no UTF-8 (sixty continuation bytes, as a broken
// service sent it) shows as question marks cut to its line on both pages.
TEST_F(WeatherPagesTest, ADescriptionOfBrokenBytesIsCutToItsLine) {
  readCurrent("description_continuation_bytes.json");
  readForecast();
  // Pins that the parse keeps the sixty bytes as they came, so the page, not the parser, decides
  // how they show.
  ASSERT_EQ(weatherState.description.str(), std::string(60, '\x94'));
  drawLive();
  keepFrame("weather_live_broken_description");
  const String line = fitted(weatherDetailSummary(), 2, 475);
  // Each cell is 12 px wide. 38 question marks plus "~" take 468 px, within 475, while a 40th cell
  // would need 480.
  EXPECT_EQ(DisplayCompat::spelledText(line), String(std::string(38, '?') + "~"));  // 39 cells of 12 pixels
  EXPECT_TRUE(frameShowsText(line, 2, 0, 255, 256, theme.text, heroFill()));
  // Nothing in text colour right of the 475 px column, x 730 to 800 across the description's rows.
  EXPECT_EQ(countColorIn(255 + 475, 250, 800 - 255 - 475, 26, theme.text), 0);

  tft.setTextFont(2);
  const String forecastLine = fitTextInCurrentFont("Current 22 C  " + weatherDetailSummary(), 715);
  // On the forecast page the line is cut to 715 px: 59 cells make 708, a 60th would make 720.
  EXPECT_EQ(tft.textWidth(forecastLine), 59 * 12);
  drawForecast();
  keepFrame("weather_forecast_broken_description");
  EXPECT_TRUE(frameShowsText(forecastLine, 2, 0, 45, 408, theme.subtext, softPanel()));
}

// A failed update leaves the earlier reading and days on both pages; the
// status line says the update failed and why.
TEST_F(WeatherPagesTest, AFailedUpdateKeepsTheReadingAndSaysSo) {
  readCurrent();
  readForecast();
  // Five minutes pass. Once the failures are cleared at the end, the status reads "5m ago" from
  // the reading stamped by readCurrent.
  testClockAdvance(300000);
  weatherState.readingFailure = failure(401, "unauthorized.json");
  drawLive();
  keepFrame("weather_live_update_failed");
  expectFrame("WEATHER WATCH", "Update failed: HTTP 401: Invalid API key", true);
  EXPECT_TRUE(frameShowsText("22 C", 4, 0, 255, 202, theme.good, heroFill()));
  EXPECT_TRUE(frameShowsText("FRIDAY", 2, 0, 55, 342, theme.accent, dayFill()));

  // Cleared so the forecast page's status comes from the forecast failure alone. A reading failure
  // also drives that page's status, as the last forecast case shows.
  weatherState.readingFailure = WeatherFailure();
  weatherState.forecastFailure = failure(-2);
  drawForecast();
  keepFrame("weather_forecast_update_failed");
  expectFrame("WEATHER FORECAST", "Forecast: No answer", true);
  EXPECT_TRUE(frameShowsText("FRIDAY", 2, 0, 60, 172, theme.accent, dayFill()));

  weatherState.forecastFailure = WeatherFailure();
  drawForecast();
  expectFrame("WEATHER FORECAST", "Next days - 5m ago");
}

TEST_F(WeatherPagesTest, ForecastDaysTakeThePlaceOfTheMetricCards) {
  readCurrent();
  readForecast();
  icon("10d_64.png");
  drawLive();
  keepFrame("weather_live_forecast");
  // With forecast days present, the metric cards are not drawn in the band where they were.
  EXPECT_FALSE(frameShowsText("FEELS", 2, 0, 60, 358, theme.subtext, metricFill()));
  const struct {
    const char *day, *range, *detail;
  } cards[] = {{"FRIDAY", "8/17 C", "Light rain 75%"},
               {"SATURDAY", "10/19 C", "Clear sky"},
               {"SUNDAY", "7/16 C", "Scattered clouds 100%"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Cards start at x 40 and are 245 px apart. Range and detail sit 115 px in, beside the icon.
    const int x = 40 + 245 * i;
    EXPECT_TRUE(frameShowsText(cards[i].day, 2, 0, x + 15, 342, theme.accent, dayFill()));
    EXPECT_TRUE(frameShowsText(cards[i].range, 2, 0, x + 115, 372, theme.text, dayFill()));
    EXPECT_TRUE(frameShowsText(fitted(cards[i].detail, 2, 95), 2, 0, x + 115, 404, theme.subtext, dayFill()));
  }
  // Friday's icon below the day's label band, which covers its top rows.
  EXPECT_EQ(countColorIn(60, 368, 64, 60, kRed), 64 * 60);
  EXPECT_EQ(countColorIn(60, 336, 230, 96, kRed), 64 * 60);
  // Saturday's card has no icon file, so its placeholder is centred on the icon place: card x 285
  // plus 20 gives 305, plus half of 64.
  EXPECT_TRUE(frameShowsText("WX", 2, 4, 305 + 32, 384, theme.accent, dayFill())) << "Saturday has none";
}

TEST_F(WeatherPagesTest, ForecastPageListsTheNextDays) {
  readCurrent();
  readForecast();
  // The day code is 10d. Only a 32 px file of the shorter code exists, so the rows must fall back
  // to it.
  icon("10_32.png", 32);  // only a smaller file of the two-character code
  // Goes through the page dispatcher. With the weather source set in SetUp, the last page is the
  // forecast page.
  currentPage = PAGE_LAST;
  tft.fillScreen(kUntouched);
  drawLastPage();
  keepFrame("weather_forecast");
  expectFrame("WEATHER FORECAST", "Next days - Just now");
  const struct {
    const char *day, *range, *detail;
  } rows[] = {{"FRIDAY", "8/17 C", "Light rain 75%"},
              {"SATURDAY", "10/19 C", "Clear sky"},
              {"SUNDAY", "7/16 C", "Scattered clouds 100%"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Rows start at y 156 and are 86 px apart.
    const int y = 156 + 86 * i;
    EXPECT_TRUE(frameShowsText(rows[i].day, 2, 0, 60, y + 16, theme.accent, dayFill()));
    EXPECT_TRUE(frameShowsText(rows[i].range, 2, 0, 290, y + 20, theme.text, dayFill()));
    EXPECT_TRUE(frameShowsText(rows[i].detail, 2, 0, 290, y + 54, theme.subtext, dayFill()));
    EXPECT_TRUE(pixelIs(60, y + 12, mix565(theme.accent, kWhite, 0.10f))) << "the accent bar";
  }
  // The smaller icon at the row's icon place, under the accent bar drawn again.
  EXPECT_EQ(countColorIn(185, 172, 32, 30, kRed), 32 * 30);
  EXPECT_EQ(countColorIn(40, 156, 720, 76, kRed), 32 * 30);
  // Second row y 242 plus 38; x 185 plus half of 32. Saturday has no file.
  EXPECT_TRUE(frameShowsText("WX", 2, 4, 217, 280, theme.accent, dayFill()));
  EXPECT_TRUE(frameShowsText("Current 22 C  Broken clouds", 2, 0, 45, 408, theme.subtext, softPanel()));

  // Without a valid reading, the summary line gives the data source instead of the current
  // temperature.
  weatherState.valid = false;
  drawForecast();
  EXPECT_TRUE(frameShowsText("Forecast from OpenWeather 5-day / 3-hour data", 2, 0, 45, 408, theme.subtext,
                             softPanel()));
}

// Same table pattern as the live page. Setup hints, waiting, fetching and the error wordings are
// checked on the forecast page.
TEST_F(WeatherPagesTest, ForecastPageTellsWhyThereAreNoDays) {
  struct Case {
    const char* name;
    void (*arrange)();
    String status;
    std::vector<Spot> spots;
    bool failed = false;
  };
  const uint16_t p2 = theme.panel2;
  const Case cases[] = {
      {"switched off",
       [] { cfg.weatherEnabled = false; },
       "Configure OpenWeather in Web UI",
       {{"Weather is disabled", 2, 4, 400, 232, theme.warn, p2},
        {"Enable it in Web UI > Settings > Weather", 2, 4, 400, 288, theme.subtext, p2}}},
      {"no position",
       [] { cfg.weatherLon = ""; },
       "Configure OpenWeather in Web UI",
       {{"Weather setup incomplete", 2, 0, 70, 192, theme.warn, p2},
        {"Add latitude, longitude and API key.", 2, 0, 70, 244, theme.subtext, p2},
        {"Forecast uses OpenWeather 5-day data.", 2, 0, 70, 284, theme.subtext, p2}}},
      {"before any fetch",
       [] {},
       "Next days - Waiting",
       {{"No forecast data yet", 2, 4, 400, 220, theme.warn, p2},
        {"Tap REFRESH or wait for auto update", 2, 4, 400, 272, theme.subtext, p2}}},
      {"fetching",
       [] { weatherState.fetchInProgress = true; },
       "Next days - Fetching...",
       {{"Fetching forecast...", 2, 4, 400, 220, theme.good, p2}}},
      {"error",
       [] { weatherState.forecastError = "Forecast: HTTP 500"; },
       "Next days - Waiting",
       {{"Forecast: HTTP 500", 2, 4, 400, 272, watchFailureColor(), p2}}},
      {"code only",
       [] { weatherState.forecastLastHttpCode = 429; },
       "Next days - Waiting",
       {{"Forecast: HTTP 429", 2, 4, 400, 272, watchFailureColor(), p2}}},
      {"no answer, in the weather page's words",
       [] { weatherState.forecastLastHttpCode = -2; },
       "Next days - Waiting",
       {{"Forecast: No answer", 2, 4, 400, 272, watchFailureColor(), p2}}},
      {"refused key",
       [] {
         weatherState.forecastError = "Forecast: HTTP 401: Invalid API key";
         weatherState.forecastFailure = failure(401, "unauthorized.json");
       },
       "Forecast: HTTP 401: Invalid API key",
       {{"Forecast: HTTP 401: Invalid API key", 2, 4, 400, 272, watchFailureColor(), p2}},
       true},
      {"reading refused so no forecast asked",
       [] { weatherState.readingFailure = failure(404, "city_not_found.json"); },
       "Update failed: HTTP 404: city not found",
       {{"No forecast data yet", 2, 4, 400, 220, theme.warn, p2}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg.weatherEnabled = true;
    // Restored each pass, because the no-position case blanks the longitude.
    cfg.weatherLon = "13.405";
    weatherState = WeatherState();
    c.arrange();
    drawForecast();
    keepFrame(frameName("weather_forecast_", c.name));
    expectFrame("WEATHER FORECAST", c.status, c.failed);
    for (const Spot& s : c.spots) EXPECT_TRUE(frameShowsText(s.text, s.font, s.datum, s.x, s.y, s.fg, s.bg)) << s.text;
  }
}

// Traced from the table. A file without size serves any size, and at 64 it beats a 24 px file. A
// single file larger than asked is still taken. At 40, the 32 px file wins over the 64. At 31, the
// 32 px file loses to the 24, so a file larger than asked loses to a smaller one. Codes are
// trimmed. A day code does not match a night file. Codes that are too short, blank, path-like,
// dotted or too long give an empty path.
TEST_F(WeatherPagesTest, IconsAreFoundNearestTheSize) {
  struct Case {
    std::vector<std::string> files;
    const char* code;
    uint8_t size;
    const char* path;
  } cases[] = {
      {{"10.png"}, "10d", 64, "/weather/10.png"},
      {{"10.png", "10_24.png"}, "10d", 64, "/weather/10.png"},
      {{"04n_64.png"}, "04n", 24, "/weather/04n_64.png"},
      {{"10d_32.png", "10_64.png"}, "10d", 64, "/weather/10_64.png"},
      {{"10d_32.png", "10_64.png"}, "10d", 40, "/weather/10d_32.png"},
      {{"10d_32.png", "10_24.png"}, "10d", 31, "/weather/10_24.png"},
      {{"10d.png"}, " 10d ", 0, "/weather/10d.png"},
      {{"10d.png"}, "10n", 64, ""},
      {{"1.png"}, "1", 64, ""},
      {{}, " ", 64, ""},
      {{"10.png"}, "10d/../../config", 64, ""},
      {{"10.png"}, "10/..", 64, ""},
      {{"10.png"}, "10d.", 64, ""},
      {{"10.png"}, "10dd1", 64, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + std::string(" ") + std::to_string(c.size));
    for (const std::string& f : c.files) icon(f);
    EXPECT_EQ(weatherIconPathForCodeSized(c.code, c.size), c.path);
    // Removed so the next case finds only its own files.
    for (const std::string& f : c.files) remove(("sdcard/weather/" + f).c_str());
  }
  // Slot 1 holds an icon code, but forecastCount is 1. The lookup must go by the count, not by
  // what the slots contain.
  weatherState.forecastCount = 1;
  weatherState.forecast[0].icon = "10d";
  weatherState.forecast[1].icon = "10d";
  icon("10d.png");
  EXPECT_EQ(weatherForecastIconPath(0, 0), "/weather/10d.png");
  EXPECT_EQ(weatherForecastIconPath(1, 0), "") << "beyond the days there are";
  EXPECT_EQ(weatherForecastIconPath(200, 0), "");
}

TEST_F(WeatherPagesTest, TheWeatherScreensaverAndTheLivePageShowTheSame) {
  readCurrent();
  readForecast();
  // The weather screensaver draws only when switched on. The checks show the live page's layout at
  // the same places.
  cfg.wxscreensaverEnabled = true;
  tft.fillScreen(kUntouched);
  drawScreensaver(true);
  keepFrame("weather_screensaver");
  EXPECT_TRUE(frameShowsText("WEATHER WATCH", 2, 0, 45, 90, theme.accent, softPanel()));
  EXPECT_TRUE(frameShowsText("22 C", 4, 0, 255, 202, theme.good, heroFill()));
  EXPECT_TRUE(frameShowsText("FRIDAY", 2, 0, 55, 342, theme.accent, dayFill()));

  tft.fillScreen(kUntouched);
  // Dispatches on the watch source set in SetUp, so it reaches the weather live page.
  drawLivePage();
  EXPECT_TRUE(frameShowsText("22 C", 4, 0, 255, 202, theme.good, heroFill())) << "the dispatcher's page";
}

// Plain test without fixture: the headless panel counts as the large one. Font 2 and 64 px icons
// match the sizes the page tests above assume.
TEST(WatchFontsTest, TheLargePanelTakesTheLargerFonts) {
  EXPECT_TRUE(displayUsesLargeHamqslFonts());
  EXPECT_EQ(hamqslSmallTextFont(), 2);
  EXPECT_EQ(weatherSmallTextFont(), 2);
  EXPECT_EQ(aprsSmallTextFont(), 2);
  EXPECT_EQ(svxlinkSmallTextFont(), 2);
  EXPECT_EQ(weatherIconUiSize(), 64);
}

}  // namespace
