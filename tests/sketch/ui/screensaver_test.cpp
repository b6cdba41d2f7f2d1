// The screensaver: its clock screen, station card, burn-in shift and weather badge.
#include <gtest/gtest.h>

#include <string>

#include "manual_clock.h"
#include "sources/http_get.h"
#include "sources/target_labels.h"
#include "sources/watch/weather_source.h"
#include "state/text_helpers.h"
#include "state/time_texts.h"
#include "ui/screensaver.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace {

// Fixture for the screensaver. It saves the global weather state and restores it in TearDown,
// because these tests overwrite it. Each test starts from a default weather state, clock time 0
// and no UTC-to-local conversion.
class ScreensaverTest : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    weather_ = weatherState;
    weatherState = WeatherState();
    cfg.apiUtcToLocalTime = false;
    // At time 0 the burn-in shift is (-20, -12), the shift the tests below assume when they pass
    // dx -20 and read the card at y 375 and 403.
    testClockSet(0);
  }
  void TearDown() override {
    weatherState = weather_;
    UiFrameTest::TearDown();
  }

  // Where the card puts its two lines for a burn-in shift dx and card top.
  static int cardTextX(const String& line1, const String& line2, int dx) {
    tft.setTextFont(2);
    const int content = max(tft.textWidth(line1), tft.textWidth(line2)) + 64 + 25;
    return constrain(dx + (800 - content) / 2, 40, 760 - content) + 64 + 25;
  }

  // The big call sign on the clock screen is the device call sign after normalizeHamCallsign, so
  // the expected text goes through the same step.
  static String deviceCall() { return normalizeHamCallsign(getDeviceCallsign()); }

private:
  WeatherState weather_;
};

// The shift changes every 12000 ms. dx moves 10 pixels per step from -20 to 20 and then starts
// over (48000 gives 20, 60000 gives -20 again), and dy is listed per case. The last case uses the
// largest millis value a uint32_t can hold.
TEST_F(ScreensaverTest, BurnInShiftMovesTheWholePictureEveryTwelveSeconds) {
  struct Case {
    uint32_t now;
    int dx, dy;
  };
  const Case cases[] = {{0, -20, -12},      {11999, -20, -12}, {12000, -10, -12}, {24000, 0, -6},
                        {48000, 20, 0},     {60000, -20, 0},   {120000, -20, -12}, {216000, 10, 12},  {4294967295u, 10, -6}};
  for (const Case& c : cases) {
    testClockSet(c.now);
    drawScreensaver(true);
    // Both the call sign and the date are centred on 400 moved by dx; their rows, 304 and 252,
    // move by dy.
    const int cx = 400 + c.dx;
    EXPECT_TRUE(frameShowsText(deviceCall(), 4, 4, cx, 304 + c.dy, theme.warn, theme.panel)) << c.now;
    EXPECT_TRUE(frameShowsText(getDateText(), 2, 4, cx, 252 + c.dy, theme.subtext, 0x0000)) << c.now;
    // The card's top is 356 moved by dy, and its first line is 31 below it: 356 - 12 + 31 = 375 at
    // time 0.
    const int cardTop = 356 + c.dy;
    EXPECT_TRUE(frameShowsText("No last heard yet", 2, 3, cardTextX("No last heard yet", "Standby", c.dx),
                               cardTop + 31, theme.subtext, 0x0000))
        << c.now;
  }
}

TEST_F(ScreensaverTest, ClockScreenWithoutAStationShowsStandby) {
  drawScreensaver(true);
  // Clock in font 7 (three pixels a dot) around (380, 168).
  const String clock = getDetailedClockText();
  // The minute can turn between reading the clock text and drawing it, so a mismatch is accepted
  // when the clock text has changed since it was read.
  const bool clockShown = frameShowsText(clock, 7, 4, 380, 168, theme.accent, 0x0000);
  EXPECT_TRUE(clockShown || getDetailedClockText() != clock);
  // Without a station the card's two lines are the placeholder and "Standby"; the second line sits
  // 28 pixels below the first.
  const int x = cardTextX("No last heard yet", "Standby", -20);
  EXPECT_TRUE(frameShowsText("No last heard yet", 2, 3, x, 375, theme.subtext, 0x0000));
  EXPECT_TRUE(frameShowsText("Standby", 2, 3, x, 403, theme.text, 0x0000));
  // Decorative lines and a black screen around them.
  EXPECT_EQ(countColorIn(45, 20, 710, 1, theme.panel2), 710);
  EXPECT_EQ(countColorIn(75, 458, 650, 1, theme.border), 650);
  EXPECT_TRUE(pixelIs(5, 5, 0x0000));
  EXPECT_EQ(countColorIn(0, 0, 800, 480, kUntouched), 0);
}

