// Setting texts read as their canonical values, the feature and watch
// predicates, and the start page chosen at boot and in the web UI.
#include <functional>
#include <string>
#include <vector>

#include "state/canonical_values.h"
#include "state_fixture.h"

namespace {

// One table row: the raw setting text and the canonical value expected from it. In the backend and
// source tables an empty expected value means the text is rejected. In the start page table the
// unknown texts expect the fallback page instead.
struct Spelling {
  std::string raw;
  const char* expected;
};

// The eleven canonical start page values. StartPageSurvivesOnlyWhenItsSourceIsAvailable loops over
// all of them, and setUpSource picks each page's settings by prefix or exact text. A page added
// here without a branch there gets no settings in any SourceSetup, so only mmdvm pages would pass
// its expectations.
const char* const kStartPages[] = {"mmdvm_live",   "mmdvm_last",    "dvswitch_live", "dvswitch_last",
                                   "svxlink_live", "svxlink_last",  "aprs_live",     "weather_live",
                                   "hamqsl_live",  "screen_mirror", "adsb_live"};

// Backend texts are trimmed at both ends, folded in case, read with "_" as "-", and have inner
// runs of spaces collapsed. A tab or other byte inside the text rejects it, as does any extra
// word, suffix or non-ASCII byte. For example, "  PI_STAR  " trims to "PI_STAR" and reads as
// "Pi-Star".
TEST(CanonicalValues, BackendSpellings) {
  // The two huge cases check that collapsing a blank run has no length limit (100000 spaces still
  // read as one). They also check that a long unknown text is rejected outright, not cut down to
  // something that matches.
  const std::vector<Spelling> cases = {
      {"WPSD", "WPSD"},
      {"wpsd", "WPSD"},
      {" \tWpSd\r\n", "WPSD"},
      {"Pi-Star", "Pi-Star"},
      {"  PI_STAR  ", "Pi-Star"},
      {"pistar", "Pi-Star"},
      {"PiStar", "Pi-Star"},
      {"pi star", "Pi-Star"},
      {"pi   star", "Pi-Star"},  // a run of blanks reads as one
      {"Pi Star Dashboard", ""},
      {"pi\tstar", ""},  // a tab is not a blank run
      {"pi\t star", ""},
      {"pi star-", ""},
      {"pi__star", ""},
      {"pi_ star", ""},  // "_" is read as "-", not as a blank
      {"", ""},
      {"   ", ""},
      {"wpsd2", ""},
      {"w p s d", ""},
      {std::string("wpsd\0", 5), ""},  // a NUL byte stays part of the text
      {"wpsd\x01", ""},
      {"Pi-St\xC3\xA4r", ""},
      {"\xEF\xBC\xB7PSD", ""},  // full-width W
      {"pi" + std::string(100000, ' ') + "star", "Pi-Star"},
      {std::string(200000, 'x'), ""},
  };
  for (const Spelling& c : cases) {
    const String raw(c.raw);
    // Failure messages show at most the first 40 bytes of the raw text, so the cases of 100000 and
    // more bytes do not flood the test output.
    EXPECT_EQ(canonicalBackendValue(raw).str(), c.expected) << c.raw.substr(0, 40);
    // Validity is derived from the same table: a backend text is valid exactly when its canonical
    // value is not empty, which ties isValidBackendValue to canonicalBackendValue case by case.
    EXPECT_EQ(isValidBackendValue(raw), std::string(c.expected).size() > 0) << c.raw.substr(0, 40);
  }
}

// The SvxLink source has two canonical values. "api" also comes from "json", and "url" from "HTML"
// and "dashboard". A "svxlink" prefix is accepted only with a "-", "_" or blank run before the
// word. "svxlinkapi", "svx-api" and a tab separator are rejected with an empty value, which
// normalizedSvxlinkSource later turns into "url".
TEST(CanonicalValues, SvxlinkSourceSpellings) {
  const std::vector<Spelling> cases = {
      {"api", "api"},
      {"API", "api"},
      {"svxlink-api", "api"},
      {"SVXLINK_API", "api"},
      {"svxlink api", "api"},
      {"  Svxlink    Api ", "api"},
      {"json", "api"},
      {"url", "url"},
      {"HTML", "url"},
      {"dashboard", "url"},
      {"svxlink-url", "url"},
      {"svxlink_URL", "url"},
      {"svxlink  url", "url"},
      {"svxlink\tapi", ""},
      {"svxlinkapi", ""},
      {"svx-api", ""},
      {"apis", ""},
      {"", ""},
      {"\x7f", ""},
      {"svxlink " + std::string(50000, ' ') + "url", "url"},
  };
  for (const Spelling& c : cases) {
    EXPECT_EQ(canonicalSvxlinkSourceValue(String(c.raw)).str(), c.expected) << c.raw.substr(0, 40);
  }
}

// Unlike the backend and source spellings, the start page never reads as empty: the empty text and
// every unknown text give "mmdvm_live". Blanks are not read as hyphens here, so "Last Heard" is
// unknown, while "Last_Heard" reads as "last-heard" and gives "mmdvm_last".
TEST(CanonicalValues, StartPageSpellings) {
  const std::vector<Spelling> cases = {
      // Every accepted key, and the canonical values themselves.
      {"", "mmdvm_live"},
      {"mmdvm", "mmdvm_live"},
      {"mmdvm-live", "mmdvm_live"},
      {"mmdvm_live", "mmdvm_live"},
      {"mmdvm-watch", "mmdvm_live"},
      {"live", "mmdvm_live"},
      {"watch", "mmdvm_live"},
      {"mmdvm_last", "mmdvm_last"},
      {"mmdvm-heard", "mmdvm_last"},
      {"heard", "mmdvm_last"},
      {"last", "mmdvm_last"},
      {"last-heard", "mmdvm_last"},
      {"dvswitch", "dvswitch_live"},
      {"dvswitch_live", "dvswitch_live"},
      {"dvswitch-watch", "dvswitch_live"},
      {"dv-switch", "dvswitch_live"},
      {"dvswitch_last", "dvswitch_last"},
      {"dvswitch-heard", "dvswitch_last"},
      {"svx", "svxlink_live"},
      {"svx-live", "svxlink_live"},
      {"svxlink", "svxlink_live"},
      {"svxlink_live", "svxlink_live"},
      {"svxlink-watch", "svxlink_live"},
      {"svx-last", "svxlink_last"},
      {"svx-heard", "svxlink_last"},
      {"svxlink_last", "svxlink_last"},
      {"svxlink-heard", "svxlink_last"},
      {"aprs", "aprs_live"},
      {"aprs_live", "aprs_live"},
      {"aprs-watch", "aprs_live"},
      {"wx", "weather_live"},
      {"weather", "weather_live"},
      {"weather_live", "weather_live"},
      {"weather-watch", "weather_live"},
      {"hamqsl", "hamqsl_live"},
      {"ham-qsl", "hamqsl_live"},
      {"hamqsl_live", "hamqsl_live"},
      {"hamqsl-watch", "hamqsl_live"},
      {"solar", "hamqsl_live"},
      {"propagation", "hamqsl_live"},
      {"screen", "screen_mirror"},
      {"screen_mirror", "screen_mirror"},
      {"screenmirror", "screen_mirror"},
      {"mirror", "screen_mirror"},
      {"desktop-mirror", "screen_mirror"},
      {"pc_mirror", "screen_mirror"},
      {"adsb", "adsb_live"},
      {"ads-b", "adsb_live"},
      {"adsb_live", "adsb_live"},
      {"adsb-watch", "adsb_live"},
      {"aircraft", "adsb_live"},
      {"DUMP1090", "adsb_live"},
      // Case, "_" and trimming.
      {"  Last_Heard\t", "mmdvm_last"},
      {"SCREEN_MIRROR", "screen_mirror"},
      {"Ads_B", "adsb_live"},
      // Blanks are not hyphens, and unknown keys fall back.
      {"Last Heard", "mmdvm_live"},
      {"last  heard", "mmdvm_live"},
      {"screen mirror", "mmdvm_live"},
      {"svx\tlast", "mmdvm_live"},
      {"weather-forecast", "mmdvm_live"},
      {"status", "mmdvm_live"},
      {"aprs\n", "aprs_live"},  // trailing newline is trimmed
      {"ap\nrs", "mmdvm_live"},
      {"w\xC3\xA9" "ather", "mmdvm_live"},
      {std::string("aprs\0", 5), "mmdvm_live"},
      {std::string(300000, '_'), "mmdvm_live"},
      {"  " + std::string(100000, ' ') + "adsb" + std::string(100000, ' '), "adsb_live"},
  };
  for (const Spelling& c : cases) {
    EXPECT_EQ(canonicalStartPageAfterBootValue(String(c.raw)).str(), c.expected) << c.raw.substr(0, 40);
  }
}

using CanonicalSettings = SketchStateTest;

// The normalized values fall back instead of going empty. The backend key is "wpsd" only when the
// backend text reads as WPSD, and every other text, empty and unknown ones included, gives
// "pistar". Every source text that does not read as "api" gives "url", including "svxlink\tapi",
// which the canonical reading rejects.
TEST_F(CanonicalSettings, NormalizedBackendAndSourceFallBack) {
  const struct {
    const char* backend;
    const char* key;
  } backends[] = {{"WPSD", "wpsd"}, {" wpsd ", "wpsd"}, {"Pi-Star", "pistar"},
                  {"", "pistar"},   {"WPSD-X", "pistar"}, {"Pi Star Dashboard", "pistar"}};
  // cfg is the fixture's shared global configuration. Each case overwrites the same member before
  // the normalized function reads it back, so the cases stay independent without a reset.
  for (const auto& c : backends) {
    cfg.backend = c.backend;
    EXPECT_EQ(normalizedBackend().str(), c.key) << c.backend;
  }

  const struct {
    const char* source;
    const char* normalized;
  } sources[] = {{"SVXLINK_API", "api"}, {"json", "api"}, {"html", "url"},
                 {"svxlink\tapi", "url"}, {"", "url"},    {"ftp", "url"}};
  for (const auto& c : sources) {
    cfg.svxlinkSource = c.source;
    EXPECT_EQ(normalizedSvxlinkSource().str(), c.normalized) << c.source;
  }
}

// One optional source: its switch, how to make it usable, its predicates.
struct Feature {
  const char* name;
  // The watch source the watch predicate test sets currentWatchSource to while checking this
  // feature and every other one.
  WatchSource source;
  // A pointer to the feature's switch in AppConfig, written as cfg.*flag, so a single table drives
  // every feature through the same test code.
  bool AppConfig::*flag;
  // Where this is null, FeatureNeedsItsSwitchAndItsText expects the feature's enabled predicate to
  // follow the switch alone.
  String AppConfig::*needed;  // a text that must be set, or null
  // The predicates take no arguments, so each test sets cfg and currentWatchSource before calling
  // them.
  bool (*enabled)();
  bool (*watching)();
  bool (*backend)();
};

// Seven optional sources. Weather has no needed text here, so its switch alone makes the feature
// enabled. setUpSource still sets a location and a key before a weather start page counts as
// usable at boot.
const Feature kFeatures[] = {
    {"dvswitch", WATCH_DVSWITCH, &AppConfig::dvswitchEnabled, &AppConfig::dvswitchHost,
     dvswitchFeatureEnabled, isCurrentWatchDvswitch, isDvswitchBackend},
    {"svxlink", WATCH_SVXLINK, &AppConfig::svxlinkEnabled, &AppConfig::svxlinkHost,
     svxlinkFeatureEnabled, isCurrentWatchSvxlink, isSvxlinkBackend},
    {"aprs", WATCH_APRS, &AppConfig::aprsEnabled, &AppConfig::aprsApiKey, aprsFeatureEnabled,
     isCurrentWatchAprs, isAprsBackend},
    {"weather", WATCH_WEATHER, &AppConfig::weatherEnabled, nullptr, weatherFeatureEnabled,
     isCurrentWatchWeather, isWeatherBackend},
    {"hamqsl", WATCH_HAMQSL, &AppConfig::hamqslEnabled, nullptr, hamqslFeatureEnabled,
     isCurrentWatchHamqsl, isHamqslBackend},
    {"adsb", WATCH_ADSB, &AppConfig::adsbEnabled, &AppConfig::adsbHost, adsbFeatureEnabled,
     isCurrentWatchAdsb, isAdsbBackend},
    {"screen mirror", WATCH_SCREEN_MIRROR, &AppConfig::screenMirrorEnabled, nullptr,
     screenMirrorFeatureEnabled, isCurrentWatchScreenMirror, isScreenMirrorBackend},
};

// A text counts as set only if something is left after trimming whitespace. " \t\r\n " is unset,
// while the control byte "\x01" counts as set, so the check is trim-then-empty and not a test for
// printable text.
TEST_F(CanonicalSettings, FeatureNeedsItsSwitchAndItsText) {
  const struct {
    bool on;
    const char* text;
    bool usable;  // for a feature that needs the text
  } cases[] = {
      {false, "", false},          {false, "127.0.0.1", false}, {true, "", false},
      {true, " \t\r\n ", false},   {true, "127.0.0.1", true},   {true, "\x01", true},
  };
  for (const Feature& f : kFeatures) {
    for (const auto& c : cases) {
      // Each case starts from a default AppConfig, so a switch or text left by an earlier case or
      // feature cannot make a predicate true.
      cfg = AppConfig();
      cfg.*f.flag = c.on;
      if (f.needed) cfg.*f.needed = c.text;
      // With a needed text, the expected result comes from the row's usable column. Without one it
      // is just the switch, whatever text the row holds.
      const bool expected = f.needed ? c.usable : c.on;
      EXPECT_EQ(f.enabled(), expected) << f.name << " on=" << c.on << " text='" << c.text << "'";
    }
  }
}

// Each feature is made usable, then currentWatchSource cycles through every feature's source. Both
// predicates must be true only for the feature's own source. This is decided by table identity (&f
// == &g), so two entries sharing one WatchSource would break the expectations. Finally the source
// stays current while the feature is made unusable, and both predicates must turn false.
TEST_F(CanonicalSettings, WatchPredicatesNeedTheCurrentSourceAndItsFeature) {
  for (const Feature& f : kFeatures) {
    cfg = AppConfig();
    cfg.*f.flag = true;
    if (f.needed) cfg.*f.needed = "127.0.0.1";

    for (const Feature& g : kFeatures) {
      currentWatchSource = g.source;
      const bool same = &f == &g;
      EXPECT_EQ(f.watching(), same) << f.name << " while watching " << g.name;
      EXPECT_EQ(f.backend(), same) << f.name << " while watching " << g.name;
    }
    // WATCH_MMDVM is not in kFeatures, so the case where no optional source is watched is checked
    // separately.
    currentWatchSource = WATCH_MMDVM;
    EXPECT_FALSE(f.watching()) << f.name;

    // Current, but no longer usable.
    currentWatchSource = f.source;
    // A feature with a needed text becomes unusable when that text is blanked (two spaces trim to
    // nothing). The others become unusable when their switch goes off.
    if (f.needed) {
      cfg.*f.needed = "  ";
    } else {
      cfg.*f.flag = false;
    }
    EXPECT_FALSE(f.watching()) << f.name;
    EXPECT_FALSE(f.backend()) << f.name;
  }
}

// The alert feature is on when at least one of the three alert sources is both switched on and
// complete, in any order. The last case has an incomplete source before a complete one and is
// still true. Meteoalarm is complete with either a feed or a country code that is not blank. Its
// empty feed stays blank here because no finalize step runs before the check.
TEST_F(CanonicalSettings, AlertFeatureNeedsOneCompleteAlertSource) {
  const struct {
    const char* name;
    // A std::function holds the capture-less lambdas, each of which writes only the global cfg.
    std::function<void()> set;
    bool expected;
  } cases[] = {
      {"nothing on", [] {}, false},
      {"katwarn with location", [] { cfg.katwarnEnabled = true; cfg.katwarnLocationId = "091620000000"; }, true},
      {"katwarn without location", [] { cfg.katwarnEnabled = true; cfg.katwarnLocationId = " "; }, false},
      {"location but katwarn off", [] { cfg.katwarnLocationId = "091620000000"; }, false},
      {"meteoalarm with country only",
       [] { cfg.meteoalarmEnabled = true; cfg.meteoalarmFeed = ""; cfg.meteoalarmCountryCode = "DE"; }, true},
      {"meteoalarm with feed only",
       [] { cfg.meteoalarmEnabled = true; cfg.meteoalarmFeed = "austria"; cfg.meteoalarmCountryCode = ""; }, true},
      {"meteoalarm with neither",
       [] { cfg.meteoalarmEnabled = true; cfg.meteoalarmFeed = "\t"; cfg.meteoalarmCountryCode = " "; }, false},
      {"noaa with zone", [] { cfg.noaaEnabled = true; cfg.noaaZone = "TXZ211"; }, true},
      {"noaa without zone", [] { cfg.noaaEnabled = true; }, false},
      {"an incomplete one before a complete one",
       [] { cfg.katwarnEnabled = true; cfg.noaaEnabled = true; cfg.noaaZone = "TXZ211"; }, true},
  };
  for (const auto& c : cases) {
    // A fresh AppConfig before each setter, so a case sees only the switches and texts its own
    // lambda sets.
    cfg = AppConfig();
    c.set();
    EXPECT_EQ(alertFeatureEnabled(), c.expected) << c.name;
  }
}

// Start page options appear as soon as any one feature switch is on, even with hosts and keys
// blank. Texts without switches do not count, and neither do the alert switches katwarnEnabled and
// noaaEnabled. The first check relies on a default AppConfig having every feature switch off.
TEST_F(CanonicalSettings, StartPageOptionsFollowTheSwitchesOnly) {
  EXPECT_FALSE(startPageAfterBootOptionsAvailable());
  for (const Feature& f : kFeatures) {
    cfg = AppConfig();
    cfg.*f.flag = true;  // hosts and keys stay blank
    EXPECT_TRUE(startPageAfterBootOptionsAvailable()) << f.name;
  }
  cfg = AppConfig();
  cfg.dvswitchHost = "127.0.0.1";
  cfg.aprsApiKey = "key";
  cfg.katwarnEnabled = true;
  cfg.noaaEnabled = true;
  EXPECT_FALSE(startPageAfterBootOptionsAvailable());
}

// How far each optional start page's source is set up.
enum class SourceSetup { Off, SwitchOnly, Usable };

// Sets up the source behind a start page in one of three steps. Off leaves the defaults.
// SwitchOnly turns the switch on. Usable also fills the text the source needs. mmdvm pages match
// no branch and set nothing, since they need no source. The dvswitch and svxlink branches match by
// prefix, so each covers both the _live and _last pages.
void setUpSource(const char* page, SourceSetup setup) {
  if (setup == SourceSetup::Off) return;
  const bool usable = setup == SourceSetup::Usable;
  const std::string p = page;
  // rfind with start position 0 can only find a match at index 0, so this is a starts-with test.
  if (p.rfind("dvswitch", 0) == 0) {
    cfg.dvswitchEnabled = true;
    if (usable) cfg.dvswitchHost = "127.0.0.1";
  } else if (p.rfind("svxlink", 0) == 0) {
    cfg.svxlinkEnabled = true;
    if (usable) cfg.svxlinkHost = "127.0.0.1";
  } else if (p == "aprs_live") {
    cfg.aprsEnabled = true;
    if (usable) cfg.aprsApiKey = "key";
  } else if (p == "weather_live") {
    // Weather needs three texts to be usable at boot: latitude, longitude and API key.
    cfg.weatherEnabled = true;  // usable needs the location and the key
    if (usable) {
      cfg.weatherLat = "52.52";
      cfg.weatherLon = "13.40";
      cfg.weatherApiKey = "key";
    }
  } else if (p == "hamqsl_live") {
    cfg.hamqslEnabled = true;
    // HamQSL is usable with the default AppConfig, so the setup is inverted. Only SwitchOnly
    // touches the URL, blanking it to " " so the source counts as incomplete. No finalize step
    // runs here to replace the blank with the default feed.
    if (!usable) cfg.hamqslUrl = " ";
  } else if (p == "adsb_live") {
    cfg.adsbEnabled = true;
    if (usable) cfg.adsbHost = "127.0.0.1";
  } else if (p == "screen_mirror") {
    cfg.screenMirrorEnabled = true;  // has nothing else to set
  }
}

// The UI check (second argument false) keeps a page as soon as its source's switch is on. The boot
// check (true) needs a usable source. There are two exceptions: mmdvm pages are kept in every
// setup, and "screen_mirror" is kept with its switch alone. A page that is not kept normalizes to
// "mmdvm_live".
TEST_F(CanonicalSettings, StartPageSurvivesOnlyWhenItsSourceIsAvailable) {
  for (const char* page : kStartPages) {
    // mmdvm pages need no optional source, so they are kept in every setup, even Off.
    const bool mmdvm = std::string(page).rfind("mmdvm", 0) == 0;
    const bool mirror = std::string(page) == "screen_mirror";
    const struct {
      SourceSetup setup;
      bool keptForUi;
      bool keptAtBoot;
    } cases[] = {
        {SourceSetup::Off, mmdvm, mmdvm},
        {SourceSetup::SwitchOnly, true, mmdvm || mirror},
        {SourceSetup::Usable, true, true},
    };
    for (const auto& c : cases) {
      cfg = AppConfig();
      setUpSource(page, c.setup);
      // A spelling of the page, not the canonical text itself.
      String spelled = String("  ") + page + " ";
      spelled.toUpperCase();
      // The choice functions take the text as an argument, while normalizedStartPageAfterBoot
      // reads cfg.startPageAfterBoot, so both get the same spelled text.
      cfg.startPageAfterBoot = spelled;
      // An enum class does not stream into gtest messages, so the setup is printed as its number:
      // 0, 1 or 2.
      const int setup = static_cast<int>(c.setup);
      EXPECT_EQ(startPageAfterBootChoiceAvailable(spelled, false), c.keptForUi) << page << " " << setup;
      EXPECT_EQ(startPageAfterBootChoiceAvailable(spelled, true), c.keptAtBoot) << page << " " << setup;
      // The normalized result is the canonical page text, not the spelled one, or the fallback
      // page.
      EXPECT_EQ(normalizedStartPageAfterBoot(false).str(), c.keptForUi ? page : "mmdvm_live") << page << " " << setup;
      EXPECT_EQ(normalizedStartPageAfterBoot(true).str(), c.keptAtBoot ? page : "mmdvm_live") << page << " " << setup;
    }
  }
}

// Aliases are resolved before the availability check: "DUMP1090" becomes "adsb_live" because the
// ADS-B source is usable. "Last Heard" is an unknown spelling, not "mmdvm_last", and falls back.
// Empty text and 100000 control bytes also fall back, even on the UI path.
TEST_F(CanonicalSettings, StartPageAliasesAndUnknownValues) {
  cfg.adsbEnabled = true;
  cfg.adsbHost = "127.0.0.1";
  cfg.startPageAfterBoot = "DUMP1090";
  EXPECT_EQ(normalizedStartPageAfterBoot(true).str(), "adsb_live");
  cfg.startPageAfterBoot = "Last Heard";
  EXPECT_EQ(normalizedStartPageAfterBoot(true).str(), "mmdvm_live");
  cfg.startPageAfterBoot = "";
  EXPECT_EQ(normalizedStartPageAfterBoot(false).str(), "mmdvm_live");
  cfg.startPageAfterBoot = String(std::string(100000, '\x01'));
  EXPECT_EQ(normalizedStartPageAfterBoot(false).str(), "mmdvm_live");
}

// Labels are looked up by exact canonical value, case included. "ADSB_LIVE" therefore gets the
// default "MMDVM LIVE" label, unlike the spelling functions, which fold case. Empty and unknown
// values get the same default.
TEST(CanonicalValues, StartPageLabels) {
  const struct {
    const char* value;
    const char* label;
  } cases[] = {
      {"mmdvm_live", "MMDVM LIVE"},     {"mmdvm_last", "MMDVM HEARD"},
      {"dvswitch_live", "DVSwitch LIVE"}, {"dvswitch_last", "DVSwitch HEARD"},
      {"svxlink_live", "SVXLink LIVE"}, {"svxlink_last", "SVXLink HEARD"},
      {"aprs_live", "APRS WATCH"},      {"weather_live", "Weather WATCH"},
      {"hamqsl_live", "HAMQSL WATCH"},  {"adsb_live", "ADSB WATCH"},
      {"screen_mirror", "Screen Mirror"}, {"", "MMDVM LIVE"},
      {"unknown", "MMDVM LIVE"},        {"ADSB_LIVE", "MMDVM LIVE"},
  };
  for (const auto& c : cases) EXPECT_EQ(startPageAfterBootLabel(c.value).str(), c.label) << c.value;
}

}  // namespace
