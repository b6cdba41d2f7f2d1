// The detail, mode-confirmation, quick-action and watch-source popups. Each
// draws only inside its own panel; the page stays visible around it.
#include "popups.h"

#include "sources/dmr_slots.h"
#include "sources/dmr_user_lookup.h"
#include "sources/html_text.h"
#include "sources/remote_actions.h"
#include "sources/target_labels.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/text_helpers.h"
#include "ui/chrome.h"
#include "ui/flags.h"
#include "ui/live_page.h"
#include "ui/rich_text.h"
#include "ui/widgets.h"

namespace {

// The panel spans x 30 to 770 and y 64 to 428; the flag box and the row widths below are derived
// from these edges.
constexpr int kDetailX = 30;
constexpr int kDetailY = 64;
constexpr int kDetailW = 740;
constexpr int kDetailH = 364;
// The flag box: 130 × 84 beside the title, its right edge 25 inside the panel.
constexpr int kFlagW = 130;
// With the flag placed at x 745 − 130 = 615, its right edge is at 745, which is 25 inside the
// panel's right edge at 770.
constexpr int kFlagH = 84;

// The text is placed by whatever datum the caller set, so "centred" holds only after
// setTextDatum(4), as every caller here does. The font is set before fitting so the width is
// measured in the font that draws it.
void drawCentred(const String& text, int x, int y, uint8_t font, uint16_t fg, uint16_t bg, int maxWidth) {
  tft.setTextFont(font);
  tft.setTextColor(fg, bg);
  tft.drawString(fitTextInCurrentFont(text, maxWidth), x, y);
}

}  // namespace

void drawDetailPopup(const HeardRecord& r) {
  const String mode = normalizeModeName(r.mode);
  // The title reads SVXLINK even on another backend when the record's own mode normalizes to
  // SVXLINK.
  const bool svx = isSvxlinkBackend() || mode == "SVXLINK";
  fillPanel(kDetailX, kDetailY, kDetailW, kDetailH, theme.panel2, theme.border);
  tft.setTextDatum(0);
  tft.setTextFont(popupTextFont());
  tft.setTextColor(theme.accent, theme.panel2);
  tft.drawString(svx ? "SVXLINK DETAILS" : "QSO DETAILS", 55, 84);

  const String cc = countryCodeFromCallsign(r.callsign);
  drawFlagOrPlaceholder(745 - kFlagW, 84, kFlagW, kFlagH, cc);

  tft.setTextDatum(0);
  tft.setTextFont(popupTextFont());
  // The step is never below 28: a font with a 24-pixel line still gets 28, and fonts 2 and 3 get
  // 36.
  const int rowStep = max(28, alertPopupLineHeightForFont(popupTextFont()));

  String countryText = radioIdDisplayCountryForRecord(r, true);
  // When the lookup has no country, the two-letter code taken from the callsign is shown instead.
  if (countryText.length() == 0) countryText = cc;
  const String heardName = radioIdDisplayNameForRecord(r, true);
  String detailMode = mode;
  const String slot = dmrTimeslotLabel(r);
  if (slot.length() > 0) detailMode += " " + slot;
  // Signal strength and bit error rate share one row, two spaces apart.
  const String quality = "RSSI " + compactRssiValue(r.rssi) + "  BER " + prettyMetricValue(r.ber, "%", false);

  // A value ends one glyph cell before the flag while its row lies beside
  // the flag, else 25 pixels inside the panel, as the labels start.
  const auto drawRow = [&](int y, const char* label, const String& value, uint16_t color) {
    // Rows start at y 140, so with a 28- or 36-pixel step only the first row (User) is above 168
    // and beside the flag.
    const bool besideFlag = y < 84 + kFlagH;
    // Beside the flag a value ends at 770 − 25 − 130 − 12 = 603; below it, at 745.
    const int right = besideFlag ? kDetailX + kDetailW - 25 - kFlagW - 12 : kDetailX + kDetailW - 25;
    drawLabelValueFitted(55, y, label, value, theme.warn, color, theme.panel2, right);
  };
  struct Row {
    const char* label;
    String value;
    uint16_t color;
  };
  // Mode falls back to the raw mode text when normalizing it and adding the slot still leave it
  // empty.
  const Row rows[] = {
      {"User:", normalizeHamCallsign(r.callsign), theme.text},
      {"Name:", heardName, theme.text},
      {"Mode:", detailMode.length() > 0 ? detailMode : r.mode, theme.text},
      {"Dest:", resolveTargetDisplay(r), theme.text},
      {"Grid:", r.grid, theme.good},
      {"Cntry:", countryText, theme.text},
  };
  // The six fixed rows are drawn whatever the step; with a 36-pixel step they end at y 356, and
  // with 28 at 308.
  int y = 140;
  for (const Row& row : rows) {
    drawRow(y, row.label, row.value, row.color);
    y += rowStep;
  }
  // The last two rows are drawn while their step still ends inside the panel,
  // so the time row (at y 392 with the 36-pixel step) is shown.
  const int rowsBottom = kDetailY + kDetailH;
  // With the 28-pixel step, Qual goes at 308 and the time at 336; with a 60-pixel step neither
  // fits.
  if (y + rowStep <= rowsBottom) {
    drawRow(y, "Qual:", quality, theme.subtext);
    y += rowStep;
  }
  if (y + rowStep <= rowsBottom) drawRow(y, cfg.apiUtcToLocalTime ? "Local:" : "UTC:", r.timeUtc, theme.subtext);
}

