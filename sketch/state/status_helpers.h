#pragma once
// Redraw and footer requests, screen activity (what wakes the screensaver),
// short status texts and the counters of fetch results.

#include <Arduino.h>

#include "state/heard_model.h"

// Counters nothing displays; every time stamp is a millis() value.
struct DiagnosticsState {
  uint32_t fetchOk = 0;
  uint32_t fetchFail = 0;
  uint32_t consecutiveFetchFailures = 0;
  uint32_t lastApiLatencyMs = 0;
  int32_t lastApiStatusCode = 0;
  uint32_t lastFetchMillis = 0;
  uint32_t lastFetchSuccessMillis = 0;
  uint32_t weatherOk = 0;
  uint32_t weatherFail = 0;
  int32_t lastWeatherHttpCode = 0;
  uint32_t lastWeatherAttemptMillis = 0;
  uint32_t lastWeatherSuccessMillis = 0;
};

extern DiagnosticsState diagnosticsState;

// The footer's text; footerDirty asks for it to be drawn.
extern String footerText;

// A full redraw of the current page at the end of the main-cycle turn.
void requestRedraw();
// Posts a new footer text; the same text again changes nothing at all. While
// a tap's answer is held, the text waits, and the latest waiting one shows
// when the hold has ended (releaseHeldFooterText or the next post).
void setFooterText(const String& text, bool countAsScreenActivity);
// How long a footer that answers a tap stays before other texts may replace it.
constexpr uint32_t TAP_FOOTER_HOLD_MS = 4000;
// Posts a footer that answers a tap: shown at once, also over an earlier
// answer that is still held, and counted as screen activity. A "[FOOTER]"
// trace line gives its millis() stamp, and another the moment it gives way.
void setTapFooterText(const String& text);
// A watch source's own footer: remembered for its pages, and posted as
// setFooterText does while it is the current source. Texts that belong to no
// source (the network, the web UI, a tap's answer) go through setFooterText.
void setSourceFooterText(WatchSource owner, const String& text, bool countAsScreenActivity);
// After a switch: the new current source's last footer, or none.
void showCurrentSourceFooter();
// Whose page a hotspot poll's footer belongs to: the current source's, or
// the MMDVM hotspot's while the APRS watch polls it for its calls.
WatchSource hotspotFooterOwner();
// Forgets every source's footer (a fresh start).
void forgetSourceFooters();
// Shows the text that waited behind a tap's answer once the hold has ended.
void releaseHeldFooterText();
// Ends a tap answer's hold at once and forgets what waited (a fresh start).
void endTapFooterHold();

// Orientation, a background-filled screen, backlight, and a full redraw.
void applyDisplaySettings();
void setScreensaverActive(bool active);
// Activity keeps the display awake: it restarts the screensaver timeout and
// wakes the screen. Touch and other activity are treated alike.
void noteScreenActivity(bool fromTouch);
void noteUserInteraction(bool fromTouch);

// "2d 5h", "3h 12m" or "7m" since the program started (programStartMillis).
String formatUptimeBrief();
String getBuildStamp();
String getDisplayDeviceLabel();
// The board keeps its record storage on the heap; the desktop needs nothing.
bool initDramSaverHeapStorage();

// Records a poll in the fetch counters; a redraw is requested when the
// dashboard starts or stops answering. The live page's status box reads the
// dashboard's pages one by one (noteDashboardPageAnswer).
void noteApiFetchResult(bool ok, int statusCode, uint32_t latencyMs);
// The last dashboard poll got an HTTP answer (2xx or 3xx), or none was made yet.
// A page that answered but could not be read still counts as answering.
bool dashboardAnswering();

// The pages of the hotspot's dashboard whose answers the live page's status
// box reports; each keeps the outcome of its own last request.
enum DashboardPage : uint8_t {
  DASHBOARD_HEARD_PAGE,
  DASHBOARD_STATUS_PAGE,
  DASHBOARD_RADIO_PAGE,  // WPSD's second status page
  DASHBOARD_PAGE_COUNT
};
// What one page's request gave: `answered` when a status came back (then
// `httpStatus` is it), false for no connection, a time-out or a request that
// never began. A redraw is requested when the status box's word changes.
void noteDashboardPageAnswer(DashboardPage page, bool answered, int httpStatus);
// The status box's word on the dashboard, "" while it answers: "Dashboard not
// answering" when its last request got no HTTP status, else "Dashboard HTTP
// 404" while one of its pages last answered with an HTTP error. Only answers
// asked for under the current watch source and settings count.
String dashboardTroubleText();
// The dashboard's radio status (hotspotStatusText) says the hotspot is
// stopped or offline: nothing it reports is on the air.
bool hotspotReportsDown();
// Forgets every page's answer (a fresh start).
void forgetDashboardPages();
void noteWeatherFetchResult(bool ok, int statusCode);
void noteHamqslFetchResult(bool ok, int statusCode);

