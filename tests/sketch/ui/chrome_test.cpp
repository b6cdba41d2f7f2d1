// The header tabs, clock box, footer and body as the user sees them.
#include <gtest/gtest.h>

#include "state/status_helpers.h"
#include "state/time_texts.h"
#include "ui/chrome.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace {

using ChromeTest = UiFrameTest;

const int kTabX[4] = {15, 160, 305, 450};

// The tab in slot s: its fill colour (read inside the panel, off the label)
// and its label drawn white on that fill.
void expectTab(int slot, const char* label, uint16_t fill) {
  // Slot x positions are used unchanged. Other reads are offset from them: the fill probe 10
  // pixels in, the label around x + 67, and the empty-slot check 135 pixels wide.
  const int x = kTabX[slot];
  // The fill is sampled at row 20, inside the panel but left of where the label starts. A label
  // pixel there would give a false mismatch.
  EXPECT_TRUE(pixelIs(x + 10, 20, fill)) << label;
  EXPECT_TRUE(frameShowsText(label, 2, 4, x + 67, 36, kWhite, fill));
}

TEST_F(ChromeTest, TabsShowTheirLabelsWithTheCurrentPageLit) {
  // The cases list expected results only. The loop resets the shared globals before each `arrange`
  // runs, so a case states only what it enables.
  struct Case {
    const char* name;
    void (*arrange)();
    Page page;
    const char* labels[4];  // nullptr: slot left empty
    // There are two entries because the setup access point case lights both the current page's tab
    // and the AP slot. A -1 never matches a slot index.
    int activeSlots[2];     // -1: none
  };
  const Case cases[] = {
      {"hotspot", [] {}, PAGE_LIVE, {"LIVE", "HEARD", "STATUS", "INFO"}, {0, -1}},
      {"status page", [] {}, PAGE_STATUS, {"LIVE", "HEARD", "STATUS", "INFO"}, {2, -1}},
      {"about page lights no tab", [] {}, PAGE_ABOUT, {"LIVE", "HEARD", "STATUS", "INFO"}, {-1, -1}},
      {"only DVSwitch enabled",
       [] {
         cfg.dvswitchEnabled = true;
         cfg.dvswitchHost = "127.0.0.1";
         currentWatchSource = WATCH_DVSWITCH;
       },
       PAGE_LAST, {"LIVE", "HEARD", "STATUS", "INFO"}, {1, -1}},
      {"weather",
       [] {
         cfg.weatherEnabled = true;
         currentWatchSource = WATCH_WEATHER;
       },
       PAGE_LIVE, {"WATCH", "Cast", "STATUS", "INFO"}, {0, -1}},
      {"APRS",
       [] {
         cfg.aprsEnabled = true;
         cfg.aprsApiKey = "k";
         currentWatchSource = WATCH_APRS;
       },
       PAGE_LAST, {"WATCH", "RADAR", "STATUS", "INFO"}, {1, -1}},
      {"ADS-B",
       [] {
         cfg.adsbEnabled = true;
         cfg.adsbHost = "127.0.0.1";
         currentWatchSource = WATCH_ADSB;
       },
       PAGE_LIVE, {"WATCH", "RADAR", "STATUS", "INFO"}, {0, -1}},
      {"weather enabled, hotspot watched",
       [] { cfg.weatherEnabled = true; }, PAGE_LIVE, {"WATCH", "HEARD", "STATUS", "INFO"}, {0, -1}},
      {"HamQSL closes up",
       [] {
         cfg.hamqslEnabled = true;
         currentWatchSource = WATCH_HAMQSL;
       },
       PAGE_INFO, {"WATCH", "STATUS", "INFO", nullptr}, {2, -1}},
      {"screen mirror closes up",
       [] {
         cfg.screenMirrorEnabled = true;
         currentWatchSource = WATCH_SCREEN_MIRROR;
       },
       PAGE_LIVE, {"WATCH", "STATUS", "INFO", nullptr}, {0, -1}},
      {"setup access point",
       [] {
         setupRequired = true;
         apModeActive = true;
       },
       PAGE_LIVE, {"LIVE", "HEARD", "STATUS", "AP"}, {0, 3}},
  };
  // `cfg`, the watch source and the setup/AP flags are globals. Without this reset, a source
  // enabled by one case would change the tabs of every case after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cfg = AppConfig();
    currentWatchSource = WATCH_MMDVM;
    setupRequired = false;
    apModeActive = false;
    c.arrange();
    currentPage = c.page;
    // Filling with `kUntouched` first means any pixel still holding it was not written by
    // `drawTopTabs`.
    tft.fillScreen(kUntouched);
    drawTopTabs();
    for (int slot = 0; slot < 4; ++slot) {
      const bool active = slot == c.activeSlots[0] || slot == c.activeSlots[1];
      if (c.labels[slot]) {
        expectTab(slot, c.labels[slot], active ? theme.tabActive : theme.tabIdle);
      } else {
        // A slot with no label must be plain background over its whole 135 x 48 area from row 12.
        // No leftover panel or text may show.
        EXPECT_EQ(countColorIn(kTabX[slot], 12, 135, 48, theme.bg), 135 * 48) << "slot " << slot;
      }
    }
    // The whole header band is drawn, nothing below it.
    EXPECT_EQ(countColorIn(0, 0, 800, 68, kUntouched), 0);
    // 412 rows from 68 reach the 480-row bottom. So the header owns rows 0..67 entirely and the
    // rest of the screen stays as filled.
    EXPECT_EQ(countColorIn(0, 68, 800, 412, kUntouched), 800 * 412);
  }
}

