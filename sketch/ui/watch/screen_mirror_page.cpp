// The screen-mirror page: the mirror area below the header, black and framed,
// with one panel: the feature is off, or this build has no receiver.
#include "screen_mirror_page.h"

#include "state/canonical_values.h"
#include "state/globals.h"
#include "ui/chrome.h"
#include "ui/widgets.h"

namespace {

// Two centred lines on a warning-framed panel: a title and a hint.
void drawMirrorPanel(int panelTop, int panelH, int titleY, int hintY, const char* title, const char* hint) {
  const int x = screenMirrorAreaX();
  const int w = screenMirrorAreaW();
  const int centre = x + w / 2;
  fillSoftPanel(x + 25, panelTop, w - 50, panelH, theme.panel, theme.warn, 12);
  tft.setTextDatum(4);
  tft.setTextFont(2);
  tft.setTextColor(theme.warn, theme.panel);
  tft.drawString(title, centre, titleY);
  tft.setTextFont(1);
  tft.setTextColor(theme.subtext, theme.panel);
  tft.drawString(fitTextInCurrentFont(hint, w - 90), centre, hintY);
  tft.setTextDatum(0);
}

}  // namespace

int screenMirrorAreaX() { return 0; }
int screenMirrorAreaY() { return 68; }
int screenMirrorAreaW() { return SCREEN_W; }
int screenMirrorAreaH() { return max(1, SCREEN_H - 68 - 36); }

bool screenMirrorHandleTouch(int, int) { return false; }

void screenMirrorDrawStatusOverlay() {
  const int y = screenMirrorAreaY();
  drawMirrorPanel(y + 36, min(screenMirrorAreaH() - 72, 168), y + 92, y + 140, "Screen Mirror ESP32 only",
                  "WebSocket/JPEG receiver is disabled in the desktop build.");
}

void drawScreenMirrorPage() {
  drawTopTabs();
  const int x = screenMirrorAreaX();
  const int y = screenMirrorAreaY();
  tft.fillRect(x, y, screenMirrorAreaW(), screenMirrorAreaH(), color565(0, 0, 0));
  tft.drawRect(x, y, screenMirrorAreaW(), screenMirrorAreaH(), theme.border);
  if (screenMirrorFeatureEnabled()) {
    screenMirrorDrawStatusOverlay();
  } else {
    drawMirrorPanel(y + 44, min(screenMirrorAreaH() - 88, 184), y + 104, y + 156, "Screen Mirror disabled",
                    "Enable it in Web UI > Application > Screen Mirror.");
  }
  drawFooter();
}