void drawModeConfirmPopup() {
  int px, py, pw, ph, noX, noY, noW, noH, yesX, yesY, yesW, yesH;
  // Panel and button rectangles come from getModeConfirmPopupLayout, so taps can be tested against
  // the same numbers.
  getModeConfirmPopupLayout(px, py, pw, ph, noX, noY, noW, noH, yesX, yesY, yesW, yesH);
  fillSoftPanel(px, py, pw, ph, theme.panel2, theme.accent, 14);
  tft.setTextDatum(4);
  drawCentred("MODE CONTROL", px + pw / 2, py + 44, watchUiTitleFont(), theme.accent, theme.panel2, pw - 50);
  const char* action =
      modeConfirmIsDvswitch ? "Switch DVSwitch to " : modeConfirmEnableRequested ? "Enable " : "Disable ";
  drawCentred(String(action) + modeConfirmTargetLabel + " ?", px + pw / 2, py + 100, watchUiButtonFont(), theme.text,
              theme.panel2, pw - 60);

  fillSoftPanel(noX, noY, noW, noH, theme.panel, theme.border, 8);
  fillSoftPanel(yesX, yesY, yesW, yesH, theme.panel, theme.good, 8);
  tft.setTextFont(watchUiButtonFont());
  tft.setTextColor(theme.text, theme.panel);
  // Datum 4 is still set, so NO and YES are drawn centred on their buttons.
  tft.drawString("NO", noX + noW / 2, noY + noH / 2);
  tft.setTextColor(theme.good, theme.panel);
  tft.drawString("YES", yesX + yesW / 2, yesY + yesH / 2);
  // Datum 0 is restored for whatever draws after the popup, as each popup here does before it
  // returns.
  tft.setTextDatum(0);
}

void drawQuickActionsPopup() {
  const bool svx = activeQuickActionIsSvxlink;
  const bool dvs = activeQuickActionIsDvswitch;
  // Only the first `limit` slots get buttons; that limit depends on the SVXLink and DVSwitch
  // flags.
  const int limit = quickActionSlotLimit(svx, dvs);
  fillSoftPanel(QUICK_ACTION_POPUP_X, QUICK_ACTION_POPUP_Y, QUICK_ACTION_POPUP_W, QUICK_ACTION_POPUP_H, theme.panel2,
                theme.accent, 14);
  tft.setTextDatum(4);
  // x 399 is the popup's middle, since 87 + 625 / 2 is about 399.
  drawCentred(dvs ? "DVSWITCH ACTIONS" : "QUICK ACTIONS", 399, 144, watchUiTitleFont(), theme.accent, theme.panel2,
              575);
  const char* hint = dvs ? "Select a target preset" : svx ? "Send DTMF / Preset" : "Run a saved remote preset";
  drawCentred(hint, 399, 172, popupTextFont(), theme.subtext, theme.panel2, 565);

  for (int i = 0; i < limit; ++i) {
    int x, y, w, h;
    quickActionSlotRect(i, x, y, w, h);
    const bool ready = isQuickActionSlotConfigured(i, svx, dvs);
    // A configured slot gets a green border and label; an unset one gets the plain border and
    // "Empty".
    fillSoftPanel(x, y, w, h, theme.panel, ready ? theme.good : theme.border, 8);
    // x + 132 and y + 24 are the centre of the 265 × 48 button.
    drawCentred(ready ? quickActionSlotLabel(i, svx, dvs) : String("Empty"), x + 132, y + 24, popupTextFont(),
                ready ? theme.good : theme.subtext, theme.panel, 240);
  }
  tft.setTextDatum(0);
}

