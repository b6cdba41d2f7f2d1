// The weather source: its scanner, the replies read into records, the
// forecast fold, the texts, the node-position takeover, the URLs and the
// fetches against the fixture server standing in for the weather service.
#include "sources/watch/weather_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../fetch_turns.h"
#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "reply_cost.h"
#include "reply_shapes.h"
#include "sources/dashboard_poll.h"
#include "sources/dmr_user_lookup.h"
#include "sources/json_scanner.h"
#include "sources/watch/weather_json.h"
#include "sources/watch/weather_parse.h"
#include "state/canonical_values.h"
#include "state/status_helpers.h"
#include "temp_dir.h"

namespace {

const char kWeatherPath[] = "/data/2.5/weather";
const char kForecastPath[] = "/data/2.5/forecast";
const char kBaseVar[] = "QUORREL_DESKTOP_WEATHER_API_BASE";

// 2031-05-01 at 20:30, 21:30 and 22:30 UTC: 22:30, 23:30 and 00:30 in the
// fixtures' zone (UTC+2).
constexpr time_t kEvening = 1935433800;
constexpr time_t kBeforeMidnight = 1935437400;
constexpr time_t kAfterMidnight = 1935441000;

String service(const std::string& name) { return String(serviceFixture("weather/" + name)); }

// "date label low/high pop icon summary" for each folded day.
std::vector<std::string> describe(const WeatherForecastDay* days, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    const WeatherForecastDay& d = days[i];
    out.push_back((d.date + " " + d.dayLabel + " " + String(static_cast<long>(lroundf(d.tempMinC))) + "/" +
                   String(static_cast<long>(lroundf(d.tempMaxC))) + " " + String(d.popPercent) + " " + d.icon + " " +
                   d.summary)
                      .str());
  }
  return out;
}

// Forgets a forecast asked for by an earlier test's good reading.
void dropPendingForecast() {
  if (!weatherForecastDue()) return;
  FetchPlan plan;
  planWeatherForecastFetch(plan);
}

class WeatherSourceTest : public DashboardServerTest<SketchStateTest> {
protected:
  void SetUp() override {
    savedWeather_ = weatherState;
    savedLat_ = svxlinkLat;
    savedLon_ = svxlinkLon;
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
    cfg.weatherEnabled = true;
    cfg.weatherLat = "52.52";
    cfg.weatherLon = "13.405";
    cfg.weatherApiKey = "k3y";
    svxlinkLat = "";
    svxlinkLon = "";
    resetWeatherPositionTakeover();
    dropPendingForecast();
    weatherState = WeatherState();
    setenv(kBaseVar, ("http://" + server_->host()).c_str(), 1);
    wifiOk = true;
    footerText = "";
    diagnosticsState = DiagnosticsState();
    testClockSet(0xFFFFF000u);  // fetches run across the wrap of millis()
  }
  void TearDown() override {
    unsetenv(kBaseVar);
    unsetenv("QUORREL_DESKTOP_HTTP_TRACE");
    dropPendingForecast();
    weatherState = savedWeather_;
    svxlinkLat = savedLat_;
    svxlinkLon = savedLon_;
    resetWeatherPositionTakeover();
    SketchStateTest::TearDown();
  }

  static std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const DashboardServer::Request& r : server_->requests()) out.push_back(r.path);
    return out;
  }
  // A weather reply by its name in the fixtures' weather folder, or any
  // fixture by a name with a folder.
  static std::string fixtureName(const char* file) {
    const std::string name = file;
    return name.find('/') == std::string::npos ? "services/weather/" + name : name;
  }
  static void serveWeather(const char* file, int status = 200) {
    ASSERT_TRUE(server_->serve(kWeatherPath, fixtureName(file), status));
  }
  static void serveForecast(const char* file, int status = 200) {
    ASSERT_TRUE(server_->serve(kForecastPath, fixtureName(file), status));
  }
  // The service's replies to one fetch: the reading's, then its forecast's.
  struct Replies {
    const char* weatherFile;
    int weatherStatus;
    const char* forecastFile;
    int forecastStatus;
  };
  static void serveOnly(const Replies& r) {
    ASSERT_TRUE(server_->reset());
    serveWeather(r.weatherFile, r.weatherStatus);
    serveForecast(r.forecastFile, r.forecastStatus);
  }

  ScopedTempWorkingDir dir_;  // trace lines go to a log of its own

private:
  WeatherState savedWeather_;
  String savedLat_, savedLon_;
};

// ---- scanner ----

TEST(WeatherJsonTest, TheWeatherScannerTakesTheFirstHitWhereTheDataScannerSearchesOn) {
  const String reply = R"({"weather":[{"main":"Clouds"}],"main":{"temp":21.5}})";
  String object;
  EXPECT_FALSE(weatherJsonGetObject(reply, "main", object)) << "the first \"main\" holds a text";
  std::string data;
  ASSERT_TRUE(desktopDataJsonGetObject(reply.str(), "main", data));
  EXPECT_EQ(data, R"({"temp":21.5})");
  String value;
  ASSERT_TRUE(weatherJsonGetValue(reply, "main", value));
  EXPECT_EQ(value, "Clouds");

  struct Case {
    const char* json;
    const char* key;
    int from;
    bool found;
    const char* value;
  } cases[] = {
      {R"({"a": "x\"y\\z\/w"})", "a", 0, true, "x\"y\\z/w"},
      {R"({"a":"tab\there\nnext"})", "a", 0, true, "tab\there\nnext"},
      {R"({"a":"\u00dcberwiegend bew\u00f6lkt"})", "a", 0, true,
       "\xc3\x9c"
       "berwiegend bew\xc3\xb6lkt"},
      {R"({"a":"\ud83c\udf27 \u0041"})", "a", 0, true, "\xf0\x9f\x8c\xa7 A"},  // a surrogate pair is one letter
      {R"({"a":""})", "a", 0, true, ""},
      {R"({"a":"open)", "a", 0, false, ""},
      {R"({"a": 12.5 ,"b":1})", "a", 0, true, "12.5"},
      {R"({"a":null})", "a", 0, true, "null"},
      {R"({"a":   })", "a", 0, false, ""},
      {R"({"a":{"b":1,"c":2}})", "a", 0, true, "{\"b\":1"},  // a container is cut at its first comma
      {"{\"a\":7\r\n}", "a", 0, true, "7"},
      {R"({"x":"a","y":5})", "a", 0, true, "5"},  // "a" as a value matches: the next ":" is y's
      {R"({"a":1,"b":{"a":2}})", "a", 7, true, "2"},
      {R"({"a":1})", "a", -1, false, ""},
      {R"({"a":1})", "a", 7, false, ""},
      {R"({"a" 1})", "a", 0, false, ""},
      {R"({"ab":1})", "a", 0, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    String out = "before";
    EXPECT_EQ(weatherJsonGetValue(String(c.json), c.key, out, c.from), c.found);
    if (c.found) {
      EXPECT_EQ(out, c.value);
    }
  }

  float f = 9.0f;
  EXPECT_FALSE(weatherJsonGetFloat(String(R"({"pop":""})"), "pop", f));
  EXPECT_FALSE(weatherJsonGetFloat(String(R"({"x":1})"), "pop", f));
  EXPECT_EQ(f, 9.0f);
  EXPECT_TRUE(weatherJsonGetFloat(String(R"({"pop":0.35})"), "pop", f));
  EXPECT_FLOAT_EQ(f, 0.35f);
}

