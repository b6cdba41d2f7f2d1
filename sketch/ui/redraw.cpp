// What one redraw draws, and how much of the body it clears first: the body
// is cleared only when the picture changes in kind, so repeated redraws of the
// same page draw over the old picture without a flash.
#include "ui/redraw.h"

#include "sources/dmr_slots.h"
#include "sources/target_labels.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme_palette.h"
#include "ui/chrome.h"
#include "ui/flags.h"
#include "ui/heard_layout.h"
#include "ui/last_heard_page.h"
#include "ui/live_page.h"
#include "ui/marquee_field.h"
#include "ui/popups.h"
#include "ui/screensaver.h"
#include "ui/svxlink_pages.h"
#include "ui/system_pages.h"
#include "ui/watch/adsb_pages.h"
#include "ui/watch/alert_popup.h"
#include "ui/watch/aprs_pages.h"
#include "ui/watch/weather_pages.h"
#include "ui/widgets.h"

// The alert toast counts as an overlay too, so it both forces a body clear when it appears or goes
// and blocks the partial marquee redraws.
bool anyOverlayOpen() {
  return detailPopupOpen || modeConfirmPopupOpen || quickActionPopupOpen || watchSourcePopupOpen ||
         aprsCommentPopupOpen || adsbInfoPopupOpen || alertToastVisible();
}

void redrawCurrentPage(bool fullRedraw) {
  Page page = currentPage;
  // While setup is required, every page other than info, status and about is shown as the
  // access-point page.
  if (setupRequired && page != PAGE_INFO && page != PAGE_STATUS && page != PAGE_ABOUT) page = PAGE_AP;
  const bool overlays = anyOverlayOpen();
  // A popup opening or closing counts as a change, so the body is cleared and no pixels of a
  // closed popup remain. lastDetailPopupState holds whether any overlay was open, not only the
  // detail popup.
  const bool changed = fullRedraw || page != lastRenderedPage || currentWatchSource != lastRenderedWatchSource ||
                       overlays != lastDetailPopupState;

  // Called on every redraw, since the page draw may cover the marquee boxes; their next step then
  // draws each field whole.
  forgetMarqueeFields();
  if (screensaverActive) {
    drawScreensaver(changed);
  } else {
    if (changed) clearBody();
    scrollingTextActiveFrame = false;
    switch (page) {
      case PAGE_LIVE: drawLivePage(); break;
      case PAGE_LAST: drawLastPage(); break;
      case PAGE_STATUS: drawSetupPage(); break;
      case PAGE_AP: drawApModePage(); break;
      case PAGE_INFO: drawInfoPage(); break;
      case PAGE_ABOUT: drawAboutPage(); break;
    }
    // The detail popup is skipped, though its flag stays set, when the selected index is outside
    // the heard list.
    if (detailPopupOpen && selectedHeardIndex >= 0 && selectedHeardIndex < heardCount)
      drawDetailPopup(heardList[selectedHeardIndex]);
    // Overlays are drawn after the page in this fixed order, each over the ones before, with the
    // toast last and on top.
    if (modeConfirmPopupOpen) drawModeConfirmPopup();
    if (quickActionPopupOpen) drawQuickActionsPopup();
    if (watchSourcePopupOpen) drawWatchSourcePopup();
    if (aprsCommentPopupOpen) drawAprsCommentPopup();
    if (adsbInfoPopupOpen) drawAdsbInfoPopup();
    if (alertToastVisible()) drawAlertToastOverlay();
  }

  // The rendered state is recorded even while the screensaver shows, so leaving it is judged
  // against the page shown before.
  lastRenderedPage = page;
  lastRenderedWatchSource = currentWatchSource;
  lastDetailPopupState = overlays;
  tft.flush();
}

bool redrawScrollingTextAreasForCurrentPage() {
  if (screensaverActive) return false;
  if (currentPage == PAGE_LIVE) {
    if (isSvxlinkBackend()) return redrawSvxlinkLiveScrollingTextAreas();
    // These backends have no marquee fields on the live page, so the caller redraws the page
    // instead.
    if (isAprsBackend() || isWeatherBackend() || isHamqslBackend() || isAdsbBackend() || isScreenMirrorBackend())
      return false;
    return redrawMmdvmLiveScrollingTextAreas();
  }
  if (currentPage == PAGE_LAST && isSvxlinkBackend()) return redrawSvxlinkHeardScrollingTextAreas();
  return false;
}

void redrawScrollingTextFieldPartial(const String& value, int x, int y, int maxWidth, int clearHeight,
                                     uint8_t font, uint8_t datum, uint16_t fg, uint16_t bg) {
  // A zero or negative box draws nothing at all, not even the clear.
  if (maxWidth < 1 || clearHeight < 1) return;
  const bool middle = datum == 3 || datum == 4 || datum == 5;
  // For the middle datums 3–5, y is the text's vertical centre, so the clear is centred on it; for
  // example y 100 with height 34 clears from 83. Other datums clear downward from y.
  const int top = middle ? y - clearHeight / 2 : y;
  tft.fillRect(int16_t(x), int16_t(top), int16_t(maxWidth), int16_t(clearHeight), bg);
  tft.setTextDatum(datum);
  tft.setTextFont(font);
  tft.setTextColor(fg, bg);
  tft.drawString(scrollingTextFrameInCurrentFont(value, maxWidth), int16_t(x), int16_t(y));
  tft.setTextDatum(0);
}

