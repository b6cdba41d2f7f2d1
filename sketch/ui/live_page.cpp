// The hotspot live screen.
#include "live_page.h"

#include <cmath>
#include <string>

#include "sources/dmr_slots.h"
#include "sources/dmr_user_lookup.h"
#include "sources/html_text.h"
#include "sources/pistar_status.h"
#include "sources/remote_actions.h"
#include "sources/target_labels.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/theme_palette.h"
#include "ui/chrome.h"
#include "ui/flags.h"
#include "ui/marquee_field.h"
#include "ui/svxlink_pages.h"
#include "ui/watch/adsb_pages.h"
#include "ui/watch/aprs_pages.h"
#include "ui/watch/hamqsl_page.h"
#include "ui/watch/screen_mirror_page.h"
#include "ui/watch/weather_pages.h"
#include "ui/widgets.h"

namespace {

// In RGB565, all bits set is white.
const uint16_t kWhite = 0xFFFF;
const float kPi = 3.14159265f;
// The dial turns through 0.85 pi from the left horizontal, clockwise over the top.
const float kDialSweep = 0.85f * kPi;

// A point at angle a (counter-clockwise, screen y down) and distance r, cut toward zero.
void dialPoint(int cx, int cy, float a, float r, int& px, int& py) {
  // The y term is subtracted because screen y grows downward, so positive angles point up. The
  // casts truncate toward zero.
  px = static_cast<int>(static_cast<float>(cx) + r * cosf(a));
  py = static_cast<int>(static_cast<float>(cy) - r * sinf(a));
}

// Gives the needle level from 0 to 9. An idle radio rests at 1. A live station with no record or
// no RSSI text shows 8.
int signalLevel(bool active, const HeardRecord* rec) {
  if (!active) return 1;
  if (!rec || rec->rssi.length() == 0) return 8;
  const long raw = rec->rssi.toInt();
  // A text that is no number reads as 0; only a plain "0" means 0 dBm.
  if (raw != 0 || trimSafe(rec->rssi) == "0") return constrain(map(raw, -130, -70, 0, 9), 0L, 9L);
  // Non-numeric RSSI text falls here and shows the same level as a missing value.
  return 8;
}

}  // namespace

String liveRadioStateText(bool active, const HeardRecord& rec) {
  // What the dashboard said last is stale once it stops answering; an HTTP
  // error names itself, while the other page's values stay on screen.
  const String trouble = dashboardTroubleText();
  if (trouble.length() > 0) return trouble;
  const String status = trimSafe(hotspotStatusText);
  if (hotspotReportsDown()) return status;
  // The status match is case-insensitive. A "Listening" status gives way to the live mode, while
  // any other non-empty status is shown before the mode.
  const bool listening = status.equalsIgnoreCase("Listening");
  if (status.length() > 0 && !listening) return status;
  const String mode = normalizeModeName(rec.mode);
  if (active && mode.length() > 0) {
    const String ts = dmrTimeslotLabel(rec);
    // For example, an active DMR record gives "Mode: DMR", followed by a space and the slot label
    // when dmrTimeslotLabel returns one.
    return "Mode: " + mode + (ts.length() > 0 ? " " + ts : String(""));
  }
  if (listening) return "Listening";
  return active ? "RX ACTIVE" : "MMDVM IDLE";
}

String liveNetworkNoteText(bool active) {
  // A dashboard that does not answer has no word on its networks now.
  if (active || dashboardTroubleText().length() > 0) return String();
  return hotspotNetworkProblemText();
}

String liveStatusText(bool active, const HeardRecord& rec) {
  const String state = liveRadioStateText(active, rec);
  const String note = liveNetworkNoteText(active);
  // The separator is added only when a note exists, so an empty note leaves the bare state.
  return note.length() > 0 ? state + LIVE_STATUS_NOTE_SEPARATOR + note : state;
}

uint16_t liveStatusColor(bool active) {
  // Trouble and a down hotspot are checked before activity, so they win over the live green.
  if (dashboardTroubleText().length() > 0 || hotspotReportsDown()) return theme.bad;
  return active ? theme.good : theme.text;
}

