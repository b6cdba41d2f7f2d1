// The alert sources: their URLs and country tables, the toast's open rule,
// and the hourly run against the fixture server standing in for every service.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "../fetch_turns.h"
#include "../state/state_fixture.h"
#include "dashboard_server.h"
#include "manual_clock.h"
#include "sources/watch/alert_source.h"
#include "state/canonical_values.h"

namespace {

// These are the paths the fixture server routes; the request strings built further down add each
// service's query to them, and the NINA path ends in the region key that configureAll sets.
const char kNinaPath[] = "/api31/dashboard/064350000000.json";
const char kNoaaPath[] = "/alerts/active";
const char kEdrPath[] = "/edr/v1/collections/warnings/locations/DE";
const char kAtomPath[] = "/feeds/meteoalarm-legacy-atom-germany";
// The slash in the token makes the EDR request show it percent-encoded as %2F, and the trace test
// searches the captured output for each half of this value.
const char kToken[] = "s3cr3t/T0ken";
// Each recorded request must carry this Accept header unless its path starts with "/feeds/", in
// which case it must carry the Atom one on the next line.
const char kJsonAccept[] = "application/geo+json, application/json;q=0.9";
const char kAtomAccept[] = "application/atom+xml, application/xml;q=0.9, text/xml;q=0.8, */*;q=0.5";

// Puts back the toast, its scroll and the poll's own time beside what SketchStateTest keeps.
class AlertStateTest : public SketchStateTest {
protected:
  // The toast, scroll and poll globals are saved before anything changes them, so TearDown can put
  // back exactly what the fixture found.
  void SetUp() override {
    SketchStateTest::SetUp();
    savedToast_ = alertToastState;
    savedScroll_[0] = alertPopupScrollLines;
    savedScroll_[1] = alertPopupMaxScrollLines;
    savedScroll_[2] = alertPopupPageStepLines;
    savedPollCheck_ = lastAlertPollCheck;
    // A fresh toast clears lastShownId, so a warning id left over from another test cannot keep
    // the toast closed here.
    alertToastState = AlertToastState();
    // With all three seams unset, the URL builders fall back to the built-in hosts that the URL
    // tables expect.
    for (const char* name : {ALERTS_NINA_BASE_ENV, ALERTS_NOAA_BASE_ENV, ALERTS_METEOALARM_BASE_ENV}) unsetenv(name);
  }
  // The seams are removed before the saved globals return, and the base class is torn down last,
  // in the reverse order of SetUp.
  void TearDown() override {
    for (const char* name : {ALERTS_NINA_BASE_ENV, ALERTS_NOAA_BASE_ENV, ALERTS_METEOALARM_BASE_ENV}) unsetenv(name);
    alertToastState = savedToast_;
    alertPopupScrollLines = savedScroll_[0];
    alertPopupMaxScrollLines = savedScroll_[1];
    alertPopupPageStepLines = savedScroll_[2];
    lastAlertPollCheck = savedPollCheck_;
    SketchStateTest::TearDown();
  }

private:
  AlertToastState savedToast_;
  // Holds, in order, the current scroll, the maximum scroll and the page step.
  int savedScroll_[3] = {};
  uint32_t savedPollCheck_ = 0;
};

// Each case names the builder it calls, so settings written by one case cannot reach the next. The
// loop resets cfg before every setter runs.
TEST_F(AlertStateTest, RequestUrlsFromTheSettings) {
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<String()> url;
    const char* expected;
  };
  const Case cases[] = {
      {"NINA default", [] { cfg.katwarnLocationId = " 064350000000 "; }, ninaDashboardAlertUrl,
       "https://warnung.bund.de/api31/dashboard/064350000000.json"},
      {"NINA base without slash",
       [] {
         // A base without a trailing slash gets one before the key. The inner space of "09 162" is
         // kept and encoded as %20, while surrounding spaces of a key are trimmed, as the first
         // case shows.
         cfg.ninaDashboardBaseUrl = "http://127.0.0.1:9/d";
         cfg.katwarnLocationId = "09 162";
       },
       ninaDashboardAlertUrl, "http://127.0.0.1:9/d/09%20162.json"},
      {"NINA base with a query",
       [] {
         // A base that ends in a query gets the key and ".json" appended directly, with no slash
         // added.
         cfg.ninaDashboardBaseUrl = "http://127.0.0.1:9/d?ars=";
         cfg.katwarnLocationId = "1";
       },
       ninaDashboardAlertUrl, "http://127.0.0.1:9/d?ars=1.json"},
      {"NINA blank base", [] { cfg.ninaDashboardBaseUrl = "  "; cfg.katwarnLocationId = "1"; }, ninaDashboardAlertUrl,
       "https://warnung.bund.de/api31/dashboard/1.json"},
      {"NOAA", [] { cfg.noaaZone = " CAZ006 "; }, noaaAlertsUrl, "https://api.weather.gov/alerts/active?zone=CAZ006"},
      {"EDR without a token", [] { cfg.meteoalarmApiToken = "  "; }, meteoalarmEdrLocationUrl, ""},
      {"EDR defaults", [] { cfg.meteoalarmApiToken = " t&k "; }, meteoalarmEdrLocationUrl,
       "https://api.meteoalarm.org/edr/v1/collections/warnings/locations/DE?language=de&token=t%26k"},
      {"EDR query with leading marks",
       [] {
         // Leading "?", "&" and whitespace are stripped from the query, the lowercase country code
         // is upper-cased, and the token is always appended last with "&".
         cfg.meteoalarmApiToken = "t";
         cfg.meteoalarmEdrQuery = "  ?& ?language=en&x=1 ";
         cfg.meteoalarmEdrBaseUrl = "http://127.0.0.1:9/loc";
         cfg.meteoalarmCountryCode = "at";
       },
       meteoalarmEdrLocationUrl, "http://127.0.0.1:9/loc/AT?language=en&x=1&token=t"},
      {"EDR base with a query",
       [] {
         // The country code is empty and the feed is a URL, so the code falls back to DE. The base
         // already holds "?c=", so "/DE" follows it literally and the token is joined with "&".
         cfg.meteoalarmApiToken = "t";
         cfg.meteoalarmEdrQuery = "";
         cfg.meteoalarmEdrBaseUrl = "http://127.0.0.1:9/loc?c=";
         cfg.meteoalarmCountryCode = "";
         cfg.meteoalarmFeed = "https://127.0.0.1:9/feed.xml";
       },
       meteoalarmEdrLocationUrl, "http://127.0.0.1:9/loc?c=/DE&token=t"},
      {"Atom by country code", [] { cfg.meteoalarmFeed = " aut "; }, meteoalarmAtomFeedUrl,
       "https://feeds.meteoalarm.org/feeds/meteoalarm-legacy-atom-austria"},
      {"Atom blank feed", [] { cfg.meteoalarmFeed = ""; }, meteoalarmAtomFeedUrl,
       "https://feeds.meteoalarm.org/feeds/meteoalarm-legacy-atom-germany"},
      {"Atom full URL as entered", [] { cfg.meteoalarmFeed = " HTTPS://127.0.0.1:9/Feed.xml "; },
       meteoalarmAtomFeedUrl, "HTTPS://127.0.0.1:9/Feed.xml"},
      {"Atom two words", [] { cfg.meteoalarmFeed = "United Kingdom"; cfg.meteoalarmAtomBaseUrl = "http://h/a-"; },
       meteoalarmAtomFeedUrl, "http://h/a-united-kingdom"},
  };
  // Resetting cfg for each case means a setter only changes the fields it lists, and every other
  // field keeps its AppConfig default.
  for (const Case& c : cases) {
    cfg = AppConfig();
    c.set();
    EXPECT_EQ(c.url(), c.expected) << c.name;
  }
}

