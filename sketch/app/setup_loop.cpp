// Start-up and one turn of the main cycle. Everything runs on the one thread:
// a turn takes the touch, serves one web client, tends the network and the
// polls, and ends with at most one redraw.
#include <Arduino.h>

#include <sketch_hooks.h>

#include "app/main_cycle.h"
#include "sources/dashboard_poll.h"
#include "sources/dmr_user_lookup.h"
#include "sources/remote_actions.h"
#include "sources/svxlink_source.h"
#include "sources/target_labels.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/alert_source.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/screen_mirror.h"
#include "sources/watch/weather_source.h"
#include "state/canonical_values.h"
#include "state/config_apply.h"
#include "state/config_file.h"
#include "state/globals.h"
#include "state/network_guard.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/theme.h"
#include "state/theme_palette.h"
#include "state/time_texts.h"
#include "state/wifi_connection.h"
#include "ui/boot_splash.h"
#include "ui/chrome.h"
#include "ui/live_page.h"
#include "ui/redraw.h"
#include "ui/system_pages.h"
#include "ui/touch.h"
#include "web/config_transfer.h"
#include "web/file_manager_page.h"
#include "web/target_lists_page.h"
#include "web/web_routes.h"

void initBacklight() {}
void deselectSpiDevices() {}

namespace {

void drawCallsignCard() {
  tft.fillRoundRect(230, 284, 340, 56, 16, theme.panel);
  tft.drawRoundRect(230, 284, 340, 56, 16, theme.accent);
  tft.setTextDatum(4);
  tft.setTextFont(2);
  tft.setTextColor(theme.accent, theme.panel);
  tft.drawString(getDeviceCallsign(), 400, 312);
  tft.setTextDatum(0);
}

bool anyRedrawFlag() { return uiDirty || footerDirty || headerClockDirty || scrollingTextDirty; }

void clearRedrawFlags() {
  uiDirty = false;
  footerDirty = false;
  headerClockDirty = false;
  scrollingTextDirty = false;
}

bool canFetch() { return !setupRequired && wifiOk && !apModeActive && !wifiConnectInProgress; }

void runPollDecision() {
  // The answer of the poll in flight first: it was asked for by an earlier turn.
  takeFinishedDataFetch();
  if (!canFetch() || dataFetchOutstanding()) return;
  const PollIntervals intervals = pollIntervalsForCurrentSource();
  if (!screensaverActive) {
    const bool pageAllows = currentPage == PAGE_LIVE || currentPage == PAGE_LAST;
    const bool recentActivity = millisSince(lastInteractionMillis) < TOUCH_POLL_GRACE_MS;
    if (pageAllows && !recentActivity && millisSince(lastPoll) >= intervals.regularMs) {
      lastPoll = millis();
      startDataFetch(false);
    }
    return;
  }
  if (millisSince(lastPoll) >= intervals.screensaverMs) {
    lastPoll = millis();
    startDataFetch(true);
  }
}

void runWatchRefreshChecks() {
  // Answers are taken every turn; the schedules are looked at once a second.
  serviceWeatherFetches();
  serviceHamqslFetches();
  const bool online = wifiOk && !setupRequired && !apModeActive;
  if (millisSince(lastWeatherPollCheck) > 999) {
    lastWeatherPollCheck = millis();
    if (online && weatherRefreshDue()) startWeatherFetch();
  }
  if (millisSince(lastHamqslPollCheck) > 999) {
    lastHamqslPollCheck = millis();
    if (online && hamqslRefreshDue()) startHamqslFetch();
  }
}

void runScreensaverSteps() {
  if (cfg.screensaverEnabled && !screensaverActive &&
      millisSince(lastInteractionMillis) >= cfg.screensaverTimeoutMs)
    setScreensaverActive(true);
  if (screensaverActive && millisSince(lastScreensaverFrameMillis) > 59999) {
    lastScreensaverFrameMillis = millis();
    requestRedraw();
  }
}

void runLiveStateCheck() {
  const bool live = isLiveActive();
  if (live == lastLiveActiveState) return;
  lastLiveActiveState = live;
  if (currentPage == PAGE_LIVE) requestRedraw();
}

void runClockAndMarqueeTicks() {
  if (!screensaverActive && millisSince(lastClockCheck) > 4999) {
    lastClockCheck = millis();
    const String now = getHeaderTimeText();
    if (now != lastHeaderClock) {
      lastHeaderClock = now;
      headerClockDirty = true;
    }
  }
  if (!screensaverActive && scrollingTextActiveFrame && !anyOverlayOpen() &&
      (currentPage == PAGE_LIVE || currentPage == PAGE_LAST) && millisSince(lastScrollingTextFrameMs) > 229) {
    lastScrollingTextFrameMs = millis();
    scrollingTextDirty = true;
  }
}

void runRedrawTail() {
  if (!uiDirty && !screensaverActive && (headerClockDirty || footerDirty || scrollingTextDirty)) {
    bool drew = false;
    if (headerClockDirty) {
      drawHeaderClockBox();
      headerClockDirty = false;
      drew = true;
    }
    if (footerDirty) {
      drawFooter();
      footerDirty = false;
      drew = true;
    }
    if (scrollingTextDirty) {
      scrollingTextActiveFrame = false;
      if (redrawScrollingTextAreasForCurrentPage()) {
        scrollingTextDirty = false;
        drew = true;
      } else {
        requestRedraw();
      }
    }
    if (drew) tft.flush();
  }
  if (anyRedrawFlag()) {
    redrawCurrentPage(uiDirty);
    clearRedrawFlags();
  }
}

// A stop asked for while the display starts (a service manager's SIGTERM)
// is taken between two steps; the host then ends the run in order.
bool startUpStopped() { return !desktopRunning(); }

bool networkPartEnabled() {
  const char* value = getenv("QUORREL_DESKTOP_NETWORK");
  return !(value && strcmp(value, "0") == 0);
}

}  // namespace