namespace {

// The status box's marquee field: the note beside the state, or the state
// alone when there is no note or too little room beside it. noteShown says
// which; lead is the state as the box shows it (with the separator before a
// note). Measured in font 2, which it sets.
MarqueeField statusBoxField(int boxX, int boxY, int boxW, const String& state, const String& note, uint16_t stateColor,
                            String& lead, bool& noteShown) {
  // The text's place in the 48-high box, as drawCompactValueBox puts an unlabelled value.
  const int x = boxX + 20;
  // boxY + 24 is the middle of the 48-high box, where datum 3 (middle-left) centres the text
  // vertically.
  const int y = boxY + 24;
  const int maxWidth = max(30, boxW - 40);
  tft.setTextFont(2);
  lead = trimSafe(state);
  if (lead.length() == 0) lead = "-";
  // noteW can go negative when the state alone fills the box; the test below then keeps the note
  // out.
  const int noteW = maxWidth - tft.textWidth(lead + LIVE_STATUS_NOTE_SEPARATOR);
  // A note needs room for a few characters beside the state, or it stays out.
  // Asked without copying the note: a step costs what the box shows, however long the note.
  const bool noNote = note.str().find_first_not_of(" \t\r\n") == std::string::npos;
  // The note is shown only if four "M" glyphs fit in the room left after the state.
  noteShown = !noNote && noteW >= tft.textWidth("MMMM");
  if (!noteShown) {
    // With no note, the marquee clears and draws across the whole text area, and the state itself
    // is the text that moves.
    return {boxX, boxY, {x, boxY + 4, maxWidth, 40}, x, y, 2, stateColor, theme.panel2, String(), stateColor};
  }
  lead += LIVE_STATUS_NOTE_SEPARATOR;
  const int noteX = x + tft.textWidth(lead);
  // With a note, the cleared area starts at noteX, so marquee steps redraw only the note. The lead
  // travels as the beside text, so a changed state fails sameAs and forces a full redraw.
  return {boxX, boxY, {noteX, boxY + 4, noteW, 40}, noteX, y, 2, theme.warn, theme.panel2, lead, stateColor};
}

// The value box right of the status box, its value unlabelled.
MarqueeField targetBoxField(int boxX, int boxY, int boxW) {
  // The cleared strip is 40 high, starting 4 below the box top, and its width never falls below
  // 30.
  const UiRect clear = {boxX + 20, boxY + 4, max(30, boxW - 40), 40};
  return {boxX, boxY, clear, clear.x, boxY + 24, 2, theme.text, theme.panel2, String(), theme.text};
}

// Where drawLiveInfoPanel puts its two value boxes.
struct InfoPanelBoxes {
  int y, statusX, statusW, targetX, targetW;
};

InfoPanelBoxes infoPanelBoxes(int x, int y, int w, int h) {
  // Both boxes share w - 55 pixels, with 20 at the left, 15 between them and 20 at the right. For
  // w = 750, that is 347 and 348 wide, the second at x + 382. They sit 56 above the panel bottom;
  // with y = 224 and h = 136, that is y 304.
  const int statusW = (w - 55) / 2;
  return {y + h - 56, x + 20, statusW, x + 20 + statusW + 15, (w - 55) - statusW};
}

}  // namespace

// Records the field through drawMarqueeField, so later calls to stepLiveInfoPanelValues can match
// this box by its position.
void drawLiveStatusValue(int boxX, int boxY, int boxW, const String& state, const String& note, uint16_t stateColor) {
  String lead;
  bool noteShown = false;
  const MarqueeField field = statusBoxField(boxX, boxY, boxW, state, note, stateColor, lead, noteShown);
  if (noteShown) {
    // The state stands whole left of the note.
    tft.fillRect(int16_t(boxX + 20), int16_t(field.clear.y), int16_t(field.clear.x - boxX - 20), int16_t(field.clear.h),
                 theme.panel2);
    tft.setTextDatum(3);
    tft.setTextColor(stateColor, theme.panel2);
    tft.drawString(lead, int16_t(boxX + 20), int16_t(field.textY));
  }
  // The marquee text is the note when it is shown; otherwise it is the lead, which is the trimmed
  // state or "-".
  drawMarqueeField(field, noteShown ? note : lead);
}

void stepLiveInfoPanelValues(int x, int y, int w, int h, const String& status, const String& statusNote,
                             const String& target, bool active) {
  // The fields are rebuilt with the same geometry as drawLiveInfoPanel so that stepMarqueeField
  // finds them by box position. A box drawn with other geometry, colour or lead fails the match
  // and is redrawn whole.
  const InfoPanelBoxes boxes = infoPanelBoxes(x, y, w, h);
  const uint16_t statusColor = liveStatusColor(active);
  String lead;
  bool noteShown = false;
  const MarqueeField statusField =
      statusBoxField(boxes.statusX, boxes.y, boxes.statusW, status, statusNote, statusColor, lead, noteShown);
  // A false return means no matching record; the whole status text is then redrawn, which also
  // records it.
  if (!stepMarqueeField(statusField, noteShown ? statusNote : lead)) {
    drawLiveStatusValue(boxes.statusX, boxes.y, boxes.statusW, status, statusNote, statusColor);
  }
  const MarqueeField targetField = targetBoxField(boxes.targetX, boxes.y, boxes.targetW);
  if (!stepMarqueeField(targetField, target)) drawMarqueeField(targetField, target);
}

