// Every initial value here is a constant: no constructor reads another global,
// so the order in which the files' globals are built does not matter.
#include "globals.h"

bool setupRequired = false;
bool apModeActive = false;
bool uiDirty = true;
bool footerDirty = true;
bool headerClockDirty = true;
bool scrollingTextDirty = false;

bool configOkState = false;
bool pendingConfigApply = false;
uint32_t pendingConfigApplyAt = 0;

// {} starts every profile as not yet tried this round.
bool wifiProfileTriedThisRound[WIFI_PROFILE_COUNT] = {};
bool wifiOk = false;
bool timeConfigured = false;
bool wifiConnectInProgress = false;
String apSsid;
// Starts as the build-set password from QUORREL_AP_PASSWORD.
String apPass = AP_DEFAULT_PASSWORD;
// -1 is no valid index into the profile arrays, whereas 0 would name the first profile.
int8_t wifiConnectProfileIndex = -1;
// Attempt numbers count from 1, not 0.
uint8_t wifiConnectAttemptNumber = 1;
uint8_t wifiNextProfileIndex = 0;
uint32_t wifiConnectStartedAt = 0;
uint32_t lastWifiRetryMillis = 0;

String lastError;
// The one value read at start: the clock, which is no global of the sketch.
uint32_t programStartMillis = millis();
// Default-constructed; config_writer reads its colours through visitThemeColours.
Theme theme;

bool screensaverActive = false;
uint32_t lastInteractionMillis = 0;
uint32_t lastScreensaverFrameMillis = 0;

uint32_t lastPoll = 0;
bool nextFetchHeard = false;
// Empty until a heard record names them: an unknown frequency shows "Auto".
String currentRxFreq;
String currentTxFreq;
bool parsingSvxlinkData = false;
HeardRecord dmrTs1LiveRecord;
HeardRecord dmrTs2LiveRecord;
uint32_t dmrTs1LiveRecordMillis = 0;
uint32_t dmrTs2LiveRecordMillis = 0;
String hotspotStatusText;
// The member initialisers of SessionInfo start it with bestRssi at -999 and hasRssi false.
SessionInfo sessionInfo;

String svxlinkCallsign;
String svxlinkNetworkName;
String svxlinkRadioStatus;
String svxlinkReflectorStatus;
String svxlinkModeText;
String svxlinkDefaultTg;
String svxlinkActiveTg;
String svxlinkMonitorTgs;
String svxlinkLastReboot;
String svxlinkSystemText;
String svxlinkLat;
String svxlinkLon;
String svxlinkLogics[SVXLINK_MAX_LOGICS];
uint8_t svxlinkLogicCount = 0;
uint32_t svxlinkLastSuccessMillis = 0;

String pendingRadioIdLookupCallsign;
String lastRadioIdLookupSignature;
uint32_t lastRadioIdLookupMillis = 0;

// No task handle is held at start.
TaskHandle_t modeToggleTaskHandle = nullptr;
TaskHandle_t quickActionTaskHandle = nullptr;
bool modeToggleTaskRunning = false;
bool modeToggleTaskDone = false;
bool modeToggleTaskOk = false;
bool modeToggleTaskEnable = false;
bool modeToggleTaskIsDvswitch = false;
bool quickActionTaskRunning = false;
bool quickActionTaskDone = false;
bool quickActionTaskOk = false;
// {} fills each buffer with zero bytes, so each starts as an empty C string of its declared size.
char modeToggleTaskLabel[MODE_TOGGLE_TASK_LABEL_SIZE] = {};
char modeToggleTaskMessage[MODE_TOGGLE_TASK_MESSAGE_SIZE] = {};
char quickActionTaskLabel[QUICK_ACTION_TASK_LABEL_SIZE] = {};
char quickActionTaskMessage[QUICK_ACTION_TASK_MESSAGE_SIZE] = {};
String modeConfirmTargetLabel;
bool modeConfirmEnableRequested = false;
bool modeConfirmIsDvswitch = false;

bool detailPopupOpen = false;
bool quickActionPopupOpen = false;
bool modeConfirmPopupOpen = false;
bool watchSourcePopupOpen = false;
bool activeQuickActionIsSvxlink = false;
bool activeQuickActionIsDvswitch = false;
// -1 is below every list index, so no heard entry is selected at start.
int selectedHeardIndex = -1;
int detailInfoPopupScrollLines = 0;
int detailInfoPopupMaxScrollLines = 0;
int detailInfoPopupPageStepLines = 1;
Page watchSourcePopupTargetPage = PAGE_LIVE;

int lastRenderedPage = -1;
WatchSource lastRenderedWatchSource = WATCH_MMDVM;
bool lastDetailPopupState = false;
bool scrollingTextActiveFrame = false;

String activeStorageLabel = "SD";
int bootLastProgress = -1;
int bootLastScanX = -1;
bool bootSplashReady = false;
bool lastLiveActiveState = false;
String bootLastStatus;
String lastHeaderClock;
uint32_t lastWifiStateCheck = 0;
uint32_t lastClockCheck = 0;
uint32_t lastWeatherPollCheck = 0;
uint32_t lastAlertPollCheck = 0;
uint32_t lastHamqslPollCheck = 0;
uint32_t lastScrollingTextFrameMs = 0;
bool otaUpdateSuccessful = false;
uint32_t otaRestartAt = 0;
bool otaRestartArmed = false;
