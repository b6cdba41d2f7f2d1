/*
 * SetUp first copies every global named in Snapshot, then resets the configuration, the redraw
 * flag, the tap-footer hold, the per-source footers, their owners, the poll time, the heard-fetch
 * flag, the WiFi test script and the desktop trace log. TearDown writes the copy back field by
 * field, including the manual clock, and resets the WiFi script again. Snapshot::take and
 * Snapshot::restore must name the same globals in the same order, so a global added to one needs
 * the matching line in the other. The heard() helper builds a valid HeardRecord for tests to place
 * in the heard lists.
 */
#pragma once
// Tests of the sketch state change globals; this fixture puts back everything
// they touch, so each test starts from the values of a fresh start.

#include <gtest/gtest.h>

#include "desktop_trace.h"
#include "manual_clock.h"
#include "sources/dashboard_poll.h"
#include "state/globals.h"
#include "state/status_helpers.h"

// Google Test builds a new fixture for each test, so saved_ only ever holds the globals as they
// stood just before that one test.
class SketchStateTest : public testing::Test {
protected:
  void SetUp() override {
    // The snapshot is taken before any reset below. Restoring it therefore brings back what the
    // test binary had before this test, not the cleared values.
    saved_ = Snapshot::take();
    // A fresh configuration, and the flags a switch sets cleared, so that each
    // test sees only what it caused.
    cfg = AppConfig();
    uiDirty = false;
    // The tap hold, the per-source footers and their owners are not part of the snapshot. They are
    // cleared here instead, so none of them carries from one test into the next.
    endTapFooterHold();
    forgetSourceFooters();
    resetSourceValuesOwners();
    lastPoll = 1234;
    nextFetchHeard = true;
    // The WiFi script is not in the snapshot either; assigning a default-constructed script drops
    // whatever an earlier test queued.
    WiFi.testSetScript(WiFiClass::TestScript());
    // No trace line of an earlier test is folded into this one's.
    desktopCloseLog();
  }
  void TearDown() override {
    // Restore runs before the script reset. Neither step depends on the other, since the snapshot
    // holds no WiFi script.
    saved_.restore();
    WiFi.testSetScript(WiFiClass::TestScript());
  }

private:
  // Each field mirrors one global, sometimes under a different name, such as colours for theme.
  // The arrays share the size of the globals they copy: MAX_HEARD for the three heard lists and
  // WIFI_PROFILE_COUNT for the tried flags.
  struct Snapshot {
    AppConfig config;
    Theme colours;
    // The six slots follow the order of the pointer tables in take and restore. Reordering one
    // table without the other would put each mode's status into another mode.
    ModeStatus modes[6];
    WatchSource source;
    Page page, previous;
    HeardRecord active[MAX_HEARD], mmdvm[MAX_HEARD], svx[MAX_HEARD];
    int activeCount, mmdvmCount, svxCount;
    HeardRecord live, mmdvmLive, svxLive;
    uint32_t liveMs, mmdvmLiveMs, svxLiveMs;
    bool dirty;
    uint32_t poll;
    bool fetchHeard;
    int pageIndex;
    String footer;
    bool footerFlag, clockFlag, scrollFlag;
    DiagnosticsState diagnostics;
    uint32_t interaction, clock;
    bool wifi, saver;
    String rxFreq, txFreq;
    bool setup, apMode, timeSet, inProgress, configOk, pendingApply;
    bool tried[WIFI_PROFILE_COUNT];
    String ap, apPassword;
    int8_t profileIndex;
    uint8_t attemptNumber, nextProfile;
    uint32_t startedAt, retryAt, stateCheckAt, pendingAt;
    SessionInfo session;