void drawCompactValueBox(int x, int y, int w, int h, const String& label, const String& value, int labelFont,
                         int valueFont, int valueXOffset, uint16_t labelColor, uint16_t valueColor,
                         bool scrollValue) {
  // Without a label the value starts 20 pixels in with 40 pixels of margin. With a label it starts
  // at valueXOffset and keeps 15 pixels on the right; for example, the frequency boxes (w 260,
  // offset 75) leave 170 pixels.
  fillSoftPanel(x, y, w, h, theme.panel2, theme.border, 6);
  const int centerY = y + h / 2;
  tft.setTextDatum(3);
  const String boxLabel = trimSafe(label);
  int valueX = x + 20;
  int valueW = max(30, w - 40);
  if (boxLabel.length() > 0) {
    tft.setTextFont(static_cast<uint8_t>(labelFont));
    tft.setTextColor(labelColor, theme.panel2);
    tft.drawString(boxLabel, x + 20, centerY);
    valueX = x + valueXOffset;
    valueW = max(30, w - valueXOffset - 15);
  }
  tft.setTextFont(static_cast<uint8_t>(valueFont));
  tft.setTextColor(valueColor, theme.panel2);
  const String shown =
      scrollValue ? scrollingTextFrameInCurrentFont(value, valueW) : fitTextInCurrentFont(value, valueW);
  tft.drawString(shown, valueX, centerY);
}

void drawLiveInfoPanel(int x, int y, int w, int h, const String& callsign, const String& status,
                       const String& statusNote, const String& target, bool active) {
  fillSoftPanel(x, y, w, h, theme.panel2, theme.border, 10);
  const int flagW = responsiveFlagIconSize();
  const int flagH = flagW;
  const int rowY = y + 60;

  String caller = trimSafe(callsign);
  // An empty callsign shows "-". The flag uses only the text before the first " - " when that
  // separator is not at index 0.
  if (caller.length() == 0) caller = "-";
  const int sep = caller.indexOf(" - ");
  const String flagCallsign = sep >= 1 ? caller.substring(0, sep) : caller;

  const int flagX = x + 35;
  const int textX = flagX + flagW + 25;
  // Text room is kept at no less than 90 pixels, even in a narrow panel.
  const int availableTextW = max(90, w - (textX - x) - 25);
  int callerFont = 4;
  // callerFont starts at 4; its value after the fit chooses both the font and the lift below.
  caller = fitLivePanelPrimaryText(caller, availableTextW, callerFont);

  // The flag is centred 8 pixels above the row line, then clamped to stay 8 pixels inside the
  // panel's top and bottom.
  const int flagY = constrain(rowY - flagH / 2 - 8, y + 8, y + h - flagH - 8);
  drawFlagForCallsign(flagX, flagY, flagW, flagH, flagCallsign, theme.panel2);

  tft.setTextFont(static_cast<uint8_t>(callerFont));
  tft.setTextDatum(3);
  tft.setTextColor(active ? theme.warn : theme.text, theme.panel2);
  // With datum 3 the text is centred on its y, so the lift sets how far above rowY the caller
  // sits: 20 for font 4 and above, 18 for font 2, and 14 otherwise.
  const int lift = callerFont > 3 ? 20 : callerFont == 2 ? 18 : 14;
  tft.drawString(caller, textX, rowY - lift);

  // Both boxes as a compact value box draws an unlabelled value; the status
  // box's text in two colours.
  const InfoPanelBoxes boxes = infoPanelBoxes(x, y, w, h);
  // Both panels are filled before their texts, because the marquee draws clear only the text
  // strip, not the box border.
  fillSoftPanel(boxes.statusX, boxes.y, boxes.statusW, 48, theme.panel2, theme.border, 6);
  drawLiveStatusValue(boxes.statusX, boxes.y, boxes.statusW, status, statusNote, liveStatusColor(active));
  fillSoftPanel(boxes.targetX, boxes.y, boxes.targetW, 48, theme.panel2, theme.border, 6);
  drawMarqueeField(targetBoxField(boxes.targetX, boxes.y, boxes.targetW), target);
  tft.setTextDatum(0);
}

