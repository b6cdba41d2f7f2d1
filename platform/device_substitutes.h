#pragma once
// Stand-ins for the board's Wi-Fi radio, firmware updater and SPI buses. The
// desktop is always on a network called "DESKTOP"; firmware images are
// accepted and discarded.

#include <cstddef>
#include <cstdint>

#include "arduino_string.h"
#include "print_stream.h"

enum : int {
  WL_IDLE_STATUS = 0,
  WL_NO_SSID_AVAIL = 1,
  WL_SCAN_COMPLETED = 2,
  WL_CONNECTED = 3,
  WL_CONNECT_FAILED = 4,
  WL_CONNECTION_LOST = 5,
  WL_DISCONNECTED = 6,
};

enum : int { WIFI_OFF = 0, WIFI_STA = 1, WIFI_AP = 2, WIFI_AP_STA = 3 };

class IPAddress {
public:
  IPAddress() = default;
  explicit IPAddress(const char* text) : value_(text) {}
  String toString() const { return value_; }

private:
  String value_;
};

class WiFiClass {
public:
  int begin(const char* ssid = nullptr, const char* password = nullptr);
  bool disconnect(bool wifiOff = false, bool eraseAp = false);
  int status() const { return status_; }
  bool mode(int m) {
    mode_ = m;
    return true;
  }
  bool persistent(bool) { return true; }
  bool setAutoReconnect(bool) { return true; }
  bool softAPdisconnect(bool = false) { return true; }
  int scanNetworks(bool async = false, bool showHidden = false);
  String SSID(int index = 0) const;
  int RSSI() const { return -42; }
  IPAddress localIP() const { return IPAddress("127.0.0.1"); }
  IPAddress softAPIP() const { return IPAddress("127.0.0.1"); }

  // Test seam, never called by the program: a radio that does not connect or
  // sees other networks, and what the sketch last asked of it.
  static constexpr int TEST_MAX_NETWORKS = 5;
  struct TestScript {
    bool beginConnects = true;  // false: begin() leaves the status disconnected
    int scanResult = 1;         // networks found; negative: the scan failed
    String networks[TEST_MAX_NETWORKS] = {"DESKTOP"};
  };
  // Also restores the connected status and clears the record of begin() calls.
  void testSetScript(const TestScript& script);
  void testSetStatus(int status) { status_ = status; }
  int testBeginCalls() const { return beginCalls_; }
  const String& testLastBeginSsid() const { return lastBeginSsid_; }
  const String& testLastBeginPassword() const { return lastBeginPassword_; }
  int testMode() const { return mode_; }

private:
  int status_ = WL_CONNECTED;
  int mode_ = WIFI_STA;
  TestScript script_;
  int beginCalls_ = 0;
  String lastBeginSsid_;
  String lastBeginPassword_;
};

extern WiFiClass WiFi;

// Connection objects carry no connection of their own: HTTPClient opens its own.
// As streams they are empty.
class WiFiClient : public Stream {
public:
  ~WiFiClient() override = default;
  void stop() {}
};

class WiFiClientSecure : public WiFiClient {
public:
  ~WiFiClientSecure() override = default;
  void setInsecure() {}  // certificates stay verified
};

constexpr size_t UPDATE_SIZE_UNKNOWN = 0xFFFFFFFFu;

class UpdateClass {
public:
  bool begin(size_t size = UPDATE_SIZE_UNKNOWN);
  size_t write(const uint8_t*, size_t n) { return n; }  // stores nothing
  bool end(bool evenIfRemaining = false);
  void abort() { err_ = 12; }
  int getError() const { return err_; }
  bool hasError() const { return err_ != 0; }

private:
  int err_ = 0;
};

extern UpdateClass Update;

class SPIClass {
public:
  explicit SPIClass(int bus = 0) { (void)bus; }
  void begin(int = -1, int = -1, int = -1, int = -1) {}
  void end() {}
};

extern SPIClass touchSPI;
extern SPIClass sdSPI;