TEST_F(ScreensaverTest, CardShowsTheLiveStationElseTheNewestHeard) {
  // With no live record the card shows the newest heard entry. Its first line is the call sign
  // with the name, and its second is mode, target and HH:MM cut from the stamp.
  HeardRecord heardRec = heard("dl1abc", "2024-05-01 13:45:10", "DMR");
  heardRec.name = "Hans";
  heardList[0] = heardRec;
  heardCount = 1;
  liveRecord = HeardRecord();

  const String activity = "DMR " + resolveTargetDisplay(heardRec) + "  13:45";
  const String station = formatCallsignName(heardRec.callsign, "Hans", 0, 0);
  drawScreensaver(true);
  keepFrame("screensaver_card");
  int x = cardTextX(station, activity, -20);
  EXPECT_TRUE(frameShowsText(station, 2, 3, x, 375, theme.warn, 0x0000));
  EXPECT_TRUE(frameShowsText(activity, 2, 3, x, 403, theme.text, 0x0000));

  // A live record takes the card over from the list. Its stamp is empty, so the activity line ends
  // after the target with no time.
  HeardRecord live = heard("PA3XYZ", "", "YSF");
  live.target = "";
  liveRecord = live;
  const String liveActivity = "YSF " + resolveTargetDisplay(live);
  drawScreensaver(true);
  x = cardTextX("PA3XYZ", liveActivity, -20);
  EXPECT_TRUE(frameShowsText("PA3XYZ", 2, 3, x, 375, theme.warn, 0x0000));
  EXPECT_TRUE(frameShowsText(liveActivity, 2, 3, x, 403, theme.text, 0x0000));
}

// The card's hour and minute come from the clock in the stamp, also where
// DVSwitch writes its date after it.
TEST_F(ScreensaverTest, CardShowsTheHourAndMinuteOfEveryStampShape) {
  const struct {
    const char* stamp;
    const char* clock;
  } cases[] = {
      {"15:03:22 May 12", "15:03"}, {"18:43:51 May 3rd", "18:43"}, {"16:43:51", "16:43"},
      {"2024-05-01 13:45:10", "13:45"}, {"2024-05-01 13:45", "13:45"},
  };
  // The live record is cleared so that heardList[0], with each stamp shape in turn, is the record
  // the card shows.
  liveRecord = HeardRecord();
  for (const auto& c : cases) {
    heardList[0] = heard("DL1ABC", c.stamp, "DMR");
    heardCount = 1;
    tft.fillScreen(kUntouched);
    drawScreensaver(true);
    const String activity = "DMR " + resolveTargetDisplay(heardList[0]) + "  " + c.clock;
    const String station = formatCallsignName("DL1ABC", "", 0, 0);
    EXPECT_TRUE(frameShowsText(activity, 2, 3, cardTextX(station, activity, -20), 403, theme.text, 0x0000))
        << c.stamp;
  }
}

