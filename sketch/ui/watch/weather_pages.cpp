// The weather watch pages: current conditions with the next days or four
// metric cards, and one row per forecast day.
#include "weather_pages.h"

#include <cmath>

#include "sources/watch/watch_age.h"
#include "sources/watch/weather_parse.h"
#include "sources/watch/weather_source.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/text_helpers.h"
#include "state/theme_palette.h"
#include "ui/chrome.h"
#include "ui/flags.h"
#include "ui/widgets.h"

namespace {

constexpr uint16_t kWhite = 0xFFFF;  // color565(255, 255, 255)
// drawWatchWaitingPanel compares the hint against this exact text, so watchWaitingHint must return
// it unchanged.
constexpr char kWatchRefreshTip[] = "Tap REFRESH or wait for auto update";

// lroundf rounds half away from zero: 21.5 becomes 22 and -0.5 becomes -1.
String wholeDegrees(float celsius) { return String(static_cast<long>(lroundf(celsius))); }

String degreesText(float celsius) { return wholeDegrees(celsius) + " C"; }

String rangeText(const WeatherForecastDay& day) {
  // For example, a min of 12.4 and a max of 19.6 give "12/20 C".
  return wholeDegrees(day.tempMinC) + "/" + wholeDegrees(day.tempMaxC) + " C";
}

String detailText(const WeatherForecastDay& day) {
  String text = weatherForecastSummaryShort(day.summary);
  // The precipitation chance is appended only when it is above zero, as in " 40%".
  if (day.popPercent > 0) text += " " + String(day.popPercent) + "%";
  return text;
}

// A day is shown only when it is within the count, within the array and marked valid. Both the row
// and the card return early otherwise.
bool dayShown(int index) {
  return index >= 0 && index < weatherState.forecastCount && index < WEATHER_FORECAST_DAYS &&
         weatherState.forecast[index].valid;
}

void drawFitted(const String& text, int x, int y, int width) {
  tft.drawString(fitTextInCurrentFont(text, width), x, y);
}

// The frame and the status line; the panel's colour.
uint16_t drawWeatherFrame(const char* title, const char* statusLead) {
  const uint16_t softPanel = drawWatchPageFrame(title, WEATHER_REFRESH_BUTTON, weatherSmallTextFont());
  const bool configured = weatherConfigured();
  // The failure colour is used only when configured. Unconfigured, the line is the setup prompt in
  // subtext.
  tft.setTextColor(configured && weatherLastAttemptFailed() ? watchFailureColor() : theme.subtext, softPanel);
  drawFitted(configured ? weatherLastUpdatedText(statusLead) : String("Configure OpenWeather in Web UI"), 45, 128,
             490);
  return softPanel;
}

// Below "No weather data yet": the status of a refused reading, what else
// went wrong, or the tip.
String readingWaitingHint() {
  const WeatherFailure& failure = weatherState.readingFailure;
  // With no recorded failure, this returns the refresh tip.
  if (!failure.failed) return watchWaitingHint("", 0, "");
  // A positive HTTP code other than 200 is shown as a number, for example "Last HTTP: 401". A 200
  // or a code of 0 or less falls through to the failure text.
  if (failure.httpCode > 0 && failure.httpCode != 200) return "Last HTTP: " + String(failure.httpCode);
  return "Last try: " + weatherFailureText(failure);
}

}  // namespace

uint16_t watchFailureColor() { return theme.bad; }

void drawWatchWaitingPanel(int h, bool fetching, const String& headline, int headlineY, const String& hint, int hintY,
                           bool hintFailed) {
  // The panel top is fixed at y 164 and only the height varies. The outline is the good colour
  // while fetching and a warn mix otherwise.
  fillSoftPanel(40, 164, 720, h, theme.panel2, fetching ? theme.good : mix565(theme.warn, theme.border, 0.35f),
                12);
  tft.setTextDatum(4);
  tft.setTextFont(2);
  tft.setTextColor(fetching ? theme.good : theme.warn, theme.panel2);
  tft.drawString(headline, 400, headlineY);
  tft.setTextFont(weatherSmallTextFont());
  // The failure colour applies only when not fetching, so an old error does not look current while
  // a new request is out.
  tft.setTextColor(hintFailed && !fetching ? watchFailureColor() : theme.subtext, theme.panel2);
  // While a request is out the page offers no tap for it.
  if (!fetching || hint != kWatchRefreshTip) drawFitted(hint, 400, hintY, 625);
  tft.setTextDatum(0);
}

