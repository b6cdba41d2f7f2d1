// Clean-up of a loaded configuration, its validity, the import of an uploaded
// file, and the reload after a save with the network step that follows it.
#include <gtest/gtest.h>

#include <string>

#include "manual_clock.h"
#include "sources/config_reload.h"
#include "sources/dashboard_poll.h"
#include "state/canonical_values.h"
#include "state/config_apply.h"
#include "state/config_file.h"
#include "state/status_helpers.h"
#include "state/theme_palette.h"
#include "state/wifi_connection.h"
#include "state_fixture.h"
#include "temp_dir.h"

namespace {

// The tests write and read the configuration file: each runs in a folder of its own.
class WorkingDir : public TempWorkingDir {
public:
  // enter and leave call the folder fixture's SetUp and TearDown from outside. This lets
  // ConfigApplyTest nest the temporary folder's setup and teardown inside its own, around the
  // files that saveConfigToFile writes.
  void enter() { SetUp(); }
  void leave() { TearDown(); }
  void TestBody() override {}
};

class ConfigApplyTest : public SketchStateTest {
protected:
  // The base fixture is set up first, then the folder is entered, so every saved config file lands
  // in this test's own folder. The clock starts at 0xFFFFFF00, which is 256 ms before uint32
  // wraps. The 350 ms apply delay therefore ends after the wrap, and the pending apply must be
  // timed across it.
  void SetUp() override {
    SketchStateTest::SetUp();
    dir_.enter();
    // This brace list fills Saved in its declared field order: configOk, timeSet, pending,
    // pendingAt, liveActive, setup, ap, apName, connecting, then the five states. Reordering
    // either list would silently swap values of the same type.
    saved_ = {configOkState, timeConfigured,  pendingConfigApply, pendingConfigApplyAt,
              lastLiveActiveState, setupRequired, apModeActive, apSsid,
              wifiConnectInProgress, weatherState, hamqslState, adsbState,
              alertToastState, aprsState};
    testClockSet(0xFFFFFF00u);
  }
  // Teardown runs in reverse of SetUp: globals restored, display rotation set back to 0, folder
  // left, then the base fixture torn down.
  void TearDown() override {
    configOkState = saved_.configOk;
    timeConfigured = saved_.timeSet;
    pendingConfigApply = saved_.pending;
    pendingConfigApplyAt = saved_.pendingAt;
    lastLiveActiveState = saved_.liveActive;
    setupRequired = saved_.setup;
    apModeActive = saved_.ap;
    apSsid = saved_.apName;
    wifiConnectInProgress = saved_.connecting;
    weatherState = saved_.weather;
    hamqslState = saved_.hamqsl;
    adsbState = saved_.adsb;
    alertToastState = saved_.alert;
    aprsState = saved_.aprs;
    tft.setRotation(0);
    dir_.leave();
    SketchStateTest::TearDown();
  }

  // What a settings page of the web UI leaves behind: a valid configuration.
  static void useValidConfig() {
    // These are the three things configLooksValid needs: a backend text that reads as a known
    // backend, a host that is not blank, and a WiFi profile with a real network name.
    cfg.backend = "Pi-Star";
    cfg.pistarHost = "127.0.0.1";
    cfg.wifiProfiles[0].ssid = "DESKTOP";
  }

