#include <gtest/gtest.h>

#include <Arduino.h>

#include <cstring>

#include "desktop_json.h"
#include "temp_dir.h"

namespace {

TEST(WiFiSubstitute, AlwaysOnTheDesktopNetwork) {
  EXPECT_EQ(WiFi.status(), WL_CONNECTED);
  WiFi.disconnect(true, false);
  EXPECT_EQ(WiFi.status(), WL_DISCONNECTED);
  WiFi.begin("any", "secret");
  EXPECT_EQ(WiFi.status(), WL_CONNECTED);
  EXPECT_EQ(WiFi.scanNetworks(false, true), 1);
  EXPECT_EQ(WiFi.SSID(0), "DESKTOP");
  EXPECT_EQ(WiFi.SSID(1), "");
  EXPECT_EQ(WiFi.RSSI(), -42);
  EXPECT_EQ(WiFi.localIP().toString(), "127.0.0.1");
  EXPECT_EQ(WiFi.softAPIP().toString(), "127.0.0.1");
  EXPECT_EQ(IPAddress(nullptr).toString(), "");
}

TEST(WiFiSubstitute, TestScriptStandsInForOtherRadios) {
  WiFiClass wifi;
  WiFiClass::TestScript script;
  script.beginConnects = false;
  script.scanResult = 2;
  script.networks[0] = "Alpha";
  script.networks[1] = "Bravo";
  script.networks[2] = "not found";
  wifi.testSetScript(script);
  EXPECT_EQ(wifi.status(), WL_CONNECTED) << "a new script starts connected";
  wifi.mode(WIFI_AP_STA);
  EXPECT_EQ(wifi.begin("Alpha", "pw"), WL_DISCONNECTED);
  EXPECT_EQ(wifi.status(), WL_DISCONNECTED);
  EXPECT_EQ(wifi.testBeginCalls(), 1);
  EXPECT_EQ(wifi.testLastBeginSsid(), "Alpha");
  EXPECT_EQ(wifi.testLastBeginPassword(), "pw");
  EXPECT_EQ(wifi.testMode(), WIFI_AP_STA);
  EXPECT_EQ(wifi.scanNetworks(false, true), 2);
  EXPECT_EQ(wifi.SSID(1), "Bravo");
  EXPECT_EQ(wifi.SSID(2), "") << "only the networks the scan found";
  EXPECT_EQ(wifi.SSID(-1), "");
  script.scanResult = -1;
  wifi.testSetScript(script);
  EXPECT_EQ(wifi.scanNetworks(), -1);
  EXPECT_EQ(wifi.SSID(0), "");
  EXPECT_EQ(wifi.testBeginCalls(), 0);
  wifi.testSetStatus(WL_CONNECTION_LOST);
  EXPECT_EQ(wifi.status(), WL_CONNECTION_LOST);
}

TEST(UpdateSubstitute, AcceptsEveryImageAndStoresNothing) {
  UpdateClass update;
  EXPECT_TRUE(update.begin(0));
  uint8_t chunk[4096] = {};
  EXPECT_EQ(update.write(chunk, sizeof chunk), sizeof chunk);
  EXPECT_TRUE(update.end(true));
  update.abort();
  EXPECT_EQ(update.getError(), 12);
  EXPECT_TRUE(update.begin(UPDATE_SIZE_UNKNOWN));
  EXPECT_EQ(update.getError(), 0);
}

class NullJsonTest : public TempWorkingDir {};

TEST_F(NullJsonTest, EveryParseFailsAndEveryLookupIsEmpty) {
  ASSERT_TRUE(SD.begin());
  fs::File f = SD.open("/config.json", "wb");
  f.print("{\"a\":1}");
  f.close();
  f = SD.open("/config.json", "rb");
  DynamicJsonDocument doc(4096);
  DeserializationError err = deserializeJson(doc, f);
  EXPECT_TRUE(static_cast<bool>(err));
  EXPECT_STREQ(err.c_str(), "ArduinoJson disabled in desktop build");
  EXPECT_STREQ(DeserializationError(false).c_str(), "Ok");
  EXPECT_EQ(f.available(), 7) << "the file is never read";

  EXPECT_FALSE(doc.containsKey("a"));
  EXPECT_FALSE(doc.is<JsonObject>());
  JsonVariant v = doc["a"];
  v = "ignored";
  v = 5;
  EXPECT_TRUE(v.isNull());
  EXPECT_FALSE(v.is<int>());
  const char* text = v.as<const char*>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::strlen(text), 0u);
  EXPECT_STREQ(v | "fallback", "fallback");
  EXPECT_TRUE(v | true);
  EXPECT_EQ(v.as<String>(), "");
  EXPECT_EQ(v.as<int>(), 0);
  EXPECT_EQ(v.as<double>(), 0.0);

  int turns = 0;
  for (JsonVariant item : doc["list"].as<JsonArray>()) {
    (void)item;
    ++turns;
  }
  EXPECT_EQ(turns, 0);
  JsonObject obj = doc.createNestedObject("o");
  EXPECT_TRUE(obj.isNull());
  EXPECT_FALSE(obj.containsKey("x"));
  StaticJsonDocument<256> filter;
  EXPECT_FALSE(filter.containsKey("x"));
}

}  // namespace