// The panel is left with datum 0, the small font and subtext colour set, so the caller's following
// drawString (for example, the "Add latitude..." line) takes that style.
void drawWatchSetupPanel(int h, const char* headline, int headlineY) {
  fillSoftPanel(40, 164, 720, h, theme.panel2, mix565(theme.warn, theme.border, 0.45f), 12);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(theme.warn, theme.panel2);
  tft.drawString(headline, 70, headlineY);
  tft.setTextFont(weatherSmallTextFont());
  tft.setTextColor(theme.subtext, theme.panel2);
}

// Priority is the error text, then the prefixed HTTP code, then the tip. For example, "", 503,
// "Last try: " gives "Last try: " plus the failure text for 503.
String watchWaitingHint(const String& error, int httpCode, const char* codePrefix) {
  if (error.length() > 0) return error;
  if (httpCode != 0) return String(codePrefix) + watchFailureText(httpCode);
  return kWatchRefreshTip;
}

namespace {

// With the badge, a large "WX" goes at y 224, the headline at 290 and the hint at 332. Without it,
// the headline is at 232 and the hint at 288.
void drawDisabledPanel(bool withBadge) {
  fillSoftPanel(40, 172, 720, 200, theme.panel2, mix565(theme.warn, theme.border, 0.5f), 12);
  tft.setTextDatum(4);
  if (withBadge) {
    tft.setTextFont(4);
    tft.setTextColor(theme.warn, theme.panel2);
    tft.drawString("WX", 400, 224);
    tft.setTextFont(2);
    tft.setTextColor(theme.text, theme.panel2);
    tft.drawString("Weather is disabled", 400, 290);
  } else {
    tft.setTextFont(2);
    tft.setTextColor(theme.warn, theme.panel2);
    tft.drawString("Weather is disabled", 400, 232);
  }
  tft.setTextFont(weatherSmallTextFont());
  tft.setTextColor(theme.subtext, theme.panel2);
  tft.drawString("Enable it in Web UI > Settings > Weather", 400, withBadge ? 332 : 288);
  tft.setTextDatum(0);
}

// The icon drawn over a day's panel: the PNG and the panel's outline again, or "WX".
bool drawDayIcon(uint8_t index, int iconX, int iconY, int size, uint16_t fill) {
  // Returns false when no file exists for the day or when drawing the PNG fails; either way the
  // caller draws the "WX" mark instead.
  const String path = weatherForecastIconPath(index, static_cast<uint8_t>(size));
  return path.length() > 0 && drawPngFromSD(path.c_str(), iconX, iconY, size, size, fill);
}

void restrokeOutline(int x, int y, int w, int h, uint16_t fill, uint16_t border) {
  tft.drawRoundRect(x, y, w, h, 18, border);
  // The inner highlight ring is one pixel inside and is drawn only when both sides are at least 3,
  // so the inset box has positive size.
  if (w >= 3 && h >= 3) tft.drawRoundRect(x + 1, y + 1, w - 2, h - 2, 18, mix565(fill, kWhite, 0.10f));
}

void drawWxMark(int cx, int cy, uint16_t fill) {
  tft.setTextDatum(4);
  tft.setTextFont(2);
  tft.setTextColor(theme.accent, fill);
  tft.drawString("WX", cx, cy);
  tft.setTextDatum(0);
}

void drawWeatherForecastListRow(int x, int y, int w, int h, int index, uint8_t labelFont) {
  if (!dayShown(index)) return;
  const WeatherForecastDay& day = weatherState.forecast[index];
  const uint16_t rowFill = mix565(theme.panel2, theme.accent, 0.06f);
  const uint16_t rowBorder = mix565(theme.border, theme.accent, 0.25f);
  fillSoftPanel(x, y, w, h, rowFill, rowBorder, 9);
  const uint16_t barColour = mix565(theme.accent, kWhite, 0.10f);
  // The bar is w - 25 wide and at least 2; a 720-wide row gives 695.
  const int barW = max(2, w - 25);
  tft.fillRoundRect(x + 13, y + 10, barW, 6, 4, barColour);

  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(theme.accent, rowFill);
  drawFitted(day.dayLabel.length() > 0 ? day.dayLabel : String("DAY"), x + 20, y + 16, 115);

  const int size = weatherIconUiSize();
  const int iconX = x + 145;
  // The icon is centred but never placed above y + 14. For h 76 this is 14 for a 64-px icon and 22
  // for a 32-px one.
  const int iconY = y + max(14, (h - size) / 2);
  if (drawDayIcon(static_cast<uint8_t>(index), iconX, iconY, size, rowFill)) {
    // A 64-px icon at y + 14 reaches y + 78, past the 76-px row and across the bar at y + 10 to
    // 16. So the outline and bar are drawn again on top of it.
    restrokeOutline(x, y, w, h, rowFill, rowBorder);
    tft.fillRoundRect(x + 13, y + 10, barW, 6, 4, barColour);
  } else {
    drawWxMark(iconX + size / 2, y + h / 2, rowFill);
  }

  const int textX = x + 250;
  // The text width is at least 100 px; a 720-wide row gives 445.
  const int textW = max(100, w - 275);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(theme.text, rowFill);
  drawFitted(rangeText(day), textX, y + 20, textW);
  tft.setTextFont(labelFont);
  tft.setTextColor(theme.subtext, rowFill);
  drawFitted(detailText(day), textX, y + 54, textW);
}

void drawWeatherForecastCard(int x, int y, int w, int h, int index, uint8_t labelFont) {
  if (!dayShown(index)) return;
  const WeatherForecastDay& day = weatherState.forecast[index];
  const uint16_t cardFill = mix565(theme.panel2, theme.accent, 0.06f);
  const uint16_t cardBorder = mix565(theme.border, theme.accent, 0.25f);
  fillSoftPanel(x, y, w, h, cardFill, cardBorder, 9);

  const int size = weatherIconUiSize();
  const int iconX = x + 20;
  // For h 96, a 64-px icon sits at y + 28 and ends at y + 92, inside the card; a 32-px icon sits
  // at y + 44.
  const int iconY = y + max(28, (h - size) / 2 + 12);
  if (drawDayIcon(static_cast<uint8_t>(index), iconX, iconY, size, cardFill)) {
    restrokeOutline(x, y, w, h, cardFill, cardBorder);
  } else {
    drawWxMark(iconX + size / 2, y + h / 2, cardFill);
  }

  const int headerW = max(50, w - 30);
  // The header strip covers y + 6 to y + 32 and is filled after the icon, so it paints over the
  // top 4 px of an icon placed at y + 28 before the label is drawn.
  tft.fillRect(x + 15, y + 6, headerW, 26, cardFill);
  tft.setTextDatum(0);
  tft.setTextFont(labelFont);
  tft.setTextColor(theme.accent, cardFill);
  drawFitted(day.dayLabel.length() > 0 ? day.dayLabel : String("DAY"), x + 15, y + 6, headerW);

  const int textX = x + 115;
  const int textW = max(60, w - 135);
  tft.setTextFont(2);
  tft.setTextColor(theme.text, cardFill);
  drawFitted(rangeText(day), textX, y + 36, textW);
  tft.setTextFont(labelFont);
  tft.setTextColor(theme.subtext, cardFill);
  drawFitted(detailText(day), textX, y + 68, textW);
}

void drawWeatherForecastRow(uint8_t labelFont) {
  for (int i = 0; i < weatherState.forecastCount && i < WEATHER_FORECAST_DAYS; ++i) {
    // Cards step 245 px. The third card (i = 2) starts at x 530 and ends at 760, the panel's right
    // edge.
    drawWeatherForecastCard(40 + 245 * i, 336, 230, 96, i, labelFont);
  }
}

void drawSetupRows(uint16_t softPanel) {
  // "Ready" needs both latitude and longitude to be non-empty after trimming.
  const bool position = trimSafe(cfg.weatherLat).length() > 0 && trimSafe(cfg.weatherLon).length() > 0;
  const bool key = trimSafe(cfg.weatherApiKey).length() > 0;
  drawInfoRowSized(40, 300, 720, 165, "LAT/LON", position ? "Ready" : "Missing", softPanel, theme.panel2, theme.warn,
                   theme.text);
  drawInfoRowSized(40, 352, 720, 165, "API KEY", key ? "Ready" : "Missing", softPanel, theme.panel2, theme.warn,
                   theme.text);
}

void drawCurrentConditions() {
  const uint16_t heroFill = mix565(theme.panel2, theme.accent, 0.08f);
  fillSoftPanel(40, 156, 720, 168, heroFill, mix565(theme.border, theme.accent, 0.38f), 13);
  const uint16_t iconFill = mix565(theme.panel, theme.accent, 0.10f);
  fillSoftPanel(60, 176, 165, 124, iconFill, mix565(theme.border, theme.accent, 0.30f), 12);
  const int iconSize = weatherIconUiSize();
  const String path = weatherIconPathForCodeSized(weatherState.icon, static_cast<uint8_t>(iconSize));
  if (path.length() > 0) {
    // The icon is centred in the 165×124 box; a 64-px icon lands at (110, 206).
    drawPngFromSD(path.c_str(), 60 + (165 - iconSize) / 2, 176 + (124 - iconSize) / 2, iconSize, iconSize, iconFill);
  } else {
    tft.setTextDatum(4);
    tft.setTextFont(4);
    tft.setTextColor(theme.accent, iconFill);
    // (142, 238) is the centre of the icon box: 60 + 82 and 176 + 62.
    tft.drawString("WX", 142, 238);
  }

  tft.setTextDatum(0);
  const String place = trimSafe(weatherState.location);
  tft.setTextFont(weatherSmallTextFont());
  tft.setTextColor(theme.subtext, heroFill);
  drawFitted(place.length() > 0 ? place : String("Weather"), 255, 172, 475);
  tft.setTextFont(4);
  tft.setTextColor(theme.good, heroFill);
  drawFitted(degreesText(weatherState.tempC), 255, 202, 475);
  tft.setTextFont(2);
  tft.setTextColor(theme.text, heroFill);
  drawFitted(weatherDetailSummary(), 255, 256, 475);
  tft.setTextFont(weatherSmallTextFont());
  tft.setTextColor(theme.subtext, heroFill);
  drawFitted("Wind " + weatherWindText() + "  L/H " + wholeDegrees(weatherState.tempMinC) + "/" +
                 wholeDegrees(weatherState.tempMaxC) + " C",
             255, 296, 475);

  // With large fonts and at least one forecast day, the forecast cards take the place of the four
  // metric cards at the same y 336, and the function returns early.
  if (displayUsesLargeHamqslFonts() && weatherState.forecastCount > 0) {
    drawWeatherForecastRow(weatherSmallTextFont());
    return;
  }
  drawWeatherMetricCard(40, 336, 170, 96, "FEELS", degreesText(weatherState.feelsLikeC), theme.text);
  drawWeatherMetricCard(225, 336, 170, 96, "HUMID", String(weatherState.humidity) + "%", theme.text);
  drawWeatherMetricCard(410, 336, 170, 96, "HPA",
                        weatherState.pressureHpa < 1 ? String("-") : String(weatherState.pressureHpa), theme.text);
  drawWeatherMetricCard(595, 336, 165, 96, "VIS", weatherVisibilityText(), theme.text);
}

}  // namespace

