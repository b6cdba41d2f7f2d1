// What the display holds before setup() runs, and the network guard.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "loopback_client.h"
#include "state/globals.h"
#include "state/status_helpers.h"

namespace {

// Nothing in this file changes these globals, and the other state tests put
// back what they change.
TEST(SketchGlobals, StartValuesThatPagesAndTheHostRelyOn) {
  EXPECT_EQ(footerText, "Booting...");
  EXPECT_TRUE(uiDirty);
  EXPECT_TRUE(footerDirty);
  EXPECT_TRUE(headerClockDirty);
  EXPECT_FALSE(scrollingTextDirty);
  EXPECT_FALSE(setupRequired);
  EXPECT_FALSE(apModeActive);
  EXPECT_EQ(selectedHeardIndex, -1);
  EXPECT_EQ(selectedAprsNearbyCall, "");
  EXPECT_EQ(selectedAdsbAircraftHex, "");
  EXPECT_EQ(wifiConnectProfileIndex, -1);
  EXPECT_EQ(wifiConnectAttemptNumber, 1);
  EXPECT_EQ(lastRenderedPage, -1);
  EXPECT_EQ(bootLastProgress, -1);
  EXPECT_EQ(detailInfoPopupPageStepLines, 1);
  EXPECT_EQ(currentRxFreq, "");  // unknown until a record names it: the page shows "Auto"
  EXPECT_EQ(currentTxFreq, "");
  EXPECT_EQ(activeStorageLabel, "SD");
  // The password is exactly eight characters, each a decimal digit; each char is cast to unsigned
  // char because passing a negative char to isdigit is undefined.
  EXPECT_EQ(apPass.length(), 8u);
  for (char ch : apPass.str()) EXPECT_TRUE(isdigit(static_cast<unsigned char>(ch))) << apPass.c_str();
  EXPECT_EQ(currentWatchSource, WATCH_MMDVM);
  EXPECT_EQ(currentPage, PAGE_LIVE);
  EXPECT_EQ(previousPage, PAGE_LIVE);
  EXPECT_EQ(heardCount, 0);
  EXPECT_EQ(cfg.backend, "");  // constructor defaults until the first load
  EXPECT_TRUE(cfg.screensaverEnabled);
  EXPECT_EQ(theme.bg, 0);
  EXPECT_EQ(theme.tabActive, 0);
  EXPECT_EQ(diagnosticsState.fetchOk, 0u);
  // The message is a char buffer, and a NUL first byte makes it an empty C string.
  EXPECT_EQ(modeToggleTaskMessage[0], '\0');
}

TEST(WatchStateRecords, DefaultRecordsAreEmptyAndAssignmentClearsThem) {
  const WeatherState weather;
  EXPECT_EQ(weather.forecastCount, 0);
  for (const WeatherForecastDay& d : weather.forecast) {
    // A default forecast day holds sampleScore 999 and is not valid, with zeroed temperature and
    // empty date, in every slot and not only below forecastCount.
    EXPECT_EQ(d.sampleScore, 999);
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(d.tempMinC, 0.0f);
    EXPECT_EQ(d.date, "");
  }

  AprsState aprs;
  aprs.nearbyCount = 12;
  for (AprsNearbyRecord& n : aprs.nearby) {
    n.valid = true;
    n.callsign = "DL1ABC-9";
  }
  aprs.consecutiveFailures = 250;
  aprs.nextAllowedAttemptMillis = 0xFFFFFF00u;
  // Assigning a freshly built state must reset every field, the nearby array included; the large
  // counters and the far-off millis set above make any field left over show.
  aprs = AprsState();
  EXPECT_EQ(aprs.nearbyCount, 0);
  EXPECT_EQ(aprs.consecutiveFailures, 0);
  EXPECT_EQ(aprs.nextAllowedAttemptMillis, 0u);
  for (const AprsNearbyRecord& n : aprs.nearby) {
    EXPECT_FALSE(n.valid);
    EXPECT_EQ(n.callsign, "");
  }

  HamqslState parsed;
  // Only one band is counted but every slot is filled, so the checks below prove the assignment
  // copies whole arrays.
  parsed.hfBandCount = 1;  // the copy does not go by the counts
  for (int i = 0; i < HAMQSL_HF_BAND_MAX; ++i) parsed.hfBands[i].name = String(i);
  for (int i = 0; i < HAMQSL_VHF_CONDITION_MAX; ++i) parsed.vhfConditions[i].location = String(i);
  HamqslState published;
  published = parsed;
  for (int i = 0; i < HAMQSL_HF_BAND_MAX; ++i) EXPECT_EQ(published.hfBands[i].name, String(i));
  for (int i = 0; i < HAMQSL_VHF_CONDITION_MAX; ++i)
    EXPECT_EQ(published.vhfConditions[i].location, String(i));
}

TEST(NetworkGuard, GrantedBeforeAndAfterTheLockExists) {
  // The global lock is saved here and put back at the end, so later tests see the handle they had.
  SemaphoreHandle_t saved = networkMutex;
  networkMutex = nullptr;
  {
    // With no mutex created yet the guard still grants, even with a zero wait, so code running
    // before the lock exists goes on.
    NetworkGuard guard(0);
    EXPECT_TRUE(guard);
  }
  networkMutex = xSemaphoreCreateRecursiveMutex();
  {
    NetworkGuard outer(30000);
    // The mutex is recursive, so the thread holding outer takes it again at once and a zero wait
    // is enough.
    NetworkGuard inner(0);  // a GET inside a web handler takes it again
    EXPECT_TRUE(outer);
    EXPECT_TRUE(inner);
  }
  networkMutex = saved;
}

TEST(NetworkGuard, WebClientsAreServedThroughTheGuard) {
  // The lambda captures nothing, so the counter must be static; it is reset on each run because
  // the route stays registered after the test.
  static int served = 0;  // the route outlives this test
  served = 0;
  server.on("/ping", HTTP_GET, [] {
    ++served;
    server.send(200, "text/plain", "pong");
  });
  // The one server of the program listens from the first test that starts it on.
  if (!server.listening()) {
    // A free loopback port goes to the server through the environment variable, set only around
    // begin() and removed afterwards.
    const int freePort = freeLoopbackPort();
    ASSERT_GT(freePort, 0);
    setenv("QUORREL_DESKTOP_WEB_PORT", std::to_string(freePort).c_str(), 1);
    server.begin();
    unsetenv("QUORREL_DESKTOP_WEB_PORT");
  }
  ASSERT_TRUE(server.listening());
  const std::string url = server.localUrl().c_str();
  const int port = std::atoi(url.substr(url.rfind(':') + 1).c_str());
  ASSERT_GT(port, 0);
  // A real recursive mutex is installed so handleWebClientSafely serves under an actual lock.
  networkMutex = xSemaphoreCreateRecursiveMutex();

  std::string raw;
  runClientWhileServing(
      [&] {
        int fd = connectLoopback(port);
        // If the connect fails, raw stays empty and the status check below fails instead of the
        // test hanging.
        if (fd < 0) return;
        // Connection: close asks the server to close after its reply, so reading to the end
        // returns one whole response.
        sendRaw(fd, "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        raw = readAll(fd);
        ::close(fd);
      },
      [] { handleWebClientSafely(0); });
  const HttpReply reply = parseReply(raw);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "pong");
  // Exactly one call of the route shows the request was served once through the guard.
  EXPECT_EQ(served, 1);
}

}  // namespace