  // The web UI's save: write the file, then reload it.
  static void saveAndApply() {
    // An ASSERT inside a void helper returns only from the helper. If the save fails, the apply is
    // skipped, but the calling test carries on and fails on its later checks.
    ASSERT_TRUE(saveConfigToFile());
    applyConfigAfterLoad();
  }

private:
  struct Saved {
    bool configOk, timeSet, pending;
    uint32_t pendingAt;
    bool liveActive, setup, ap;
    String apName;
    bool connecting;
    WeatherState weather;
    HamqslState hamqsl;
    AdsbState adsb;
    AlertToastState alert;
    AprsState aprs;
  } saved_{};
  WorkingDir dir_;
};

using FinalizeTest = ConfigApplyTest;

// Loading trims texts and gives blank ones their defaults. meteoalarmMode becomes "atom" only when
// it reads as that, and "edr" otherwise. The country code is upper-cased, and paths gain a leading
// "/". The SSH users for the other backends default to their names. The DVSwitch login and script,
// passwords and target list URLs are kept byte for byte.
TEST_F(FinalizeTest, TextsAreTrimmedAndEmptyOnesTakeTheirDefaults) {
  struct Case {
    String AppConfig::*member;
    const char* input;
    const char* expected;
  } cases[] = {
      {&AppConfig::pistarHost, "  10.0.0.5 \t", "10.0.0.5"},
      {&AppConfig::dvswitchHost, "\r\ndv.local ", "dv.local"},
      {&AppConfig::svxlinkHost, " svx ", "svx"},
      {&AppConfig::aprsApiKey, " key ", "key"},
      {&AppConfig::aprsCenterLat, " 52.5 ", "52.5"},
      {&AppConfig::deviceCallsign, " DL1ABC ", "DL1ABC"},
      {&AppConfig::themeColor, " #FF8800 ", "#FF8800"},
      {&AppConfig::weatherApiKey, " k ", "k"},
      {&AppConfig::adsbCenterLon, " 13.4\t", "13.4"},
      {&AppConfig::katwarnLocationId, " 110000000000 ", "110000000000"},
      {&AppConfig::meteoalarmApiToken, " t ", "t"},
      {&AppConfig::noaaZone, " TXZ211 ", "TXZ211"},
      {&AppConfig::timezoneTz, "   ", DEFAULT_TZ_RULE},
      {&AppConfig::timezoneTz, " UTC0 ", "UTC0"},
      {&AppConfig::hamqslUrl, "", HAMQSL_SOLAR_XML_URL_DEFAULT},
      {&AppConfig::hamqslUrl, " http://127.0.0.1/solar ", "http://127.0.0.1/solar"},
      {&AppConfig::ninaDashboardBaseUrl, " ", NINA_DASHBOARD_BASE_URL_DEFAULT},
      {&AppConfig::meteoalarmFeed, "", "germany"},
      {&AppConfig::meteoalarmAtomBaseUrl, "", METEOALARM_ATOM_BASE_URL_DEFAULT},
      {&AppConfig::meteoalarmEdrBaseUrl, "\t", METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT},
      {&AppConfig::meteoalarmEdrQuery, "", METEOALARM_EDR_QUERY_DEFAULT},
      {&AppConfig::noaaAlertsBaseUrl, "", NOAA_ALERTS_BASE_URL_DEFAULT},
      {&AppConfig::radioIdUsersApiBase, " ", RADIOID_USERS_API_BASE_DEFAULT},
      {&AppConfig::meteoalarmMode, " ATOM ", "atom"},
      {&AppConfig::meteoalarmMode, "rss", "edr"},
      {&AppConfig::meteoalarmMode, "", "edr"},
      {&AppConfig::meteoalarmCountryCode, "de", "DE"},
      {&AppConfig::meteoalarmCountryCode, " ", "DE"},
      {&AppConfig::pistarSshUser, "", "pi-star"},
      {&AppConfig::svxlinkSshUser, "  ", "svxlink"},
      {&AppConfig::pistarSshUser, " admin ", "admin"},
      {&AppConfig::dvswitchLastHeardPath, "include/lh.php ", "/include/lh.php"},
      {&AppConfig::dvswitchStatusPath, "", "/"},
      {&AppConfig::adsbPath, " ", ADSB_AIRCRAFT_PATH_DEFAULT},
      {&AppConfig::adsbPath, "data/aircraft.json", "/data/aircraft.json"},
      {&AppConfig::svxlinkSource, " API ", "api"},
      {&AppConfig::svxlinkSource, "ftp", "url"},
      {&AppConfig::startPageAfterBoot, "nowhere", "mmdvm_live"},
      // The DVSwitch login, passwords and target lists are left as written.
      {&AppConfig::dvswitchSshUser, "", ""},
      {&AppConfig::dvswitchSshUser, " root ", " root "},
      {&AppConfig::dvswitchSwitchScript, " /x.sh ", " /x.sh "},
      {&AppConfig::pistarSshPass, " pw ", " pw "},
      {&AppConfig::targetListDmrUrl, " u ", " u "},
  };
  for (const Case& c : cases) {
    // Only the member under test differs from the defaults, so the check sees finalize's effect on
    // that member alone.
    cfg = AppConfig();
    cfg.*c.member = c.input;
    desktopFinalizeLoadedConfig();
    EXPECT_EQ(cfg.*c.member, c.expected) << '"' << c.input << '"';
  }
}

// Each number is clamped into its own range. For example, aprsRefreshMinutes 9 becomes 10 and 1441
// becomes 1440, and an oversized JPEG limit of 65535 becomes 768. A zero SSH port becomes 22 for
// the Pi-Star and SvxLink logins but stays 0 for DVSwitch, matching the DVSwitch fields left as
// written above.
TEST_F(FinalizeTest, NumbersAreLimitedToTheirRanges) {
  struct Case {
    uint16_t AppConfig::*member;
    uint16_t input;
    uint16_t expected;
  } cases[] = {
      {&AppConfig::aprsRefreshMinutes, 9, 10},     {&AppConfig::aprsRefreshMinutes, 1441, 1440},
      {&AppConfig::aprsRefreshMinutes, 30, 30},    {&AppConfig::aprsRangeKm, 0, 1},
      {&AppConfig::aprsRangeKm, 1000, 999},        {&AppConfig::screenMirrorPort, 80, 81},
      {&AppConfig::screenMirrorPort, 0, 1},        {&AppConfig::screenMirrorPort, 81, 81},
      {&AppConfig::screenMirrorPort, 8080, 8080},  {&AppConfig::screenMirrorPort, 65535, 65535},
      {&AppConfig::screenMirrorFrameWidth, 79, 80},
      {&AppConfig::screenMirrorFrameWidth, 1025, 1024},
      {&AppConfig::screenMirrorFrameHeight, 59, 60},
      {&AppConfig::screenMirrorFrameHeight, 769, 768},
      {&AppConfig::screenMirrorMaxJpegKb, 31, 32}, {&AppConfig::screenMirrorMaxJpegKb, 65535, 768},
      {&AppConfig::screenMirrorRefreshMs, 249, 250},
      {&AppConfig::screenMirrorRefreshMs, 10001, 10000},
      {&AppConfig::adsbRefreshSeconds, 4, 5},      {&AppConfig::adsbRefreshSeconds, 601, 600},
      {&AppConfig::adsbRangeKm, 0, 1},             {&AppConfig::adsbRangeKm, 999, 999},
      {&AppConfig::alertRefreshMinutes, 59, 60},   {&AppConfig::alertRefreshMinutes, 1441, 1440},
      {&AppConfig::weatherRefreshMinutes, 0, 1},   {&AppConfig::weatherRefreshMinutes, 1441, 1440},
      {&AppConfig::hamqslRefreshMinutes, 59, 60},  {&AppConfig::hamqslRefreshMinutes, 2000, 1440},
      {&AppConfig::pistarSshPort, 0, 22},          {&AppConfig::pistarSshPort, 2222, 2222},
      {&AppConfig::svxlinkSshPort, 0, 22},         {&AppConfig::dvswitchSshPort, 0, 0},
  };
  for (const Case& c : cases) {
    cfg = AppConfig();
    cfg.*c.member = c.input;
    desktopFinalizeLoadedConfig();
    EXPECT_EQ(cfg.*c.member, c.expected) << "input " << c.input;
  }

  // The screensaver timeout has only a lower bound of 5000 ms, so the uint32 maximum is kept
  // unchanged.
  struct WideCase {
    uint32_t input;
    uint32_t expected;
  } timeouts[] = {{0, 5000}, {4999, 5000}, {5000, 5000}, {4294967295u, 4294967295u}};
  for (const WideCase& c : timeouts) {
    cfg = AppConfig();
    cfg.screensaverTimeoutMs = c.input;
    cfg.refreshMs = 0;  // not a finalised key
    desktopFinalizeLoadedConfig();
    EXPECT_EQ(cfg.screensaverTimeoutMs, c.expected) << "input " << c.input;
    EXPECT_EQ(cfg.refreshMs, 0u);
  }

  // The retry count is clamped from 25 to 10, while brightness 255 and dim brightness 0 pass
  // through untouched.
  cfg = AppConfig();
  cfg.wifiRetriesPerProfile = 25;
  cfg.brightness = 255;
  cfg.screensaverDimBrightness = 0;
  desktopFinalizeLoadedConfig();
  EXPECT_EQ(cfg.wifiRetriesPerProfile, 10);
  EXPECT_EQ(cfg.brightness, 255);
  EXPECT_EQ(cfg.screensaverDimBrightness, 0);
}

// An action slot stays on only if both its trimmed label and its trimmed command are non-empty. A
// slot that was off stays off, and useSudo is left as it was. DVSwitch slots are neither trimmed
// nor switched off, even with a blank command.
TEST_F(FinalizeTest, ActionsThatCannotRunAreSwitchedOffExceptDvswitchOnes) {
  // useSudo is always true so the test can see that finalize leaves it unchanged.
  auto slot = [](bool enabled, const char* label, const char* command) {
    QuickActionSlotConfig s;
    s.enabled = enabled;
    s.useSudo = true;
    s.label = label;
    s.command = command;
    return s;
  };
  cfg.quickActions[0] = slot(true, " TG 91 ", "  ");
  // The trailing newline is trimmed along with the spaces, leaving "sudo reboot".
  cfg.quickActions[1] = slot(true, " Restart ", " sudo reboot\n");
  cfg.quickActions[2] = slot(false, " Idle ", " true ");
  cfg.svxlinkActions[0] = slot(true, "", "echo 1");
  // Slot 3 is filled while slots 1 and 2 stay default, so the check covers slots at any position
  // and not only the first.
  cfg.svxlinkActions[3] = slot(true, "Reflector", "echo 2");
  cfg.dvswitchActions[0] = slot(true, " Tune ", "  ");

  desktopFinalizeLoadedConfig();

  EXPECT_FALSE(cfg.quickActions[0].enabled);
  EXPECT_EQ(cfg.quickActions[0].label, "TG 91");
  EXPECT_EQ(cfg.quickActions[0].command, "");
  EXPECT_TRUE(cfg.quickActions[1].enabled);
  EXPECT_EQ(cfg.quickActions[1].label, "Restart");
  EXPECT_EQ(cfg.quickActions[1].command, "sudo reboot");
  EXPECT_TRUE(cfg.quickActions[1].useSudo);
  EXPECT_FALSE(cfg.quickActions[2].enabled);
  EXPECT_EQ(cfg.quickActions[2].command, "true");
  EXPECT_FALSE(cfg.svxlinkActions[0].enabled);
  EXPECT_TRUE(cfg.svxlinkActions[3].enabled);
  EXPECT_TRUE(cfg.dvswitchActions[0].enabled);
  EXPECT_EQ(cfg.dvswitchActions[0].label, " Tune ");
  EXPECT_EQ(cfg.dvswitchActions[0].command, "  ");
}

// The legacy wifiSsid and wifiPass are copied from the first profile whose name is neither blank
// nor the placeholder "ssid". Here profile 1 is skipped and profile 3 wins. When no profile
// qualifies, both legacy fields are emptied, not left stale.
TEST_F(FinalizeTest, LegacyWifiFieldsFollowTheFirstConfiguredProfile) {
  cfg.wifiSsid = "stale";
  cfg.wifiPass = "stale";
  cfg.wifiProfiles[1].ssid = "ssid";  // a placeholder, not a network
  cfg.wifiProfiles[1].pass = "x";
  cfg.wifiProfiles[3].ssid = "HomeNet";
  cfg.wifiProfiles[3].pass = "secret";
  desktopFinalizeLoadedConfig();
  EXPECT_EQ(cfg.wifiSsid, "HomeNet");
  EXPECT_EQ(cfg.wifiPass, "secret");

  // Clearing profile 3 leaves only the placeholder profile.
  cfg.wifiProfiles[3] = WifiProfileConfig();
  desktopFinalizeLoadedConfig();
  EXPECT_EQ(cfg.wifiSsid, "");
  EXPECT_EQ(cfg.wifiPass, "");
}

// Weather, HamQSL and ADS-B data, and the alert toast's valid, visible and until fields, are reset
// unless the matching source is switched on and complete. Switched on but incomplete counts as not
// configured. The weather forecast error and the last shown alert id are kept in every case.
TEST_F(FinalizeTest, DataOfSourcesNoLongerConfiguredIsCleared) {
  struct Case {
    const char* name;
    void (*configure)();
  } cases[] = {
      {"nothing configured", [] {}},
      {"all configured", [] {
         cfg.weatherEnabled = true;
         cfg.weatherLat = "52.5";
         cfg.weatherLon = "13.4";
         cfg.weatherApiKey = "key";
         cfg.hamqslEnabled = true;
         cfg.hamqslUrl = " ";  // blank takes the default feed, so it still counts
         cfg.adsbEnabled = true;
         cfg.adsbHost = "127.0.0.1";
         cfg.noaaEnabled = true;
         cfg.noaaZone = "TXZ211";
       }},
      {"switched on but incomplete", [] {
         cfg.weatherEnabled = true;
         cfg.weatherLat = "52.5";
         cfg.weatherLon = " ";
         cfg.weatherApiKey = "key";
         cfg.adsbEnabled = true;
         cfg.adsbHost = "  ";
         cfg.noaaEnabled = true;
         cfg.noaaZone = "";
       }},
  };
  for (const Case& c : cases) {
    cfg = AppConfig();
    c.configure();
    const bool all = std::string(c.name) == "all configured";
    // Each case starts with the same filled states, so the only difference between cases is the
    // configuration.
    weatherState = WeatherState();
    weatherState.valid = true;
    weatherState.tempC = 21.5f;
    weatherState.forecastError = "Weather setup incomplete";
    hamqslState = HamqslState();
    hamqslState.valid = true;
    hamqslState.solarFlux = "150";
    adsbState = AdsbState();
    adsbState.valid = true;
    adsbState.aircraftCount = 3;
    alertToastState = AlertToastState();
    alertToastState.valid = alertToastState.visible = true;
    alertToastState.visibleUntilMillis = 99;
    alertToastState.lastShownId = "alert-1";

    desktopFinalizeLoadedConfig();

    // A reset state has its values back at defaults, for example tempC 0.0 and an empty solar
    // flux, not just valid cleared.
    EXPECT_EQ(weatherState.valid, all) << c.name;
    EXPECT_EQ(weatherState.tempC, all ? 21.5f : 0.0f) << c.name;
    EXPECT_EQ(weatherState.forecastError, "Weather setup incomplete") << c.name;
    EXPECT_EQ(hamqslState.valid, all) << c.name;
    EXPECT_EQ(hamqslState.solarFlux, all ? "150" : "") << c.name;
    EXPECT_EQ(adsbState.valid, all) << c.name;
    EXPECT_EQ(adsbState.aircraftCount, all ? 3 : 0) << c.name;
    EXPECT_EQ(alertToastState.visible, all) << c.name;
    EXPECT_EQ(alertToastState.valid, all) << c.name;
    EXPECT_EQ(alertToastState.visibleUntilMillis, all ? 99u : 0u) << c.name;
    EXPECT_EQ(alertToastState.lastShownId, "alert-1") << c.name;
  }
}

// Large inputs end up the same way as small ones. 40000 bytes of blank padding trim to "host" and
// "/x". 20000 bytes of repeated "ATOM" are not "atom", so the mode reads as "edr", the source as
// "url" and the start page falls back. The action slot goes off because its label is blank. Its
// command has no whitespace to trim, so it keeps its full length.
TEST_F(FinalizeTest, HugeAndOddTextsEndTrimmedOrAsDefaults) {
  String pad;
  // Each pass appends two bytes, giving 40000 bytes of space and tab.
  for (int i = 0; i < 20000; ++i) pad += " \t";
  String mode;
  for (int i = 0; i < 5000; ++i) mode += "ATOM";
  cfg.pistarHost = pad + "host" + pad;
  cfg.meteoalarmMode = mode;
  cfg.svxlinkSource = pad + mode;
  cfg.startPageAfterBoot = mode + "_live";
  cfg.timezoneTz = pad;
  cfg.adsbPath = pad + "x" + pad;
  cfg.quickActions[0].enabled = true;
  cfg.quickActions[0].label = pad;
  cfg.quickActions[0].command = mode;
  desktopFinalizeLoadedConfig();
  EXPECT_EQ(cfg.pistarHost, "host");
  EXPECT_EQ(cfg.meteoalarmMode, "edr");
  EXPECT_EQ(cfg.svxlinkSource, "url");
  EXPECT_EQ(cfg.startPageAfterBoot, "mmdvm_live");
  EXPECT_EQ(cfg.timezoneTz, DEFAULT_TZ_RULE);
  EXPECT_EQ(cfg.adsbPath, "/x");
  EXPECT_FALSE(cfg.quickActions[0].enabled);
  EXPECT_EQ(cfg.quickActions[0].command.length(), mode.length());
}

// A configuration is valid with a backend text that reads as a known backend, a host that is not
// blank, and any profile with a real network name. Profile 2 is used here to show it need not be
// the first. "MMDVMHost" is not a backend spelling, and a default AppConfig is invalid.
TEST_F(ConfigApplyTest, ValidityNeedsBackendHostAndAConfiguredNetwork) {
  struct Case {
    const char* backend;
    const char* host;
    const char* ssid;
    bool valid;
  } cases[] = {
      {"Pi-Star", "127.0.0.1", "DESKTOP", true},
      {"WPSD", "127.0.0.1", "HomeNet", true},
      {"WPSD", "", "HomeNet", false},
      {"Pi-Star", "127.0.0.1", "ssid", false},
      {"Pi-Star", "127.0.0.1", "  ", false},
      {"", "127.0.0.1", "DESKTOP", false},
      {"MMDVMHost", "127.0.0.1", "DESKTOP", false},
  };
  for (const Case& c : cases) {
    cfg = AppConfig();
    cfg.backend = c.backend;
    cfg.pistarHost = c.host;
    cfg.wifiProfiles[2].ssid = c.ssid;
    EXPECT_EQ(configLooksValid(), c.valid) << c.backend << " / " << c.host << " / " << c.ssid;
  }
  cfg = AppConfig();
  EXPECT_FALSE(configLooksValid()) << "a record no load has filled";
}

// The JSON document layer of this build fails every parse: whatever the file
// holds, even the display's own export, the import is refused with the
// layer's words and the configuration in use and its file stay as they were.
TEST_F(ConfigApplyTest, EveryImportFailsOnThisBuildAndChangesNothing) {
  // The first save produces the display's own export, used as the first import case. The second
  // save sets the configuration that every failed import must leave untouched.
  useValidConfig();
  cfg.backend = "WPSD";
  cfg.deviceCallsign = "OE1XYZ";
  cfg.themeColor = "#FF8800";
  ASSERT_TRUE(saveConfigToFile());
  const std::string exported = readHostFile("sdcard/config.json");

  cfg = AppConfig();
  useValidConfig();
  cfg.deviceCallsign = "DL1ABC";
  cfg.themeColor = "#00FF00";
  ASSERT_TRUE(saveConfigToFile());
  // The file bytes and theme accent are snapshotted so each case can show that the failed import
  // neither rewrote the file nor rederived the theme.
  const std::string fileBefore = readHostFile("sdcard/config.json");
  const uint16_t accentBefore = theme.accent;

  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"the display's own export", exported},
      {"a file cut short", exported.substr(0, exported.size() / 2)},
      {"an empty file", ""},
      {"no JSON at all", "backend=WPSD\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared each round so the later check shows that the failed import scheduled no apply.
    pendingConfigApply = false;
    // The content is written where the import reads. The error then comes from parsing, not from
    // opening, even for the empty file.
    writeHostFile("sdcard/config-import.json", c.content);
    // err starts as a marker, so a call that left err unwritten would fail the check.
    String err = "unchanged";
    EXPECT_FALSE(applyConfigFromFile(IMPORT_CONFIG_TEMP_FILE, &err));
    EXPECT_EQ(err, "JSON parse failed: ArduinoJson disabled in desktop build");
    EXPECT_EQ(cfg.backend, "Pi-Star");
    EXPECT_EQ(cfg.deviceCallsign, "DL1ABC");
    EXPECT_EQ(cfg.themeColor, "#00FF00");
    EXPECT_EQ(theme.accent, accentBefore);
    EXPECT_EQ(readHostFile("sdcard/config.json"), fileBefore);
    EXPECT_FALSE(pendingConfigApply);
  }
  // A null error pointer is accepted, and the call still just returns false.
  EXPECT_FALSE(applyConfigFromFile(IMPORT_CONFIG_TEMP_FILE, nullptr));

