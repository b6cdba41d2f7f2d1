// Header tabs, clock box, footer and body of every page.
#include "chrome.h"

#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/time_texts.h"
#include "ui/widgets.h"

namespace {

const uint16_t kWhite = 0xFFFF;
const int kTabY = HEADER_TAB_Y;
const int kTabH = HEADER_TAB_H;
const int kTabGap = HEADER_TAB_GAP;
const int kTabW = HEADER_TAB_W;
const int kTabStartX = HEADER_TAB_X;

}  // namespace

// The fourth slot becomes AP only while setup is required and the access point is up. When
// isHamqslBackend() or isScreenMirrorBackend() holds, tab 2 is skipped and later tabs move one
// slot left: tab 3 lands in slot 1 at x = 15 + 145 = 160.
void drawTopTabs() {
  const bool showApTab = setupRequired && apModeActive;
  const bool hideSecondTab = isHamqslBackend() || isScreenMirrorBackend();
  const Page pages[4] = {PAGE_LIVE, PAGE_LAST, PAGE_STATUS, showApTab ? PAGE_AP : PAGE_INFO};
  const bool watch = svxlinkFeatureEnabled() || aprsFeatureEnabled() || weatherFeatureEnabled() ||
                     hamqslFeatureEnabled() || adsbFeatureEnabled() || screenMirrorFeatureEnabled();
  const char* heardLabel = isWeatherBackend()                    ? "Cast"
                           : isAprsBackend() || isAdsbBackend() ? "RADAR"
                                                                 : "HEARD";
  const char* labels[4] = {watch ? "WATCH" : "LIVE", heardLabel, "STATUS", showApTab ? "AP" : "INFO"};

  // Clears rows 0 to 67, the band clearBody leaves alone, so old tab labels never linger.
  tft.fillRect(0, 0, SCREEN_W, 68, theme.bg);
  for (int i = 0; i < 4; ++i) {
    if (hideSecondTab && i == 1) continue;
    const int slot = hideSecondTab && i >= 2 ? i - 1 : i;
    const int x = kTabStartX + slot * (kTabW + kTabGap);
    // The AP tab is marked active whenever AP mode is on, whatever currentPage says.
    const bool current = pages[i] == currentPage || (pages[i] == PAGE_AP && apModeActive);
    const uint16_t fill = current ? theme.tabActive : theme.tabIdle;
    fillSoftPanel(x, kTabY, kTabW, kTabH, fill, theme.border, 8);
    tft.setTextDatum(4);
    tft.setTextFont(2);
    tft.setTextColor(kWhite, fill);
    tft.drawString(labels[i], x + kTabW / 2, kTabY + kTabH / 2);
  }
  drawHeaderClockBox();
}

void drawHeaderClockBox() {
  fillSoftPanel(HEADER_CLOCK_X, HEADER_CLOCK_Y, HEADER_CLOCK_W, HEADER_CLOCK_H, theme.panel2, theme.border, 8);
  tft.setTextDatum(4);
  tft.setTextFont(2);
  tft.setTextColor(kWhite, theme.panel2);
  tft.drawString(getHeaderTimeText(), HEADER_CLOCK_X + HEADER_CLOCK_W / 2, HEADER_CLOCK_Y + HEADER_CLOCK_H / 2);
  // Restores the top-left datum 0 for text drawn after the clock.
  tft.setTextDatum(0);
}

// Band from y 444 to the bottom with a border line at 442; the text is cut to 780 px in the chosen
// font.
void drawFooter() {
  const bool large = displayUsesLargeWatchUiFonts();
  const uint8_t footerFont = large ? 2 : 1;
  const int footerY = large ? 452 : 454;
  tft.fillRect(0, 444, SCREEN_W, 36, theme.panel2);
  tft.drawFastHLine(0, 442, SCREEN_W, theme.border);
  tft.setTextDatum(0);
  tft.setTextFont(footerFont);
  tft.setTextColor(theme.subtext, theme.panel2);
  tft.drawString(fitTextInCurrentFont(footerText, 780), 10, footerY);
}

void clearBody() { tft.fillRect(0, 68, SCREEN_W, 376, theme.bg); }

// True for 800x480 in either orientation: 480x800 gives short side 480 and long side 800; 480x320
// is false.
bool displayUsesLargeWatchUiFonts() {
  const int shortSide = min(SCREEN_W, SCREEN_H);
  const int longSide = max(SCREEN_W, SCREEN_H);
  return longSide >= 800 && shortSide >= 480;
}

uint8_t watchUiTitleFont() { return 2; }
uint8_t watchUiHintFont() { return displayUsesLargeWatchUiFonts() ? 2 : 1; }
uint8_t watchUiButtonFont() { return 2; }
uint8_t popupTextFont() { return watchUiButtonFont(); }