TEST_F(ChromeTest, ClockBoxShowsTheLocalHourAndMinute) {
  const String before = getHeaderTimeText();
  drawTopTabs();
  const String after = getHeaderTimeText();
  EXPECT_TRUE(pixelIs(625, 20, theme.panel2));
  EXPECT_TRUE(pixelIs(615, 30, theme.border));
  // The five glyphs "HH:MM" at text size 2 start 30 pixels left of x 700 and 7 above row 36. The
  // time is centred near (700, 36).
  const std::string shown = readGlyphs(700 - 30, 36 - 7, 2, kWhite, 5);
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_TRUE(isdigit(shown[0]) && isdigit(shown[1]) && shown[2] == ':' && isdigit(shown[3]) &&
              isdigit(shown[4]))
      << shown;
  EXPECT_TRUE(shown == before.c_str() || shown == after.c_str()) << shown;
}

TEST_F(ChromeTest, FooterFitsItsTextBelowTheSeparator) {
  struct Case {
    String text;
    String shown;
  };
  const String longText(std::string(70, 'x').c_str());
  // The 70-character text overflows the footer. It keeps 64 characters plus a "~", which together
  // fill the 65 glyph cells. An empty text shows a single "-".
  const Case cases[] = {
      {"Dashboard HTTP: 404", "Dashboard HTTP: 404"},
      {"", "-"},
      {longText, String(std::string(64, 'x').c_str()) + "~"},  // 780 pixels hold 65 bytes
  };
  for (const Case& c : cases) {
    tft.fillScreen(kUntouched);
    footerText = c.text;
    drawFooter();
    EXPECT_TRUE(frameShowsText(c.shown, 2, 0, 10, 452, theme.subtext, theme.panel2));
    // Row 442 is the separator line across the full width. Row 443 is left alone, and rows
    // 444..479 (36 rows) are all painted by the footer.
    EXPECT_EQ(countColorIn(0, 442, 800, 1, theme.border), 800);
    EXPECT_EQ(countColorIn(0, 443, 800, 1, kUntouched), 800);
    EXPECT_TRUE(pixelIs(795, 470, theme.panel2));
    EXPECT_EQ(countColorIn(0, 444, 800, 36, kUntouched), 0);
  }
}

TEST_F(ChromeTest, ClearBodyFillsOnlyTheBody) {
  clearBody();
  // The body spans rows 68..443, which is 376 rows. The rows just outside it, 67 (header) and 444
  // (footer), must keep their fill.
  EXPECT_EQ(countColorIn(0, 68, 800, 376, theme.bg), 800 * 376);
  EXPECT_EQ(countColorIn(0, 67, 800, 1, kUntouched), 800);
  EXPECT_EQ(countColorIn(0, 444, 800, 1, kUntouched), 800);
}

}  // namespace
