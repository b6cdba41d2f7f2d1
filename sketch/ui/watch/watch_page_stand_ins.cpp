// The watch sources' pages and popups in this build: each page shows only its
// tabs and footer, and no popup ever opens.
#include "state/globals.h"
#include "state/status_helpers.h"
#include "ui/chrome.h"
#include "ui/watch/adsb_pages.h"
#include "ui/watch/alert_popup.h"
#include "ui/watch/aprs_pages.h"
#include "ui/watch/hamqsl_page.h"
#include "ui/watch/screen_mirror_page.h"
#include "ui/watch/weather_pages.h"

namespace {

// Each page here is only the header tabs and the footer, with an empty body.
void drawEmptyWatchPage() {
  drawTopTabs();
  drawFooter();
}

}  // namespace

void drawAprsLivePage() { drawEmptyWatchPage(); }
void drawAprsHeardPage() { drawEmptyWatchPage(); }
void drawAprsCommentPopup() {}
// The tap is consumed while the popup flag is set; nothing here clears that flag.
bool handleAprsCommentPopupTap(int, int) { return aprsCommentPopupOpen; }
void changeAprsInfoPopupScroll(int deltaLines) {
  // The scroll is clamped to 0..max, and a negative max counts as 0. For example, scroll 3 with
  // delta -5 gives 0. A redraw is requested even when the value did not change.
  aprsInfoPopupScrollLines =
      constrain(aprsInfoPopupScrollLines + deltaLines, 0, max(0, aprsInfoPopupMaxScrollLines));
  requestRedraw();
}
bool tryOpenAprsRadarStationPopup(int, int) { return false; }

void drawAdsbLivePage() { drawEmptyWatchPage(); }
void drawAdsbHeardPage() { drawEmptyWatchPage(); }
void drawAdsbInfoPopup() {}
bool tryOpenAdsbRadarAircraftPopup(int, int) { return false; }

void drawAlertToastOverlay() {}
// The tap is consumed while the toast is visible.
bool handleAlertPopupTap(int, int) { return alertToastVisible(); }
void changeAlertPopupScroll(int) { requestRedraw(); }

void drawHamqslLivePage() { drawEmptyWatchPage(); }

void drawScreenMirrorPage() { drawEmptyWatchPage(); }
bool screenMirrorHandleTouch(int, int) { return false; }

// The font is fixed at 2 here, whatever the display size.
uint8_t svxlinkSmallTextFont() { return 2; }
void drawWeatherLivePage() { drawEmptyWatchPage(); }
void drawWeatherForecastPage() { drawEmptyWatchPage(); }
// No path is ever found, so callers take their text fallback.
String weatherIconPathForCodeSized(const String&, uint8_t) { return ""; }
