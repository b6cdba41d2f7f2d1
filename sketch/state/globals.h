#pragma once
// The sketch's shared state that has no record of its own: flags, texts,
// times and selections, with the program's fixed measures. Including this
// header brings the records' headers with it (configuration, heard lists,
// watch data, theme); none of them includes it back.

#include <Arduino.h>
#include <sketch_hooks.h>  // setupRequired, apModeActive and the redraw flags

#include "app_config.h"
#include "heard_browse.h"
#include "heard_model.h"
#include "network_guard.h"
#include "theme.h"
#include "watch_state.h"

constexpr int SCREEN_W = 800;
constexpr int SCREEN_H = 480;
constexpr int UI_REF_W = 320;
constexpr int UI_REF_H = 240;
constexpr uint32_t RADIOID_LOOKUP_TTL_MS = 86400000;
constexpr uint32_t RADIOID_LOOKUP_RETRY_MS = 900000;
constexpr uint32_t RADIOID_LOOKUP_MIN_INTERVAL_MS = 1500;
constexpr uint32_t SCROLL_TEXT_STEP_MS = 230;
constexpr int BRIGHT_SLIDER_X = 270;
constexpr int BRIGHT_SLIDER_Y = 386;
constexpr int BRIGHT_SLIDER_W = 375;
constexpr int BRIGHT_SLIDER_H = 16;
constexpr uint32_t TOUCH_DEBOUNCE_MS = 220;
constexpr uint32_t TOUCH_POLL_GRACE_MS = 700;
// The setup access point's password is a build setting (QUORREL_AP_PASSWORD
// in CMake), not a value written into the code.
#ifndef QUORREL_AP_PASSWORD
#error "QUORREL_AP_PASSWORD comes from the build (sketch/CMakeLists.txt)"
#endif
constexpr char AP_DEFAULT_PASSWORD[] = QUORREL_AP_PASSWORD;

constexpr int MODE_TOGGLE_TASK_LABEL_SIZE = 16;
constexpr int MODE_TOGGLE_TASK_MESSAGE_SIZE = 192;
constexpr int QUICK_ACTION_TASK_LABEL_SIZE = 32;
constexpr int QUICK_ACTION_TASK_MESSAGE_SIZE = 192;

// Configuration state.
extern bool configOkState;
extern bool pendingConfigApply;
extern uint32_t pendingConfigApplyAt;

// Network and setup access point.
extern bool wifiProfileTriedThisRound[WIFI_PROFILE_COUNT];
extern bool wifiOk;
extern bool timeConfigured;
extern bool wifiConnectInProgress;
extern String apSsid;
extern String apPass;
extern int8_t wifiConnectProfileIndex;
extern uint8_t wifiConnectAttemptNumber;
extern uint8_t wifiNextProfileIndex;
extern uint32_t wifiConnectStartedAt;
extern uint32_t lastWifiRetryMillis;

// Status line and redraws.
extern String lastError;
// millis() when the program started; the uptime counts from here, as millis()
// itself does on the board (here it counts from the machine's start).
extern uint32_t programStartMillis;

// Screensaver.
extern bool screensaverActive;
extern uint32_t lastInteractionMillis;
extern uint32_t lastScreensaverFrameMillis;

// Dashboard polling and what it learnt.
extern uint32_t lastPoll;
extern bool nextFetchHeard;
extern String currentRxFreq;
extern String currentTxFreq;
extern bool parsingSvxlinkData;
extern HeardRecord dmrTs1LiveRecord;
extern HeardRecord dmrTs2LiveRecord;
extern uint32_t dmrTs1LiveRecordMillis;
extern uint32_t dmrTs2LiveRecordMillis;
extern String hotspotStatusText;

// Live transmissions since start; never reset. The mode members are counters.
struct SessionInfo {
  uint32_t totalQsos = 0;
  uint32_t totalLiveHits = 0;
  uint32_t modeDMR = 0;
  uint32_t modeDSTAR = 0;
  uint32_t modeYSF = 0;
  uint32_t modeP25 = 0;
  uint32_t modeNXDN = 0;
  uint32_t modePOCSAG = 0;
  int32_t bestRssi = -999;
  int32_t worstRssi = 0;
  bool hasRssi = false;
};
extern SessionInfo sessionInfo;

// SvxLink node.
extern String svxlinkCallsign;
extern String svxlinkNetworkName;
extern String svxlinkRadioStatus;
extern String svxlinkReflectorStatus;
extern String svxlinkModeText;
extern String svxlinkDefaultTg;
extern String svxlinkActiveTg;
extern String svxlinkMonitorTgs;
extern String svxlinkLastReboot;
extern String svxlinkSystemText;
extern String svxlinkLat;
extern String svxlinkLon;
extern String svxlinkLogics[SVXLINK_MAX_LOGICS];
extern uint8_t svxlinkLogicCount;
extern uint32_t svxlinkLastSuccessMillis;

// DMR user lookup.
extern String pendingRadioIdLookupCallsign;
extern String lastRadioIdLookupSignature;
extern uint32_t lastRadioIdLookupMillis;

// Remote actions: jobs publish their result here and loop() polls it.
extern TaskHandle_t modeToggleTaskHandle;
extern TaskHandle_t quickActionTaskHandle;
extern bool modeToggleTaskRunning;
extern bool modeToggleTaskDone;
extern bool modeToggleTaskOk;
extern bool modeToggleTaskEnable;
extern bool modeToggleTaskIsDvswitch;
extern bool quickActionTaskRunning;
extern bool quickActionTaskDone;
extern bool quickActionTaskOk;
extern char modeToggleTaskLabel[MODE_TOGGLE_TASK_LABEL_SIZE];
extern char modeToggleTaskMessage[MODE_TOGGLE_TASK_MESSAGE_SIZE];
extern char quickActionTaskLabel[QUICK_ACTION_TASK_LABEL_SIZE];
extern char quickActionTaskMessage[QUICK_ACTION_TASK_MESSAGE_SIZE];
extern String modeConfirmTargetLabel;
extern bool modeConfirmEnableRequested;
extern bool modeConfirmIsDvswitch;

// Popups.
extern bool detailPopupOpen;
extern bool quickActionPopupOpen;
extern bool modeConfirmPopupOpen;
extern bool watchSourcePopupOpen;
extern bool activeQuickActionIsSvxlink;
extern bool activeQuickActionIsDvswitch;
extern int selectedHeardIndex;
extern int detailInfoPopupScrollLines;
extern int detailInfoPopupMaxScrollLines;
extern int detailInfoPopupPageStepLines;
extern Page watchSourcePopupTargetPage;

// Page redraw bookkeeping.
extern int lastRenderedPage;
extern WatchSource lastRenderedWatchSource;
extern bool lastDetailPopupState;
extern bool scrollingTextActiveFrame;

// Boot and main cycle.
extern String activeStorageLabel;
extern int bootLastProgress;
extern int bootLastScanX;
extern bool bootSplashReady;
extern bool lastLiveActiveState;
extern String bootLastStatus;
extern String lastHeaderClock;
extern uint32_t lastWifiStateCheck;
extern uint32_t lastClockCheck;
extern uint32_t lastWeatherPollCheck;
extern uint32_t lastAlertPollCheck;
extern uint32_t lastHamqslPollCheck;
extern uint32_t lastScrollingTextFrameMs;
extern bool otaUpdateSuccessful;
extern uint32_t otaRestartAt;
// Set with otaRestartAt: 0 is a time like any other across the clock's wrap.
extern bool otaRestartArmed;
