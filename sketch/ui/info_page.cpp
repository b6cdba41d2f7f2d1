// The info page ("SESSION STATISTICS"): what was heard since the start.
#include <Arduino.h>

#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/time_texts.h"
#include "ui/chrome.h"
#include "ui/system_pages.h"
#include "ui/widgets.h"

// Draws the page in full each call: the tabs, the outer panel, a header with the date and clock,
// four label and value rows 44 pixels apart, four mode tiles along the bottom and the footer.
void drawInfoPage() {
  drawTopTabs();
  fillSoftPanel(15, 72, 770, 368, theme.panel2, theme.border, 12);
  fillSoftPanel(35, 88, 730, 84, theme.panel, theme.border, 10);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(theme.accent, theme.panel);
  tft.drawString("SESSION STATISTICS", 60, 100);
  tft.setTextFont(watchUiHintFont());
  tft.setTextColor(theme.subtext, theme.panel);
  tft.drawString(getDateText() + "  " + getDetailedClockText(), 60, 136);

  // Each row spans 700 pixels from x 50 on the panel colours with its label in the warning colour;
  // only the value's colour changes from row to row.
  auto row = [](int y, const char* label, const String& value, uint16_t color) {
    drawInfoRow(50, y, 700, label, value, theme.panel, theme.panel2, theme.warn, color);
  };
  const SessionInfo& s = sessionInfo;
  row(188, "DEVICE", getDeviceCallsign(), theme.good);
  row(232, "UPTIME", formatUptimeBrief(), theme.text);
  row(276, "TRAFFIC", String(s.totalQsos) + " hits", theme.text);
  // Best and worst RSSI appear only once sessionInfo.hasRssi is set, so a session with no RSSI
  // reading shows "-" instead of two unset numbers.
  row(320, "RSSI B/W", s.hasRssi ? String(s.bestRssi) + "/" + String(s.worstRssi) + " dBm" : String("-"),
      theme.text);

  const char* labels[4] = {"DMR", "DSTAR", "YSF", "OTHERS"};
  // The fourth tile adds the P25, NXDN and POCSAG counts. The tiles start every 175 pixels (x 50,
  // 225, 400, 575) and are 165 wide, which leaves 10-pixel gaps.
  const uint32_t counts[4] = {s.modeDMR, s.modeDSTAR, s.modeYSF, s.modeP25 + s.modeNXDN + s.modePOCSAG};
  for (int i = 0; i < 4; ++i) {
    const int x = 50 + 175 * i;
    fillSoftPanel(x, 372, 165, 56, theme.panel, theme.border, 8);
    tft.setTextDatum(0);
    tft.setTextFont(watchUiHintFont());
    tft.setTextColor(theme.warn, theme.panel);
    tft.drawString(labels[i], x + 15, 380);
    tft.setTextFont(2);
    tft.setTextColor(theme.text, theme.panel);
    tft.drawString(String(counts[i]), x + 15, 404);
  }
  drawFooter();
}