void drawDmrTimeslotLivePanel(int x, int y, int w, int h) {
  // It covers the value boxes of the panel it replaces.
  forgetMarqueeFields();
  fillSoftPanel(x, y, w, h, theme.panel2, theme.border, 10);
  // Two rows share the height less 24 pixels of gaps. For h = 136, each row is 56 high, at y + 8
  // and y + 72, which leaves 8 pixels below the second.
  const int rowH = (h - 24) / 2;
  const int rowX = x + 15;
  const int rowW = w - 30;
  const int rowY1 = y + 8;
  const int rowY2 = rowY1 + rowH + 8;
  drawDmrTimeslotRow(rowX, rowY1, rowW, rowH, 1);
  drawDmrTimeslotRow(rowX, rowY2, rowW, rowH, 2);
}

void drawDmrTimeslotRow(int x, int y, int w, int h, uint8_t slot) {
  const HeardRecord& rec = dmrTimeslotRecord(slot);
  const bool slotActive = isDmrTimeslotLiveActive(slot);
  // An active slot is tinted 12% toward the live colour and gets a warning-coloured border; an
  // idle slot shows "Idle" and "-".
  const uint16_t rowFill = slotActive ? mix565(theme.panel2, theme.live, 0.12f) : theme.panel2;
  fillSoftPanel(x, y, w, h, rowFill, slotActive ? theme.warn : theme.border, 8);

  String caller = slotActive ? normalizeHamCallsign(rec.callsign) : String("Idle");
  if (caller.length() == 0) caller = "-";
  String target = slotActive ? resolveTargetDisplay(rec) : String("-");
  if (target.length() == 0) target = "-";

  const int textY = y + h / 2;
  tft.setTextDatum(3);
  tft.setTextFont(2);
  tft.setTextColor(slotActive ? theme.warn : theme.subtext, rowFill);
  tft.drawString("TS" + String(static_cast<unsigned>(slot)), x + 20, textY);
  // Each text ends one glyph cell before the next column, the target 20
  // pixels inside the row, as the slot label starts.
  tft.setTextColor(slotActive ? theme.text : theme.subtext, rowFill);
  // The caller runs from 115 to 343 pixels into the row (228 wide), and the target from 355 to 20
  // short of the row's end.
  tft.drawString(fitTextInCurrentFont(caller, 355 - 115 - 12), x + 115, textY);
  tft.setTextColor(slotActive ? theme.good : theme.subtext, rowFill);
  tft.drawString(fitTextInCurrentFont(target, w - 355 - 20), x + 355, textY);
  tft.setTextDatum(0);
}

void drawModeButton(int x, int y, int w, int h, const String& label, const ModeStatus& st, bool active) {
  const uint16_t textColor = modeColor(st, active);
  // The lit border also on a mode whose failed network keeps its label's colour.
  const uint16_t border = active ? mix565(theme.warn, kWhite, 0.2f) : theme.border;
  fillSoftPanel(x, y, w, h, theme.panel2, border, 8);
  tft.setTextDatum(4);
  tft.setTextFont(2);
  tft.setTextColor(textColor, theme.panel2);
  tft.drawString(label, x + w / 2, y + h / 2);
  tft.setTextDatum(0);
}

String compactRssiValue(const String& value) {
  const String out = trimSafe(value);
  if (out.length() == 0 || out.equalsIgnoreCase("n/a") || out.equalsIgnoreCase("nan") ||
      out.equalsIgnoreCase("null")) {
    return "-";
  }
  // Only a ')' after the first '(' counts. If the parentheses hold no "dBm", the whole text is
  // checked next.
  const int p1 = out.indexOf('(');
  const int p2 = p1 >= 0 ? out.indexOf(')', p1 + 1) : -1;
  if (p1 >= 0 && p2 > p1) {
    const String inside = trimSafe(out.substring(p1 + 1, p2));
    if (inside.indexOf("dBm") >= 0) return inside;
  }
  if (out.indexOf("dBm") >= 0) return out;
  // A bare number such as "-85" has no "dBm" and gets the unit from prettyMetricValue.
  return prettyMetricValue(out, " dBm", false);
}

