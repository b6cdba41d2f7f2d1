#include "device_substitutes.h"

WiFiClass WiFi;
UpdateClass Update;
SPIClass touchSPI(0);
SPIClass sdSPI(1);

int WiFiClass::begin(const char* ssid, const char* password) {
  ++beginCalls_;
  lastBeginSsid_ = ssid ? ssid : "";
  lastBeginPassword_ = password ? password : "";
  status_ = script_.beginConnects ? WL_CONNECTED : WL_DISCONNECTED;
  return status_;
}

bool WiFiClass::disconnect(bool, bool) {
  status_ = WL_DISCONNECTED;
  return true;
}

int WiFiClass::scanNetworks(bool, bool) { return script_.scanResult; }

String WiFiClass::SSID(int index) const {
  if (index < 0 || index >= script_.scanResult || index >= TEST_MAX_NETWORKS) return String();
  return script_.networks[index];
}

void WiFiClass::testSetScript(const TestScript& script) {
  script_ = script;
  status_ = WL_CONNECTED;
  beginCalls_ = 0;
  lastBeginSsid_ = "";
  lastBeginPassword_ = "";
}

bool UpdateClass::begin(size_t) {
  err_ = 0;
  return true;
}

bool UpdateClass::end(bool) { return true; }