// Each environment seam replaces only the built-in host of its service. The query, path and
// country parts come from the settings as before.
TEST_F(AlertStateTest, TestSeamsMoveOnlyTheBuiltInHosts) {
  // Surrounding spaces and the trailing slash of the seam are dropped, so exactly one slash
  // separates the host from "/api31".
  setenv(ALERTS_NINA_BASE_ENV, " http://127.0.0.1:8765/ ", 1);
  setenv(ALERTS_NOAA_BASE_ENV, "http://127.0.0.1:8766", 1);
  setenv(ALERTS_METEOALARM_BASE_ENV, "http://127.0.0.1:8767", 1);
  cfg.katwarnLocationId = "1";
  cfg.noaaZone = "Z";
  cfg.meteoalarmApiToken = "t";
  EXPECT_EQ(ninaDashboardAlertUrl(), "http://127.0.0.1:8765/api31/dashboard/1.json");
  EXPECT_EQ(noaaAlertsUrl(), "http://127.0.0.1:8766/alerts/active?zone=Z");
  EXPECT_EQ(meteoalarmEdrLocationUrl(), "http://127.0.0.1:8767/edr/v1/collections/warnings/locations/DE?language=de&token=t");
  EXPECT_EQ(meteoalarmAtomFeedUrl(), "http://127.0.0.1:8767/feeds/meteoalarm-legacy-atom-germany");
  // The settings themselves are not changed, and a base of the user's own stays where it is.
  EXPECT_EQ(configuredNinaDashboardBaseUrl(), NINA_DASHBOARD_BASE_URL_DEFAULT);
  // This base begins with the default host's name but is a different host. The seam leaves it
  // alone because only the exact built-in base is replaced.
  cfg.ninaDashboardBaseUrl = "https://warnung.bund.de.example.org/x/";
  EXPECT_EQ(ninaDashboardAlertUrl(), "https://warnung.bund.de.example.org/x/1.json");
  // A NOAA base that ends in "zone=" receives the trimmed zone directly, as the NINA base with a
  // query did.
  cfg.noaaAlertsBaseUrl = "http://127.0.0.1:1/n?zone=";
  EXPECT_EQ(noaaAlertsUrl(), "http://127.0.0.1:1/n?zone=Z");
}

TEST_F(AlertStateTest, QueryBuilders) {
  // The raw query loses its leading "&", "?" and spaces, and "?" is added because the URL has no
  // query yet.
  EXPECT_EQ(appendRawQueryToUrl("http://h/p", " & ?a=b "), "http://h/p?a=b");
  // Raw text joins an existing query with "&" and is not encoded, so its inner space passes
  // through as it is.
  EXPECT_EQ(appendRawQueryToUrl("http://h/p?x=1", "a=b c"), "http://h/p?x=1&a=b c");  // not encoded
  // When nothing is left after stripping, the URL comes back unchanged, with no dangling "?".
  EXPECT_EQ(appendRawQueryToUrl("http://h/p", " ?& "), "http://h/p");
  // Unlike the raw builder, the encoded builder keeps the value's spaces and percent-encodes them
  // as %20. The slash and the space in the name are encoded too.
  EXPECT_EQ(appendEncodedQueryParam("http://h/p", "to ken", " a/b "), "http://h/p?to%20ken=%20a%2Fb%20");
  // An empty value still writes "k=", and a query that has no "=" of its own still counts as
  // present, so "&" is used.
  EXPECT_EQ(appendEncodedQueryParam("http://h/p?x", "k", ""), "http://h/p?x&k=");
  // A blank parameter name adds nothing.
  EXPECT_EQ(appendEncodedQueryParam("http://h/p", "  ", "v"), "http://h/p");
}