bool displayUsesLargeHamqslFonts() { return displayUsesLargeWatchUiFonts(); }
// The outer panel spans x 20 to 780 and y 72 to 440. The REFRESH label is centred in the given
// rect. The panel colour is returned so callers can use it as their text background.
uint16_t drawWatchPageFrame(const char* title, const UiRect& refresh, uint8_t buttonFont) {
  drawTopTabs();
  const uint16_t softPanel = mix565(theme.panel, theme.accent, 0.04f);
  fillSoftPanel(20, 72, 760, 368, softPanel, theme.border, 13);
  tft.setTextDatum(0);
  tft.setTextFont(2);
  tft.setTextColor(theme.accent, softPanel);
  tft.drawString(title, 45, 90);

  const uint16_t buttonFill = mix565(theme.panel2, theme.accent, 0.10f);
  fillSoftPanel(refresh.x, refresh.y, refresh.w, refresh.h, buttonFill, mix565(theme.border, theme.accent, 0.35f), 7);
  tft.setTextDatum(4);
  tft.setTextFont(buttonFont);
  tft.setTextColor(theme.text, buttonFill);
  tft.drawString("REFRESH", refresh.centerX(), refresh.centerY());
  tft.setTextDatum(0);
  return softPanel;
}

// All four small-font choices switch together on the same display check: 2 on large displays, 1
// otherwise.
uint8_t hamqslSmallTextFont() { return displayUsesLargeHamqslFonts() ? 2 : 1; }
uint8_t weatherSmallTextFont() { return displayUsesLargeHamqslFonts() ? 2 : 1; }
uint8_t aprsSmallTextFont() { return displayUsesLargeHamqslFonts() ? 2 : 1; }
uint8_t svxlinkSmallTextFont() { return displayUsesLargeHamqslFonts() ? 2 : 1; }
int weatherIconUiSize() { return displayUsesLargeWatchUiFonts() ? 64 : 32; }