TEST(WeatherJsonTest, ContainersAreCutByTheirOwnBracketsOutsideStrings) {
  const String list = R"([{"a":"}{","n":{"x":[1,{"y":2}]}}, {"b":"\"}"} ,{"c":3}])";
  std::vector<std::string> objects;
  int pos = 0;
  String object;
  while (weatherJsonNextObject(list, pos, object)) objects.push_back(object.str());
  EXPECT_EQ(objects, (std::vector<std::string>{R"({"a":"}{","n":{"x":[1,{"y":2}]}})", R"({"b":"\"}"})",
                                               R"({"c":3})"}));
  EXPECT_EQ(pos, static_cast<int>(list.length()) - 1);

  String out;
  int end = 0;
  ASSERT_TRUE(weatherJsonExtractContainerAt(String("  [1,[2],\"]\"] tail"), 0, '[', ']', out, &end));
  EXPECT_EQ(out, "[1,[2],\"]\"]");
  EXPECT_EQ(end, 13);
  EXPECT_FALSE(weatherJsonExtractContainerAt(String("{\"a\":{1}"), 0, '{', '}', out));
  EXPECT_FALSE(weatherJsonExtractContainerAt(String("x{}"), 0, '{', '}', out));
  EXPECT_FALSE(weatherJsonGetArray(String(R"({"list":{"a":1}})"), "list", out));
  EXPECT_TRUE(weatherJsonGetArray(String(R"({"list" : [ {"a":1} ]})"), "list", out));
  EXPECT_EQ(out, R"([ {"a":1} ])");
  EXPECT_EQ(weatherJsonSkipWs(String(" \t\r\nx"), 0), 4);
  EXPECT_EQ(weatherJsonSkipWs(String("  "), 0), 2);
}

// ---- current weather ----