void quickActionSlotRect(int slot, int& x, int& y, int& w, int& h) {
  // 265-wide buttons 20 apart, 48 high with 16 between rows: the pair is centred in the popup.
  x = 124 + 285 * (slot % 2);
  y = 196 + 64 * (slot / 2);
  w = 265;
  h = 48;
}

WatchSourcePopupLayout watchSourcePopupLayout() {
  struct Option {
    const char* label;
    WatchSource source;
    bool present;
  };
  // The array has exactly WATCH_SOURCE_OPTION_MAX entries and MMDVM is always present, so count is
  // between 1 and 8 and cols is never 0.
  const Option options[WATCH_SOURCE_OPTION_MAX] = {
      {"MMDVM", WATCH_MMDVM, true},
      {"DVSWITCH", WATCH_DVSWITCH, dvswitchFeatureEnabled()},
      {"SVXLINK", WATCH_SVXLINK, svxlinkFeatureEnabled()},
      {"APRS", WATCH_APRS, aprsFeatureEnabled()},
      {"WEATHER", WATCH_WEATHER, weatherFeatureEnabled()},
      {"HAMQSL", WATCH_HAMQSL, hamqslFeatureEnabled()},
      {"ADSB", WATCH_ADSB, adsbFeatureEnabled()},
      {"MIRROR", WATCH_SCREEN_MIRROR, screenMirrorFeatureEnabled()},
  };
  WatchSourcePopupLayout l;
  for (const Option& o : options) {
    if (!o.present) continue;
    l.sources[l.count] = o.source;
    l.labels[l.count] = o.label;
    ++l.count;
  }
  const int n = l.count;
  // There is one row of 1–3 buttons, two columns for 4–6 options, and three columns for 7 or 8.
  l.cols = n > 6 ? 3 : n >= 4 ? 2 : n;
  const int rowCount = (n + l.cols - 1) / l.cols;
  l.popupW = n > 3 ? 770 : n == 3 ? 760 : 620;
  // Four options make two rows (296 high); 5–8 options make three rows (360 high).
  l.popupH = n <= 3 ? 224 : rowCount > 2 ? 360 : 296;
  l.popupX = (SCREEN_W - l.popupW) / 2;
  l.popupY = (SCREEN_H - l.popupH) / 2;
  l.btnW = n > 6 ? 215 : n >= 4 ? 295 : n == 3 ? 205 : 230;
  l.btnH = 60;
  l.gapX = n > 6 ? 20 : 25;
  // The button block is centred in the popup. For example, with 8 options the block is 3 × 215 + 2
  // × 20 = 685 wide, so it starts 42 pixels inside the popup.
  l.startX = l.popupX + (l.popupW - (l.cols * l.btnW + (l.cols - 1) * l.gapX)) / 2;
  // Rows are 80 apart from here, so a third row ends at popupY + 324, inside the 360-pixel panel.
  l.row1Y = l.popupY + 104;
  return l;
}

void drawWatchSourcePopup() {
  const WatchSourcePopupLayout l = watchSourcePopupLayout();
  const int popupX = l.popupX, popupY = l.popupY, popupW = l.popupW, popupH = l.popupH;
  fillSoftPanel(popupX, popupY, popupW, popupH, theme.panel2, theme.accent, 14);
  tft.setTextDatum(4);
  drawCentred("WATCH SOURCE", popupX + popupW / 2, popupY + 40, watchUiTitleFont(), theme.accent, theme.panel2,
              popupW - 50);
  drawCentred("Open live page for", popupX + popupW / 2, popupY + 72, popupTextFont(), theme.subtext, theme.panel2,
              popupW - 70);

  for (int k = 0; k < l.count; ++k) {
    const int x = l.buttonX(k);
    const int y = l.buttonY(k);
    // The button of the source being watched now gets the green border and label.
    const bool active = currentWatchSource == l.sources[k];
    fillSoftPanel(x, y, l.btnW, l.btnH, theme.panel, active ? theme.good : theme.border, 8);
    // y + 30 is the vertical middle of the 60-pixel button.
    drawCentred(l.labels[k], x + l.btnW / 2, y + 30, popupTextFont(), active ? theme.good : theme.text, theme.panel,
                l.btnW - 30);
  }
  tft.setTextDatum(0);
}
