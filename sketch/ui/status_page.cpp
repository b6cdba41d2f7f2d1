// The status page ("CONFIG / STATUS") and its brightness slider.
#include <Arduino.h>

#include "state/globals.h"
#include "state/text_helpers.h"
#include "ui/chrome.h"
#include "ui/system_pages.h"
#include "ui/widgets.h"

namespace {

void statusRow(int x, int y, int w, const String& label, const String& value, uint16_t valueColor) {
  // Label and value boxes share panel2; labels always in warn, the value in the given colour.
  drawInfoRow(x, y, w, label, value, theme.panel2, theme.panel2, theme.warn, valueColor);
}

}  // namespace

void drawSetupPage() {
  drawTopTabs();
  fillSoftPanel(15, 72, 770, 368, theme.panel, theme.border, 12);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(theme.accent, theme.panel);
  tft.drawString("CONFIG / STATUS", 35, 92);

  // Rows stand 48 pixels apart, from 132 down to 324.
  statusRow(35, 132, 725, "Wi-Fi", wifiOk ? "Connected" : "Disconnected", wifiOk ? theme.good : theme.bad);
  statusRow(35, 180, 725, "SSID", cfg.wifiSsid, theme.text);
  // The footer names the web UI only for a moment after the start; here it stays.
  statusRow(35, 228, 725, "WEB UI", server.listening() ? server.localUrl() : String("Not started"),
            server.listening() ? theme.text : theme.subtext);
  statusRow(35, 276, 725, "CALLSIGN", getDeviceCallsign(), theme.good);
  // Two half rows share the width: the second starts 35 pixels after the first ends at 380.
  statusRow(35, 324, 345, "REFRESH", String(cfg.refreshMs) + " ms", theme.text);
  statusRow(415, 324, 345, "FLIP", cfg.flipScreen ? "On" : "Off", cfg.flipScreen ? theme.good : theme.subtext);

  drawBrightnessSlider();
  drawFooter();
}

void drawBrightnessSlider() {
  fillSoftPanel(35, 372, 190, 44, theme.panel2, theme.border, 5);
  fillSoftPanel(235, 372, 525, 44, theme.panel2, theme.border, 5);
  tft.setTextDatum(3);
  tft.setTextFont(2);
  tft.setTextColor(theme.warn, theme.panel2);
  tft.drawString("BRIGHT", 55, 394);

  tft.fillRoundRect(270, 386, 375, 16, 8, theme.panel);
  tft.drawRoundRect(270, 386, 375, 16, 8, theme.border);
  // Brightness 0..255 maps to knob centres 280..632, keeping a radius-10 knob inside the 270..645
  // track; 128 gives 280 + 128 * 352 / 255 = 456 in integer arithmetic.
  const int knobX = int(map(cfg.brightness, 0, 255, 280, 632));
  // The filled part runs from the track's left end to the knob centre and is skipped when that
  // width is zero or less.
  if (knobX - 270 > 0) tft.fillRoundRect(270, 386, int16_t(knobX - 270), 16, 8, theme.accent);
  tft.fillCircle(int16_t(knobX), 394, 10, theme.warn);

  // Right-middle datum: the number ends at x 740 whatever its digit count.
  tft.setTextDatum(5);
  tft.setTextFont(1);
  tft.setTextColor(theme.text, theme.panel2);
  tft.drawString(String(cfg.brightness), 740, 394);
  // Datum back to top-left for whatever draws next.
  tft.setTextDatum(0);
}