void drawSignalMeter(int x, int y, int w, int h, bool active, const HeardRecord* rec) {
  fillSoftPanel(x, y, w, h, theme.panel2, theme.border, 8);
  // The dial centre is 85 pixels from the left and 28 up from the bottom, with a radius of 48.
  const int cx = x + 85;
  const int cy = y + h - 28;
  const int radius = min(60, 48);

  for (int i = 0; i <= 6; ++i) {
    // Seven ticks run from angle pi (pointing left) down to 0.15 pi. Ticks 0 to 3 are in the
    // subtext colour and ticks 4 to 6 in the warning colour.
    const float a = kPi - (static_cast<float>(i) / 6.0f) * kDialSweep;
    int x0, y0, x1, y1;
    dialPoint(cx, cy, a, static_cast<float>(radius - 12), x0, y0);
    dialPoint(cx, cy, a, static_cast<float>(radius), x1, y1);
    tft.drawLine(x0, y0, x1, y1, i <= 3 ? theme.subtext : theme.warn);
  }

  const int level = signalLevel(active, rec);
  int nx, ny;
  // The needle turns level / 9 of the sweep, so level 9 lines up with the last tick. It is 16
  // pixels shorter than the radius, 32 pixels long.
  dialPoint(cx, cy, kPi - (static_cast<float>(level) / 9.0f) * kDialSweep, static_cast<float>(radius - 16), nx,
            ny);
  tft.drawLine(cx, cy, nx, ny, theme.bad);
  // The hub radius works out to 6.
  tft.fillCircle(cx, cy, max(2, min(8, 6)), theme.bad);

  tft.setTextFont(1);
  tft.setTextDatum(4);
  tft.setTextColor(theme.text, theme.panel2);
  tft.drawString("QUALITY", cx, y + 16);

  const int infoX = x + 180;
  // The value column starts 180 pixels in and is w - 200 wide: 150 for the 350-wide meter. It
  // holds three 26-high rows every 32 pixels.
  const int infoW = w - 200;
  const int rowY = y + 12;
  for (int k = 0; k < 3; ++k) fillSoftPanel(infoX, rowY + 32 * k, infoW, 26, theme.panel, theme.border, 4);

  // All three values show "-" unless a station is live and a record was passed.
  const bool withValues = active && rec;
  const String values[3] = {withValues ? compactRssiValue(rec->rssi) : String("-"),
                            withValues ? prettyMetricValue(rec->ber, "%", false) : String("-"),
                            withValues ? prettyMetricValue(rec->loss, "%", true) : String("-")};
  const char* labels[3] = {"RSSI", "BER", "LOSS"};
  for (int k = 0; k < 3; ++k) {
    const int textY = rowY + 14 + 32 * k;
    tft.setTextDatum(3);
    tft.setTextColor(theme.warn, theme.panel);
    tft.drawString(labels[k], infoX + 13, textY);
    // Datum 5 (middle-right) aligns the values to 13 pixels inside the row's right edge, while the
    // labels are left-aligned.
    tft.setTextDatum(5);
    tft.setTextColor(theme.text, theme.panel);
    tft.drawString(values[k], infoX + infoW - 13, textY);
  }
  tft.setTextDatum(0);
}

void drawQuickActionLauncherBox(const UiRect& box) {
  // The launcher lights up in the accent colour only when quick actions are configured for the
  // current watch's kind.
  const bool ready = hasConfiguredQuickActions(isCurrentWatchSvxlink(), isCurrentWatchDvswitch());
  fillSoftPanel(box.x, box.y, box.w, box.h, theme.panel2, ready ? theme.accent : theme.border, 6);
  tft.setTextDatum(4);
  tft.setTextFont(watchUiButtonFont());
  tft.setTextColor(ready ? theme.accent : theme.subtext, theme.panel2);
  tft.drawString(fitTextInCurrentFont("ACTIONS", box.w - 30), box.centerX(), box.centerY());
  tft.setTextDatum(0);
}

bool displayCanShowFullFrequency() {
  // This holds for a screen of at least 800 by 480 in either orientation.
  return max(SCREEN_W, SCREEN_H) >= 800 && min(SCREEN_W, SCREEN_H) >= 480;
}

String frequencyDigitsHzForDisplay(const String& value) {
  String cleaned = trimSafe(value);
  cleaned.toLowerCase();
  // For example, "438.800 MHz" becomes "438.800", which gives the digits "438800". Six digits pass
  // the length check and are padded to "438800000".
  cleaned.replace("mhz", "");
  cleaned.replace(" ", "");
  cleaned.replace(",", ".");
  cleaned.trim();
  if (cleaned.length() == 0) return "";
  String digits;
  for (size_t i = 0; i < cleaned.length(); ++i) {
    const char c = cleaned[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != '.') {
      // Any character other than a digit or a dot rejects the whole text.
      return "";
    }
  }
  // Five or fewer digits give no frequency. Longer strings are padded with zeros to nine digits,
  // or cut to nine.
  if (digits.length() <= 5) return "";
  while (digits.length() < 9) digits += '0';
  return digits.substring(0, 9);
}

