// The screensaver and its weather badge.
#include "screensaver.h"

#include <cmath>

#include "sources/dmr_user_lookup.h"
#include "sources/http_get.h"
#include "sources/target_labels.h"
#include "sources/watch/weather_source.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/text_helpers.h"
#include "state/time_texts.h"
#include "ui/flags.h"
#include "ui/watch/weather_pages.h"
#include "ui/widgets.h"

namespace {

// Black is the background of the whole picture; every text and icon here uses it as the colour
// behind its glyph cells, so redrawn cells blend into the screen.
const uint16_t kBlack = 0x0000;

// lroundf rounds halves away from zero: 21.5 shows as "22" and -0.4 as "0". The frame key and the
// badge both use this text, so the key changes exactly when the shown number does.
String roundedTemperature() { return String(static_cast<long>(lroundf(weatherState.tempC))); }

// The record the card shows: the live one, else the newest heard, else none.
const HeardRecord* screensaverRecord() {
  // A valid record whose callsign normalises to nothing is passed over, as if absent; the same
  // test applies to the newest heard entry.
  if (liveRecord.valid && normalizeHamCallsign(liveRecord.callsign).length() > 0) return &liveRecord;
  if (heardCount > 0 && heardList[0].valid && normalizeHamCallsign(heardList[0].callsign).length() > 0) {
    return &heardList[0];
  }
  return nullptr;
}

// Mode, destination and the hour and minute it was heard.
String activityText(const HeardRecord& rec) {
  const String mode = trimSafe(rec.mode);
  const String target = resolveTargetDisplay(rec);
  String activity = mode;
  // Mode and target are joined by one blank, either stands alone, and with both empty the activity
  // starts empty.
  if (target.length() > 0) activity = mode.length() > 0 ? mode + " " + target : target;
  if (trimSafe(rec.timeUtc).length() > 0) {
    const String t = normalizeHeardTimeDisplay(rec.timeUtc);
    // DVSwitch puts its date after the clock ("15:03:22 May 12").
    const String clock = heardClockText(t);
    const int blank = t.indexOf(' ');
    // The cast keeps the comparison unsigned like length(). For a first blank at 10 and a length
    // of 19, 19 >= 16 holds, and the five characters at 11 to 15 give the hh:mm after the blank.
    const bool hasMinutes = blank >= 0 && t.length() >= static_cast<size_t>(blank) + 6;
    // A clock text drops its last three characters, so "15:03:22" shows as "15:03"; two blanks set
    // the time apart from the activity.
    activity += "  " + (!clock.isEmpty() ? clock.substring(0, clock.length() - 3)
                        : hasMinutes     ? t.substring(blank + 1, blank + 6)
                                         : t);
  }
  return activity;
}

}  // namespace

bool screensaverWeatherAvailable() { return weatherFeatureEnabled() && weatherConfigured(); }

String screensaverWeatherFrameKey() {
  // With the badge unavailable the key is a fixed word, so switching weather on or off still
  // changes the screensaver's key.
  if (!screensaverWeatherAvailable()) return "WXOFF";
  String key = "WX";
  key += String(weatherState.valid ? 1 : 0) + "|";
  key += String(weatherState.fetchInProgress ? 1 : 0) + "|";
  // The time of the last success changes with every good fetch, so a fresh reading equal to the
  // old one still gives a new key.
  key += String(static_cast<unsigned long>(weatherState.lastSuccessMillis)) + "|";
  key += String(weatherState.lastHttpCode) + "|";
  key += String(weatherState.forecastLastHttpCode) + "|";
  // Reading fields count only while a reading is held, matching what the badge draws.
  if (weatherState.valid) {
    key += roundedTemperature() + "|" + weatherState.icon + "|" + weatherDetailSummary() + "|" +
           weatherWindText() + "|" + weatherState.location;
  }
  return key;
}

String screensaverWeatherWaitingText() {
  const int code = weatherState.lastHttpCode;
  // A fetch under way is reported ahead of any earlier failure code; a code of 0 falls through to
  // the waiting text.
  if (weatherState.fetchInProgress) return "Fetching weather...";
  // A refused reply in words, as every weather text names it.
  if (code == HTTP_CODE_TOO_LARGE) return String("Weather: ") + HTTP_TOO_LARGE_TEXT;
  if (code != 0) return "Weather HTTP " + String(code);
  return "Weather waiting for data";
}

void drawScreensaverWeatherBadge(int x, int y, int w, int h) {
  tft.setTextFont(2);
  if (!weatherState.valid) {
    const String text = screensaverWeatherWaitingText();
    // Middle-centre datum for one centred line; it is put back to 0 before returning because the
    // caller's later drawing assumes top-left.
    tft.setTextDatum(4);
    tft.setTextColor(weatherState.fetchInProgress ? theme.good : theme.warn, kBlack);
    tft.drawString(fitTextInCurrentFont(text, w - 50), x + w / 2, y + h / 2);
    tft.setTextDatum(0);
    return;
  }
  // Icon side is h - 24 held to 24..32; the badge's h of 84 gives 60, so 32.
  const int s = min(32, max(24, h - 24));
  const int gap = 25;
  const String location = trimSafe(weatherState.location);
  String line1 = roundedTemperature() + " C  " + (location.length() > 0 ? location : String("Weather"));
  String line2 = weatherDetailSummary();
  const String wind = weatherWindText();
  if (wind.length() > 0 && wind != "-") line2 += "  " + wind;
  // With w 740, s 32 and gap 25 the lines may be 683 wide, never under 50.
  const int textW = max(50, w - s - gap);
  line1 = fitTextInCurrentFont(line1, textW);
  line2 = fitTextInCurrentFont(line2, textW);
  const int content = s + gap + max(tft.textWidth(line1), tft.textWidth(line2));
  // Icon, gap and the wider line are centred as one block, never left of x: a block 300 wide in
  // 740 starts at x + 220.
  const int left = x + max(0, (w - content) / 2);
  // The icon is centred vertically but kept inside the box: h 84, s 32 gives y + 26.
  const int iy = constrain(y + (h - s) / 2, y, y + h - s);
  const String path = weatherIconPathForCodeSized(weatherState.icon, static_cast<uint8_t>(s));
  // No icon for the code, or a PNG that fails to draw, leaves the letters "WX" in its square.
  if (path.length() == 0 || !drawPngFromSD(path.c_str(), left, iy, s, s, kBlack)) {
    tft.setTextDatum(4);
    tft.setTextColor(theme.accent, kBlack);
    tft.drawString("WX", left + s / 2, iy + s / 2);
  }
  tft.setTextDatum(0);
  tft.setTextColor(theme.good, kBlack);
  tft.drawString(line1, left + s + gap, y + 16);
  tft.setTextColor(theme.text, kBlack);
  tft.drawString(line2, left + s + gap, y + 54);
}