PollIntervals pollIntervalsForCurrentSource() {
  // The setting is stored as given; a poll every turn would flood the hotspot.
  const uint32_t refresh = max<uint32_t>(MIN_POLL_INTERVAL_MS, cfg.refreshMs);
  if (isCurrentWatchAdsb()) {
    const uint32_t adsb = cfg.adsbRefreshSeconds * 1000u;
    return {max<uint32_t>(5000, adsb), max<uint32_t>(10000, adsb)};
  }
  if (isCurrentWatchSvxlink()) return {max<uint32_t>(3000, refresh), max<uint32_t>(10000, refresh)};
  return {refresh, refresh};
}

void handleWebUiTurn(uint32_t timeoutMs) {
  handleWebClientSafely(timeoutMs);
  // Answers that waited for work beside the requests go out on the same turn.
  serviceTargetListUpdates();
  serviceFileManagerUploads();
}

uint32_t mainCycleIdleMs() {
  if (anyRedrawFlag()) return 0;
  // An extraction in progress works on every turn, not once per idle wait.
  if (fileManagerExtractionsWaiting() > 0) return 0;
  // Setup mode waits for the web UI alone; its sockets end the wait.
  if (setupRequired || apModeActive) return 1000;
  uint32_t wait = 1000;
  auto dueIn = [&wait](uint32_t stamp, uint32_t period) {
    const uint32_t passed = millisSince(stamp);
    wait = min(wait, passed >= period ? 0u : period - passed);
  };
  auto dueAt = [&wait](uint32_t deadline) { wait = min(wait, millisReached(deadline) ? 0u : deadline - millis()); };
  // The slower checks (weather, solar, alerts, lookups, the clock) are at
  // most this late, as the network check comes every 250 ms.
  dueIn(lastWifiStateCheck, WIFI_STATE_CHECK_PERIOD_MS);
  if (pendingConfigApply) dueAt(pendingConfigApplyAt);
  if (otaUpdateSuccessful && otaRestartArmed) dueAt(otaRestartAt);
  // An outstanding poll or lookup wakes the cycle when its answer is in.
  if (canFetch() && !dataFetchOutstanding()) {
    const PollIntervals intervals = pollIntervalsForCurrentSource();
    if (screensaverActive) {
      dueIn(lastPoll, intervals.screensaverMs);
    } else if (currentPage == PAGE_LIVE || currentPage == PAGE_LAST) {
      const uint32_t sinceActivity = millisSince(lastInteractionMillis);
      if (sinceActivity < TOUCH_POLL_GRACE_MS) {
        dueIn(lastInteractionMillis, TOUCH_POLL_GRACE_MS);
      } else {
        dueIn(lastPoll, intervals.regularMs);
      }
    }
  }
  if (cfg.screensaverEnabled && !screensaverActive) dueIn(lastInteractionMillis, cfg.screensaverTimeoutMs);
  if (isLiveActive()) dueIn(liveRecordMillis, cfg.callsignHoldMs + 1);
  if (!screensaverActive && scrollingTextActiveFrame && (currentPage == PAGE_LIVE || currentPage == PAGE_LAST))
    dueIn(lastScrollingTextFrameMs, 230);
  return wait;
}