// The label is drawn at y + 22 in the given font and the value at y + 52 in font 2. An empty value
// shows as "-".
void drawWeatherMetricCardSized(int x, int y, int w, int h, const String& label, const String& value,
                                uint16_t valueColor, uint8_t labelFont) {
  const uint16_t cardFill = mix565(theme.panel2, theme.accent, 0.05f);
  fillSoftPanel(x, y, w, h, cardFill, mix565(theme.border, theme.accent, 0.22f), 9);
  tft.setTextDatum(0);
  tft.setTextFont(labelFont);
  tft.setTextColor(theme.subtext, cardFill);
  drawFitted(label, x + 20, y + 22, w - 35);
  tft.setTextFont(2);
  tft.setTextColor(valueColor, cardFill);
  drawFitted(value.length() > 0 ? value : String("-"), x + 20, y + 52, w - 35);
}

void drawWeatherMetricCard(int x, int y, int w, int h, const String& label, const String& value,
                           uint16_t valueColor) {
  drawWeatherMetricCardSized(x, y, w, h, label, value, valueColor, weatherSmallTextFont());
}

// The states are checked in the same order as the other watch pages: disabled, not configured, no
// valid reading, then data.
void drawWeatherLivePage() {
  const uint16_t softPanel = drawWeatherFrame("WEATHER WATCH", "Updated ");
  if (!weatherFeatureEnabled()) {
    drawDisabledPanel(true);
  } else if (!weatherConfigured()) {
    drawWatchSetupPanel(116, "Weather setup incomplete", 188);
    tft.drawString("Add latitude, longitude and API key.", 70, 232);
    drawSetupRows(softPanel);
  } else if (!weatherState.valid) {
    drawWatchWaitingPanel(160, weatherState.fetchInProgress,
                          weatherState.fetchInProgress ? "Fetching weather..." : "No weather data yet", 216,
                          readingWaitingHint(), 264, weatherState.readingFailure.failed);
    // While waiting, the row shows the configured coordinates as trimmed text.
    drawInfoRowSized(40, 352, 720, 170, "LOCATION", trimSafe(cfg.weatherLat) + ", " + trimSafe(cfg.weatherLon),
                     softPanel, theme.panel2, theme.warn, theme.text);
  } else {
    drawCurrentConditions();
  }
  drawFooter();
}