TEST(WeatherReplyTest, CurrentRepliesFillTheReading) {
  struct Case {
    const char* file;
    float temp, feels, low, high, wind;
    int deg, humidity, pressure, visibility;
    const char *icon, *summary, *description, *location;
  } cases[] = {
      // The real key order: "main" inside "weather" comes before the "main" object.
      {"current.json", 21.56f, 21.23f, 20.01f, 23.34f, 4.12f, 250, 53, 1016, 10000, "04d", "Clouds", "broken clouds",
       "Berlin"},
      // No wind, no feels-like or range, no description, no visibility.
      {"current_sparse.json", -3.5f, -3.5f, -3.5f, -3.5f, 0, 0, 88, 1031, 0, "01n", "Clear", "Clear", "Bielefeld"},
      // No "weather" at all and a blank place.
      {"current_no_conditions.json", 12, 11, 10.6f, 13.1f, 2, 90, 0, 0, 800, "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WeatherState s;
    s.icon = "stale";
    s.valid = false;
    ASSERT_EQ(readCurrentWeather(service(c.file), s), CurrentWeatherRead::kRead);
    EXPECT_FLOAT_EQ(s.tempC, c.temp);
    EXPECT_FLOAT_EQ(s.feelsLikeC, c.feels);
    EXPECT_FLOAT_EQ(s.tempMinC, c.low);
    EXPECT_FLOAT_EQ(s.tempMaxC, c.high);
    EXPECT_FLOAT_EQ(s.windSpeedMs, c.wind);
    EXPECT_EQ(s.windDeg, c.deg);
    EXPECT_EQ(s.humidity, c.humidity);
    EXPECT_EQ(s.pressureHpa, c.pressure);
    EXPECT_EQ(s.visibilityM, c.visibility);
    EXPECT_EQ(s.icon, c.icon);
    EXPECT_EQ(s.summary, c.summary);
    EXPECT_EQ(s.description, c.description);
    EXPECT_EQ(s.location, c.location);
    EXPECT_FALSE(s.valid) << "validity is the caller's to set";
  }
}

TEST_F(WeatherSourceTest, RefusedCurrentRepliesChangeNothing) {
  setCurrentWatchSource(WATCH_WEATHER);  // its footers show on its own pages
  ASSERT_TRUE(desktopParseWeatherResponseRaw(service("current.json")));
  const uint32_t success = weatherState.lastSuccessMillis;
  EXPECT_EQ(success, millis());
  testClockAdvance(5000);
  struct Case {
    const char* file;
    const char* footer;
    const char* trace;
  } cases[] = {
      {"current_no_main.json", "Weather JSON: main missing", "main object missing. Snippet: {\"coord\""},
      {"current_no_temp.json", "Weather JSON: temp missing", "main.temp missing. Main snippet: {\"feels_like\""},
      {"unauthorized.json", "Weather JSON: main missing", "Snippet: {\"cod\":401"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    footerText = "";
    lastInteractionMillis = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(desktopParseWeatherResponseRaw(service(c.file)));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(footerText, c.footer);
    EXPECT_EQ(lastInteractionMillis, millis()) << "the footer counts as screen activity";
    EXPECT_NE(out.find(c.trace), std::string::npos) << out;
    EXPECT_TRUE(weatherState.valid);
    EXPECT_FLOAT_EQ(weatherState.tempC, 21.56f);
    EXPECT_FLOAT_EQ(weatherState.feelsLikeC, 21.23f);
    EXPECT_EQ(weatherState.location, "Berlin");
    EXPECT_EQ(weatherState.lastSuccessMillis, success);
  }
}

// The service's error replies in its real shapes: "cod" is a number in one
// and a text in another; a gateway in front answers with a page of its own.
TEST(WeatherReplyTest, ErrorRepliesGiveTheServicesOwnWords) {
  const struct {
    const char* name;
    std::string body;
    const char* message;
  } replies[] = {
      {"401, cod a number", serviceFixture("weather/unauthorized.json"),
       "Invalid API key. Please see https://openweathermap.org/faq#error401 for more info."},
      {"404, cod a text", serviceFixture("weather/city_not_found.json"), "city not found"},
      {"400 with parameters", R"({"cod":"400","message":"wrong latitude","parameters":["lat"]})", "wrong latitude"},
      {"blanks and escapes", "\r\n {\"cod\":500, \"message\" : \"  say \\\"no\\\"\\u0021 \"}", "say \"no\"!"},
      {"no message", R"({"cod":"500"})", ""},
      {"message not a text", R"({"cod":429,"message":null})", ""},
      {"\"message\" only as a value", R"({"cod":500,"error":"message","x":"y"})", ""},
      {"not JSON", "Internal Server Error", ""},
      {"a list", R"(["message","x"])", ""},
      {"HTML page", serviceFixture("weather/bad_gateway.html"), ""},
      {"empty", "", ""},
  };
  for (const auto& r : replies) EXPECT_EQ(weatherErrorMessage(String(r.body)), r.message) << r.name;

  const String key = weatherErrorMessage(service("unauthorized.json"));
  const struct {
    int code;
    String message;
    const char* text;
  } failures[] = {
      {401, key, "HTTP 401: Invalid API key"},  // its first sentence; the rest points to the service's help
      {404, "city not found", "HTTP 404: city not found"},
      {503, "", "HTTP 503"},
      {500, "Internal error.", "HTTP 500: Internal error."},
      {-2, "", "No answer"},
      {0, "", "No answer"},
      {-1, "", "Request not started"},
      {200, "", "Unreadable reply"},
      {200, "Forecast list missing", "Forecast list missing"},
  };
  for (const auto& f : failures) {
    WeatherFailure failure;
    failure.failed = true;
    failure.httpCode = f.code;
    failure.message = f.message;
    EXPECT_EQ(weatherFailureText(failure), f.text) << f.code;
  }
}

// ---- forecast ----

TEST(WeatherForecastTest, SamplesFoldIntoTheDaysAfterToday) {
  const std::vector<std::string> may2to4 = {
      "2031-05-02 FRIDAY 8/17 75 10d light rain",
      "2031-05-03 SATURDAY 10/19 0 01d clear sky",
      "2031-05-04 SUNDAY 7/16 100 03d scattered clouds",
  };
  const std::vector<std::string> may3to5 = {
      "2031-05-03 SATURDAY 10/19 0 01d clear sky",
      "2031-05-04 SUNDAY 7/16 100 03d scattered clouds",
      "2031-05-05 MONDAY 9/18 90 13d light snow",
  };
  struct Case {
    const char* name;
    const char* file;
    time_t now;
    std::vector<std::string> days;
  } cases[] = {
      // One sample of the evening left, then eight a day: the fifth day is not taken.
      {"evening", "forecast.json", kEvening, may2to4},
      // Just before local midnight the UTC list already starts with tomorrow: it stays.
      {"before midnight", "forecast_from_midnight.json", kBeforeMidnight, may2to4},
      {"after midnight", "forecast_from_midnight.json", kAfterMidnight, may3to5},
      // Without a set clock the first sample's date stands for today.
      {"no clock, evening", "forecast.json", 0, may2to4},
      {"no clock, from midnight", "forecast_from_midnight.json", 0, may3to5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WeatherForecastFold fold;
    EXPECT_TRUE(foldWeatherForecast(service(c.file), c.now, 5.0f, fold));
    EXPECT_EQ(describe(fold.days, fold.count), c.days);
    EXPECT_EQ(fold.error, "");
    for (int i = 0; i < fold.count; ++i) EXPECT_TRUE(fold.days[i].valid);
    EXPECT_EQ(fold.days[0].sampleScore, 0) << "the noon sample gave icon and text";
  }
}

TEST(WeatherForecastTest, OddRepliesAndSamples) {
  auto sample = [](const char* when, const std::string& rest) {
    return std::string("{\"dt_txt\":\"") + when + "\"" + rest + "}";
  };
  const std::string weather9 =
      R"(,"main":{"temp":4,"temp_min":3,"temp_max":6},"weather":[{"main":"Mist","icon":"50d"}])";
  const std::string weather15 = R"(,"main":{"temp":9},"weather":[{"description":"haze","icon":"50n"}])";
  struct Case {
    const char* name;
    std::string reply;
    bool ok;
    std::vector<std::string> days;
    const char* error;
    time_t now = kEvening;
  } cases[] = {
      {"09:00 and 15:00 tie: the earlier wins",
       "{\"list\":[" + sample("2031-05-02 09:00:00", weather9 + ",\"pop\":0.2") + "," +
           sample("2031-05-02 15:00:00", weather15 + ",\"pop\":0.05") + "]}",
       true, {"2031-05-02 FRIDAY 3/9 20 50d Mist"}, ""},
      {"samples without temperatures take the current one",
       "{\"list\":[" + sample("2031-05-02 12:00:00", "") + "," + sample("2031-05-02 15:00:00", ",\"pop\":1.2") + "]}",
       true, {"2031-05-02 FRIDAY 5/5 100  "}, ""},
      {"short or missing times are skipped",
       "{\"list\":[" + sample("2031-05-02 1", weather9) + ",{\"main\":{\"temp\":1}}," +
           sample(" 2031-05-03 12:00:00 ", weather15) + "]}",
       true, {"2031-05-03 SATURDAY 9/9 0 50n haze"}, ""},
      {"only today", std::string(serviceFixture("weather/forecast_one_day.json")), false, {},
       "No next-day forecast found", kEvening + 86400},
      {"only today, no clock", std::string(serviceFixture("weather/forecast_one_day.json")), false, {},
       "No next-day forecast found", 0},
      {"only tomorrow", std::string(serviceFixture("weather/forecast_one_day.json")), true,
       {"2031-05-02 FRIDAY 8/17 75 10d light rain"}, ""},
      {"no list", std::string(serviceFixture("weather/forecast_no_list.json")), false, {},
       "Forecast list missing"},
      {"first \"list\" is a text", R"({"message":"list","cnt":1,"list":[]})", false, {}, "Forecast list missing"},
      {"empty list", R"({"list":[]})", false, {}, "No next-day forecast found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WeatherForecastFold fold;
    EXPECT_EQ(foldWeatherForecast(String(c.reply), c.now, 5.0f, fold), c.ok);
    EXPECT_EQ(describe(fold.days, fold.count), c.days);
    EXPECT_EQ(fold.error, c.error);
  }
}

// However the service fills a forecast, folding it costs about what the same
// reply costs with a long text in a sample it reads: each sample is walked
// once for all its keys, and one without a quote is passed over.
TEST(WeatherForecastTest, NoShapeCostsMoreThanALongSample) {
  ReplyCostCase c;
  c.real = serviceFixture("weather/forecast.json");
  // The noon sample's words, which give the day its summary.
  c.padAfter = "1935489600,\"main\":{\"temp\":16.4,\"feels_like\":15.6,\"temp_min\":16.0,\"temp_max\":16.7,"
               "\"pressure\":1014,\"sea_level\":1014,\"grnd_level\":1009,\"humidity\":71,\"temp_kf\":-0.42},"
               "\"weather\":[{\"id\":803,\"main\":\"Rain\",\"description\":\"";
  c.runAfter = {"\"list\":[", "\"list\":[{"};
  c.own = {"\"list\":", "\"dt_txt\":", "\"main\":", "\"pop\":", "\"weather\":", "\"temp\":", "\"main\"",
           "{}", "{},", "{\"a\":1},", "{\"dt_txt\":\"2031-05-03 12:00:00\"},", "d", "m"};
  c.read = [](const String& reply) {
    WeatherForecastFold fold;
    foldWeatherForecast(reply, kEvening, 5.0f, fold);
  };
  // A run of a key the reader knows costs a look-up per key, two or three times
  // letters: this bound holds those and anything that grows with the reply.
  c.bound = 6.0;
  expectNoShapeCostlierThanPadded(c);
  // A search per key shows in empty strings inside the noon sample's main
  // object, where the sample's keys and the object's are sought: one walk
  // passes them at a fraction of the letters' cost, a search per key that stops
  // at each quote (as std::string::find does) stops there once per key.
  expectEmptyStringsCostLittle(c, "1935489600,\"main\":{", 1.0);
}

TEST(WeatherReplyTest, NoShapeCostsMoreThanALongDescription) {
  ReplyCostCase c;
  c.real = serviceFixture("weather/current.json");
  c.padAfter = "\"description\":\"";
  c.runAfter = {"{\"coord\":", "\"main\":{", "\"weather\":[{"};
  c.own = {"\"main\":", "\"weather\":", "\"wind\":", "\"temp\":", "\"humidity\":", "\"visibility\":",
           "\"name\":", "\"icon\":", "\"description\":", "{}", "m", "t"};
  c.read = [](const String& reply) {
    WeatherState state;
    readCurrentWeather(reply, state);
  };
  c.bound = 6.0;  // as the forecast's, for runs of its keys
  expectNoShapeCostlierThanPadded(c);
  // Inside the main object the reply's keys and the object's are sought.
  expectEmptyStringsCostLittle(c, "\"main\":{", 1.0);
}

// ---- texts ----

TEST(WeatherTextTest, DayLabelsAndCompassPoints) {
  const struct {
    const char* date;
    const char* label;
  } dates[] = {
      {"2024-02-29", "THURSDAY"}, {"1970-01-01", "THURSDAY"}, {"2031-05-04", "SUNDAY"}, {"2024-02-31", "SATURDAY"},
      {"1969-12-31", "DAY"},      {"2024-13-01", "DAY"},      {"2024-00-10", "DAY"},    {"2024-05-32", "DAY"},
      {"date", "DAY"},            {"", "DAY"},                {"2024/05/01", "DAY"},    {"99999999999-01-01", "DAY"},
  };
  for (const auto& d : dates) EXPECT_EQ(weatherForecastDayLabelFromDate(d.date), d.label) << d.date;

  const struct {
    int deg;
    const char* point;
  } points[] = {{0, ""},    {-5, ""},   {1, "N"},    {22, "N"},   {23, "NE"},  {90, "E"},         {157, "SE"},
                {158, "S"}, {247, "SW"}, {292, "W"}, {337, "NW"}, {338, "N"}, {360, "N"},        {382, "N"},
                {383, "NE"}, {2147483647, "SE"}};
  for (const auto& p : points) EXPECT_EQ(weatherCompassDirectionText(p.deg), p.point) << p.deg;

  EXPECT_EQ(weatherForecastSummaryShort("  light rain "), "Light rain");
  EXPECT_EQ(weatherForecastSummaryShort("   "), "Forecast");
}

TEST_F(WeatherSourceTest, TextsFollowTheReading) {
  EXPECT_EQ(weatherDetailSummary(), "");
  EXPECT_EQ(weatherWindText(), "-");
  EXPECT_EQ(weatherVisibilityText(), "-");
  weatherState.valid = true;
  const struct {
    float speed;
    int deg;
    const char* text;
  } winds[] = {{2.0f, 90, "7.2 km/h E"}, {3.5f, 0, "13 km/h"}, {10.0f, 350, "36 km/h N"}, {0, 0, "0.0 km/h"},
               {2.77f, 200, "10.0 km/h S"}};
  for (const auto& w : winds) {
    weatherState.windSpeedMs = w.speed;
    weatherState.windDeg = w.deg;
    EXPECT_EQ(weatherWindText(), w.text) << w.speed;
  }
  const struct {
    int metres;
    const char* text;
  } sights[] = {{10000, "10.0 km"}, {1000, "1.0 km"}, {999, "999 m"}, {0, "-"}, {-1, "-"}};
  for (const auto& v : sights) {
    weatherState.visibilityM = v.metres;
    EXPECT_EQ(weatherVisibilityText(), v.text) << v.metres;
  }
  const struct {
    const char *description, *summary, *text;
  } summaries[] = {{"broken clouds", "Clouds", "Broken clouds"},
                   {"  ", " rain ", "Rain"},
                   {"", "", "Weather updated"}};
  for (const auto& s : summaries) {
    weatherState.description = s.description;
    weatherState.summary = s.summary;
    EXPECT_EQ(weatherDetailSummary(), s.text);
  }

  // The status line: the age of the last good reading until an attempt fails;
  // then what failed, the reading before the forecast; a fetch under way first.
  weatherState = WeatherState();
  EXPECT_EQ(weatherLastUpdatedText(), "Updated Waiting");
  EXPECT_EQ(weatherLastUpdatedText("Next days - "), "Next days - Waiting");
  weatherState.lastSuccessMillis = millis();
  testClockAdvance(125000);
  EXPECT_EQ(weatherLastUpdatedText(), "Updated 2m ago");
  EXPECT_FALSE(weatherLastAttemptFailed());
  weatherState.forecastFailure = {true, -2, ""};
  EXPECT_EQ(weatherLastUpdatedText(), "Forecast: No answer");
  weatherState.readingFailure = {true, 404, "city not found"};
  EXPECT_EQ(weatherLastUpdatedText("Next days - "), "Update failed: HTTP 404: city not found");
  EXPECT_TRUE(weatherLastAttemptFailed());
  weatherState.fetchInProgress = true;
  EXPECT_EQ(weatherLastUpdatedText(), "Updated Fetching...");
  EXPECT_FALSE(weatherLastAttemptFailed()) << "the new attempt may fare better";
}

// ---- configuration, position and URLs ----

TEST_F(WeatherSourceTest, TheSvxlinkNodePositionIsTakenOver) {
  struct Step {
    const char *lat, *lon;
    const char *weatherLat, *weatherLon;
    bool validAfter;
    bool logged;
  } steps[] = {
      {"52.10", "8.70", "52.10", "8.70", true, false},   // the first one, silently
      {"52.13", "8.72", "52.10", "8.70", true, false},   // less than 0.04 both ways
      {"52.15", "8.70", "52.15", "8.70", false, true},   // far enough in latitude
      {"52.15", "8.64", "52.15", "8.64", false, true},   // and in longitude
      {"", "8.00", "52.15", "8.64", true, false},        // half a position is none
      {"52.9<b>", "8.0", "52.15", "8.64", true, false},  // from a dashboard page, not a number
      {"95.00", "8.0", "52.15", "8.64", true, false},    // beyond the pole
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.lat) + "/" + s.lon);
    svxlinkLat = s.lat;
    svxlinkLon = s.lon;
    weatherState.valid = true;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(weatherConfigured());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(cfg.weatherLat, s.weatherLat);
    EXPECT_EQ(cfg.weatherLon, s.weatherLon);
    EXPECT_EQ(weatherState.valid, s.validAfter);
    const std::string line = std::string("[Weather] new coodinates ") + s.lat + " " + s.lon + " \n";
    EXPECT_EQ(out.find(line) != std::string::npos, s.logged) << out;
  }
  EXPECT_EQ(server_->requests().size(), 0u) << "the takeover starts no fetch";
}

TEST_F(WeatherSourceTest, UrlsCarryOnlyCoordinatesAndEncodeEveryValue) {
  const std::string base = "http://" + server_->host();
  struct Case {
    const char *lat, *lon, *key;
    std::string query;  // "" when there is no URL
  } cases[] = {
      {"52.52", "13.405", "k3y", "lat=52.52&lon=13.405&units=metric"},
      {" -33.9 ", "+151.2", " k3y ", "lat=-33.9&lon=%2B151.2&units=metric"},
      {"52.52", "13.405", "a&b=c#d", "lat=52.52&lon=13.405&units=metric"},
      {"52,52", "13.405", "k3y", ""},
      {"52.52", "13.405&x=1", "k3y", ""},
      {"90.1", "13", "k3y", ""},
      {"52", "180.5", "k3y", ""},
      {"1e1", "13", "k3y", ""},
      {".", "13", "k3y", ""},
      {"52.52", "13.405", "  ", ""},
      {"  ", "13.405", "k3y", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lat) + "|" + c.lon + "|" + c.key);
    cfg.weatherLat = c.lat;
    cfg.weatherLon = c.lon;
    cfg.weatherApiKey = c.key;
    if (c.query.empty()) {
      EXPECT_EQ(weatherRequestUrl(), "");
      EXPECT_EQ(weatherForecastRequestUrl(), "");
      continue;
    }
    const String key = urlEncodeComponent(trimSafe(String(c.key)));
    EXPECT_EQ(weatherRequestUrl(), base + kWeatherPath + "?" + c.query + "&appid=" + key.str());
    EXPECT_EQ(weatherForecastRequestUrl(), base + kForecastPath + "?" + c.query + "&cnt=32&appid=" + key.str());
  }
  cfg.weatherApiKey = "k3y";
  cfg.weatherLat = "52.52";
  cfg.weatherLon = "13.405";
  unsetenv(kBaseVar);
  EXPECT_EQ(weatherRequestUrl(),
            "https://api.openweathermap.org/data/2.5/weather?lat=52.52&lon=13.405&units=metric&appid=k3y");
  setenv(kBaseVar, "http://127.0.0.1:9/", 1);
  EXPECT_EQ(weatherApiBase(), "http://127.0.0.1:9");
  setenv(kBaseVar, "  ", 1);
  EXPECT_EQ(weatherApiBase(), "https://api.openweathermap.org");
  cfg.weatherEnabled = false;
  EXPECT_EQ(weatherRequestUrl(), "");
}

// ---- fetches ----

TEST_F(WeatherSourceTest, AFetchReadsTheWeatherThenItsForecast) {
  serveWeather("current.json");
  serveForecast("forecast.json");
  uiDirty = false;
  EXPECT_TRUE(fetchWeatherUntilDone());
  EXPECT_TRUE(weatherState.valid);
  EXPECT_FALSE(weatherState.fetchInProgress);
  EXPECT_EQ(weatherState.location, "Berlin");
  EXPECT_EQ(weatherState.lastHttpCode, 200);
  EXPECT_EQ(weatherState.lastAttemptMillis, 0xFFFFF000u);
  EXPECT_EQ(weatherState.lastSuccessMillis, 0xFFFFF000u);
  // The fixture's days lie ahead of the real clock: its first evening is not today.
  ASSERT_EQ(weatherState.forecastCount, 3);
  EXPECT_EQ(weatherState.forecast[0].date, "2031-05-01");
  EXPECT_EQ(weatherState.forecast[2].date, "2031-05-03");
  EXPECT_EQ(weatherState.forecastError, "");
  EXPECT_EQ(weatherState.forecastLastHttpCode, 200);
  EXPECT_EQ(weatherState.forecastLastSuccessMillis, 0xFFFFF000u);
  EXPECT_FALSE(weatherForecastDue());
  EXPECT_TRUE(uiDirty);
  EXPECT_EQ(diagnosticsState.weatherOk, 1u);
  EXPECT_EQ(diagnosticsState.lastWeatherHttpCode, 200);

  const std::vector<DashboardServer::Request> seen = server_->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].path, "/data/2.5/weather?lat=52.52&lon=13.405&units=metric&appid=k3y");
  EXPECT_EQ(seen[1].path, "/data/2.5/forecast?lat=52.52&lon=13.405&units=metric&cnt=32&appid=k3y");
  for (const DashboardServer::Request& r : seen) {
    EXPECT_EQ(r.header("Accept"), "application/json");
    EXPECT_FALSE(r.has("X-Display-Token"));
  }
}