void setup() {
  desktopTrace("[DESKTOP] setup: entered.\n");
  Serial.begin(115200);
  desktopTrace("[DESKTOP] setup: Serial.begin done.\n");
  Serial.println();
  Serial.println("Boot start");
  Serial.printf("Reset reason CPU0: %d\n", rtc_get_reset_reason(0));
  if (!initDramSaverHeapStorage()) {
    Serial.println("[ERROR][RAM] Required display record storage allocation failed; restarting.");
    delay(1000);
    return;
  }
  desktopTrace("[DESKTOP] setup: first Serial output done.\n");
  desktopTrace("[DESKTOP] setup: first web-log output done.\n");
  if (!networkMutex) networkMutex = xSemaphoreCreateRecursiveMutex();

  initBacklight();
  deselectSpiDevices();
  setDefaultTheme();

  if (startUpStopped()) return;
  desktopTrace("[DESKTOP] setup: calling tft.init()/SDL_Init.\n");
  tft.init();
  // A window that could not open has said why in its fatal line, the run's
  // last. A stop asked for meanwhile still lets the window's own step end.
  if (desktopWindowFailed()) return;
  desktopTrace("[DESKTOP] setup: tft.init()/SDL_Init complete.\n");
  tft.setRotation(0);
  Serial.printf("Desktop controller: %s, runtime size: %d x %d\n", "SDL2", tft.width(), tft.height());

  animateBootProgress("POWERING DISPLAY", 0, 14, 24);
  if (startUpStopped()) return;
  const bool mounted = SD.begin();
  if (mounted) removeLeftoverConfigImport();
  activeStorageLabel = mounted ? "SD" : "FLASH";
  animateBootProgress(mounted ? "SD CARD READY" : "SD mount failed / using FLASH", 14, 38, 18);
  if (startUpStopped()) return;

  const bool loaded = loadConfig();
  configOkState = loaded;
  setupRequired = !loaded;
  animateBootProgress(loaded ? "CONFIG LOADED" : "Config missing / invalid", 38, 62, 18);
  drawCallsignCard();
  lastLiveActiveState = isLiveActive();
  lastInteractionMillis = millis();
  ts.begin(touchSPI);
  ts.setRotation(0);

  animateBootProgress("MOUSE TOUCH ONLINE", 62, 78, 18);
  animateBootProgress("LINKING WIFI", 78, 88, 18);
  if (startUpStopped()) return;
  if (loaded && configLooksValid()) {
    wifiOk = connectWiFi(15000);
  } else {
    wifiOk = false;
  }

  if (!loaded) {
    setupRequired = true;
    animateBootProgress("STARTING SETUP AP", 88, 94, 18);
    startSetupAccessPoint();
    currentPage = PAGE_AP;
  } else if (!wifiOk) {
    setupRequired = false;
    animateBootProgress("WIFI OFFLINE / RETRYING", 88, 94, 18);
    lastWifiRetryMillis = millis() - 30000;
  } else {
    setupRequired = false;
  }

  if (startUpStopped()) return;
  if (networkPartEnabled()) {
    setupWebServer();
  } else {
    // Nothing would serve the port in UI-only mode: it stays closed.
    Serial.println("[DESKTOP] UI-only mode (QUORREL_DESKTOP_NETWORK=0): the web UI is not started");
  }
  screenMirrorBeginIfNeeded();
  animateBootProgress(wifiOk ? "BOOT COMPLETE" : (apModeActive ? "SETUP AP READY" : "BOOT COMPLETE / OFFLINE"), 94,
                      100, 18);

  if (startUpStopped()) return;
  Serial.println("[DESKTOP] post-boot: footer");
  setFooterText(networkPartEnabled() ? "Desktop Web UI: " + server.localUrl() : String("UI-only mode: no web UI"),
                true);
  Serial.println("[DESKTOP] post-boot: display settings");
  if (!setupRequired) applyStartPageAfterBoot();
  applyDisplaySettings();

  if (startUpStopped()) return;
  if (setupRequired || apModeActive) {
    Serial.println("[DESKTOP] post-boot: safe setup/AP page");
    drawDesktopBootReadyPage();
    lastRenderedPage = PAGE_AP;
  } else {
    Serial.println("[DESKTOP] post-boot: normal first page");
    tft.fillScreen(theme.bg);
    requestRedraw();
    redrawCurrentPage(true);
  }
  lastHeaderClock = getHeaderTimeText();
  clearRedrawFlags();
  Serial.println("[DESKTOP] post-boot: complete");
}