void drawWeatherForecastPage() {
  const uint16_t softPanel = drawWeatherFrame("WEATHER FORECAST", "Next days - ");
  const uint8_t smallFont = weatherSmallTextFont();
  if (!weatherFeatureEnabled()) {
    drawDisabledPanel(false);
  } else if (!weatherConfigured()) {
    drawWatchSetupPanel(180, "Weather setup incomplete", 192);
    tft.drawString("Add latitude, longitude and API key.", 70, 244);
    tft.drawString("Forecast uses OpenWeather 5-day data.", 70, 284);
  } else if (weatherState.forecastCount == 0) {
    // The forecast's own request counts as much as the reading's.
    const bool fetching = weatherFetching();
    // A reply without a day after today came in whole: no data is missing, nothing failed.
    const bool noNextDay = weatherState.forecastError == WEATHER_FORECAST_NO_NEXT_DAY;
    // The "Fetching forecast..." headline wins over "No day after today in the forecast" when both
    // hold.
    const char* headline = "No forecast data yet";
    if (fetching) {
      headline = "Fetching forecast...";
    } else if (noNextDay) {
      headline = "No day after today in the forecast";
    }
    // The no-next-day error text still shows as the hint, but it is not coloured as a failure.
    drawWatchWaitingPanel(200, fetching, headline, 220,
                          watchWaitingHint(weatherState.forecastError, weatherState.forecastLastHttpCode, "Forecast: "),
                          272, (weatherState.forecastError.length() > 0 && !noNextDay) ||
                                   weatherState.forecastLastHttpCode != 0);
  } else {
    for (int i = 0; i < weatherState.forecastCount && i < WEATHER_FORECAST_DAYS; ++i) {
      // Rows step 86 px from y 156. The third row (i = 2) ends at 404, just above the line at 408.
      drawWeatherForecastListRow(40, 156 + 86 * i, 720, 76, i, smallFont);
    }
    tft.setTextDatum(0);
    tft.setTextFont(smallFont);
    tft.setTextColor(theme.subtext, softPanel);
    // With a valid reading, the bottom line repeats the current temperature and summary; otherwise
    // it names the forecast source.
    drawFitted(weatherState.valid ? "Current " + degreesText(weatherState.tempC) + "  " + weatherDetailSummary()
                                  : String("Forecast from OpenWeather 5-day / 3-hour data"),
               45, 408, 715);
  }
  drawFooter();
}

