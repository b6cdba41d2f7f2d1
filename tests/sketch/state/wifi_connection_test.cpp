/*
 * Tests the Wi-Fi connection logic. It tries saved profiles one slot after another, several
 * attempts each, and gives each attempt 15 s to connect. It then waits 30 s before the next round,
 * runs a network check every quarter second, opens and closes a setup access point, applies saved
 * configuration after a delay, and sets up time sync once. The fixture resets every shared global
 * it touches and sets the clock 20 s before the 32-bit wrap, so most timed sequences cross zero.
 * The radio is scripted through the WiFi test hooks, and a profile named "DESKTOP" counts as
 * connected. beginWiFiConnectAttempt starts a round, and handleWiFiConnectProgress and
 * runWifiStateCheckIfDue move it on.
 */
#include "state/status_helpers.h"
#include "state/wifi_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/config_apply.h"
#include "state/wifi_profiles.h"
#include "state_fixture.h"

namespace {

// 20000 ms before the wrap: the 124 s run in the rotation test passes zero after its second
// attempt.
constexpr uint32_t NEAR_WRAP = 0xFFFFFFFFu - 20000;

class WifiConnection : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    testClockSet(NEAR_WRAP);
    cfg.backend = "pistar";
    cfg.pistarHost = "127.0.0.1";
    // Two retries plus the first try give three attempts per profile, shown as "(n/3)" in the
    // footer.
    cfg.wifiRetriesPerProfile = 2;
    clearWifiProfiles();
    resetWifiConnectRound();
    setupRequired = false;
    apModeActive = false;
    apSsid = "";
    apPass = AP_DEFAULT_PASSWORD;
    timeConfigured = false;
    configOkState = true;
    pendingConfigApply = false;
    wifiOk = false;
    wifiConnectInProgress = false;
    wifiConnectProfileIndex = -1;
    wifiConnectAttemptNumber = 1;
    wifiNextProfileIndex = 0;
    // Setting the retry stamp to now means no new round is due for 30 s. The check stamp 1000 ms
    // back makes the first state check due at once.
    lastWifiRetryMillis = NEAR_WRAP;
    lastWifiStateCheck = NEAR_WRAP - 1000;
    currentPage = PAGE_LIVE;
    footerText = "";
  }

  // A radio that never connects and sees these networks.
  static void radioSeesButNeverConnects(std::initializer_list<const char*> names) {
    WiFiClass::TestScript script;
    script.beginConnects = false;
    script.scanResult = 0;
    for (const char* name : names) script.networks[script.scanResult++] = name;
    WiFi.testSetScript(script);
    WiFi.testSetStatus(WL_DISCONNECTED);
  }

  // Runs the main cycle's network check for `ms` at 10 ms turns and records every
  // new footer text.
  void runChecksFor(uint32_t ms) {
    const uint32_t start = millis();
    while (millisSince(start) < ms) {
      runWifiStateCheckIfDue();
      if (footers.empty() || footers.back() != footerText.c_str()) {
        footers.push_back(footerText.c_str());
        footerAt.push_back(millis());
      }
      testClockAdvance(10);
    }
  }

  std::string setupUrl() const { return std::string(server.localUrl().c_str()); }

  std::vector<std::string> footers;
  std::vector<uint32_t> footerAt;
};

