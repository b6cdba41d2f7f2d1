/*
 * Tests the Wi-Fi profile helpers against the global config's five profile entries, the per-round
 * "tried" flags and a scripted scan on the desktop Wi-Fi stub. The fixture clears the profiles,
 * resets the connect round and leaves access-point mode off before each test, so every case starts
 * from empty entries and station mode. scanFinds and scanFails script what the next scan reports,
 * and findNextVisibleWifiProfileIndex and wifiSsidVisibleInScan read that result. The tests cover
 * which names are usable, how adding fills or replaces entries, the legacy single-network fields,
 * retry counts, and the wrap-around searches.
 */
#include "state/wifi_profiles.h"

#include <gtest/gtest.h>

#include "state_fixture.h"

namespace {

class WifiProfiles : public SketchStateTest {
protected:
  void SetUp() override {
    SketchStateTest::SetUp();
    clearWifiProfiles();
    // Clears wifiProfileTriedThisRound; the search tests set those flags and rely on them starting
    // false.
    resetWifiConnectRound();
    // With the access point off, a scan keeps the stub in WIFI_STA, which
    // TheDesktopScanSeesOnlyItsOwnNetwork checks before turning it on.
    apModeActive = false;
  }
  // The scan finds exactly these networks.
  static void scanFinds(std::initializer_list<const char*> names) {
    WiFiClass::TestScript script;
    // scanResult is both the network count and the next write index: {"A", "B"} leaves networks[0]
    // = "A", networks[1] = "B" and scanResult = 2.
    script.scanResult = 0;
    for (const char* name : names) script.networks[script.scanResult++] = name;
    WiFi.testSetScript(script);
  }
  static void scanFails() {
    WiFiClass::TestScript script;
    // A negative result stands for a failed scan, which the search treats differently from an
    // empty one (see AFailedScanLetsEveryConfiguredProfileCount).
    script.scanResult = -2;
    WiFi.testSetScript(script);
  }
};

// Placeholders are rejected after trimming and regardless of case ("  Your_WiFi  "), but only as
// whole names: "ssid2" and "my_wifi" pass.
TEST_F(WifiProfiles, PlaceholdersAndBlankNamesAreNotUsable) {
  const struct {
    const char* ssid;
    bool usable;
  } cases[] = {
      {"  Your_WiFi  ", false}, {"SSID", false}, {"wifi_ssid", false}, {"", false},
      {" \t ", false},          {"Home Net", true}, {"ssid2", true},   {"my_wifi", true},
  };
  for (const auto& c : cases) EXPECT_EQ(wifiSsidLooksUsable(c.ssid), c.usable) << '"' << c.ssid << '"';
}

// Trace: entry 0 is empty, so " Alpha " lands there. "Gamma" matches entry 2 exactly and only its
// password changes. "GAMMA" takes the next empty entry, 1. "your_wifi" is refused. "Delta" skips
// the placeholder in 3 and takes 4. The count is 4 because the placeholder is not counted.
TEST_F(WifiProfiles, AddingReplacesAnExactMatchOrFillsTheFirstGap) {
  cfg.wifiProfiles[2] = {"Gamma", "g-pass"};
  cfg.wifiProfiles[3] = {"ssid", "placeholder"};  // not usable, yet not empty

  EXPECT_TRUE(addWifiProfile(" Alpha ", "a-pass"));
  EXPECT_EQ(cfg.wifiProfiles[0].ssid, " Alpha ") << "stored as given, untrimmed";
  EXPECT_EQ(cfg.wifiProfiles[0].pass, "a-pass");

  EXPECT_TRUE(addWifiProfile("Gamma", "new-pass"));
  EXPECT_EQ(cfg.wifiProfiles[2].pass, "new-pass");
  EXPECT_EQ(cfg.wifiProfiles[1].ssid, "");

  EXPECT_TRUE(addWifiProfile("GAMMA", "upper"));
  EXPECT_EQ(cfg.wifiProfiles[1].ssid, "GAMMA") << "letter case makes another network";
  EXPECT_EQ(cfg.wifiProfiles[2].pass, "new-pass");

  EXPECT_FALSE(addWifiProfile("your_wifi", "x"));
  EXPECT_EQ(cfg.wifiProfiles[4].ssid, "");

  EXPECT_TRUE(addWifiProfile("Delta", "d"));
  EXPECT_EQ(cfg.wifiProfiles[4].ssid, "Delta");
  EXPECT_EQ(configuredWifiProfileCount(), 4);

  // All five entries are taken: a sixth network is refused and nothing moves.
  AppConfig before = cfg;
  EXPECT_FALSE(addWifiProfile("Epsilon", "e"));
  for (int i = 0; i < WIFI_PROFILE_COUNT; ++i) {
    EXPECT_EQ(cfg.wifiProfiles[i].ssid, before.wifiProfiles[i].ssid);
    EXPECT_EQ(cfg.wifiProfiles[i].pass, before.wifiProfiles[i].pass);
  }
}

// The legacy pair copies the first usable entry, so the blank name in entry 1 is passed over for
// entry 2.
TEST_F(WifiProfiles, LegacyFieldsMirrorTheFirstConfiguredEntry) {
  cfg.wifiSsid = "Old";
  cfg.wifiPass = "old";
  cfg.wifiProfiles[1] = {"  ", "blank"};
  cfg.wifiProfiles[2] = {"Gamma", "g-pass"};
  cfg.wifiProfiles[4] = {"Echo", "e-pass"};
  syncLegacyWifiFieldsFromProfiles();
  EXPECT_EQ(cfg.wifiSsid, "Gamma");
  EXPECT_EQ(cfg.wifiPass, "g-pass");

  // Entry 1 holds a blank name, so it is not empty: a new network fills entry 0.
  EXPECT_TRUE(addWifiProfile("Alpha", "a-pass"));
  EXPECT_EQ(cfg.wifiProfiles[0].ssid, "Alpha");
  syncLegacyWifiFieldsFromProfiles();
  EXPECT_EQ(cfg.wifiSsid, "Alpha");

  clearWifiProfiles();
  // clearWifiProfiles touches only the profile entries; only a later sync empties the legacy pair.
  EXPECT_EQ(cfg.wifiSsid, "Alpha") << "clearing leaves the legacy fields";
  EXPECT_FALSE(hasConfiguredWifiProfiles());
  syncLegacyWifiFieldsFromProfiles();
  EXPECT_EQ(cfg.wifiSsid, "");
  EXPECT_EQ(cfg.wifiPass, "");
}

// Attempts are retries + 1, capped at 11, so 25 and 255 both give 11. The attempt number is
// clamped to 1..attempts: 0 shows as 1, and 7 of 3 shows as 3. A single attempt gets no suffix.
TEST_F(WifiProfiles, AttemptsPerProfileAndTheirSuffix) {
  const struct {
    uint8_t retries;
    uint8_t attempts;
    uint8_t attemptNumber;
    const char* suffix;
  } cases[] = {
      {0, 1, 1, ""},          {0, 1, 5, ""},           {2, 3, 7, " (3/3)"},
      {2, 3, 0, " (1/3)"},    {2, 3, 2, " (2/3)"},     {10, 11, 11, " (11/11)"},
      {25, 11, 200, " (11/11)"}, {255, 11, 4, " (4/11)"},
  };
  for (const auto& c : cases) {
    cfg.wifiRetriesPerProfile = c.retries;
    EXPECT_EQ(wifiAttemptsPerProfile(), c.attempts) << int(c.retries);
    EXPECT_EQ(effectiveWifiRetriesPerProfile(), c.attempts - 1);
    EXPECT_EQ(wifiAttemptSuffix(c.attemptNumber), c.suffix)
        << int(c.retries) << " retries, attempt " << int(c.attemptNumber);
  }
}

// Only entries 1 and 3 count; the placeholder in 4 is skipped. From 3 the search wraps past 4 to
// 1, and any negative start begins at 1.
TEST_F(WifiProfiles, NextConfiguredProfileWrapsAround) {
  EXPECT_EQ(nextConfiguredWifiProfileAfter(-1), -1);
  cfg.wifiProfiles[1] = {"B", ""};
  cfg.wifiProfiles[3] = {"D", ""};
  cfg.wifiProfiles[4] = {"ssid", ""};
  const struct {
    int8_t current;
    int8_t next;
  } cases[] = {{-1, 1}, {0, 1}, {1, 3}, {2, 3}, {3, 1}, {4, 1}, {-5, 1}};
  for (const auto& c : cases) EXPECT_EQ(nextConfiguredWifiProfileAfter(c.current), c.next) << int(c.current);
}

// Entry 0 is configured but absent from the scan, and entry 4 is a placeholder. Trace: after 3,
// excluding 3, the search passes 4 and 0 and lands on 1; after 2 it finds 3.
TEST_F(WifiProfiles, VisibleSearchWrapsSkipsTheExcludedAndTriedProfiles) {
  cfg.wifiProfiles[0] = {"Hidden", ""};
  cfg.wifiProfiles[1] = {"Bravo", ""};
  cfg.wifiProfiles[3] = {"Delta", ""};
  cfg.wifiProfiles[4] = {"your_wifi", ""};
  scanFinds({"Neighbour", "Delta", "Bravo", "your_wifi"});

  EXPECT_EQ(findNextVisibleWifiProfileIndex(3, 3, false), 1);
  EXPECT_EQ(findNextVisibleWifiProfileIndex(2, -1, false), 3);
  EXPECT_EQ(findNextVisibleWifiProfileIndex(4, -1, false), 1);
  // The last argument decides whether these flags are honoured.
  wifiProfileTriedThisRound[1] = true;
  EXPECT_EQ(findNextVisibleWifiProfileIndex(4, -1, true), 3);
  EXPECT_EQ(findNextVisibleWifiProfileIndex(4, -1, false), 1) << "tried flags count only when asked";
  wifiProfileTriedThisRound[3] = true;
  // Both visible profiles are tried, so nothing is left this round.
  EXPECT_EQ(findNextVisibleWifiProfileIndex(0, -1, true), -1);
  resetWifiConnectRound();
  EXPECT_EQ(findNextVisibleWifiProfileIndex(0, 1, true), 3);
  EXPECT_EQ(findNextVisibleWifiProfileIndex(0, 3, true), 1);

  scanFinds({"bravo"});
  EXPECT_EQ(findNextVisibleWifiProfileIndex(0, -1, false), -1) << "names compare exactly";
  scanFinds({});
  EXPECT_EQ(findNextVisibleWifiProfileIndex(0, -1, false), -1);
}

// With a failed scan, visibility is not required. Trace: after 1 comes 2 (Gamma); excluding 2
// gives 3; with 3 tried as well, the search wraps to 0.
TEST_F(WifiProfiles, AFailedScanLetsEveryConfiguredProfileCount) {
  cfg.wifiProfiles[0] = {"Alpha", ""};
  cfg.wifiProfiles[2] = {"Gamma", ""};
  cfg.wifiProfiles[3] = {"Delta", ""};
  scanFails();
  EXPECT_EQ(findNextVisibleWifiProfileIndex(1, -1, false), 2);
  EXPECT_EQ(findNextVisibleWifiProfileIndex(1, 2, false), 3);
  wifiProfileTriedThisRound[3] = true;
  EXPECT_EQ(findNextVisibleWifiProfileIndex(1, 2, true), 0);
  // The visibility check itself reports false for a negative count, so the acceptance of every
  // profile comes from the search, not from this function.
  EXPECT_FALSE(wifiSsidVisibleInScan("Alpha", -2));
}

// Without a scripted scan, the stub's scan lists one network, "DESKTOP". The second argument of
// wifiSsidVisibleInScan is the network count, so a count of 0 hides it.
TEST_F(WifiProfiles, TheDesktopScanSeesOnlyItsOwnNetwork) {
  cfg.wifiProfiles[0] = {"Home", ""};
  cfg.wifiProfiles[2] = {"DESKTOP", ""};
  EXPECT_EQ(findNextVisibleWifiProfileIndex(0, -1, false), 2);
  EXPECT_EQ(WiFi.testMode(), WIFI_STA);
  apModeActive = true;
  EXPECT_EQ(scanWifiNetworksForProfiles(), 1);
  EXPECT_EQ(WiFi.testMode(), WIFI_AP_STA) << "the open access point stays up during a scan";
  EXPECT_TRUE(wifiSsidVisibleInScan("DESKTOP", 1));
  EXPECT_FALSE(wifiSsidVisibleInScan("DESKTOP", 0));
}

// Even when a failed scan accepts every entry, a placeholder name is never a candidate.
TEST_F(WifiProfiles, NoSearchWithoutAConfiguredProfile) {
  cfg.wifiProfiles[0] = {"SSID", ""};
  scanFails();
  EXPECT_EQ(findNextVisibleWifiProfileIndex(0, -1, false), -1);
}

// On this layer, writing leaves no usable profile for either reader to find, and loading from that
// array leaves entry 0 as it was.
TEST_F(WifiProfiles, JsonDocumentFormsFindAndChangeNothingOverTheNullLayer) {
  cfg.wifiProfiles[0] = {"Alpha", "a"};
  DynamicJsonDocument doc(1024);
  writeWifiProfilesToJson(doc);
  EXPECT_FALSE(configDocumentHasUsableWifiProfile(doc));
  EXPECT_FALSE(jsonArrayHasUsableWifiProfile(doc["wifi_profiles"].as<JsonArray>()));
  loadWifiProfilesFromJsonArray(doc["wifi_profiles"].as<JsonArray>());
  EXPECT_EQ(configuredWifiProfileCount(), 1);
  EXPECT_EQ(cfg.wifiProfiles[0].pass, "a");
}

}  // namespace