namespace {

// The setup page's own redraw and log beat, and the lines told once per run.
uint32_t lastDesktopSafeDraw = 0;
uint32_t lastDesktopSafeLog = 0;
bool desktopLoopModeLogged = false;
bool desktopUiHandleTouchTraced = false;

}  // namespace

void loop() {
  // The host cycle has read the window's events at the start of this turn.
  if (setupRequired || apModeActive) {
    if (millisSince(lastDesktopSafeDraw) > 249 || anyRedrawFlag()) {
      lastDesktopSafeDraw = millis();
      drawDesktopBootReadyPage();
      clearRedrawFlags();
    }
    if (millisSince(lastDesktopSafeLog) > 4999) {
      lastDesktopSafeLog = millis();
      if (desktopVerboseTraceEnabled()) Serial.println("[DESKTOP] safe setup/AP loop active");
    }
    handleWebUiTurn(0);
    screenMirrorService();
    return;
  }

  const bool network = networkPartEnabled();
  if (!desktopLoopModeLogged) {
    desktopLoopModeLogged = true;
    Serial.println(network ? "[DESKTOP] firmware network polling enabled; set QUORREL_DESKTOP_NETWORK=0 for "
                             "UI-only mode"
                           : "[DESKTOP] interactive UI loop active; network/WebServer/SSH polling is skipped");
  }

  if (!network) {
    if (!desktopUiHandleTouchTraced) desktopTrace("[DESKTOP] UI loop: before handleTouch.\n");
    handleTouch();
    if (!desktopUiHandleTouchTraced) desktopTrace("[DESKTOP] UI loop: handleTouch returned.\n");
    desktopUiHandleTouchTraced = true;
    runScreensaverSteps();
    runLiveStateCheck();
    runClockAndMarqueeTicks();
    releaseHeldFooterText();
    runRedrawTail();
    return;
  }

  handleTouch();
  handleWebUiTurn(0);
  screenMirrorService();
  if (otaUpdateSuccessful && otaRestartArmed && millisReached(otaRestartAt)) {
    // The board reboots into the new image; this build has none, so it ends.
    desktopTrace("[DESKTOP] firmware update accepted: restarting ends the program.\n");
    delay(150);
    gDesktopRunning = false;
  }
  runPendingConfigApplyIfDue();
  runWifiStateCheckIfDue();
  runPollDecision();
  processRadioIdLookups();
  processTargetNameLookups();
  pollAlertDataIfDue();
  runWatchRefreshChecks();
  runScreensaverSteps();
  runLiveStateCheck();
  processModeToggleTaskResult();
  processQuickActionTaskResult();
  runClockAndMarqueeTicks();
  // A footer text that waited behind a tap's answer shows once the hold ends.
  releaseHeldFooterText();
  runRedrawTail();
}

void resetMainCycleMarks() {
  lastDesktopSafeDraw = 0;
  lastDesktopSafeLog = 0;
  desktopLoopModeLogged = false;
  desktopUiHandleTouchTraced = false;
}
