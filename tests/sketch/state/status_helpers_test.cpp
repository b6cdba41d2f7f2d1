// Redraw and footer flags, status texts and the fetch counters.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "manual_clock.h"
#include "state/canonical_values.h"
#include "state/status_helpers.h"
#include "state/wifi_connection.h"
#include "state_fixture.h"

namespace {

using StatusHelpers = SketchStateTest;

TEST_F(StatusHelpers, RedrawRequestOnlySetsTheFlag) {
  footerDirty = false;
  headerClockDirty = false;
  requestRedraw();
  EXPECT_TRUE(uiDirty);
  EXPECT_FALSE(footerDirty);
  EXPECT_FALSE(headerClockDirty);
}

TEST_F(StatusHelpers, NewFooterTextMarksTheFooterAndCountsAsActivityOnlyWhenAsked) {
  testClockSet(0xFFFFFF00u);
  lastInteractionMillis = 5;
  footerText = "Dashboard OK";
  footerDirty = false;

  setFooterText("Dashboard OK", true);  // unchanged: nothing at all happens
  EXPECT_FALSE(footerDirty);
  EXPECT_EQ(lastInteractionMillis, 5u);

  setFooterText("Dashboard HTTP: 500", false);
  EXPECT_EQ(footerText, "Dashboard HTTP: 500");
  EXPECT_TRUE(footerDirty);
  EXPECT_EQ(lastInteractionMillis, 5u);

  footerDirty = false;
  testClockAdvance(0x200);  // past the wrap
  setFooterText("Network busy", true);
  EXPECT_EQ(footerText, "Network busy");
  EXPECT_TRUE(footerDirty);
  EXPECT_EQ(lastInteractionMillis, 0x100u);
  EXPECT_FALSE(uiDirty);
}

TEST_F(StatusHelpers, FooterTextsThatDifferOnlyInHiddenBytesAreNewTexts) {
  footerText = "OK";
  const String variants[] = {"OK ", String(std::string("OK\0", 3)), "OK\r", "Ok"};
  for (const String& text : variants) {
    footerDirty = false;
    setFooterText(text, false);
    EXPECT_TRUE(footerDirty);
    EXPECT_EQ(footerText.str(), text.str());
  }
  const String huge = String(std::string(100000, 'F'));
  setFooterText(huge, false);
  EXPECT_EQ(footerText.length(), 100000u);
}

TEST_F(StatusHelpers, UptimeShowsTheTwoLargestUnits) {
  struct Case {
    uint32_t ms;
    const char* expected;
  };
  const Case cases[] = {
      {0, "0m"},
      {59999, "0m"},
      {60000, "1m"},
      {3599999, "59m"},
      {3600000, "1h 0m"},
      {3600000 + 59 * 60000 + 59999, "1h 59m"},
      {86399999, "23h 59m"},
      {86400000, "1d 0h"},
      {25u * 3600000u, "1d 1h"},
      {90061000, "1d 1h"},
      {10u * 86400000u + 7u * 3600000u + 42u * 60000u, "10d 7h"},
      {0xFFFFFFFFu, "49d 17h"},
  };
  for (const Case& c : cases) {
    testClockSet(c.ms);
    EXPECT_EQ(formatUptimeBrief(), c.expected) << c.ms;
  }
}

// The board's millis() starts with the program; here the clock starts with the machine.
TEST_F(StatusHelpers, UptimeCountsFromTheProgramsStart) {
  struct Case {
    uint32_t start, now;
    const char* expected;
  };
  const Case cases[] = {
      {3u * 3600000u, 3u * 3600000u + 6000u, "0m"},  // a machine up 3 h, the program 6 s
      {3u * 3600000u, 3u * 3600000u + 61000u, "1m"},
      {0xFFFFF000u, 0x00000FFFu, "0m"},           // just across the wrap
      {0xFFFFF000u, 0xFFFFF000u + 3600000u, "1h 0m"},
      {86400000u, 86400000u + 2u * 86400000u + 5u * 3600000u, "2d 5h"},
  };
  const uint32_t savedStart = programStartMillis;
  for (const Case& c : cases) {
    programStartMillis = c.start;
    testClockSet(c.now);
    EXPECT_EQ(formatUptimeBrief(), c.expected) << c.start << " " << c.now;
  }
  programStartMillis = savedStart;
}

// A footer that answers a tap stays for TAP_FOOTER_HOLD_MS; other texts wait
// behind it, the latest of them shows when it ends; a newer answer replaces it.
TEST_F(StatusHelpers, ATapsAnswerHoldsTheFooterAgainstOtherTexts) {
  enum Kind { TAP, ROUTINE, ROUTINE_ACTIVITY, RELEASE };
  struct Step {
    uint32_t at;  // ms after the first step
    Kind kind;
    const char* text;
    const char* shown;  // the footer after the step
    bool activity;      // the step counted as screen activity
  };
  const Step steps[] = {
      {0, ROUTINE, "Updated from pi-star", "Updated from pi-star", false},
      {100, TAP, "Could not start SSH task.", "Could not start SSH task.", true},
      {800, ROUTINE, "Updated from pi-star", "Could not start SSH task.", false},
      {1500, ROUTINE, "Dashboard HTTP: 500", "Could not start SSH task.", false},
      {2000, RELEASE, "", "Could not start SSH task.", false},
      {TAP_FOOTER_HOLD_MS + 99, RELEASE, "", "Could not start SSH task.", false},
      // The hold is over: the latest text that waited shows.
      {TAP_FOOTER_HOLD_MS + 100, RELEASE, "", "Dashboard HTTP: 500", false},
      {TAP_FOOTER_HOLD_MS + 200, RELEASE, "", "Dashboard HTTP: 500", false},
      {TAP_FOOTER_HOLD_MS + 300, ROUTINE, "Updated from pi-star", "Updated from pi-star", false},
      // A newer tap's answer replaces a held one at once and starts its own hold.
      {5000, TAP, "Preset slot is empty.", "Preset slot is empty.", true},
      {6000, TAP, "No quick actions are configured yet.", "No quick actions are configured yet.", true},
      {6000 + TAP_FOOTER_HOLD_MS - 1, ROUTINE_ACTIVITY, "DVSwitch HTTP: 404",
       "No quick actions are configured yet.", false},
      // A waiting text that counted as activity still counts when it shows.
      {6000 + TAP_FOOTER_HOLD_MS, RELEASE, "", "DVSwitch HTTP: 404", true},
      // Past the hold a post shows at once, without a release.
      {20000, TAP, "Wait for the current SSH action to finish.", "Wait for the current SSH action to finish.", true},
      {20000 + TAP_FOOTER_HOLD_MS, ROUTINE, "Updated from pi-star", "Updated from pi-star", false},
  };
  const uint32_t t0 = 0xFFFFE000u;  // the hold runs across the wrap of millis()
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    testClockSet(t0 + s.at);
    lastInteractionMillis = 0;
    switch (s.kind) {
      case TAP: setTapFooterText(s.text); break;
      case ROUTINE: setFooterText(s.text, false); break;
      case ROUTINE_ACTIVITY: setFooterText(s.text, true); break;
      case RELEASE: releaseHeldFooterText(); break;
    }
    EXPECT_EQ(footerText, s.shown);
    EXPECT_EQ(lastInteractionMillis == t0 + s.at, s.activity);
  }
}