// Profiles sit in slots 0 and 2. The scan lists Gamma first, but the attempts follow slot order.
// The run covers 6 attempts × 15 s, the 30 s wait and 4 s of slack.
TEST_F(WifiConnection, ProfileAttemptsRotateThenTheRoundWaitsThirtySeconds) {
  cfg.wifiProfiles[0] = {"Alpha", "a-pass"};
  cfg.wifiProfiles[2] = {"Gamma", "g-pass"};
  radioSeesButNeverConnects({"Gamma", "Alpha"});

  beginWiFiConnectAttempt(false);
  EXPECT_EQ(WiFi.testLastBeginSsid(), "Alpha");
  EXPECT_EQ(WiFi.testLastBeginPassword(), "a-pass");
  EXPECT_TRUE(wifiConnectInProgress);
  EXPECT_TRUE(uiDirty);
  runChecksFor(6 * 15000 + 30000 + 4000);  // crosses the 32-bit wrap on the way

  const std::vector<std::string> expected = {
      "Connecting Wi-Fi: Alpha (1/3)", "Connecting Wi-Fi: Alpha (2/3)",
      "Connecting Wi-Fi: Alpha (3/3)", "Connecting Wi-Fi: Gamma (1/3)",
      "Connecting Wi-Fi: Gamma (2/3)", "Connecting Wi-Fi: Gamma (3/3)",
      "Wi-Fi failed; retrying saved profiles...",
      // The new round starts after the last profile tried, so with profile 0 again.
      "Connecting Wi-Fi: Alpha (1/3)"};
  ASSERT_EQ(footers, expected);
  // Each attempt gets its 15 s; the check and the 100 ms settle add a little.
  for (size_t i = 1; i + 1 < footerAt.size(); ++i) {
    const uint32_t gap = footerAt[i] - footerAt[i - 1];
    EXPECT_GE(gap, 15000u) << footers[i];
    EXPECT_LE(gap, 15000u + 250 + 100 + 10) << footers[i];
  }
  const uint32_t wait = footerAt[7] - footerAt[6];
  EXPECT_GE(wait, 30000u);
  EXPECT_LE(wait, 30000u + 250 + 10);
  // Seven starts: six in the first round and the first of the new one.
  EXPECT_EQ(WiFi.testBeginCalls(), 7);
  EXPECT_FALSE(wifiOk);
  EXPECT_FALSE(setupRequired);
  EXPECT_EQ(currentPage, PAGE_LIVE);
}

// The only profile is in slot 1, so the next search starts at slot 2. Clock readings of 14999 ms
// and 15000 ms after the start sit on either side of the timeout, and the 5000 ms lead puts both
// past the wrap.
TEST_F(WifiConnection, AnAttemptTimesOutAfterFifteenSecondsAcrossTheWrap) {
  cfg.wifiProfiles[1] = {"Bravo", "b"};
  radioSeesButNeverConnects({"Bravo"});
  testClockSet(0xFFFFFFFFu - 5000);
  beginWiFiConnectAttempt(false);
  const uint32_t started = wifiConnectStartedAt;
  EXPECT_EQ(started, millis());
  EXPECT_EQ(lastWifiRetryMillis, started);
  EXPECT_EQ(wifiNextProfileIndex, 2);

  testClockSet(started + 14999);
  handleWiFiConnectProgress();
  EXPECT_EQ(wifiConnectAttemptNumber, 1);
  EXPECT_EQ(footerText, "Connecting Wi-Fi: Bravo (1/3)");

  testClockSet(started + 15000);
  handleWiFiConnectProgress();
  EXPECT_EQ(wifiConnectAttemptNumber, 2);
  EXPECT_EQ(footerText, "Connecting Wi-Fi: Bravo (2/3)");
  EXPECT_EQ(WiFi.testBeginCalls(), 2);
}

TEST_F(WifiConnection, OneProfileOneAttemptHasNoSuffixAndFailsToTheWait) {
  // With zero retries there is one attempt, and the footer drops the "(n/m)" suffix. Its timeout
  // goes straight to the wait and marks slot 0 as tried this round.
  cfg.wifiRetriesPerProfile = 0;
  cfg.wifiProfiles[0] = {"Alpha", ""};
  radioSeesButNeverConnects({"Alpha"});
  beginWiFiConnectAttempt(false);
  EXPECT_EQ(footerText, "Connecting Wi-Fi: Alpha");
  testClockAdvance(15000);
  handleWiFiConnectProgress();
  EXPECT_EQ(footerText, "Wi-Fi failed; retrying saved profiles...");
  EXPECT_TRUE(wifiProfileTriedThisRound[0]);
  EXPECT_EQ(lastWifiRetryMillis, millis());
  EXPECT_FALSE(wifiConnectInProgress);
}

