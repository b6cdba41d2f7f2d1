// Every sketch test starts from the program's start state, whatever ran before
// it: the work in flight given up, the globals back at their first values, the
// state private to each file reset.

#include "fresh_start.h"

#include "app/main_cycle.h"
#include "sources/dashboard_poll.h"
#include "sources/dmr_user_lookup.h"
#include "sources/heard_parse.h"
#include "sources/pistar_status.h"
#include "sources/svxlink_source.h"
#include "sources/watch/alert_source.h"
#include "sources/watch/aprs_source.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/weather_source.h"
#include "state/app_config.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/heard_browse.h"
#include "state/heard_model.h"
#include "state/network_guard.h"
#include "state/status_helpers.h"
#include "state/theme.h"
#include "state/watch_state.h"
#include "ui/flags.h"
#include "ui/screensaver.h"
#include "ui/touch.h"
#include "web/config_transfer.h"
#include "web/file_manager_page.h"
#include "web/firmware_page.h"
#include "web/page_frame.h"
#include "web/target_lists_page.h"

namespace {

// Describes the start state in three kinds of entries: reset callbacks, the platform's own entries
// through describePlatformStart, and keep lists naming the globals put back before each test.
void describeSketchStart(FreshStart& start) {
  // The first callback gives up every fetch, lookup, upload and import a test may have left
  // running, so that no answer from an earlier test can land in the next one; it is listed before
  // the platform's entries and the state resets.
  start.reset([] {
    abandonDataFetch();
    resetWeatherSource();
    resetHamqslSource();
    resetAprsSource();
    resetAlertRun();
    resetRadioIdLookup();
    resetTargetListUpdate();
    resetFileManagerUploads();
    resetConfigImport();
    resetOtaUpload();
  });
  // The platform's own start entries sit between the two reset callbacks.
  describePlatformStart(start);
  // The second callback clears marks that source, UI and main-cycle files hold privately, which
  // the keep lists below cannot name.
  start.reset([] {
    resetSourceValuesOwners();
    forgetDashboardPages();
    resetDashboardStatusMarks();
    endTapFooterHold();
    forgetSourceFooters();
    forgetSvxlinkTalking();
    forgetContradictedRecord();
    resetWeatherPositionTakeover();
    forgetScreensaverFrame();
    resetTouchPress();
    forgetFlagSearches();
    resetMainCycleMarks();
  });
  // The configuration and theme are kept as well, so a test that edits cfg, as the main cycle
  // tests do, leaves no hosts, intervals or switches for the next test.
  start.keep(cfg, theme, networkMutex, webChunkBuffer);
  // sketch_hooks.h and globals.h
  start.keep(setupRequired, apModeActive, uiDirty, footerDirty, headerClockDirty, scrollingTextDirty);
  // Wi-Fi, setup, screensaver and poll timing; lastPoll and lastInteractionMillis drive the poll
  // schedule and the touch grace, so a stale value would make a poll due or held at once.
  start.keep(configOkState, pendingConfigApply, pendingConfigApplyAt, wifiProfileTriedThisRound, wifiOk, timeConfigured,
             wifiConnectInProgress, apSsid, apPass, wifiConnectProfileIndex, wifiConnectAttemptNumber,
             wifiNextProfileIndex, wifiConnectStartedAt, lastWifiRetryMillis, lastError, programStartMillis,
             screensaverActive, lastInteractionMillis, lastScreensaverFrameMillis, lastPoll, nextFetchHeard,
             currentRxFreq, currentTxFreq, parsingSvxlinkData, dmrTs1LiveRecord, dmrTs2LiveRecord,
             dmrTs1LiveRecordMillis, dmrTs2LiveRecordMillis, hotspotStatusText, sessionInfo);
  // The SvxLink station's fields and the time of its last good read.
  start.keep(svxlinkCallsign, svxlinkNetworkName, svxlinkRadioStatus, svxlinkReflectorStatus, svxlinkModeText,
             svxlinkDefaultTg, svxlinkActiveTg, svxlinkMonitorTgs, svxlinkLastReboot, svxlinkSystemText, svxlinkLat,
             svxlinkLon, svxlinkLogics, svxlinkLogicCount, svxlinkLastSuccessMillis);
  // The pending DMR ID lookup and what the last lookup asked, so a new test starts without a
  // lookup already marked as done.
  start.keep(pendingRadioIdLookupCallsign, lastRadioIdLookupSignature, lastRadioIdLookupMillis);
  // Task handles, flags and messages of the mode toggle, the quick action and the mode
  // confirmation popup.
  start.keep(modeToggleTaskHandle, quickActionTaskHandle, modeToggleTaskRunning, modeToggleTaskDone, modeToggleTaskOk,
             modeToggleTaskEnable, modeToggleTaskIsDvswitch, quickActionTaskRunning, quickActionTaskDone,
             quickActionTaskOk, modeToggleTaskLabel, modeToggleTaskMessage, quickActionTaskLabel,
             quickActionTaskMessage, modeConfirmTargetLabel, modeConfirmEnableRequested, modeConfirmIsDvswitch);
  // The popup flags; a popup left open stops the page from redrawing under it, so one left over
  // would freeze the next test's drawing.
  start.keep(detailPopupOpen, quickActionPopupOpen, modeConfirmPopupOpen, watchSourcePopupOpen,
             activeQuickActionIsSvxlink, activeQuickActionIsDvswitch, selectedHeardIndex, detailInfoPopupScrollLines,
             detailInfoPopupMaxScrollLines, detailInfoPopupPageStepLines, watchSourcePopupTargetPage);
  // Render marks, boot splash progress and the firmware restart; an armed restart whose time has
  // come ends the desktop loop, so it must not carry over.
  start.keep(lastRenderedPage, lastRenderedWatchSource, lastDetailPopupState, scrollingTextActiveFrame,
             activeStorageLabel, bootLastProgress, bootLastScanX, bootSplashReady, lastLiveActiveState, bootLastStatus,
             lastHeaderClock, lastWifiStateCheck, lastClockCheck, lastWeatherPollCheck, lastAlertPollCheck,
             lastHamqslPollCheck, lastScrollingTextFrameMs, otaUpdateSuccessful, otaRestartAt, otaRestartArmed);
  // heard_model.h, heard_browse.h, status_helpers.h
  start.keep(modeDMR, modeDSTAR, modeYSF, modeP25, modeNXDN, modePOCSAG, currentWatchSource, dataSourceGeneration,
             currentPage, previousPage, heardList, heardCount, liveRecord, liveRecordMillis, mmdvmHeardList,
             mmdvmHeardCount, mmdvmLiveRecord, mmdvmLiveRecordMillis, svxlinkHeardList, svxlinkHeardCount,
             svxlinkLiveRecord, svxlinkLiveRecordMillis, hotspotRxFreq, hotspotTxFreq);
  // The last-heard list's filter, sort and page, with the diagnostics and the footer text.
  start.keep(lastHeardFilter, lastHeardSort, lastHeardPageIndex, diagnosticsState, footerText);
  // watch_state.h
  start.keep(weatherState, hamqslState, adsbState, alertToastState, aprsState, adsbAirlineLookupCache,
             adsbAirlineLookupCacheNext, radioIdLookupCache, radioIdLookupCacheWriteIndex, targetNameLookupCache,
             targetNameLookupCacheWriteIndex, svxlinkModules, svxlinkModuleCount, alertPopupScrollLines,
             alertPopupMaxScrollLines, alertPopupPageStepLines, aprsCommentPopupOpen, selectedAprsNearbyCall,
             aprsInfoPopupScrollLines, aprsInfoPopupMaxScrollLines, aprsInfoPopupPageStepLines, adsbInfoPopupOpen,
             selectedAdsbAircraftHex, adsbInfoPopupScrollLines, adsbInfoPopupMaxScrollLines,
             adsbInfoPopupPageStepLines);
}

// The registration runs during static initialisation, before any test starts; the constant holds
// its result only so that the call is made.
const bool kRegistered = startEveryTestFresh(describeSketchStart);

}  // namespace