TEST_F(WeatherSourceTest, FailuresKeepTheEarlierReading) {
  struct Case {
    const char* name;
    Replies replies;
    bool ok;
    std::vector<std::string> paths;
    int lastCode;
    const char* forecastError;
    uint32_t failures;
    const char* status;  // the pages' status line
  } cases[] = {
      {"bad key",
       {"unauthorized.json", 401, "forecast.json", 200},
       false,
       {kWeatherPath},
       401,
       "",
       1,
       "Update failed: HTTP 401: Invalid API key"},
      {"unknown place",
       {"city_not_found.json", 404, "forecast.json", 200},
       false,
       {kWeatherPath},
       404,
       "",
       1,
       "Update failed: HTTP 404: city not found"},
      {"gateway's own page",
       {"bad_gateway.html", 502, "forecast.json", 200},
       false,
       {kWeatherPath},
       502,
       "",
       1,
       "Update failed: HTTP 502"},
      {"forecast server error",
       {"current.json", 200, "server_error.json", 500},
       true,
       {kWeatherPath, kForecastPath},
       500,
       "Forecast: HTTP 500: Internal server error",
       0,
       "Forecast: HTTP 500: Internal server error"},
      {"forecast key refused",
       {"current.json", 200, "unauthorized.json", 401},
       true,
       {kWeatherPath, kForecastPath},
       401,
       "Forecast: HTTP 401: Invalid API key",
       0,
       "Forecast: HTTP 401: Invalid API key"},
      {"forecast without its list",
       {"current.json", 200, "forecast_no_list.json", 200},
       true,
       {kWeatherPath, kForecastPath},
       200,
       "Forecast list missing",
       0,
       "Forecast list missing"},
      {"forecast not JSON",
       {"current.json", 200, "pistar/poll_status_blank.html", 200},
       true,
       {kWeatherPath, kForecastPath},
       200,
       "Forecast list missing",
       0,
       "Forecast list missing"},
      {"reply without readings",
       {"current_no_main.json", 200, "forecast.json", 200},
       false,
       {kWeatherPath},
       200,
       "",
       1,
       "Update failed: Unreadable reply"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serveOnly(c.replies);
    weatherState = WeatherState();
    weatherState.valid = true;
    weatherState.tempC = 3.0f;
    weatherState.lastSuccessMillis = 77;
    weatherState.forecastError = "";
    // A forecast read before: a failed refetch keeps it, as it keeps the reading.
    weatherState.forecastCount = 1;
    weatherState.forecast[0].valid = true;
    weatherState.forecast[0].dayLabel = "FRIDAY";
    diagnosticsState = DiagnosticsState();
    EXPECT_EQ(quiet([] { return fetchWeatherUntilDone(); }), c.ok);
    std::vector<std::string> got;
    for (const std::string& p : paths()) got.push_back(p.substr(0, p.find('?')));
    EXPECT_EQ(got, c.paths);
    EXPECT_TRUE(weatherState.valid) << "an earlier reading stays";
    if (!c.ok) {
      EXPECT_FLOAT_EQ(weatherState.tempC, 3.0f);
      EXPECT_EQ(weatherState.lastSuccessMillis, 77u);
    }
    EXPECT_EQ(weatherState.lastHttpCode, c.lastCode);
    EXPECT_EQ(weatherState.forecastError, c.forecastError);
    EXPECT_EQ(weatherState.forecastCount, 1) << "the days shown before left";
    EXPECT_EQ(weatherState.forecast[0].dayLabel, "FRIDAY");
    EXPECT_FALSE(weatherState.fetchInProgress);
    EXPECT_EQ(diagnosticsState.weatherFail, c.failures);
    EXPECT_EQ(weatherLastUpdatedText(), c.status);
    EXPECT_EQ(weatherState.failedAttempts, 1);
  }
  // A good reading and forecast clear the failures.
  ASSERT_TRUE(server_->reset());
  serveWeather("current.json");
  serveForecast("forecast.json");
  EXPECT_TRUE(quiet([] { return fetchWeatherUntilDone(); }));
  EXPECT_EQ(weatherLastUpdatedText(), "Updated Just now");
  EXPECT_FALSE(weatherState.forecastFailure.failed);

  // No answer at all: the client's own code; the forecast's own failure without one.
  setenv(kBaseVar, "http://127.0.0.1:1", 1);
  EXPECT_FALSE(quiet([] { return fetchWeatherUntilDone(); }));
  EXPECT_LT(weatherState.lastHttpCode, 0);
  EXPECT_EQ(weatherLastUpdatedText(), "Update failed: No answer");
  EXPECT_TRUE(weatherState.valid) << "the earlier reading stays";
  FetchPlan plan;
  HttpAnswer none[1];
  EXPECT_FALSE(applyWeatherForecastAnswer(plan, none));
  EXPECT_EQ(weatherState.forecastError, "Forecast: No answer");
}

// After a failure the schedule tries again after a minute, then after twice
// as long each time up to the interval; only a good reading and forecast
// bring the interval back. A REFRESH tap asks at once whatever the back-off.
TEST_F(WeatherSourceTest, FailedAttemptsBackOffFromAMinuteToTheInterval) {
  cfg.weatherRefreshMinutes = 10;
  const Replies refused = {"unauthorized.json", 401, "forecast.json", 200};
  const Replies good = {"current.json", 200, "forecast.json", 200};
  struct Step {
    const char* name;
    Replies replies;
    uint32_t nextTryMs;
  } steps[] = {
      {"refused", refused, 60000},
      {"refused again", refused, 120000},
      {"no readings", {"current_no_main.json", 200, "forecast.json", 200}, 240000},
      {"unknown place", {"city_not_found.json", 404, "forecast.json", 200}, 480000},
      {"up to the interval", refused, 600000},
      {"and no further", refused, 600000},
      {"good", good, 600000},
      {"the forecast refused", {"current.json", 200, "unauthorized.json", 401}, 60000},
      {"a good reading alone", {"current.json", 200, "server_error.json", 500}, 120000},
      {"both good", good, 600000},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    serveOnly(s.replies);
    ASSERT_TRUE(weatherRefreshDue());
    ASSERT_TRUE(startWeatherFetch());
    quiet([] { return finishWeatherFetches(); });
    testClockAdvance(s.nextTryMs - 1);
    EXPECT_FALSE(weatherRefreshDue());
    testClockAdvance(1);
    EXPECT_TRUE(weatherRefreshDue());
  }

  // A tap does not wait for the back-off.
  serveWeather("unauthorized.json", 401);
  quiet([] { return fetchWeatherUntilDone(); });
  ASSERT_FALSE(weatherRefreshDue());
  requestWeatherRefresh(false);
  EXPECT_TRUE(weatherFetchOutstanding());
  quiet([] { return finishWeatherFetches(); });

  // A short interval caps the back-off as well.
  cfg.weatherRefreshMinutes = 1;
  quiet([] { return fetchWeatherUntilDone(); });
  ASSERT_GE(weatherState.failedAttempts, 3);
  testClockAdvance(59999);
  EXPECT_FALSE(weatherRefreshDue());
  testClockAdvance(1);
  EXPECT_TRUE(weatherRefreshDue());
}

TEST_F(WeatherSourceTest, NothingIsAskedForWithoutSettingsOrNetwork) {
  struct Case {
    const char* name;
    void (*arrange)();
    const char* forecastError;
  } cases[] = {
      {"switched off", [] { cfg.weatherEnabled = false; }, "Weather setup incomplete"},
      {"no key", [] { cfg.weatherApiKey = " "; }, "Weather setup incomplete"},
      {"no latitude", [] { cfg.weatherLat = ""; }, "Weather setup incomplete"},
      {"offline", [] { WiFi.testSetStatus(WL_DISCONNECTED); }, "Wi-Fi not connected"},
      {"not a coordinate", [] { cfg.weatherLat = "52,52"; }, "Forecast URL missing"},
  };
  serveWeather("current.json");
  serveForecast("forecast.json");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg.weatherEnabled = true;
    cfg.weatherLat = "52.52";
    cfg.weatherApiKey = "k3y";
    WiFi.testSetStatus(WL_CONNECTED);
    c.arrange();
    weatherState = WeatherState();
    weatherState.forecastCount = 2;
    weatherState.forecast[0].valid = true;
    EXPECT_FALSE(quiet([] { return fetchWeatherUntilDone(); }));
    EXPECT_EQ(weatherState.lastAttemptMillis, 0u);
    EXPECT_EQ(weatherState.lastHttpCode, 0);
    EXPECT_FALSE(fetchForecastUntilDone());
    EXPECT_EQ(weatherState.forecastError, c.forecastError);
    EXPECT_EQ(weatherState.forecastCount, 0);
    EXPECT_FALSE(weatherState.forecast[0].valid) << "no stale day stays";
  }
  EXPECT_TRUE(server_->requests().empty());
}