    // Copies by plain assignment, field by field. The String members of the snapshot hold their
    // own values.
    static Snapshot take() {
      Snapshot s;
      s.config = cfg;
      s.session = sessionInfo;
      s.colours = theme;
      ModeStatus* g[6] = {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG};
      for (int i = 0; i < 6; ++i) s.modes[i] = *g[i];
      s.source = currentWatchSource;
      s.page = currentPage;
      s.previous = previousPage;
      for (int i = 0; i < MAX_HEARD; ++i) {
        s.active[i] = heardList[i];
        s.mmdvm[i] = mmdvmHeardList[i];
        s.svx[i] = svxlinkHeardList[i];
      }
      s.activeCount = heardCount;
      s.mmdvmCount = mmdvmHeardCount;
      s.svxCount = svxlinkHeardCount;
      s.live = liveRecord;
      s.mmdvmLive = mmdvmLiveRecord;
      s.svxLive = svxlinkLiveRecord;
      s.liveMs = liveRecordMillis;
      s.mmdvmLiveMs = mmdvmLiveRecordMillis;
      s.svxLiveMs = svxlinkLiveRecordMillis;
      s.dirty = uiDirty;
      s.poll = lastPoll;
      s.fetchHeard = nextFetchHeard;
      s.pageIndex = lastHeardPageIndex;
      s.footer = footerText;
      s.footerFlag = footerDirty;
      s.clockFlag = headerClockDirty;
      s.scrollFlag = scrollingTextDirty;
      s.diagnostics = diagnosticsState;
      s.interaction = lastInteractionMillis;
      // The manual clock's current reading is saved, so a test that sets or advances the clock
      // leaves no shifted time for the next test.
      s.clock = millis();
      s.wifi = wifiOk;
      s.saver = screensaverActive;
      s.rxFreq = hotspotRxFreq;
      s.txFreq = hotspotTxFreq;
      s.setup = setupRequired;
      s.apMode = apModeActive;
      s.timeSet = timeConfigured;
      s.inProgress = wifiConnectInProgress;
      s.configOk = configOkState;
      s.pendingApply = pendingConfigApply;
      for (int i = 0; i < WIFI_PROFILE_COUNT; ++i) s.tried[i] = wifiProfileTriedThisRound[i];
      s.ap = apSsid;
      s.apPassword = apPass;
      s.profileIndex = wifiConnectProfileIndex;
      s.attemptNumber = wifiConnectAttemptNumber;
      s.nextProfile = wifiNextProfileIndex;
      s.startedAt = wifiConnectStartedAt;
      s.retryAt = lastWifiRetryMillis;
      s.stateCheckAt = lastWifiStateCheck;
      s.pendingAt = pendingConfigApplyAt;
      return s;
    }

    void restore() const {
      cfg = config;
      sessionInfo = session;
      theme = colours;
      ModeStatus* g[6] = {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG};
      for (int i = 0; i < 6; ++i) *g[i] = modes[i];
      currentWatchSource = source;
      currentPage = page;
      previousPage = previous;
      for (int i = 0; i < MAX_HEARD; ++i) {
        heardList[i] = active[i];
        mmdvmHeardList[i] = mmdvm[i];
        svxlinkHeardList[i] = svx[i];
      }
      heardCount = activeCount;
      mmdvmHeardCount = mmdvmCount;
      svxlinkHeardCount = svxCount;
      liveRecord = live;
      mmdvmLiveRecord = mmdvmLive;
      svxlinkLiveRecord = svxLive;
      liveRecordMillis = liveMs;
      mmdvmLiveRecordMillis = mmdvmLiveMs;
      svxlinkLiveRecordMillis = svxLiveMs;
      uiDirty = dirty;
      lastPoll = poll;
      nextFetchHeard = fetchHeard;
      lastHeardPageIndex = pageIndex;
      footerText = footer;
      footerDirty = footerFlag;
      headerClockDirty = clockFlag;
      scrollingTextDirty = scrollFlag;
      diagnosticsState = diagnostics;
      lastInteractionMillis = interaction;
      // The clock goes back through the test clock setter, because millis() only reads it.
      testClockSet(clock);
      wifiOk = wifi;
      screensaverActive = saver;
      hotspotRxFreq = rxFreq;
      hotspotTxFreq = txFreq;
      setupRequired = setup;
      apModeActive = apMode;
      timeConfigured = timeSet;
      wifiConnectInProgress = inProgress;
      configOkState = configOk;
      pendingConfigApply = pendingApply;
      for (int i = 0; i < WIFI_PROFILE_COUNT; ++i) wifiProfileTriedThisRound[i] = tried[i];
      apSsid = ap;
      apPass = apPassword;
      wifiConnectProfileIndex = profileIndex;
      wifiConnectAttemptNumber = attemptNumber;
      wifiNextProfileIndex = nextProfile;
      wifiConnectStartedAt = startedAt;
      lastWifiRetryMillis = retryAt;
      lastWifiStateCheck = stateCheckAt;
      pendingConfigApplyAt = pendingAt;
    }
  };
  Snapshot saved_;
};

// A record that differs from others of the same call by its time stamp.
inline HeardRecord heard(const char* callsign, const char* timeUtc = "12:00:00",
                         const char* mode = "DMR") {
  // Only these five fields are set; the rest keep the values a default-constructed HeardRecord
  // has. The target is the same for every record built here.
  HeardRecord r;
  r.callsign = callsign;
  r.timeUtc = timeUtc;
  r.mode = mode;
  r.target = "TG 262";
  r.valid = true;
  return r;
}