// Emptying the host makes the configuration invalid. On timeout the second attempt and the Bravo
// profile are skipped, so there is only one begin call.
TEST_F(WifiConnection, ATimeOutWithAnInvalidConfigurationGoesStraightToTheWait) {
  cfg.wifiProfiles[0] = {"Alpha", ""};
  cfg.wifiProfiles[1] = {"Bravo", ""};
  radioSeesButNeverConnects({"Alpha", "Bravo"});
  beginWiFiConnectAttempt(false);
  cfg.pistarHost = "";
  testClockAdvance(15000);
  handleWiFiConnectProgress();
  EXPECT_EQ(footerText, "Wi-Fi failed; retrying saved profiles...");
  EXPECT_EQ(WiFi.testBeginCalls(), 1);
  EXPECT_EQ(WiFi.status(), WL_DISCONNECTED);
}

// Starting while the access point is open uses the combined AP_STA mode. When the status turns
// connected, the round's tried flags are cleared, the access point closes and time sync runs.
TEST_F(WifiConnection, ARunningAttemptThatConnectsEndsTheRound) {
  cfg.wifiProfiles[3] = {"Delta", ""};
  radioSeesButNeverConnects({"Delta"});
  apModeActive = true;
  beginWiFiConnectAttempt(false);
  EXPECT_EQ(WiFi.testMode(), WIFI_AP_STA);
  wifiProfileTriedThisRound[0] = true;
  WiFi.testSetStatus(WL_CONNECTED);
  handleWiFiConnectProgress();
  EXPECT_TRUE(wifiOk);
  EXPECT_FALSE(wifiConnectInProgress);
  EXPECT_FALSE(apModeActive);
  EXPECT_FALSE(wifiProfileTriedThisRound[0]);
  EXPECT_TRUE(timeConfigured);
  EXPECT_EQ(footerText, "Wi-Fi OK: 127.0.0.1");
}

// When no saved profile appears in the scan, the round gives up without calling begin. It shows
// the "lost" text and restarts the 30 s wait from now.
TEST_F(WifiConnection, ARoundWithoutAVisibleProfileWaits) {
  cfg.wifiProfiles[0] = {"Alpha", ""};
  radioSeesButNeverConnects({});
  testClockAdvance(777);
  beginWiFiConnectAttempt(false);
  EXPECT_EQ(footerText, "Wi-Fi lost; retrying saved profiles...");
  EXPECT_EQ(lastWifiRetryMillis, millis());
  EXPECT_EQ(WiFi.testBeginCalls(), 0);
  EXPECT_EQ(wifiConnectProfileIndex, -1);
  EXPECT_FALSE(wifiOk);
  EXPECT_TRUE(uiDirty);
}

// The check is due 250 ms after the last one. Offsets of 50, 100 and 249 fall on both sides of the
// wrap and are all too early.
TEST_F(WifiConnection, TheStateCheckRunsEveryQuarterSecondAcrossTheWrap) {
  cfg.wifiProfiles[0] = {"DESKTOP", ""};
  lastWifiStateCheck = 0xFFFFFFFFu - 100;
  for (uint32_t early : {50u, 100u, 249u}) {  // before and after the wrap
    testClockSet(lastWifiStateCheck + early);
    EXPECT_FALSE(runWifiStateCheckIfDue()) << early;
  }
  EXPECT_FALSE(wifiOk);
  testClockSet(lastWifiStateCheck + 250);
  EXPECT_TRUE(runWifiStateCheckIfDue());
  EXPECT_EQ(lastWifiStateCheck, millis());
  EXPECT_TRUE(wifiOk) << "the desktop counts as connected from the first check on";
  EXPECT_TRUE(timeConfigured);
}