String formatFrequencyForBox(const String& value, bool fullPrecision) {
  const String text = trimSafe(value);
  const String digits = frequencyDigitsHzForDisplay(text);
  if (digits.length() == 0) {
    // A text that is not a frequency is shown as it is, cut to 8 characters when the display lacks
    // full precision.
    return !fullPrecision && text.length() > 8 ? text.substring(0, 8) : text;
  }
  if (fullPrecision) {
    // For example, "438800000" becomes "438.800.000" here, and "438.8000" in the short form below.
    return digits.substring(0, 3) + "." + digits.substring(3, 6) + "." + digits.substring(6, 9);
  }
  return digits.substring(0, 3) + "." + digits.substring(3, 7);
}

void drawFrequencyBox(int x, int y, int w, const String& label, const String& value) {
  drawCompactValueBox(x, y, w, 48, label, formatFrequencyForBox(value, displayCanShowFullFrequency()), 2, 2, 75,
                      theme.warn, theme.good, false);
}

void drawLivePage() {
  if (isSvxlinkBackend()) return drawSvxlinkLivePage();
  if (isAprsBackend()) return drawAprsLivePage();
  if (isWeatherBackend()) return drawWeatherLivePage();
  if (isHamqslBackend()) return drawHamqslLivePage();
  if (isScreenMirrorBackend()) return drawScreenMirrorPage();
  if (isAdsbBackend()) return drawAdsbLivePage();

  drawTopTabs();
  const bool active = isLiveActive();
  // While idle, a default record stands in, so every field drawn below is empty or "-".
  const HeardRecord rec = active ? liveRecord : HeardRecord();
  const String activeMode = active ? normalizeModeName(rec.mode) : String("");

  const bool dvswitchPage = isCurrentWatchDvswitch();
  // The same table answers taps on these buttons.
  for (const LiveModeButton& b : LIVE_MODE_BUTTONS) {
    // A mode button lights up when a station is live and its normalised mode equals the button's
    // label.
    drawModeButton(b.x, b.y, b.w, b.h, b.label, *modeStatusFromTouchLabel(b.label), active && activeMode == b.label);
  }
  if (!dvswitchPage) {
    // The POCSAG button is left out on DVSwitch pages.
    drawModeButton(LIVE_POCSAG_BUTTON_X, LIVE_POCSAG_BUTTON_Y, LIVE_MODE_BUTTON_W, LIVE_MODE_BUTTON_H, "POCSAG",
                   modePOCSAG, active && activeMode == "POCSAG");
  }

  drawSignalMeter(425, 88, 350, 108, active, active ? &rec : nullptr);

  const String operatorName = active ? radioIdDisplayNameForRecord(rec, true) : String("");
  const String operatorLine = active ? formatCallsignName(rec.callsign, operatorName, 0, 0) : String("-");
  const String statusLine = liveRadioStateText(active, rec);
  const String statusNote = liveNetworkNoteText(active);
  const String targetLine = active ? resolveTargetDisplay(rec) : String("-");

  // No page named a frequency: say so rather than show one the hotspot never had.
  String rxFreq = hotspotRxFreq.length() > 0 ? hotspotRxFreq : currentRxFreq;
  String txFreq = hotspotTxFreq.length() > 0 ? hotspotTxFreq : currentTxFreq;
  if (rxFreq.length() == 0) rxFreq = "Auto";
  if (txFreq.length() == 0) txFreq = "Auto";

  // The DMR slot panel and the info panel occupy the same box, and only one of them is drawn.
  if (shouldShowDmrTimeslotLivePanel(active, rec)) {
    drawDmrTimeslotLivePanel(25, 224, 750, 136);
  } else {
    drawLiveInfoPanel(25, 224, 750, 136, operatorLine, statusLine, statusNote, targetLine, active);
  }
  drawFrequencyBox(25, 380, 260, "TX", txFreq);
  drawQuickActionLauncherBox(LIVE_ACTIONS_BUTTON);
  drawFrequencyBox(515, 380, 260, "RX", rxFreq);
  drawFooter();
}
