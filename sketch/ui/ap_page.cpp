// The access-point page ("ACCESS POINT MODE"), shown while setup is required.
#include <Arduino.h>

#include "state/globals.h"
#include "ui/chrome.h"
#include "ui/system_pages.h"
#include "ui/widgets.h"

void drawApModePage() {
  drawTopTabs();
  fillSoftPanel(15, 72, 770, 368, theme.panel, theme.border, 12);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(theme.accent, theme.panel);
  tft.drawString("ACCESS POINT MODE", 35, 92);

  auto row = [](int y, const char* label, const String& value, uint16_t color) {
    drawInfoRow(35, y, 725, label, value, theme.panel2, theme.panel2, theme.warn, color);
  };
  row(132, "AP MODE", apModeActive ? "Active" : "Inactive", apModeActive ? theme.good : theme.subtext);
  row(180, "SSID", apSsid.length() > 0 ? apSsid : String("-"), theme.text);
  row(228, "PASSWORD", apModeActive ? apPass : String("-"), theme.text);
  // The web UI's own address, port included: the access point's address alone reaches nothing.
  row(276, "OPEN", apModeActive ? server.localUrl() : String("-"), theme.good);
  row(324, "STORAGE", activeStorageLabel, theme.text);

  fillSoftPanel(35, 376, 725, 44, theme.panel2, theme.border, 6);
  tft.setTextDatum(0);
  tft.setTextFont(1);
  tft.setTextColor(theme.subtext, theme.panel2);
  tft.drawString(setupRequired ? "Setup required before normal run" : "Optional AP status", 50, 390);
  drawFooter();
}
