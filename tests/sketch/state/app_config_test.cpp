// The configuration record: what a fresh start holds, what a load starts from,
// and what a load leaves alone.
#include <gtest/gtest.h>

#include "state/app_config.h"

namespace {

// A fresh AppConfig leaves every host, Wi-Fi name, profile and action slot empty and off, so it
// cannot reach any backend until a load or the user fills it in.
TEST(AppConfigDefaults, AFreshRecordIsNotYetAUsableConfiguration) {
  const AppConfig c;
  EXPECT_EQ(c.backend, "");
  EXPECT_EQ(c.pistarHost, "");
  EXPECT_EQ(c.wifiSsid, "");
  for (const WifiProfileConfig& p : c.wifiProfiles) {
    EXPECT_EQ(p.ssid, "");
    EXPECT_EQ(p.pass, "");
  }
  // The three action groups are walked as plain arrays through their first element, and the loop
  // reads four slots from each.
  for (const QuickActionSlotConfig* group : {c.quickActions, c.svxlinkActions, c.dvswitchActions}) {
    for (int i = 0; i < 4; ++i) {
      EXPECT_FALSE(group[i].enabled);
      EXPECT_FALSE(group[i].useSudo);
      EXPECT_EQ(group[i].label, "");
      EXPECT_EQ(group[i].command, "");
    }
  }
  // Only a few record defaults are non-empty, and they are compared as exact text.
  EXPECT_EQ(c.timezoneTz, "CET-1CEST,M3.5.0/2,M10.5.0/3");
  EXPECT_EQ(c.adsbPath, "/dump1090-fa/data/aircraft.json");
  EXPECT_EQ(c.meteoalarmEdrQuery, "language=de");
  EXPECT_EQ(c.startPageAfterBoot, "mmdvm_live");
  EXPECT_EQ(c.wifiRetriesPerProfile, 2);
}

// The members whose record default and loader default differ, and the service
// URLs both share: each column holds its own value.
TEST(AppConfigDefaults, ConstructorAndLoaderDefaultsDifferWhereTheyShould) {
  const AppConfig fresh;
  AppConfig loaded;
  applyConfigLoaderDefaults(loaded);
  // Each row holds the key, used only to label failures, then the two expected values, then the
  // two read from the records; widening to long lets bool, int and unsigned members share one
  // table, with a bool reading as 1 or 0.
  struct Case {
    const char* key;
    long freshValue;
    long loadedValue;
    long actualFresh;
    long actualLoaded;
  } cases[] = {
      {"screensaver_enabled", 1, 0, fresh.screensaverEnabled, loaded.screensaverEnabled},
      {"screensaver_timeout_ms", 240000, 60000, static_cast<long>(fresh.screensaverTimeoutMs),
       static_cast<long>(loaded.screensaverTimeoutMs)},
      {"screensaver_dim_brightness", 25, 20, fresh.screensaverDimBrightness,
       loaded.screensaverDimBrightness},
      {"radioid_lookup_enabled", 1, 0, fresh.radioIdLookupEnabled, loaded.radioIdLookupEnabled},
      {"target_list_lookup_enabled", 1, 0, fresh.targetListLookupEnabled,
       loaded.targetListLookupEnabled},
      {"wifi_retries_per_profile", 2, 0, fresh.wifiRetriesPerProfile,
       loaded.wifiRetriesPerProfile},
      {"refresh_ms", 1500, 1500, static_cast<long>(fresh.refreshMs),
       static_cast<long>(loaded.refreshMs)},
      {"alert_refresh_minutes", 60, 60, fresh.alertRefreshMinutes, loaded.alertRefreshMinutes},
      {"brightness", 220, 220, fresh.brightness, loaded.brightness},
  };
  // The key is streamed with each failure so a mismatch names its row.
  for (const Case& c : cases) {
    EXPECT_EQ(c.actualFresh, c.freshValue) << c.key;
    EXPECT_EQ(c.actualLoaded, c.loadedValue) << c.key;
  }
  // Unlike the fresh record, the loader fills in a backend name, local hosts and a device
  // callsign, so a file missing these keys still gives a working setup.
  EXPECT_EQ(loaded.backend, "Pi-Star");
  EXPECT_EQ(loaded.pistarHost, "127.0.0.1");
  EXPECT_EQ(loaded.svxlinkHost, "127.0.0.1");
  EXPECT_EQ(loaded.deviceCallsign, "DESKTOP");
  EXPECT_EQ(loaded.wifiSsid, "DESKTOP");
  EXPECT_EQ(loaded.wifiProfiles[0].ssid, "DESKTOP");
  EXPECT_EQ(loaded.wifiProfiles[0].pass, "");
  // Only the first Wi-Fi profile takes the loader's SSID; profiles 1 up to WIFI_PROFILE_COUNT stay
  // empty.
  for (int i = 1; i < WIFI_PROFILE_COUNT; ++i) EXPECT_EQ(loaded.wifiProfiles[i].ssid, "") << i;

  // The loader labels the hotspot and SvxLink slots but leaves their commands empty and both flags
  // off, so these labelled slots stay inert until a file supplies a command.
  const char* hotspotLabels[] = {"DMR TG91", "DMR TG263", "REF001C", "Disconnect"};
  const char* svxlinkLabels[] = {"DTMF 1", "DTMF 2", "DTMF 3", "Disconnect"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(loaded.quickActions[i].label, hotspotLabels[i]);
    EXPECT_EQ(loaded.svxlinkActions[i].label, svxlinkLabels[i]);
    for (const QuickActionSlotConfig* s : {&loaded.quickActions[i], &loaded.svxlinkActions[i]}) {
      EXPECT_EQ(s->command, "");
      EXPECT_FALSE(s->enabled);
      EXPECT_FALSE(s->useSudo);
    }
  }
  // The const_cast only adds const so both pointers share one type in the list; both records must
  // carry the same service URL constants.
  for (const AppConfig* c : {&fresh, const_cast<const AppConfig*>(&loaded)}) {
    EXPECT_EQ(c->hamqslUrl, HAMQSL_SOLAR_XML_URL_DEFAULT);
    EXPECT_EQ(c->radioIdUsersApiBase, RADIOID_USERS_API_BASE_DEFAULT);
    EXPECT_EQ(c->targetListBaseUrl, TARGET_LIST_BASE_URL_DEFAULT);
    EXPECT_EQ(c->noaaAlertsBaseUrl, NOAA_ALERTS_BASE_URL_DEFAULT);
  }
}

// applyConfigLoaderDefaults works on the record in place: the DVSwitch settings, its action slots
// and the weather screensaver flag survive it, and everything else set here is overwritten.
TEST(AppConfigDefaults, ALoadStartsOverButKeepsTheDvswitchGroup) {
  AppConfig c;
  c.dvswitchEnabled = true;
  c.dvswitchHost = "127.0.0.2";
  c.dvswitchLastHeardPath = "/lh";
  c.dvswitchStatusPath = "/st";
  c.dvswitchSshEnabled = true;
  c.dvswitchSshUser = "dv";
  c.dvswitchSshPass = "secret";
  c.dvswitchSshPort = 2222;
  c.dvswitchSwitchScript = "/bin/switch";
  c.dvswitchActions[1].enabled = true;
  c.dvswitchActions[1].useSudo = true;
  c.dvswitchActions[1].label = "TG 1";
  c.dvswitchActions[1].command = "tune 1";
  c.wxscreensaverEnabled = true;
  // Everything else a previous file had set is forgotten.
  c.svxlinkEnabled = true;
  c.aprsApiKey = "old";
  c.quickActions[0].command = "old";
  c.wifiProfiles[3].ssid = "Old";
  c.pistarSshPort = 2200;

  applyConfigLoaderDefaults(c);
  EXPECT_TRUE(c.dvswitchEnabled);
  EXPECT_EQ(c.dvswitchHost, "127.0.0.2");
  EXPECT_EQ(c.dvswitchLastHeardPath, "/lh");
  EXPECT_EQ(c.dvswitchStatusPath, "/st");
  EXPECT_TRUE(c.dvswitchSshEnabled);
  EXPECT_EQ(c.dvswitchSshUser, "dv");
  EXPECT_EQ(c.dvswitchSshPass, "secret");
  EXPECT_EQ(c.dvswitchSshPort, 2222);
  EXPECT_EQ(c.dvswitchSwitchScript, "/bin/switch");
  EXPECT_TRUE(c.dvswitchActions[1].enabled);
  EXPECT_TRUE(c.dvswitchActions[1].useSudo);
  EXPECT_EQ(c.dvswitchActions[1].label, "TG 1");
  EXPECT_EQ(c.dvswitchActions[1].command, "tune 1");
  EXPECT_TRUE(c.wxscreensaverEnabled);

  // The SSH port goes back to 22 rather than 0, so the reset writes loader defaults instead of
  // zeroing members.
  EXPECT_FALSE(c.svxlinkEnabled);
  EXPECT_EQ(c.aprsApiKey, "");
  EXPECT_EQ(c.quickActions[0].command, "");
  EXPECT_EQ(c.wifiProfiles[3].ssid, "");
  EXPECT_EQ(c.pistarSshPort, 22);
}

}  // namespace