  // A missing file, a path with "..", a path with a colon and a null path all give the same "could
  // not be opened" message.
  const char* unopenable[] = {"/missing.json", "/../config.json", "/sdcard:x.json"};
  String err;
  for (const char* path : unopenable) {
    err = "unchanged";
    EXPECT_FALSE(applyConfigFromFile(path, &err)) << path;
    EXPECT_EQ(err, "Uploaded config could not be opened.") << path;
  }
  err = "unchanged";
  EXPECT_FALSE(applyConfigFromFile(nullptr, &err));
  EXPECT_EQ(err, "Uploaded config could not be opened.");
}

// A save keeps the source and page shown; one that switched the source off
// returns to the MMDVM live page through the caches, so neither list mixes.
TEST_F(ConfigApplyTest, ApplyKeepsThePageUnlessTheSaveSwitchedItsSourceOff) {
  // In both rounds the MMDVM list is built first and SvxLink then fills its own. The only
  // difference between the rounds is the SvxLink switch in the save.
  for (const bool keptOn : {true, false}) {
    SCOPED_TRACE(keptOn ? "SvxLink kept on" : "SvxLink switched off");
    // Each case starts as the program does: no source owns what is shown yet.
    resetSourceValuesOwners();
    useValidConfig();
    cfg.svxlinkEnabled = true;
    cfg.svxlinkHost = "127.0.0.1";
    ASSERT_TRUE(saveConfigToFile());
    // Switching to SvxLink after filling the MMDVM list stores that list. Switching back at the
    // end of the kept round restores DL1AAA from it.
    setCurrentWatchSource(WATCH_MMDVM);
    clearHeard();
    heardList[0] = heard("DL1AAA");
    heardCount = 1;
    liveRecord = heardList[0];
    liveRecordMillis = millis();
    setCurrentWatchSource(WATCH_SVXLINK);
    ASSERT_EQ(currentWatchSource, WATCH_SVXLINK);
    // The SvxLink source fills the active list with its own stations.
    heardList[0] = heard("SV1XXX", "12:01:00", "SVXLINK");
    heardList[1] = heard("SV2YYY", "12:00:30", "SVXLINK");
    heardCount = 2;
    liveRecord = heardList[0];
    // The page is moved off live, so the kept round can show that the shown page survives a save.
    currentPage = PAGE_LAST;

    cfg.svxlinkEnabled = keptOn;
    saveAndApply();

    if (keptOn) {
      EXPECT_EQ(currentWatchSource, WATCH_SVXLINK);
      EXPECT_EQ(currentPage, PAGE_LAST);
      ASSERT_EQ(heardCount, 2);
      EXPECT_EQ(heardList[1].callsign, "SV2YYY");
      setCurrentWatchSource(WATCH_MMDVM);
      ASSERT_EQ(heardCount, 1);
      EXPECT_EQ(heardList[0].callsign, "DL1AAA");
      // In the kept round the checks end here. The rest of the loop body is only for a source that
      // was switched off.
      continue;
    }
    EXPECT_EQ(currentWatchSource, WATCH_MMDVM);
    EXPECT_EQ(currentPage, PAGE_LIVE);
    ASSERT_EQ(heardCount, 1);
    EXPECT_EQ(heardList[0].callsign, "DL1AAA");
    EXPECT_EQ(liveRecord.callsign, "DL1AAA");
    // The MMDVM cache must hold no SvxLink stations after the fallback, so the two lists do not
    // mix.
    for (int i = 0; i < mmdvmHeardCount; ++i) EXPECT_NE(mmdvmHeardList[i].mode, "SVXLINK");
    ASSERT_EQ(svxlinkHeardCount, 2);
    EXPECT_EQ(svxlinkHeardList[0].callsign, "SV1XXX");
    EXPECT_TRUE(lastLiveActiveState);
  }

  // On MMDVM a save keeps whichever page is shown, and the list as it is.
  for (const Page page : {PAGE_LAST, PAGE_STATUS, PAGE_INFO}) {
    currentPage = page;
    saveAndApply();
    EXPECT_EQ(currentPage, page);
    ASSERT_EQ(heardCount, 1);
    EXPECT_EQ(heardList[0].callsign, "DL1AAA");
  }
}