// The check stamp is moved back 250 ms each time, so only the 30 s retry spacing decides whether a
// round starts. At 29999 ms it still waits.
TEST_F(WifiConnection, ANewRoundStartsThirtySecondsAfterTheLastAcrossTheWrap) {
  cfg.wifiProfiles[0] = {"Alpha", ""};
  radioSeesButNeverConnects({"Alpha"});
  lastWifiRetryMillis = 0xFFFFFFFFu - 10000;
  for (uint32_t early : {5000u, 29999u}) {  // before and after the wrap
    testClockSet(lastWifiRetryMillis + early);
    lastWifiStateCheck = millis() - 250;
    EXPECT_TRUE(runWifiStateCheckIfDue());
    EXPECT_EQ(WiFi.testBeginCalls(), 0) << early;
    EXPECT_FALSE(wifiOk);
  }

  testClockSet(lastWifiRetryMillis + 30000);
  lastWifiStateCheck = millis() - 250;
  EXPECT_TRUE(runWifiStateCheckIfDue());
  EXPECT_EQ(WiFi.testBeginCalls(), 1);
  EXPECT_EQ(footerText, "Connecting Wi-Fi: Alpha (1/3)");
}

// The placeholder SSID "your_wifi" makes the configuration invalid. Two checks switch to the setup
// page, drop the connection and open the access point, whose name is the fixed prefix joined to
// the profile name. The captured trace shows that the open message is printed only once.
TEST_F(WifiConnection, AConfigurationThatTurnsInvalidOpensTheSetupAccessPoint) {
  cfg.wifiProfiles[0] = {"DESKTOP", ""};
  ASSERT_TRUE(runWifiStateCheckIfDue());
  ASSERT_TRUE(wifiOk);
  cfg.wifiProfiles[0].ssid = "your_wifi";
  testClockAdvance(250);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(runWifiStateCheckIfDue());
  testClockAdvance(250);
  EXPECT_TRUE(runWifiStateCheckIfDue());
  const std::string trace = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(wifiOk);
  EXPECT_TRUE(setupRequired);
  EXPECT_TRUE(apModeActive);
  EXPECT_EQ(currentPage, PAGE_AP);
  EXPECT_EQ(apSsid, "Quorrel-DESKTOP");
  EXPECT_EQ(apPass, AP_DEFAULT_PASSWORD);
  EXPECT_EQ(std::string(footerText.c_str()), "Desktop setup: " + setupUrl());

  // Valid again and connected: the check closes the access point.
  cfg.wifiProfiles[0].ssid = "DESKTOP";
  // Once the SSID is valid again, the next check reconnects and closes the access point.
  testClockAdvance(250);
  EXPECT_TRUE(runWifiStateCheckIfDue());
  EXPECT_TRUE(wifiOk);
  EXPECT_FALSE(setupRequired);
  EXPECT_FALSE(apModeActive);
  EXPECT_EQ(trace, "[DESKTOP] Setup AP simulated at 127.0.0.1.\n");
}

// Even 40 s after the last round, setupRequired keeps the access point open and blocks any new
// round.
TEST_F(WifiConnection, SetupModeWhileDisconnectedKeepsTheAccessPointOpen) {
  cfg.wifiProfiles[0] = {"Alpha", ""};
  radioSeesButNeverConnects({"Alpha"});
  setupRequired = true;
  lastWifiRetryMillis = millis() - 40000;
  EXPECT_TRUE(runWifiStateCheckIfDue());
  EXPECT_TRUE(apModeActive);
  EXPECT_EQ(WiFi.testBeginCalls(), 0) << "no round starts while setup is required";
}

// With every slot empty, the display goes to setup. The access point's own footer overwrites the
// missing-profile message.
TEST_F(WifiConnection, NoProfileAtAllSendsTheDisplayToSetup) {
  beginWiFiConnectAttempt(false);
  EXPECT_TRUE(setupRequired);
  EXPECT_TRUE(apModeActive);
  EXPECT_EQ(currentPage, PAGE_AP);
  EXPECT_FALSE(wifiOk);
  EXPECT_EQ(wifiConnectProfileIndex, -1);
  EXPECT_TRUE(uiDirty);
  // The access point's own text follows the missing-profile text.
  EXPECT_EQ(std::string(footerText.c_str()), "Desktop setup: " + setupUrl());
}

