// The solar page: index cards, the HF band table by day and night, and a line
// with X-ray class, MUF or foF2 and the first VHF phenomenon.
#include "hamqsl_page.h"

#include "sources/watch/hamqsl_source.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/text_helpers.h"
#include "state/theme_palette.h"
#include "ui/chrome.h"
#include "ui/watch/weather_pages.h"
#include "ui/widgets.h"

namespace {

// Empty text becomes "-", so a card, band cell or the X-ray field never draws blank; for example
// an empty kIndex with aIndex "7" gives "A7 K-".
String orDash(const String& text) { return text.length() > 0 ? text : String("-"); }

// The text is fitted to the width in whatever font is current, so the caller must set the font,
// colour and datum before calling.
void drawFitted(const String& text, int x, int y, int width) {
  tft.drawString(fitTextInCurrentFont(text, width), x, y);
}

// The label width comes from the caller: 165 in the setup state and 170 in the waiting state.
void drawSourceRow(uint16_t softPanel, int y, int labelW, const String& value) {
  drawInfoRowSized(40, y, 720, labelW, "SOURCE", value, softPanel, theme.panel2, theme.warn, theme.text);
}

// Four cards sit in one row at y 152, at x 40, 225, 410 and 595 with 15-px gaps. The last card is
// 165 wide, so it ends at 760, the same right edge as the 720-wide band panel. Below them come the
// band table (y 256 to 396) and the summary line at y 408.
void drawSolarData(uint16_t softPanel, uint8_t smallFont) {
  const HamqslState& s = hamqslState;
  drawWeatherMetricCardSized(40, 152, 170, 92, "SFI", s.solarFlux, theme.text, smallFont);
  drawWeatherMetricCardSized(225, 152, 170, 92, "SUN", s.sunspots, theme.text, smallFont);
  drawWeatherMetricCardSized(410, 152, 170, 92, "A/K", "A" + orDash(s.aIndex) + " K" + orDash(s.kIndex), theme.text,
                             smallFont);
  // When signalNoise is empty, geomagField takes its place, and the card's colour is chosen from
  // whichever text is shown.
  const String noise = s.signalNoise.length() > 0 ? s.signalNoise : s.geomagField;
  drawWeatherMetricCardSized(595, 152, 165, 92, "NOISE", noise, hamqslConditionColor(noise), smallFont);

  const uint16_t bandFill = mix565(theme.panel2, theme.accent, 0.06f);
  fillSoftPanel(40, 256, 720, 140, bandFill, mix565(theme.border, theme.accent, 0.30f), 10);
  tft.setTextDatum(0);
  tft.setTextFont(smallFont);
  tft.setTextColor(theme.accent, bandFill);
  tft.drawString("HF BAND CONDITIONS", 60, 270);
  tft.setTextColor(theme.subtext, bandFill);
  tft.drawString("DAY", 395, 270);
  tft.drawString("NIGHT", 555, 270);
  // The loop is bound by both the reported count and HAMQSL_HF_BAND_MAX, so a count larger than
  // the array never reads past hfBands. Row i lands at 300 + 22·i; for example, row 3 is at y 366.
  for (int i = 0; i < s.hfBandCount && i < HAMQSL_HF_BAND_MAX; ++i) {
    const HamqslBandCondition& band = s.hfBands[i];
    const int y = 300 + 22 * i;
    tft.setTextColor(theme.text, bandFill);
    tft.drawString(band.name, 60, y);
    tft.setTextColor(hamqslConditionColor(band.day), bandFill);
    // Each column is fitted to 145 px. The day text ends by x 540, before the night column starts
    // at 555, so the two never overlap.
    drawFitted(orDash(band.day), 395, y, 145);
    tft.setTextColor(hamqslConditionColor(band.night), bandFill);
    drawFitted(orDash(band.night), 555, y, 145);
  }

  // Only one of MUF and foF2 is shown, and MUF wins. For example, an empty xray and muf with fof2
  // "5.2" give "X -  foF2 5.2". Only the first VHF entry is appended.
  String line = "X " + orDash(s.xray);
  if (s.muf.length() > 0) {
    line += "  MUF " + s.muf;
  } else if (s.fof2.length() > 0) {
    line += "  foF2 " + s.fof2;
  }
  if (s.vhfConditionCount > 0) line += "  " + s.vhfConditions[0].name + ": " + s.vhfConditions[0].condition;
  tft.setTextColor(theme.subtext, softPanel);
  // 45 + 715 ends at 760, the panel's right edge.
  drawFitted(line, 45, 408, 715);
}

}  // namespace

