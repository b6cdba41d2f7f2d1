// The about page: product name and version.
#include <Arduino.h>

#include "state/globals.h"
#include "ui/chrome.h"
#include "ui/system_pages.h"
#include "ui/widgets.h"

// Paints a full page, panel before text so the name and version row sit on it; the header and
// footer come from the shared chrome.
void drawAboutPage() {
  drawTopTabs();
  fillSoftPanel(30, 88, 740, 328, theme.panel, theme.border, 12);
  tft.setTextDatum(0);
  tft.setTextFont(4);
  tft.setTextColor(theme.accent, theme.panel);
  tft.drawString("Quorrel", 60, 112);
  drawInfoRow(65, 244, 670, "VERSION", QUORREL_VERSION_TEXT, theme.panel, theme.panel2, theme.warn, theme.text);
  drawFooter();
}