// Pixel (5, 5) is set to the fill colour as a marker. If it survives a non-forced draw, the
// screensaver did not redraw; if it turns black, it did.
TEST_F(ScreensaverTest, RedrawsOnlyWhenSomethingShownChanged) {
  // The clock text is part of what is compared; retry when a minute turns meanwhile.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const String clock = getDetailedClockText();
    drawScreensaver(true);
    tft.drawPixel(5, 5, kUntouched);
    drawScreensaver(false);
    const bool kept = pixelIs(5, 5, kUntouched);
    // A minute turning between the two draws would change the picture for real, so that attempt is
    // thrown away and retried, up to three times.
    if (getDetailedClockText() != clock) continue;
    EXPECT_TRUE(kept) << "same picture drawn twice";
    drawScreensaver(true);
    EXPECT_TRUE(pixelIs(5, 5, 0x0000)) << "forced redraw";
    tft.drawPixel(5, 5, kUntouched);
    // Advancing 12000 ms moves to the next burn-in step, which changes the picture and must force
    // a redraw.
    testClockAdvance(12000);
    drawScreensaver(false);
    EXPECT_TRUE(pixelIs(5, 5, 0x0000)) << "burn-in step";
    tft.drawPixel(5, 5, kUntouched);
    // A new station in the heard list changes the card, so a non-forced draw repaints.
    heardList[0] = heard("DL1ABC");
    heardCount = 1;
    drawScreensaver(false);
    EXPECT_TRUE(pixelIs(5, 5, 0x0000)) << "new station";
    return;
  }
  FAIL() << "the minute kept turning";
}

// The badge needs weather enabled with a position and key. Each case sets whether a fetch is
// running and the last HTTP code; the badge text is then read at y 74, centred on x 400.
TEST_F(ScreensaverTest, WeatherBadgeTellsWhatTheWeatherIsDoing) {
  cfg.weatherEnabled = true;
  cfg.weatherLat = "52.5";
  cfg.weatherLon = "13.4";
  cfg.weatherApiKey = "key";
  struct Case {
    bool fetching;
    int code;
    const char* text;
    uint16_t color;
  };
  // A code is shown as it stands, but a refused reply is named in words.
  const Case cases[] = {{false, 0, "Weather waiting for data", theme.warn},
                        {true, 401, "Fetching weather...", theme.good},
                        {false, 401, "Weather HTTP 401", theme.warn},
                        {false, HTTP_CODE_TOO_LARGE, "Weather: Reply too large", theme.warn},
                        {false, HTTP_CODE_NO_ANSWER, "Weather HTTP -2", theme.warn}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    weatherState.fetchInProgress = c.fetching;
    weatherState.lastHttpCode = c.code;
    drawScreensaver(true);
    // The frame name ends in the case's index, taken from its position in the array.
    keepFrame(std::string("screensaver_weather_") + std::to_string(&c - cases));
    EXPECT_TRUE(frameShowsText(c.text, 2, 4, 400, 74, c.color, 0x0000));
  }

  weatherState = WeatherState();
  weatherState.valid = true;
  weatherState.tempC = 21.6f;
  weatherState.location = "Berlin";
  weatherState.description = "clear sky";
  drawScreensaver(true);
  tft.setTextFont(2);
  // With valid data the badge's content is a 32-pixel icon space, a 25-pixel gap and the wider
  // second line. It is centred in a 740-pixel strip that starts at x 30, and its text starts 57
  // pixels in.
  const String line2 = weatherDetailSummary() + "  " + weatherWindText();
  const int content = 32 + 25 + tft.textWidth(line2);
  const int left = 30 + (740 - content) / 2;
  // 21.6 degrees is shown rounded as 22.
  EXPECT_TRUE(frameShowsText("22 C  Berlin", 2, 0, left + 57, 48, theme.good, 0x0000));
  EXPECT_TRUE(frameShowsText(line2, 2, 0, left + 57, 86, theme.text, 0x0000));
  // With no icon file, "WX" is drawn in the icon's place, centred 16 pixels in.
  EXPECT_TRUE(frameShowsText("WX", 2, 4, left + 16, 74, theme.accent, 0x0000));  // no icon file
  // The weather part of the redraw key starts with "WX1|0|" when data is valid, and is just
  // "WXOFF" once weather is turned off.
  EXPECT_EQ(screensaverWeatherFrameKey().indexOf("WX1|0|"), 0);

  cfg.weatherEnabled = false;
  EXPECT_EQ(screensaverWeatherFrameKey(), "WXOFF");
}

// With the weather screensaver on, the clock screen's line at y 20 and its black corner are not
// both there.
TEST_F(ScreensaverTest, WeatherScreensaverShowsTheWeatherPageInstead) {
  cfg.wxscreensaverEnabled = true;
  drawScreensaver(true);
  EXPECT_FALSE(pixelIs(45, 20, theme.panel2) && pixelIs(5, 5, 0x0000));
}

}  // namespace