// Slugs are matched without regard to case or surrounding spaces, and native names count as well
// as English ones. An unknown word, an empty string, a URL or the escaped-byte spelling all fall
// back to DE.
TEST_F(AlertStateTest, CountryNamesAndCodes) {
  const struct {
    const char* slug;
    const char* code;
  } codes[] = {
      {" SCHWEIZ ", "CH"}, {"suisse", "CH"},   {"Deutschland", "DE"},  {"oesterreich", "AT"},
      {"czech-republic", "CZ"}, {"UK", "UK"}, {"great-britain", "UK"}, {"daenemark", "DK"},
      {"hr", "HR"},        {" gr ", "GR"},     {"atlantis", "DE"},     {"", "DE"},
      {"https://feeds.example/x", "DE"},      {"\xC3\xB6sterreich", "DE"},
  };
  for (const auto& c : codes) EXPECT_EQ(meteoalarmCountrySlugToCode(c.slug), c.code) << c.slug;

  // Two- and three-letter codes and native names map to the feed's English slug. Inner spaces
  // become hyphens in lowercase, and an unknown word passes through. Of the two escaped spellings
  // only the first is mapped; the second comes back exactly as given, not lowercased.
  const struct {
    const char* feed;
    const char* name;
  } feeds[] = {
      {"AT", "austria"},     {"aut", "austria"},       {"oesterreich", "austria"},
      {"\xC3\xB6sterreich", "austria"},                {"\xC3\x96sterreich", "\xC3\x96sterreich"},
      {"Germany", "germany"}, {"  ", "germany"},       {"CHE", "switzerland"},
      {"united-kingdom", "united-kingdom"},            {"Isle of Man", "isle-of-man"},
      {"irl", "ireland"},     {"uk", "uk"},
  };
  for (const auto& c : feeds) EXPECT_EQ(meteoalarmAtomFeedSlugForRequest(c.feed), c.name) << c.feed;

  // An explicit country code wins after trimming and upper-casing. Without one, the feed name is
  // mapped, and a feed given as a URL gives DE.
  cfg.meteoalarmCountryCode = " nl ";
  EXPECT_EQ(meteoalarmCountryCodeForRequest(), "NL");
  cfg.meteoalarmCountryCode = "";
  cfg.meteoalarmFeed = "Polen";
  EXPECT_EQ(meteoalarmCountryCodeForRequest(), "PL");
  cfg.meteoalarmFeed = "https://127.0.0.1:9/feed.xml";
  EXPECT_EQ(meteoalarmCountryCodeForRequest(), "DE");
}