// The frame and status line come first. Then exactly one body is drawn, checked in this order:
// disabled, not configured, no valid data, data. The footer comes last. Because of this order, a
// disabled feature hides the setup panel even when it is unconfigured.
void drawHamqslLivePage() {
  const uint8_t smallFont = hamqslSmallTextFont();
  const uint16_t softPanel = drawWatchPageFrame("HAMQSL WATCH", HAMQSL_REFRESH_BUTTON, smallFont);
  const bool configured = hamqslConfigured();
  // Without data, the status line names the last failure.
  const bool failed =
      !hamqslState.fetchInProgress && hamqslState.lastSuccessMillis == 0 && hamqslState.lastAttemptMillis != 0;
  // A failure means no request is in flight, no success has ever happened, and at least one
  // attempt was made. It is coloured only when the source is configured.
  tft.setTextColor(configured && failed ? watchFailureColor() : theme.subtext, softPanel);
  // The 490-px width from x 45 stops at 535, left of the REFRESH box that starts at x 555.
  drawFitted(configured ? "HAMQSL/Varnok - " + hamqslLastUpdatedText() : String("Configure HAMQSL in Web UI"), 45, 128,
             490);

  if (!hamqslFeatureEnabled()) {
    fillSoftPanel(40, 172, 720, 200, theme.panel2, mix565(theme.warn, theme.border, 0.5f), 12);
    // Datum 4 centres each string on its point (x 400 is the panel centre). It is put back to 0 at
    // the end so later drawing uses top-left again.
    tft.setTextDatum(4);
    tft.setTextFont(4);
    tft.setTextColor(theme.warn, theme.panel2);
    tft.drawString("SOL", 400, 224);
    tft.setTextFont(2);
    tft.setTextColor(theme.text, theme.panel2);
    tft.drawString("HAMQSL is disabled", 400, 290);
    tft.setTextFont(smallFont);
    tft.setTextColor(theme.subtext, theme.panel2);
    tft.drawString("Enable it in Web UI > HAMQSL", 400, 332);
    tft.setTextDatum(0);
  } else if (!configured) {
    // The setup panel leaves its small font and subtext colour set, and the next drawString relies
    // on them.
    drawWatchSetupPanel(144, "HAMQSL setup incomplete", 192);
    tft.drawString("Add the solar XML URL in Web UI.", 70, 240);
    // "Ready" only when the configured URL is non-empty after trimming.
    drawSourceRow(softPanel, 340, 165, trimSafe(cfg.hamqslUrl).length() > 0 ? "Ready" : "Missing");
  } else if (!hamqslState.valid) {
    const bool fetching = hamqslState.fetchInProgress;
    // The hint takes the error text first, then the HTTP code with "Last try: ". It is drawn in
    // the failure colour when either one exists.
    drawWatchWaitingPanel(172, fetching, fetching ? "Fetching HAMQSL..." : "No HAMQSL data yet", 216,
                          watchWaitingHint(hamqslState.error, hamqslState.lastHttpCode, "Last try: "), 264,
                          hamqslState.error.length() > 0 || hamqslState.lastHttpCode != 0);
    drawSourceRow(softPanel, 352, 170, "HAMQSL XML");
  } else {
    drawSolarData(softPanel, smallFont);
  }
  drawFooter();
}