// A second start prints nothing more but still rewrites the footer. Stopping twice is harmless,
// and the AP name is kept.
TEST_F(WifiConnection, TheAccessPointOpensOnceAndClosesOnce) {
  testing::internal::CaptureStdout();
  EXPECT_TRUE(startSetupAccessPoint());
  footerText = "other";
  EXPECT_TRUE(startSetupAccessPoint());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DESKTOP] Setup AP simulated at 127.0.0.1.\n");
  EXPECT_EQ(std::string(footerText.c_str()), "Desktop setup: " + setupUrl());
  EXPECT_TRUE(apModeActive);
  stopSetupAccessPoint();
  EXPECT_FALSE(apModeActive);
  stopSetupAccessPoint();
  EXPECT_FALSE(apModeActive);
  EXPECT_EQ(apSsid, "Quorrel-DESKTOP");
}

// The due time is (2^32 - 101) + 350, which wraps to 249. The clock values before it are 2^32 -
// 101, then 2^32 - 51, 2^32 - 1 and 248. The apply runs once; a second call finds nothing pending.
TEST_F(WifiConnection, TheDelayedApplyWaitsForItsTimeAcrossTheWrap) {
  cfg.wifiProfiles[0] = {"DESKTOP", ""};
  const uint32_t savedAt = 0xFFFFFFFFu - 100;
  pendingConfigApply = true;
  pendingConfigApplyAt = savedAt + 350;  // wraps past zero
  for (uint32_t early : {0u, 50u, 100u, 349u}) {  // before and after the wrap
    testClockSet(savedAt + early);
    EXPECT_FALSE(runPendingConfigApplyIfDue()) << early;
    EXPECT_TRUE(pendingConfigApply);
  }
  testClockSet(savedAt + 350);
  EXPECT_TRUE(runPendingConfigApplyIfDue());
  EXPECT_FALSE(pendingConfigApply);
  EXPECT_FALSE(runPendingConfigApplyIfDue());
  EXPECT_EQ(footerText, "Connecting Wi-Fi: DESKTOP (1/3)");

  lastWifiStateCheck = millis() - 250;
  EXPECT_TRUE(runWifiStateCheckIfDue());
  EXPECT_EQ(footerText, "Wi-Fi OK: 127.0.0.1");
  EXPECT_TRUE(wifiOk);
}

// Applying a configuration that doesn't list the desktop network drops wifiOk and shows "lost".
// The next state check counts the link as up again but leaves the footer text unchanged.
TEST_F(WifiConnection, ASaveWithoutTheDesktopNetworkLosesItOnlyUntilTheNextCheck) {
  cfg.wifiProfiles[0] = {"Home", ""};
  wifiOk = true;
  pendingConfigApply = true;
  pendingConfigApplyAt = millis();
  EXPECT_TRUE(runPendingConfigApplyIfDue());
  EXPECT_EQ(footerText, "Wi-Fi lost; retrying saved profiles...");
  EXPECT_FALSE(wifiOk);
  lastWifiStateCheck = millis() - 250;
  EXPECT_TRUE(runWifiStateCheckIfDue());
  EXPECT_TRUE(wifiOk);
  EXPECT_EQ(footerText, "Wi-Fi lost; retrying saved profiles...");
}