// The first source whose latitude and longitude are both non-blank gives the point. The order is
// the weather position, then the APRS centre, then the ADS-B centre.
TEST_F(AlertStateTest, FilterPointIsTheFirstCompletePosition) {
  const struct {
    const char* name;
    const char *wLat, *wLon, *aLat, *aLon, *bLat, *bLon;
    bool valid;
    float lat, lon;
  } cases[] = {
      {"weather", "50.11", " 8.68 ", "1", "2", "3", "4", true, 50.11f, 8.68f},
      {"weather half: APRS", "50.11", "", "48.1", "11.6", "3", "4", true, 48.1f, 11.6f},
      {"ADS-B last", "", "", " ", "2", "-33.9", "151.2", true, -33.9f, 151.2f},
      {"borders count", "-90", "180", "", "", "", "", true, -90.0f, 180.0f},
      {"off the globe", "91", "8", "48", "11", "", "", false, 91.0f, 8.0f},
      {"not a number reads 0", "north", "east", "", "", "", "", true, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    cfg.weatherLat = c.wLat;
    cfg.weatherLon = c.wLon;
    cfg.aprsCenterLat = c.aLat;
    cfg.aprsCenterLon = c.aLon;
    cfg.adsbCenterLat = c.bLat;
    cfg.adsbCenterLon = c.bLon;
    // The value 77 is a sentinel, so each case shows whether the function wrote the outputs.
    float lat = 77, lon = 77;
    EXPECT_EQ(meteoalarmConfiguredCoordinates(lat, lon), c.valid) << c.name;
    EXPECT_FLOAT_EQ(lat, c.lat) << c.name;
    EXPECT_FLOAT_EQ(lon, c.lon) << c.name;
  }
  // With every latitude blank no pair is complete, and the function returns false without touching
  // either output.
  cfg.weatherLat = cfg.aprsCenterLat = cfg.adsbCenterLat = "";
  float lat = 77, lon = 78;
  EXPECT_FALSE(meteoalarmConfiguredCoordinates(lat, lon));
  EXPECT_FLOAT_EQ(lat, 77);  // untouched without a pair
  EXPECT_FLOAT_EQ(lon, 78);
}

TEST_F(AlertStateTest, CombinedDetailParts) {
  // Both parts are trimmed, and the instruction goes on its own line with a label. A blank part is
  // dropped, and an instruction equal to the description after trimming is not repeated.
  EXPECT_EQ(combineAlertDetailParts(" D ", " I "), "D\nInstruction: I");
  EXPECT_EQ(combineAlertDetailParts("D", " "), "D");
  EXPECT_EQ(combineAlertDetailParts(" ", "I"), "I");
  EXPECT_EQ(combineAlertDetailParts("Same", " Same"), "Same");
}

TEST_F(AlertStateTest, ToastOpensOnlyForANewId) {
  // Source, id and detail are trimmed. Letters written as escaped UTF-8 bytes stay as they are,
  // while the two-byte degree sign becomes "deg", as the expected title shows.
  showAlertToast(" NOAA ", " a1 ", "Sturmb\xC3\xB6" "en \xC3\x9C" "ber 5\xC2\xB0", " Area: F\xC3\xBCrth", "Severe");
  EXPECT_TRUE(alertToastVisible());
  EXPECT_TRUE(alertToastState.valid);
  EXPECT_TRUE(uiDirty);
  EXPECT_EQ(alertToastState.source, "NOAA");
  EXPECT_EQ(alertToastState.id, "a1");
  EXPECT_EQ(alertToastState.lastShownId, "a1");
  // Letters stay UTF-8 for the display to spell: "STURMBOEEN UEBER 5DEG" on the panel.
  EXPECT_EQ(alertToastState.title, "Sturmb\xC3\xB6" "en \xC3\x9C" "ber 5deg");
  EXPECT_EQ(alertToastState.detail, "Area: F\xC3\xBCrth");

  // Refetched while open: the texts change, the reader's place does not.
  alertPopupScrollLines = 4;
  alertPopupMaxScrollLines = 6;
  uiDirty = false;
  showAlertToast("NOAA", "a1", "Storm 2", "", "Severe");
  EXPECT_EQ(alertToastState.title, "Storm 2");
  EXPECT_EQ(alertPopupScrollLines, 4);
  EXPECT_FALSE(uiDirty);

  // A new warning while open: back to the top.
  showAlertToast("NOAA", "a2", "Flood", "", "");
  // A different id resets the scroll and its maximum to 0 and the page step to 1, then marks the
  // UI dirty.
  EXPECT_EQ(alertPopupScrollLines, 0);
  EXPECT_EQ(alertPopupMaxScrollLines, 0);
  EXPECT_EQ(alertPopupPageStepLines, 1);
  EXPECT_TRUE(uiDirty);

  // Closed, the same warning stays closed; a new one opens it again.
  alertPopupScrollLines = 3;
  // Closing hides the toast, clears valid and resets the scroll. It keeps lastShownId and the
  // texts, so the same id will not reopen it.
  clearAlertToast();
  EXPECT_FALSE(alertToastVisible());
  EXPECT_FALSE(alertToastState.valid);
  EXPECT_EQ(alertPopupScrollLines, 0);
  EXPECT_EQ(alertToastState.lastShownId, "a2");
  EXPECT_EQ(alertToastState.title, "Flood");  // texts stay
  uiDirty = false;
  // The same id after closing sets valid again but leaves the toast hidden and the UI clean; only
  // a new id such as a3 reopens it.
  showAlertToast("NOAA", "a2", "Flood", "", "");
  EXPECT_FALSE(alertToastVisible());
  EXPECT_TRUE(alertToastState.valid);
  EXPECT_FALSE(uiDirty);
  showAlertToast("NOAA", "a3", "Flood", "", "");
  EXPECT_TRUE(alertToastVisible());

  // Without headline and id: "Civil alert", identified by headline and service.
  showAlertToast("KATWARN/NINA", " ", "  ", "", "");
  // A blank headline becomes "Civil alert", and a blank id is built as the title and the source
  // joined by "|".
  EXPECT_EQ(alertToastState.title, "Civil alert");
  EXPECT_EQ(alertToastState.id, "Civil alert|KATWARN/NINA");
  showAlertToast("MeteoAlarm", "", "Frost", "", "");
  EXPECT_EQ(alertToastState.id, "Frost|MeteoAlarm");
}

// Each parser returns true only when it put a warning into the toast, labelled with its service
// name.
TEST_F(AlertStateTest, ResponsesReachTheToastUnderTheirServiceLabel) {
  // An empty NINA array shows nothing and leaves valid unset.
  EXPECT_FALSE(parseNinaAlertResponse("[]"));
  EXPECT_FALSE(alertToastState.valid);
  ASSERT_TRUE(parseMeteoAlarmAtomResponse("<feed><entry></entry></feed>"));
  EXPECT_EQ(alertToastState.source, "MeteoAlarm");
  // An Atom entry with no title is shown as "MeteoAlarm warning", and its id is derived from that
  // title and the source.
  EXPECT_EQ(alertToastState.id, "MeteoAlarm warning|MeteoAlarm");
  ASSERT_TRUE(parseNoaaAlertResponse("{\"features\":[{\"id\":\"n\",\"event\":\"E\"}]}"));
  EXPECT_EQ(alertToastState.source, "NOAA");
  // With coordinate filtering off, an EDR feature is shown without any position being configured.
  cfg.meteoalarmFilterByCoordinates = false;
  ASSERT_TRUE(parseMeteoAlarmEdrResponse("{\"features\":[{\"id\":\"e\",\"headline\":{\"de\":\"Frost\"}}]}"));
  EXPECT_EQ(alertToastState.source, "MeteoAlarm EDR");
  EXPECT_EQ(alertToastState.title, "Frost");
  cfg.meteoalarmFilterByCoordinates = true;
  cfg.weatherLat = cfg.aprsCenterLat = cfg.adsbCenterLat = "";
  alertToastState.error = "";
  // With filtering on and no complete position, the EDR parser shows nothing and records the
  // missing-coordinates error. The error was cleared first to prove that this call set it.
  EXPECT_FALSE(parseMeteoAlarmEdrResponse("{\"features\":[{\"id\":\"e2\",\"bbox\":[1,2,3,4]}]}"));
  EXPECT_EQ(alertToastState.error, "MeteoAlarm coordinates missing");
  // A NINA entry that has only an id still opens the toast, under the default civil-alert title.
  ASSERT_TRUE(parseNinaAlertResponse("[{\"id\":\"k\"}]"));
  EXPECT_EQ(alertToastState.source, "KATWARN/NINA");
  EXPECT_EQ(alertToastState.title, "Civil alert");
}

// ---- the run against the services ----

class AlertFetchTest : public DashboardServerTest<AlertStateTest> {
protected:
  // If the fixture server failed to start, the base SetUp has already failed fatally. Returning
  // then keeps server_ from being used.
  void SetUp() override {
    DashboardServerTest::SetUp();
    if (HasFatalFailure()) return;
    // Pointing all three seams at the fixture server sends every built-in URL to it, while the
    // paths stay those the services use.
    const std::string base = "http://" + server_->host();
    for (const char* name : {ALERTS_NINA_BASE_ENV, ALERTS_NOAA_BASE_ENV, ALERTS_METEOALARM_BASE_ENV})
      setenv(name, base.c_str(), 1);
    // These flags clear the offline, setup and access-point gates, which would otherwise stop
    // pollAlertDataIfDue from starting a run.
    wifiOk = true;
    setupRequired = false;
    apModeActive = false;
    diagnosticsState = DiagnosticsState();
    configureAll();
    // The start is 4096 ms before millis() wraps, so every interval measured below crosses the
    // wrap.
    testClockSet(0xFFFFF000u);  // the hour is measured across the wrap of millis()
  }

  // Every service on: NINA for the region, MeteoAlarm EDR with a token and a
  // position in Frankfurt, the German feed, NOAA for a Californian zone.
  static void configureAll() {
    // All settings start from the defaults, so only the fields listed here differ between cases.
    cfg = AppConfig();
    cfg.katwarnEnabled = true;
    cfg.katwarnLocationId = "064350000000";
    cfg.meteoalarmEnabled = true;
    cfg.meteoalarmMode = "edr";
    cfg.meteoalarmApiToken = kToken;
    cfg.meteoalarmFeed = "germany";
    cfg.weatherLat = "50.11";
    cfg.weatherLon = "8.68";
    cfg.noaaEnabled = true;
    cfg.noaaZone = "CAZ006";
  }

  static bool serve(const char* path, const char* file, int status = 200) {
    DashboardServer::Options options;
    options.status = status;
    // An empty file name serves an empty body with the given status, which is how the 204, 503 and
    // bare-status routes are made.
    return server_->serve(path, file[0] ? std::string("services/alerts/") + file : std::string(), options);
  }

  // One check as the main cycle makes it (force: due now, as a first run is),
  // its answers taken on later turns until the run is over. True when the run
  // showed a warning; without a run, the last run's `valid`.
  static bool checkAlerts(bool force) {
    // Zeroing lastAttemptMillis makes the run due at once, whatever the interval would say.
    if (force) alertToastState.lastAttemptMillis = 0;
    // The poll looks at most once a second; 1000 ms passes that gate, and the poll test shows that
    // 999 does not.
    lastAlertPollCheck = millis() - 1000;
    const uint32_t before = alertToastState.lastAttemptMillis;
    bool shown = pollAlertDataIfDue();
    // If no fetch is outstanding and no attempt time was stamped, the poll started no run, so the
    // previous run's valid flag is returned.
    if (!alertFetchOutstanding() && alertToastState.lastAttemptMillis == before) return alertToastState.valid;
    // Each later turn takes one answer and may start the next service. The results are ORed
    // because only the turn that ends the run reports the warning.
    pumpTurnsUntil([&] { shown = pollAlertDataIfDue() || shown; }, [] { return !alertFetchOutstanding(); });
    return shown;
  }

  static std::vector<std::string> paths() {
    std::vector<std::string> out;
    // Paths include their query strings and come in the order the server received them.
    for (const DashboardServer::Request& r : server_->requests()) out.push_back(r.path);
    return out;
  }
};

// The expected EDR request carries the token encoded, with its slash written as %2F.
const std::string kEdrRequest = std::string(kEdrPath) + "?language=de&token=s3cr3t%2FT0ken";
const std::string kNinaRequest = kNinaPath;
const std::string kNoaaRequest = std::string(kNoaaPath) + "?zone=CAZ006";
const std::string kAtomRequest = kAtomPath;

TEST_F(AlertFetchTest, ServicesAreAskedInOrderUpToTheFirstWarning) {
  struct Route {
    const char* path;
    const char* file;
    int status;
  };
  struct Case {
    const char* name;
    std::function<void()> set;
    std::vector<Route> routes;
    std::vector<std::string> asked;
    bool ok;
    const char* source;  // the toast's label, "" for none
    const char* error;
    // Every run starts with valid set, so a case's validAfter shows whether that outcome clears
    // it. Only the fully quiet run with the EDR 204 answer does.
    bool validAfter;     // the run began with valid set
  };
  const Case cases[] = {
      {"NINA warns: nobody else is asked", [] {}, {{kNinaPath, "nina_dashboard_dwd.json", 200}}, {kNinaRequest}, true,
       "KATWARN/NINA", "", true},
      {"EDR refused: the feed stands in, NOAA is not asked", [] {},
       {{kNinaPath, "nina_empty_array.json", 200},
        {kEdrPath, "edr_unauthorized.json", 401},
        {kAtomPath, "meteoalarm_atom_germany.xml", 200}},
       {kNinaRequest, kEdrRequest, kAtomRequest}, true, "MeteoAlarm", "METEOALARM_EDR HTTP 401", true},
      {"EDR 204 is quiet: no feed, NOAA next", [] {},
       {{kNinaPath, "", 200}, {kEdrPath, "", 204}, {kNoaaPath, "noaa_active_empty.json", 200}},
       {kNinaRequest, kEdrRequest, kNoaaRequest}, false, "", "", false},
      {"EDR warns for the position", [] {},
       {{kNinaPath, "nina_empty_array.json", 200}, {kEdrPath, "edr_two_features.json", 200}},
       {kNinaRequest, kEdrRequest}, true, "MeteoAlarm EDR", "", true},
      {"EDR quiet here: no feed, NOAA warns",
       [] {
         cfg.weatherLat = "48.14";
         cfg.weatherLon = "11.58";
       },
       {{kNinaPath, "nina_empty_array.json", 200},
        {kEdrPath, "edr_two_features.json", 200},
        {kNoaaPath, "noaa_active_two.json", 200}},
       {kNinaRequest, kEdrRequest, kNoaaRequest}, true, "NOAA", "", true},
      {"no position to filter by: the feed stands in",
       [] { cfg.weatherLat = ""; },
       {{kNinaPath, "nina_empty_array.json", 200},
        {kEdrPath, "edr_two_features.json", 200},
        {kAtomPath, "meteoalarm_atom_empty.xml", 200},
        {kNoaaPath, "noaa_active_empty.json", 200}},
       {kNinaRequest, kEdrRequest, kAtomRequest, kNoaaRequest}, false, "", "MeteoAlarm coordinates missing", true},
      {"no token: the feed directly", [] { cfg.meteoalarmApiToken = ""; },
       {{kNinaPath, "nina_empty_array.json", 200}, {kAtomPath, "meteoalarm_atom_germany.xml", 200}},
       {kNinaRequest, kAtomRequest}, true, "MeteoAlarm", "", true},
      {"feed mode", [] { cfg.meteoalarmMode = "atom"; },
       {{kNinaPath, "nina_empty_array.json", 200}, {kAtomPath, "meteoalarm_atom_germany.xml", 200}},
       {kNinaRequest, kAtomRequest}, true, "MeteoAlarm", "", true},
      {"NINA fails, NOAA quiet: the failure stands",
       [] { cfg.meteoalarmEnabled = false; },
       {{kNinaPath, "", 503}, {kNoaaPath, "noaa_active_empty.json", 200}},
       {kNinaRequest, kNoaaRequest}, false, "", "KATWARN/NINA HTTP 503", true},
      {"NOAA alone",
       [] {
         cfg.katwarnEnabled = false;
         cfg.meteoalarmEnabled = false;
       },
       {{kNoaaPath, "noaa_active_two.json", 200}}, {kNoaaRequest}, true, "NOAA", "", true},
      {"no region key: NINA is skipped", [] { cfg.katwarnLocationId = "  "; cfg.meteoalarmMode = "atom"; },
       {{kAtomPath, "meteoalarm_atom_germany.xml", 200}}, {kAtomRequest}, true, "MeteoAlarm", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The route table and the request log are cleared for each case, so the paths compared are
    // this case's alone.
    ASSERT_TRUE(server_->reset());
    configureAll();
    c.set();
    for (const Route& r : c.routes) ASSERT_TRUE(serve(r.path, r.file, r.status));
    alertToastState = AlertToastState();
    // The toast is fresh, so lastShownId cannot suppress the opening, but valid is set to watch
    // whether the run clears it.
    alertToastState.valid = true;
    EXPECT_EQ(quiet([] { return checkAlerts(false); }), c.ok);
    EXPECT_EQ(paths(), c.asked);
    EXPECT_EQ(alertToastVisible(), c.source[0] != '\0');
    if (c.source[0]) {
      EXPECT_EQ(alertToastState.source, c.source);
    }
    EXPECT_EQ(alertToastState.error, c.error);
    EXPECT_EQ(alertToastState.valid, c.validAfter);
    EXPECT_FALSE(alertToastState.fetchInProgress);
    // The clock does not move during a case, so the attempt is stamped with the current millis()
    // once the run ends.
    EXPECT_EQ(alertToastState.lastAttemptMillis, millis());
    for (const DashboardServer::Request& r : server_->requests()) {
      const bool feed = r.path.rfind("/feeds/", 0) == 0;
      // JSON services and the Atom feed each get their own Accept header. No request carries the
      // dashboard's display token, and the User-Agent keeps its fixed prefix.
      EXPECT_EQ(r.header("Accept"), feed ? kAtomAccept : kJsonAccept) << r.path;
      EXPECT_FALSE(r.has("X-Display-Token")) << r.path;
      EXPECT_EQ(r.header("User-Agent").rfind("Quorrel/", 0), 0u) << r.path;
    }
  }
}

// All three routes are served in every case, so a single recorded request proves that only the
// enabled source was asked.
TEST_F(AlertFetchTest, OneSourceAskedAlone) {
  const struct {
    const char* name;
    void (*set)();
    std::string asked;
    bool ok;
    const char* error;
    const char* label;
  } cases[] = {
      {"NOAA", [] { cfg.noaaEnabled = true; }, kNoaaRequest, true, "", "NOAA"},
      {"EDR answers 204: quiet, no error", [] { cfg.meteoalarmEnabled = true; }, kEdrRequest, false, "", ""},
      {"the feed with its own Accept",
       [] {
         cfg.meteoalarmEnabled = true;
         cfg.meteoalarmMode = "atom";
       },
       kAtomRequest, true, "", "MeteoAlarm"},
      {"NOAA where nothing answers",
       [] {
         cfg.noaaEnabled = true;
         // A base with a query that points at an unrouted path makes the fixture answer 404, which
         // becomes the NOAA error.
         cfg.noaaAlertsBaseUrl = server_->url("/nowhere?zone=").c_str();
       },
       "/nowhere?zone=CAZ006", false, "NOAA HTTP 404", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(server_->reset());
    ASSERT_TRUE(serve(kNoaaPath, "noaa_active_two.json"));
    // The EDR route answers 204 with no body; the run counts that as quiet, with no error and no
    // feed fallback.
    ASSERT_TRUE(serve(kEdrPath, "", 204));
    ASSERT_TRUE(serve(kAtomPath, "meteoalarm_atom_germany.xml"));
    configureAll();
    cfg.katwarnEnabled = cfg.meteoalarmEnabled = cfg.noaaEnabled = false;
    c.set();
    alertToastState = AlertToastState();
    EXPECT_EQ(quiet([] { return checkAlerts(false); }), c.ok);
    EXPECT_EQ(alertToastState.error, c.error);
    EXPECT_EQ(alertToastState.source, c.label);
    const std::vector<DashboardServer::Request> seen = server_->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, c.asked);
    EXPECT_EQ(seen[0].header("Accept"), seen[0].path.rfind("/feeds/", 0) == 0 ? kAtomAccept : kJsonAccept);
  }
}

// Each blocker must stop a forced run before any request is made or any attempt is stamped.
TEST_F(AlertFetchTest, RefusedWithoutSourcesNetworkOrWhileARunIsActive) {
  ASSERT_TRUE(serve(kNinaPath, "nina_dashboard_dwd.json"));
  const std::function<void()> blockers[] = {
      [] {
        cfg.katwarnEnabled = false;
        cfg.meteoalarmEnabled = false;
        cfg.noaaEnabled = false;
      },
      [] { WiFi.testSetStatus(WL_DISCONNECTED); },
      [] { alertToastState.fetchInProgress = true; },
  };
  for (const auto& block : blockers) {
    configureAll();
    alertToastState = AlertToastState();
    block();
    EXPECT_FALSE(checkAlerts(true));
    // Resetting the Wi-Fi script undoes the disconnected status before the next blocker runs.
    WiFi.testSetScript(WiFiClass::TestScript());
  }
  EXPECT_TRUE(paths().empty());
  // lastAttemptMillis is still 0, so none of the refused runs counted as an attempt.
  EXPECT_EQ(alertToastState.lastAttemptMillis, 0u);
}

TEST_F(AlertFetchTest, HourlyAtMostAndAClosedWarningStaysClosed) {
  cfg.meteoalarmEnabled = false;
  cfg.noaaEnabled = false;
  ASSERT_TRUE(serve(kNinaPath, "nina_dashboard_dwd.json"));
  // The fixture starts with lastAttemptMillis at 0, so the first unforced check is due
  // immediately.
  ASSERT_TRUE(checkAlerts(false));  // the first run is at once
  ASSERT_TRUE(alertToastVisible());
  clearAlertToast();  // CLOSE

  // This is one millisecond short of the hour (3,600,000 ms), so the check only returns valid,
  // which closing the toast cleared.
  testClockAdvance(3599999);
  EXPECT_FALSE(checkAlerts(false));  // not due: the last run's valid flag, cleared by CLOSE
  EXPECT_EQ(paths().size(), 1u);
  // Exactly one hour after the last attempt the run is due, and the same warning makes it return
  // true.
  testClockAdvance(1);
  EXPECT_TRUE(checkAlerts(false));
  EXPECT_EQ(paths().size(), 2u);
  // The run set valid again, but the id matches lastShownId, so the closed toast stays hidden.
  EXPECT_FALSE(alertToastVisible()) << "the same warning an hour later";
  EXPECT_TRUE(checkAlerts(false) && paths().size() == 2u) << "not due: valid again";

  // The new fixture carries a different warning id, so the toast opens again.
  ASSERT_TRUE(serve(kNinaPath, "nina_dashboard_mowas.json"));
  testClockAdvance(3600000);
  EXPECT_TRUE(checkAlerts(false));
  EXPECT_TRUE(alertToastVisible()) << "a new warning opens the toast";
  EXPECT_EQ(alertToastState.title, "Hochwasser an der Fulda");

  // The setting lengthens the hour, never shortens it.
  const struct {
    uint16_t minutes;
    uint32_t intervalMs;
  } cases[] = {{10, 3600000}, {60, 3600000}, {120, 7200000}};
  for (const auto& c : cases) {
    cfg.alertRefreshMinutes = c.minutes;
    // A forced run stamps the attempt now, so the interval under test is measured from this point.
    ASSERT_TRUE(checkAlerts(true));  // forced: the interval starts now
    const size_t asked = paths().size();
    testClockAdvance(c.intervalMs - 1);
    checkAlerts(false);
    EXPECT_EQ(paths().size(), asked) << c.minutes;
    testClockAdvance(1);
    checkAlerts(false);
    EXPECT_EQ(paths().size(), asked + 1) << c.minutes;
  }
}

TEST_F(AlertFetchTest, PollStartsARunAndTakesEachAnswerOnALaterTurn) {
  ASSERT_TRUE(serve(kNinaPath, "nina_empty_array.json"));
  ASSERT_TRUE(serve(kNoaaPath, "noaa_active_two.json"));
  cfg.meteoalarmEnabled = false;
  // Only 999 ms have passed since the last check, which is inside the once-a-second gate, so no
  // run starts.
  lastAlertPollCheck = millis() - 999;
  pollAlertDataIfDue();
  EXPECT_FALSE(alertFetchOutstanding()) << "checked at most once a second";
  testClockAdvance(1);
  pollAlertDataIfDue();
  // The request runs beside the cycle: the call came back before its answer was taken.
  EXPECT_TRUE(alertFetchOutstanding());
  EXPECT_TRUE(alertToastState.fetchInProgress);
  // Each check that passes the gate stamps the current time, and that restarts the one-second
  // gate.
  EXPECT_EQ(lastAlertPollCheck, millis());
  // The fixture answers in the background. The answer is only taken by the next poll, never by the
  // call that sent the request.
  waitForRequests();
  EXPECT_FALSE(alertToastVisible());
  // The empty NINA answer shows nothing, so the run moves on to NOAA and this turn returns false.
  EXPECT_FALSE(pollAlertDataIfDue());  // NINA's answer taken, NOAA asked
  EXPECT_TRUE(alertFetchOutstanding());
  waitForRequests();
  EXPECT_TRUE(quiet([] { return pollAlertDataIfDue(); })) << "the run ended with NOAA's warning";
  EXPECT_FALSE(alertFetchOutstanding());
  EXPECT_FALSE(alertToastState.fetchInProgress);
  EXPECT_TRUE(alertToastVisible());
  EXPECT_EQ(alertToastState.source, "NOAA");
  EXPECT_EQ(paths(), (std::vector<std::string>{kNinaRequest, kNoaaRequest}));

  // No check while offline, in setup or on the access point.
  const std::function<void()> blockers[] = {
      [] { wifiOk = false; }, [] { setupRequired = true; }, [] { apModeActive = true; },
      [] { cfg.noaaEnabled = cfg.katwarnEnabled = false; }};
  // Each pass makes the run due, applies one blocker and steps past the one-second gate, so only
  // the blocker can explain why no run started.
  for (const auto& block : blockers) {
    configureAll();
    cfg.meteoalarmEnabled = false;
    wifiOk = true;
    setupRequired = apModeActive = false;
    alertToastState.lastAttemptMillis = 0;
    block();
    testClockAdvance(1000);
    pollAlertDataIfDue();
    EXPECT_FALSE(alertFetchOutstanding());
  }
  // The two requests of the run above are still the only ones, so no blocker let a request
  // through.
  EXPECT_EQ(paths().size(), 2u);
}

TEST_F(AlertFetchTest, TheTokenNeverReachesATraceLine) {
  cfg.katwarnEnabled = false;
  cfg.noaaEnabled = false;
  cfg.meteoalarmFeed = "";
  ASSERT_TRUE(serve(kEdrPath, "edr_unauthorized.json", 401));
  // With tracing switched on and stdout captured, the first run's 401 and the second run's failed
  // connection both write trace lines.
  setenv("QUORREL_DESKTOP_HTTP_TRACE", "1", 1);
  testing::internal::CaptureStdout();
  checkAlerts(false);
  // A service that cannot be reached: the failure's trace names the URL.
  setenv(ALERTS_METEOALARM_BASE_ENV, "http://127.0.0.1:1", 1);
  checkAlerts(true);
  const std::string out = testing::internal::GetCapturedStdout();
  unsetenv("QUORREL_DESKTOP_HTTP_TRACE");
  EXPECT_NE(out.find("GET failed: http://127.0.0.1:1/edr/"), std::string::npos) << out;
  // The trace shows the URL only up to its path, and neither half of the token appears anywhere in
  // the output.
  EXPECT_EQ(out.find("T0ken"), std::string::npos) << out;
  EXPECT_EQ(out.find("s3cr3t"), std::string::npos) << out;
  EXPECT_EQ(alertToastState.error, "METEOALARM_EDR HTTP -2");
}

// A warning feed past its limit is refused by name; the warning shown stays.
TEST_F(AlertFetchTest, AFeedOverItsLimitIsNamedAndTheWarningShownStays) {
  cfg.meteoalarmEnabled = false;
  ASSERT_TRUE(serve(kNinaPath, "nina_dashboard_dwd.json"));
  ASSERT_TRUE(serve(kNoaaPath, "noaa_active_empty.json"));
  EXPECT_TRUE(quiet([] { return checkAlerts(false); }));
  DashboardServer::Options over;
  // The body is one byte over the alert feed's reply limit.
  over.size = REPLY_LIMIT_ALERT_FEED + 1;
  ASSERT_TRUE(server_->serve(kNinaPath, "services/alerts/nina_dashboard_dwd.json", over));
  // The forced run is refused by its size and returns false. The error names the service, while
  // the warning from the first run stays valid and labelled.
  EXPECT_FALSE(quiet([] { return checkAlerts(true); }));
  EXPECT_EQ(alertToastState.error, "KATWARN/NINA: Reply too large");
  EXPECT_TRUE(alertToastState.valid);
  EXPECT_EQ(alertToastState.source, "KATWARN/NINA");
}

TEST_F(AlertFetchTest, AlertFailuresLeaveTheDashboardsHealthAlone) {
  cfg.katwarnEnabled = false;
  cfg.meteoalarmEnabled = false;
  // NOAA has no route: 404.
  EXPECT_FALSE(quiet([] { return checkAlerts(false); }));
  EXPECT_EQ(alertToastState.error, "NOAA HTTP 404");
  EXPECT_EQ(alertToastState.lastHttpCode, 404);
  // A failed alert fetch records its own HTTP code but leaves the dashboard answering and its
  // failure count at zero.
  EXPECT_TRUE(dashboardAnswering());
  EXPECT_EQ(diagnosticsState.fetchFail, 0u);
}

}  // namespace