// A save that points the display at another dashboard shows none of the old
// one's values until the new one answers; a save that keeps it changes nothing.
TEST_F(ConfigApplyTest, ASavedBackendChangeClearsTheOldDashboardsValues) {
  // A save clears the heard list, live record, MMDVM cache, mode state and frequencies when either
  // the backend or the host changes. Keeping both the same keeps them all. The baseline is saved
  // and applied again in each round, so each case is compared against the Pi-Star host 127.0.0.1.
  struct Case {
    const char* backend;
    const char* host;
    bool kept;
  } cases[] = {
      {"Pi-Star", "127.0.0.1", true},
      {"WPSD", "127.0.0.1", false},
      {"Pi-Star", "127.0.0.2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.backend << " " << c.host);
    useValidConfig();
    saveAndApply();
    clearHeard();
    heardList[0] = heard("DL1AAA");
    heardCount = 1;
    liveRecord = heardList[0];
    // This copies the active list into the MMDVM cache, so the test can also check that the cache
    // is cleared and a later switch back cannot restore the old dashboard's list.
    saveActiveHeardCache();
    modeDMR = {true, true};
    hotspotTxFreq = "431.200000";
    currentRxFreq = "438.8000";

    cfg.backend = c.backend;
    cfg.pistarHost = c.host;
    saveAndApply();

    EXPECT_EQ(heardCount, c.kept ? 1 : 0);
    EXPECT_EQ(liveRecord.callsign, c.kept ? "DL1AAA" : "");
    EXPECT_EQ(mmdvmHeardCount, c.kept ? 1 : 0) << "a switch back would restore the old list";
    EXPECT_EQ(modeDMR.known, c.kept);
    EXPECT_EQ(hotspotTxFreq, c.kept ? "431.200000" : "");
    EXPECT_EQ(currentRxFreq, c.kept ? "438.8000" : "");
  }
}

// A reload rederives the theme from themeColor and paints the screen in its background. It also
// marks the UI dirty, wakes the screensaver, resets the interaction time, clears timeConfigured,
// marks the config as OK, and schedules the pending network step 350 ms later.
TEST_F(ConfigApplyTest, ApplyRederivesThemeRepaintsAndWakesTheScreen) {
  useValidConfig();
  cfg.themeColor = "#FF8800";
  // The expected theme is built the same way the reload should build it, so the checks compare
  // against real derived values, not constants.
  setDefaultTheme();
  applyBaseThemeColor(cfg.themeColor);
  const Theme expected = theme;
  ASSERT_TRUE(saveConfigToFile());
  // The theme and screen are cleared first, so matching values afterwards prove the reload rebuilt
  // them.
  theme = Theme();
  tft.fillScreen(0x1234);
  screensaverActive = true;
  lastInteractionMillis = 0;
  timeConfigured = true;
  uiDirty = false;

  applyConfigAfterLoad();

  EXPECT_TRUE(configOkState);
  EXPECT_EQ(theme.accent, expected.accent);
  EXPECT_EQ(theme.bg, expected.bg);
  EXPECT_EQ(theme.tabActive, expected.tabActive);
  EXPECT_EQ(tft.framePixel(400, 240), sdlSetColor565(theme.bg));
  EXPECT_TRUE(uiDirty);
  EXPECT_FALSE(screensaverActive);
  EXPECT_EQ(lastInteractionMillis, millis());
  EXPECT_FALSE(timeConfigured);
  EXPECT_TRUE(pendingConfigApply);
  // The sum is taken in uint32, so the due time lies past the wrap.
  EXPECT_EQ(pendingConfigApplyAt, 0xFFFFFF00u + 350u);  // wraps to 94
}

// Only the backend and network are configured, so every watch source counts as off. The reload
// clears all their data, down to the APRS failure count.
TEST_F(ConfigApplyTest, ApplyClearsWatchDataOfSourcesSwitchedOff) {
  useValidConfig();
  aprsState.valid = true;
  aprsState.callsign = "DL1ABC-9";
  aprsState.consecutiveFailures = 4;
  weatherState.valid = true;
  hamqslState.valid = true;
  saveAndApply();
  EXPECT_FALSE(aprsState.valid);
  EXPECT_EQ(aprsState.callsign, "");
  EXPECT_EQ(aprsState.consecutiveFailures, 0);
  EXPECT_FALSE(weatherState.valid);
  EXPECT_FALSE(hamqslState.valid);
}

// With only the placeholder network the config is invalid at once, but setup mode starts only when
// the pending step is due. The clock starts at 0xFFFFFF00, so after 349 ms it reads 93, one short
// of the due time 94 past the wrap. The step is not due yet, and one more millisecond makes it
// run.
TEST_F(ConfigApplyTest, InvalidConfigurationTurnsToSetupModeWithTheRealAddress) {
  useValidConfig();
  cfg.wifiProfiles[0].ssid = "ssid";  // the only network is a placeholder
  apModeActive = false;
  setupRequired = false;
  wifiOk = true;
  saveAndApply();
  EXPECT_FALSE(configOkState);
  EXPECT_FALSE(configLooksValid());

  testClockAdvance(349);
  EXPECT_FALSE(runPendingConfigApplyIfDue());
  EXPECT_FALSE(setupRequired);
  testClockAdvance(1);
  EXPECT_TRUE(runPendingConfigApplyIfDue());
  EXPECT_FALSE(pendingConfigApply);
  EXPECT_TRUE(setupRequired);
  EXPECT_TRUE(apModeActive);
  EXPECT_FALSE(wifiOk);
  EXPECT_EQ(currentPage, PAGE_AP);
  EXPECT_EQ(apSsid, "Quorrel-DESKTOP");
  const String url = server.localUrl();
  ASSERT_NE(url.indexOf(":", 6), -1) << url.c_str();  // the port is part of it
  EXPECT_EQ(footerText, "Setup required: Quorrel-DESKTOP / " + url);
  // The run cleared pendingConfigApply, so a second call finds nothing to do.
  EXPECT_FALSE(runPendingConfigApplyIfDue()) << "runs once per save";

  // The setup access point, asked again, names the same address.
  startSetupAccessPoint();
  // Started directly, the access point reports the same address, but with the words "Desktop
  // setup" instead of "Setup required".
  EXPECT_EQ(footerText, "Desktop setup: " + url);
}

// A valid save leaves setup mode, but only once the 350 ms delay has passed. At the same
// millisecond as the save, the pending step is not due and setupRequired is still set.
TEST_F(ConfigApplyTest, ValidConfigurationLeavesSetupModeAfterTheDelay) {
  useValidConfig();
  setupRequired = true;
  saveAndApply();
  EXPECT_TRUE(configOkState);
  EXPECT_FALSE(runPendingConfigApplyIfDue());
  testClockAdvance(350);
  EXPECT_TRUE(runPendingConfigApplyIfDue());
  EXPECT_FALSE(setupRequired);
  EXPECT_NE(currentPage, PAGE_AP);
  EXPECT_EQ(footerText.indexOf("Setup required"), -1);
}

}  // namespace
