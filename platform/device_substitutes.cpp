#include "device_substitutes.h"

WiFiClass WiFi;
UpdateClass Update;
SPIClass touchSPI(0);
SPIClass sdSPI(1);

int WiFiClass::begin(const char*, const char*) {
  status_ = WL_CONNECTED;
  return status_;
}

bool WiFiClass::disconnect(bool, bool) {
  status_ = WL_DISCONNECTED;
  return true;
}

int WiFiClass::scanNetworks(bool, bool) { return 1; }

String WiFiClass::SSID(int index) const { return index == 0 ? String("DESKTOP") : String(); }

bool UpdateClass::begin(size_t) {
  err_ = 0;
  return true;
}

bool UpdateClass::end(bool) { return true; }