TEST_F(StatusHelpers, EachSourcesPageShowsItsOwnFooterOrNone) {
  cfg.weatherEnabled = true;
  cfg.hamqslEnabled = true;
  cfg.screenMirrorEnabled = true;
  cfg.aprsEnabled = true;
  cfg.aprsApiKey = "key";
  enum Kind { SYSTEM, POST, HOTSPOT_POLL, SWITCH, TAP, RELEASE };
  struct Step {
    uint32_t at;  // ms after the first step
    Kind kind;
    WatchSource source;  // who posts, or where a switch goes
    const char* text;
    const char* shown;  // the footer after the step
  };
  const Step steps[] = {
      {0, SYSTEM, WATCH_MMDVM, "Desktop Web UI: http://127.0.0.1:8080/", "Desktop Web UI: http://127.0.0.1:8080/"},
      // A source with nothing of its own leaves the system's text.
      {10, SWITCH, WATCH_HAMQSL, "", "Desktop Web UI: http://127.0.0.1:8080/"},
      {20, SWITCH, WATCH_MMDVM, "", "Desktop Web UI: http://127.0.0.1:8080/"},
      {30, HOTSPOT_POLL, WATCH_MMDVM, "Updated from pi-star", "Updated from pi-star"},
      // Posted beside the page shown: remembered, not shown.
      {40, POST, WATCH_WEATHER, "Weather HTTP: 401", "Updated from pi-star"},
      {50, SWITCH, WATCH_WEATHER, "", "Weather HTTP: 401"},
      // The hotspot's text never reaches a page of no source of its own.
      {60, SWITCH, WATCH_SCREEN_MIRROR, "", ""},
      {70, SWITCH, WATCH_HAMQSL, "", ""},
      // The APRS watch polls the hotspot for its calls; the page shows APRS's texts.
      {80, SWITCH, WATCH_APRS, "", ""},
      {90, HOTSPOT_POLL, WATCH_APRS, "Updated from pi-star", ""},
      {100, POST, WATCH_APRS, "APRS updated for DL1ABC", "APRS updated for DL1ABC"},
      {110, HOTSPOT_POLL, WATCH_APRS, "HTTP error: 503", "APRS updated for DL1ABC"},
      {120, SWITCH, WATCH_MMDVM, "", "HTTP error: 503"},
      // A swipe's answer holds; the new source's own text waits behind it.
      {1000, TAP, WATCH_MMDVM, "WATCH: Weather", "WATCH: Weather"},
      {1010, SWITCH, WATCH_WEATHER, "", "WATCH: Weather"},
      {1000 + TAP_FOOTER_HOLD_MS, RELEASE, WATCH_MMDVM, "", "Weather HTTP: 401"},
      // A swipe to a source without one: the answer stays, the other source's text is gone.
      {6000, TAP, WATCH_MMDVM, "WATCH: HamQSL", "WATCH: HamQSL"},
      {6010, SWITCH, WATCH_HAMQSL, "", "WATCH: HamQSL"},
      {6000 + TAP_FOOTER_HOLD_MS, RELEASE, WATCH_MMDVM, "", "WATCH: HamQSL"},
      {6000 + TAP_FOOTER_HOLD_MS, SWITCH, WATCH_WEATHER, "", "Weather HTTP: 401"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    testClockSet(1000 + s.at);
    switch (s.kind) {
      case SYSTEM: setFooterText(s.text, false); break;
      case POST: setSourceFooterText(s.source, s.text, false); break;
      case HOTSPOT_POLL: setSourceFooterText(hotspotFooterOwner(), s.text, false); break;
      case SWITCH: setCurrentWatchSource(s.source); break;
      case TAP: setTapFooterText(s.text); break;
      case RELEASE: releaseHeldFooterText(); break;
    }
    EXPECT_EQ(footerText, s.shown);
  }
}

TEST_F(StatusHelpers, DeviceBuildAndSignalTexts) {
  // "Jul 25 2026 19:53:39": month name, day, year, one blank, time.
  const String stamp = getBuildStamp();
  char month[4] = {};
  int day = 0, year = 0, hour = -1, minute = -1, second = -1, used = 0;
  ASSERT_EQ(sscanf(stamp.c_str(), "%3s %d %d %2d:%2d:%2d%n", month, &day, &year, &hour, &minute,
                   &second, &used),
            6)
      << stamp.c_str();
  EXPECT_EQ(static_cast<size_t>(used), stamp.length()) << stamp.c_str();
  EXPECT_NE(String("JanFebMarAprMayJunJulAugSepOctNovDec").indexOf(month), -1) << month;
  EXPECT_TRUE(day >= 1 && day <= 31 && year >= 2024 && hour <= 23 && minute <= 59 && second <= 60)
      << stamp.c_str();
  EXPECT_EQ(stamp.substring(11, 12), " ");
  EXPECT_EQ(getDisplayDeviceLabel(), "Desktop SDL2");
  EXPECT_TRUE(initDramSaverHeapStorage());

  wifiOk = false;
  EXPECT_EQ(getWifiSignalText(), "Offline");
  wifiOk = true;
  EXPECT_EQ(getWifiSignalText(), String(WiFi.RSSI()) + " dBm");
  EXPECT_EQ(getWifiSignalText(), "-42 dBm");
}

TEST_F(StatusHelpers, FetchCountersFollowASequenceOfResults) {
  diagnosticsState = DiagnosticsState();
  struct Step {
    uint32_t now;
    bool ok;
    int code;
    uint32_t latency;
    uint32_t fetchOk, fetchFail, consecutive, lastSuccess;
  };
  const Step steps[] = {
      {1000, false, -1, 3000, 0, 1, 1, 0},
      {2000, false, -98, 0, 0, 2, 2, 0},
      {0xFFFFFFF0u, true, 200, 123, 1, 2, 0, 0xFFFFFFF0u},
      {0x10, false, 500, 80, 1, 3, 1, 0xFFFFFFF0u},
      {0x20, true, 200, 40, 2, 3, 0, 0x20},
  };
  for (const Step& s : steps) {
    testClockSet(s.now);
    noteApiFetchResult(s.ok, s.code, s.latency);
    EXPECT_EQ(diagnosticsState.fetchOk, s.fetchOk) << s.now;
    EXPECT_EQ(diagnosticsState.fetchFail, s.fetchFail) << s.now;
    EXPECT_EQ(diagnosticsState.consecutiveFetchFailures, s.consecutive) << s.now;
    EXPECT_EQ(diagnosticsState.lastFetchSuccessMillis, s.lastSuccess) << s.now;
    EXPECT_EQ(diagnosticsState.lastFetchMillis, s.now);
    EXPECT_EQ(diagnosticsState.lastApiStatusCode, s.code);
    EXPECT_EQ(diagnosticsState.lastApiLatencyMs, s.latency);
  }
  // The dashboard counters leave the weather ones alone.
  EXPECT_EQ(diagnosticsState.weatherOk + diagnosticsState.weatherFail, 0u);
  EXPECT_EQ(diagnosticsState.lastWeatherAttemptMillis, 0u);
}

TEST_F(StatusHelpers, WeatherCountersAreTheirOwnAndSolarResultsAreNotCounted) {
  diagnosticsState = DiagnosticsState();
  testClockSet(500);
  noteWeatherFetchResult(true, 200);
  testClockSet(900);
  noteWeatherFetchResult(false, -98);
  EXPECT_EQ(diagnosticsState.weatherOk, 1u);
  EXPECT_EQ(diagnosticsState.weatherFail, 1u);
  EXPECT_EQ(diagnosticsState.lastWeatherHttpCode, -98);
  EXPECT_EQ(diagnosticsState.lastWeatherAttemptMillis, 900u);
  EXPECT_EQ(diagnosticsState.lastWeatherSuccessMillis, 500u);
  EXPECT_EQ(diagnosticsState.fetchOk + diagnosticsState.fetchFail, 0u);
  EXPECT_EQ(diagnosticsState.lastFetchMillis, 0u);

  const DiagnosticsState before = diagnosticsState;
  testClockSet(1500);
  noteHamqslFetchResult(true, 200);
  noteHamqslFetchResult(false, 404);
  EXPECT_EQ(diagnosticsState.weatherOk, before.weatherOk);
  EXPECT_EQ(diagnosticsState.weatherFail, before.weatherFail);
  EXPECT_EQ(diagnosticsState.lastWeatherAttemptMillis, before.lastWeatherAttemptMillis);
  EXPECT_EQ(diagnosticsState.fetchOk, before.fetchOk);
  EXPECT_EQ(diagnosticsState.lastApiStatusCode, before.lastApiStatusCode);
}

}  // namespace