String weatherIconPathForCodeSized(const String& iconCode, uint8_t preferredSize) {
  const String icon = trimSafe(iconCode);
  // The code comes from the service and names a file: letters and digits only.
  if (!weatherIconCodeUsable(icon)) return "";
  // The search tries the full code and then its first two characters at each size. For "10d" with
  // a preferred size of 64, the order is /weather/10d_64.png, /weather/10_64.png, then the _32
  // pair, and so on. A code of two characters or fewer tries the same path twice.
  const String shortCode = icon.substring(0, 2);
  static const char* const large[4] = {"_64", "_32", "", "_24"};
  static const char* const medium[4] = {"_32", "_64", "", "_24"};
  static const char* const small[4] = {"", "_24", "_32", "_64"};
  // A preferred size of 64 or more uses the large order, 32 to 63 the medium order, and anything
  // smaller the small order, which tries the unsuffixed file first.
  const char* const* order = preferredSize >= 64 ? large : preferredSize >= 32 ? medium : small;
  for (int i = 0; i < 4; ++i) {
    for (const String& name : {icon, shortCode}) {
      const String path = "/weather/" + name + order[i] + ".png";
      if (storageExists(path)) return path;
    }
  }
  return "";
}

String weatherForecastIconPath(uint8_t index, uint8_t preferredSize) {
  // An index outside the count or the array returns an empty path, the same result as no file
  // being found.
  if (index >= weatherState.forecastCount || index >= WEATHER_FORECAST_DAYS) return "";
  return weatherIconPathForCodeSized(weatherState.forecast[index].icon, preferredSize);
}