// The schedule asks beside the main cycle: the reading first, its forecast as
// soon as the reading is in, then nothing until the interval has passed.
TEST_F(WeatherSourceTest, TheScheduleRunsTheReadingAndThenTheForecastBesideTheCycle) {
  serveWeather("current.json");
  serveForecast("forecast.json");
  ASSERT_TRUE(weatherRefreshDue()) << "no reading yet";
  ASSERT_TRUE(startWeatherFetch());
  EXPECT_TRUE(weatherFetchOutstanding());
  EXPECT_TRUE(weatherState.fetchInProgress) << "the page can show the fetch";
  EXPECT_FALSE(weatherForecastFetching());
  EXPECT_FALSE(startWeatherFetch()) << "one weather fetch at a time";
  EXPECT_FALSE(startWeatherForecastFetch()) << "the reading brings its own forecast";
  waitForRequests();
  bool ok = false;
  serviceWeatherFetches(&ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(weatherState.valid);
  EXPECT_FALSE(weatherState.fetchInProgress);
  EXPECT_EQ(weatherState.forecastCount, 0);
  EXPECT_TRUE(weatherFetchOutstanding()) << "the forecast is asked for on the same turn";
  EXPECT_FALSE(weatherForecastDue());
  // The forecast's own request shows as a fetch on both pages.
  EXPECT_TRUE(weatherForecastFetching());
  EXPECT_TRUE(weatherFetching());
  EXPECT_EQ(weatherLastUpdatedText("Next days - "), "Next days - Fetching...");
  EXPECT_FALSE(finishWeatherFetches()) << "the forecast brings no second reading";
  EXPECT_EQ(weatherState.forecastCount, 3);
  EXPECT_FALSE(weatherFetching());
  EXPECT_EQ(weatherLastUpdatedText("Next days - "), "Next days - Just now");

  // Not due yet; then due after the interval.
  cfg.weatherRefreshMinutes = 10;
  testClockAdvance(599999);
  EXPECT_FALSE(weatherRefreshDue());
  testClockAdvance(1);
  EXPECT_TRUE(weatherRefreshDue());
  cfg.weatherEnabled = false;
  EXPECT_FALSE(weatherRefreshDue()) << "nothing is due without the setup";
  std::vector<std::string> got;
  for (const std::string& p : paths()) got.push_back(p.substr(0, p.find('?')));
  EXPECT_EQ(got, (std::vector<std::string>{kWeatherPath, kForecastPath}));
}

// An answer asked for under another watch source or other settings is
// dropped, and the attempt does not count: the schedule asks again at once.
TEST_F(WeatherSourceTest, AnAnswerDroppedByASwitchOrAReloadEndsItsFetch) {
  serveWeather("current.json");
  serveForecast("forecast.json");
  for (const char* change : {"switch", "reload"}) {
    SCOPED_TRACE(change);
    weatherState = WeatherState();
    ASSERT_TRUE(startWeatherFetch());
    ASSERT_TRUE(weatherState.fetchInProgress);
    if (std::string(change) == "switch") {
      setCurrentWatchSource(currentWatchSource == WATCH_MMDVM ? WATCH_WEATHER : WATCH_MMDVM);
    } else {
      ++dataSourceGeneration;  // what a load of the settings does
    }
    waitForRequests();
    bool ok = true;
    serviceWeatherFetches(&ok);
    EXPECT_FALSE(weatherFetchOutstanding());
    EXPECT_FALSE(weatherState.valid) << "the answer was dropped";
    EXPECT_FALSE(weatherState.fetchInProgress);
    EXPECT_EQ(weatherState.forecastCount, 0) << "no forecast follows a dropped reading";
    EXPECT_TRUE(weatherRefreshDue()) << "the dropped attempt does not count";
  }
  // The fetch it belonged to is over: the next one is not refused.
  EXPECT_TRUE(fetchWeatherUntilDone());
  EXPECT_TRUE(weatherState.valid);
  EXPECT_FALSE(weatherState.fetchInProgress);
}

// After a save or an arrival on the page the service is asked only when the
// place or key changed or the schedule says so; the forecast tab asks only
// for a forecast it lacks.
TEST_F(WeatherSourceTest, ASaveOrAnArrivalAsksOnlyWhenTheSettingsChangedOrTheDataIsDue) {
  serveWeather("current.json");
  serveForecast("forecast.json");
  cfg.weatherRefreshMinutes = 10;
  ASSERT_TRUE(startWeatherFetchIfStale()) << "no reading yet";
  ASSERT_TRUE(finishWeatherFetches());
  ASSERT_EQ(weatherState.forecastCount, 3);
  const size_t asked = server_->requests().size();
  ASSERT_EQ(asked, 2u);

  struct Step {
    const char* what;
    void (*change)();
    bool asks;
    bool dataKept;
  } steps[] = {
      {"nothing changed", [] {}, false, true},
      {"a shorter interval that has not passed", [] { cfg.weatherRefreshMinutes = 5; }, false, true},
      {"the interval passed", [] { testClockAdvance(5 * 60000); }, true, true},
      {"nothing changed again", [] {}, false, true},
      {"another latitude", [] { cfg.weatherLat = "48.14"; }, true, false},
      {"another key", [] { cfg.weatherApiKey = "0ther"; }, true, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const size_t before = server_->requests().size();
    EXPECT_EQ(startWeatherFetchIfStale(), step.asks);
    EXPECT_EQ(weatherState.valid, step.dataKept) << "another place's reading stays shown";
    EXPECT_EQ(weatherState.forecastCount, step.dataKept ? 3 : 0);
    if (step.asks) {
      ASSERT_TRUE(finishWeatherFetches());
    }
    EXPECT_EQ(server_->requests().size(), before + (step.asks ? 2u : 0u)) << "a reading and its forecast";
    EXPECT_FALSE(startWeatherForecastFetchIfStale()) << "the forecast is in";
  }

  // Without a good reading there is nothing to keep: every arrival asks.
  serveWeather("unauthorized.json", 401);
  weatherState = WeatherState();
  for (int arrival = 0; arrival < 2; ++arrival) {
    ASSERT_TRUE(startWeatherFetchIfStale());
    EXPECT_FALSE(finishWeatherFetches());
  }
  serveWeather("current.json");

  // The forecast tab asks for a forecast only when none is in.
  weatherState.forecastCount = 0;
  EXPECT_TRUE(startWeatherForecastFetchIfStale());
  EXPECT_FALSE(startWeatherForecastFetchIfStale()) << "one on its way";
  finishWeatherFetches();
  EXPECT_EQ(weatherState.forecastCount, 3);
  cfg.weatherEnabled = false;
  EXPECT_FALSE(startWeatherFetchIfStale());
  EXPECT_FALSE(startWeatherForecastFetchIfStale());
}

// A REFRESH tap shows the fetch under way at once and its outcome when the
// answer is in; a tap while a reading is on its way asks for nothing more.
TEST_F(WeatherSourceTest, ARefreshAnswersAtOnceAndReportsWhenTheAnswerIsIn) {
  setCurrentWatchSource(WATCH_WEATHER);  // the REFRESH button is on its page
  struct Case {
    const char* name;
    int status;
    bool forecastPage;
    const char* footer;
  } cases[] = {
      {"good", 200, false, "Weather refresh requested"},
      {"bad key", 401, false, "Weather: HTTP 401: Invalid API key"},
      {"bad key, forecast page", 401, true, "Weather: HTTP 401: Invalid API key"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_->reset());
    serveWeather(c.status == 200 ? "current.json" : "unauthorized.json", c.status);
    serveForecast("forecast.json");
    weatherState = WeatherState();
    weatherState.lastAttemptMillis = millis();  // not due by the schedule
    footerText = "";
    uiDirty = false;
    requestWeatherRefresh(c.forecastPage);
    EXPECT_TRUE(weatherState.fetchInProgress);
    EXPECT_EQ(weatherLastUpdatedText(), "Updated Fetching...");
    EXPECT_TRUE(uiDirty) << "the page redraws at once";
    EXPECT_EQ(footerText, "") << "no outcome before the answer";
    requestWeatherRefresh(c.forecastPage);
    quiet([] { return finishWeatherFetches(); });
    EXPECT_EQ(footerText, c.footer);
    std::vector<std::string> got;
    for (const std::string& p : paths()) got.push_back(p.substr(0, p.find('?')));
    EXPECT_EQ(got.size(), c.status == 200 ? 2u : 1u) << "one reading for both taps";
    EXPECT_EQ(got[0], kWeatherPath);
  }

  // Nothing can be asked for: the outcome is told at once.
  cfg.weatherEnabled = false;
  weatherState = WeatherState();
  footerText = "";
  requestWeatherRefresh(true);
  EXPECT_FALSE(weatherFetchOutstanding());
  EXPECT_EQ(footerText, "Weather refresh failed");
}

TEST_F(WeatherSourceTest, TheKeyNeverReachesATraceLine) {
  cfg.weatherApiKey = "S3CR3T-KEY";
  serveWeather("current.json");
  serveForecast("server_error.json", 500);
  setenv("QUORREL_DESKTOP_HTTP_TRACE", "1", 1);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(fetchWeatherUntilDone());
  setenv(kBaseVar, "http://127.0.0.1:1", 1);
  EXPECT_FALSE(fetchWeatherUntilDone());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("S3CR3T"), std::string::npos) << out;
  EXPECT_NE(out.find("appid=***"), std::string::npos) << out;
  EXPECT_EQ(readHostFile("desktop.log").find("S3CR3T"), std::string::npos);
}

}  // namespace