void redrawCompactScrollingValueBoxPartial(int x, int y, int w, int h, const String& value, uint16_t valueColor) {
  // The marquee shows an empty value as "-" itself; a copy would cost a long value's length each step.
  redrawScrollingTextFieldPartial(value, x + 20, y + h / 2, max(30, w - 40), max(1, h - 8), 2, 3, valueColor,
                                  theme.panel2);
}

bool redrawMmdvmLiveScrollingTextAreas() {
  if (currentPage != PAGE_LIVE) return false;
  if (isSvxlinkBackend() || isAprsBackend() || isWeatherBackend() || isHamqslBackend() || isAdsbBackend())
    return false;
  if (anyOverlayOpen()) return false;
  const int panelX = 25, panelY = 224, panelW = 750, panelH = 136;
  const bool live = isLiveActive();
  // With no live call, a default record stands in and the destination shows "-".
  const HeardRecord record = live ? liveRecord : HeardRecord();
  if (shouldShowDmrTimeslotLivePanel(live, record)) {
    drawDmrTimeslotLivePanel(panelX, panelY, panelW, panelH);
    // The DMR timeslot panel is drawn whole rather than stepped, and it still counts as a partial
    // redraw done.
    return true;
  }
  // Each box draws only the text that moved, unless it changed otherwise.
  stepLiveInfoPanelValues(panelX, panelY, panelW, panelH, liveRadioStateText(live, record), liveNetworkNoteText(live),
                          live ? resolveTargetDisplay(record) : String("-"), live);
  return true;
}

bool redrawSvxlinkLiveScrollingTextAreas() {
  if (currentPage != PAGE_LIVE || !isSvxlinkBackend() || anyOverlayOpen()) return false;
  redrawSvxlinkLiveLastHeardScrollerPartial();
  struct Field {
    const String& text;
    int x, width;
    uint16_t color;
  } fields[] = {{svxlinkDefaultTg, 45, 210, theme.text},
                {svxlinkMonitorTgs, 280, 270, theme.warn},
                {svxlinkActiveTg, 575, 180, theme.accent}};
  for (const Field& f : fields)
    redrawScrollingTextFieldPartial(f.text.length() > 0 ? f.text : String("-"), f.x, 398, f.width, 34, 2, 0,
                                    f.color, theme.panel);
  return true;
}

void redrawSvxlinkLiveLastHeardScrollerPartial() {
  const int cardX = 20, cardY = 236, cardW = 760, cardH = 100;
  // The same station as the card's name line above it.
  const String text = svxlinkLastHeardDetailLine();
  // The line starts 25 pixels after the flag icon, which sits 30 inside the card; its width is
  // never under 100.
  const int x = cardX + 30 + responsiveFlagIconSize() + 25;
  const int width = max(100, cardW - (x - cardX) - 30);
  // Drawn at y 308, 28 above the card's bottom, in the card's panel2 colour.
  redrawScrollingTextFieldPartial(text, x, cardY + cardH - 28, width, 24, svxlinkSmallTextFont(), 0,
                                  theme.subtext, theme.panel2);
}

bool redrawSvxlinkHeardScrollingTextAreas() {
  if (currentPage != PAGE_LAST || !isSvxlinkBackend() || anyOverlayOpen()) return false;
  // The browse state is normalized before the page index is read, so `first` comes from a valid
  // page.
  normalizeSvxlinkHeardBrowseState();
  const int first = lastHeardPageIndex * LAST_HEARD_ROWS_PER_PAGE;
  // A page past the end of the list gives 0 rows, not a negative count.
  const int rows = max(0, min(LAST_HEARD_ROWS_PER_PAGE, heardCount - first));
  for (int i = 0; i < rows; ++i) {
    const int y = heardRowBox(i).y;
    // Even rows use panel2 and odd rows use panel2 mixed 18% toward the background, so the cleared
    // strip keeps the row's stripe.
    const uint16_t rowColor = (i % 2 == 0) ? theme.panel2 : mix565(theme.panel2, theme.bg, 0.18f);
    // Only the destination column (x 245, 330 wide) scrolls; the rest of the row is left as drawn.
    redrawScrollingTextFieldPartial(resolveTargetDisplay(heardList[first + i]), 245, y + 10, 330, 34, 2, 0,
                                    theme.warn, rowColor);
  }
  return true;
}

void redrawCurrentPageImmediate(bool fullRedraw) {
  requestRedraw();
  // The flags are cleared after the draw, so a flag raised by requestRedraw or during the draw
  // does not outlive it.
  redrawCurrentPage(fullRedraw);
  footerDirty = false;
  headerClockDirty = false;
  scrollingTextDirty = false;
  uiDirty = false;
}