namespace {

// What the last picture showed; the same again is not drawn.
String lastFrameKey;

}  // namespace

void drawScreensaver(bool forceClear) {
  if (cfg.wxscreensaverEnabled) {
    drawWeatherLivePage();
    return;
  }
  // An empty key never equals a built key, so this call draws.
  if (forceClear) lastFrameKey = "";

  const HeardRecord* record = screensaverRecord();
  const String clock = getDetailedClockText();
  const String date = getDateText();
  const String deviceCall = normalizeHamCallsign(getDeviceCallsign());
  const String device = deviceCall.length() > 0 ? deviceCall : String("-");
  String station = device;
  String flagCall = deviceCall;
  String activity = "Standby";
  if (record) {
    station = formatCallsignName(record->callsign, radioIdDisplayNameForRecord(*record, true), 0, 0);
    flagCall = trimSafe(record->callsign).length() > 0 ? record->callsign : deviceCall;
    activity = activityText(*record);
  }

  // Burn-in shift: x steps every 12 s, y at half that rate.
  const uint32_t p = millis() / 12000u;
  // With p = 7, dx = (7 % 5 - 2) * 10 = 0 and dy = ((3 % 5) - 2) * 6 = 6; x takes -20..20 and y
  // -12..12.
  const int dx = (static_cast<int>(p % 5u) - 2) * 10;
  const int dy = (static_cast<int>((p / 2u) % 5u) - 2) * 6;
  const int centerX = 400 + dx;
  const int clockY = 180 + dy;
  const int dateY = 252 + dy;
  const int deviceY = 304 + dy;
  const int cardTop = 356 + dy;

  // Offsets are part of the key, so each 12-second shift redraws even with the same texts;
  // otherwise the clock text's resolution sets how often a picture is drawn.
  const String key = clock + "|" + date + "|" + device + "|" + station + "|" + activity + "|" + String(dx) +
                     "|" + String(dy) + "|" + screensaverWeatherFrameKey();
  if (key == lastFrameKey) return;

  tft.fillScreen(kBlack);
  tft.drawFastHLine(45, 20, 710, theme.panel2);
  tft.drawFastHLine(75, 22, 650, theme.border);
  tft.drawFastHLine(45, 460, 710, theme.panel2);
  tft.drawFastHLine(75, 458, 650, theme.border);

  tft.setTextDatum(4);
  tft.setTextFont(7);
  tft.setTextColor(theme.accent, kBlack);
  tft.drawString(clock, centerX, clockY);
  tft.setTextFont(2);
  tft.setTextColor(theme.subtext, kBlack);
  tft.drawString(date, centerX, dateY);
  tft.setTextFont(4);
  tft.setTextColor(theme.warn, theme.panel);
  tft.drawString(device, centerX, deviceY);

  // The badge sits at a fixed place and does not follow the burn-in shift.
  if (screensaverWeatherAvailable()) drawScreensaverWeatherBadge(30, 32, 740, 84);

  // The station card: flag, then two lines, centred together.
  const int f = responsiveFlagIconSize();
  const int limit = max(100, 740 - f - 75);
  tft.setTextDatum(3);
  tft.setTextFont(2);
  const String line1 = fitTextInCurrentFont(record ? station : String("No last heard yet"), limit);
  const String line2 = fitTextInCurrentFont(activity, limit);
  const int content = min(max(tft.textWidth(line1), tft.textWidth(line2)), limit) + f + 25;
  // The card is centred on 800 plus the shift, then held within 40..760: content 400 with dx 0
  // starts at 200.
  const int left = constrain(dx + (800 - content) / 2, 40, 760 - content);
  // The flag is centred in the 88-pixel card band, at least 8 pixels from its top and bottom.
  const int flagTop = constrain(cardTop + (88 - f) / 2, cardTop + 8, cardTop + 88 - f - 8);
  drawFlagForCallsign(left, flagTop, f, f, flagCall, kBlack);
  tft.setTextDatum(3);
  tft.setTextFont(2);
  tft.setTextColor(record ? theme.warn : theme.subtext, kBlack);
  tft.drawString(line1, left + f + 25, cardTop + 31);
  tft.setTextColor(theme.text, kBlack);
  tft.drawString(line2, left + f + 25, cardTop + 59);
  tft.setTextDatum(0);
  // The key is stored only after the whole picture is drawn.
  lastFrameKey = key;
}

// Same effect on the next call as forceClear.
void forgetScreensaverFrame() { lastFrameKey = String(); }