// An empty host and a configuration that failed to load (configOkState false) both stop any
// connection and enter setup, with the access point name and URL in the footer.
TEST_F(WifiConnection, TheDelayedApplyOfAnUnusableConfigurationEntersSetup) {
  const struct {
    bool loaded;
    const char* host;
  } cases[] = {{true, ""}, {false, "127.0.0.1"}};
  for (const auto& c : cases) {
    cfg.wifiProfiles[0] = {"DESKTOP", ""};
    cfg.pistarHost = c.host;
    configOkState = c.loaded;
    apModeActive = false;
    setupRequired = false;
    wifiOk = true;
    wifiConnectInProgress = true;
    currentPage = PAGE_LIVE;
    pendingConfigApply = true;
    pendingConfigApplyAt = millis();
    EXPECT_TRUE(runPendingConfigApplyIfDue());
    EXPECT_TRUE(setupRequired);
    EXPECT_TRUE(apModeActive);
    EXPECT_FALSE(wifiOk);
    EXPECT_FALSE(wifiConnectInProgress);
    EXPECT_EQ(currentPage, PAGE_AP);
    EXPECT_EQ(std::string(footerText.c_str()), "Setup required: Quorrel-DESKTOP / " + setupUrl());
  }
}

// The start-up connection uses the single legacy SSID and password in station mode, not a profile
// slot. It therefore resets the profile index to -1.
TEST_F(WifiConnection, StartUpConnectionUsesTheLegacyFields) {
  cfg.wifiSsid = "DESKTOP";
  cfg.wifiPass = "secret";
  wifiConnectProfileIndex = 2;
  EXPECT_TRUE(connectWiFi(15000));
  EXPECT_TRUE(wifiOk);
  EXPECT_EQ(wifiConnectProfileIndex, -1);
  EXPECT_EQ(WiFi.testLastBeginSsid(), "DESKTOP");
  EXPECT_EQ(WiFi.testLastBeginPassword(), "secret");
  EXPECT_EQ(WiFi.testMode(), WIFI_STA);
  EXPECT_TRUE(timeConfigured);
  EXPECT_EQ(footerText, "Desktop network: 127.0.0.1");
}

// Slot 5 is refused, and so are a padded SSID in slot 1 and an empty slot 0; none of them calls
// begin. The attempt number is held within 1 to the per-profile limit of 3. Each start advances
// the clock by exactly 100 ms, and after slot 4 the next index wraps to 0.
TEST_F(WifiConnection, ProfileStartsRefuseBadProfilesAndClampTheAttempt) {
  cfg.wifiProfiles[4] = {"Echo", "e"};
  cfg.wifiProfiles[1] = {" SSID ", "x"};
  EXPECT_FALSE(beginWifiProfileConnection(5, "", 1));
  EXPECT_FALSE(beginWifiProfileConnection(1, "", 1));
  EXPECT_FALSE(beginWifiProfileConnection(0, "", 1));
  EXPECT_EQ(WiFi.testBeginCalls(), 0);

  const struct {
    uint8_t asked, used;
  } cases[] = {{0, 1}, {2, 2}, {3, 3}, {9, 3}};
  for (const auto& c : cases) {
    const uint32_t before = millis();
    EXPECT_TRUE(beginWifiProfileConnection(4, "", c.asked));
    EXPECT_EQ(wifiConnectAttemptNumber, c.used) << int(c.asked);
    EXPECT_EQ(millisSince(before), 100u) << "the radio settles before each start";
  }
  EXPECT_EQ(wifiConnectProfileIndex, 4);
  EXPECT_EQ(wifiNextProfileIndex, 0);
  EXPECT_EQ(WiFi.testLastBeginSsid(), "Echo");
}

// An empty or blank time zone falls back to DEFAULT_TZ_RULE; anything else is trimmed. A second
// sync call leaves timeConfigured set and does nothing new.
TEST_F(WifiConnection, TimeIsSetUpOnceWithTheTrimmedRuleOrTheDefault) {
  const struct {
    const char* setting;
    const char* rule;
  } cases[] = {{"", DEFAULT_TZ_RULE}, {"   ", DEFAULT_TZ_RULE}, {" UTC0 ", "UTC0"}};
  for (const auto& c : cases) {
    cfg.timezoneTz = c.setting;
    EXPECT_EQ(timeZoneRuleForSync(), c.rule);
  }
  syncTimeIfNeeded();
  EXPECT_TRUE(timeConfigured);
  syncTimeIfNeeded();
  EXPECT_TRUE(timeConfigured);
}

}  // namespace
