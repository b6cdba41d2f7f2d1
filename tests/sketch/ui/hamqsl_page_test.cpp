// The solar page as a user sees it, in each of its states and filled from
// the feed's fixtures, read back from the headless frame.
#include "ui/watch/hamqsl_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dashboard_server.h"
#include "sources/watch/hamqsl_parse.h"
#include "sources/watch/hamqsl_source.h"
#include "state/theme_palette.h"
#include "ui/last_heard_page.h"
#include "ui/live_page.h"
#include "ui/watch/weather_pages.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace {

// Checks the HAMQSL solar page as drawn on the headless frame, both in its no-data states and when
// filled from the feed fixtures. Each test arranges the shared globals (config, hamqslState, watch
// source, page, footer and fake clock), paints the screen kUntouched, draws the page and then asks
// frameShowsText for each text at its font, datum, position and colours. The fixture saves
// hamqslState in SetUp and puts it back in TearDown, and SetUp leaves the source enabled with a
// URL and the clock at 500000. The three fill helpers mix the same theme tints the page uses, so
// the expected backgrounds follow any palette. load parses a fixture and marks it as just fetched,
// and expectFrame checks the header, REFRESH button, status line and footer that every state
// shares.
uint16_t softPanel() { return mix565(theme.panel, theme.accent, 0.04f); }
uint16_t cardFill() { return mix565(theme.panel2, theme.accent, 0.05f); }
uint16_t bandFill() { return mix565(theme.panel2, theme.accent, 0.06f); }

// A frame file's name: the prefix and the case, blanks as underscores.
std::string frameName(const char* prefix, const char* name) {
  // For example, prefix "hamqsl_" and case "before any fetch" give "hamqsl_before_any_fetch", the
  // name the kept frame is stored under.
  std::string out = std::string(prefix) + name;
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

// One expected text placement: the string, the font number and datum as frameShowsText takes them,
// the anchor point and the foreground and background colours.
struct Spot {
  const char* text;
  uint8_t font, datum;
  int x, y;
  uint16_t fg, bg;
};

class HamqslPageTest : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    // The saved copy goes back in TearDown, so states arranged in these tests do not reach later
    // tests that read hamqslState.
    saved_ = hamqslState;
    hamqslState = HamqslState();
    cfg.hamqslEnabled = true;
    // Any non-blank URL counts as configured; the "no URL" case shows that a single blank is
    // treated as missing.
    cfg.hamqslUrl = "http://127.0.0.1:1/solarxml.php";
    currentWatchSource = WATCH_HAMQSL;
    currentPage = PAGE_LIVE;
    // expectFrame looks for this text in the footer on every draw, so every state must leave the
    // footer to it.
    footerText = "HAMQSL refresh requested";
    // A fixed clock makes the age on the status line predictable: load stamps 500000, and
    // advancing 125000 ms (125 s) makes the line read "2m ago".
    testClockSet(500000);
  }
  void TearDown() override {
    hamqslState = saved_;
    UiFrameTest::TearDown();
  }

  static void load(const char* file) {
    // ASSERT_TRUE inside a void helper returns only from load, not from the calling test, which
    // then goes on with whatever state the parse left.
    ASSERT_TRUE(parseHamqslDocument(String(serviceFixture(std::string("hamqsl/") + file)), hamqslState));
    // Success and attempt both at the current clock, with HTTP 200, so the page treats the feed as
    // freshly and fully fetched.
    hamqslState.lastSuccessMillis = millis();
    hamqslState.lastAttemptMillis = millis();
    hamqslState.lastHttpCode = 200;
  }
  static void draw() {
    // Pre-filling with kUntouched tells pixels the page drew apart from ones it left alone.
    tft.fillScreen(kUntouched);
    drawHamqslLivePage();
  }
  // statusColor defaults to subtext; the failure cases pass watchFailureColor so that colour is
  // checked on the status line too.
  static void expectFrame(const char* status, uint16_t statusColor = theme.subtext) {
    EXPECT_TRUE(frameShowsText("HAMQSL WATCH", 2, 0, 45, 90, theme.accent, softPanel()));
    // The REFRESH button fill is a stronger accent mix (0.10) than the panel tints, and its text
    // is centred (datum 4) on x 652.
    EXPECT_TRUE(frameShowsText("REFRESH", 2, 4, 652, 110, theme.text, mix565(theme.panel2, theme.accent, 0.10f)));
    EXPECT_TRUE(frameShowsText(status, 2, 0, 45, 128, statusColor, softPanel()));
    EXPECT_TRUE(frameShowsText("HAMQSL refresh requested", 2, 0, 10, 452, theme.subtext, theme.panel2));
  }

private:
  HamqslState saved_;
};

TEST_F(HamqslPageTest, ThePageTellsWhyThereIsNoData) {
  // arrange is a captureless lambda stored as a function pointer; it runs after the per-case reset
  // and changes only what makes that state.
  struct Case {
    const char* name;
    void (*arrange)();
    const char* status;
    std::vector<Spot> spots;
    bool failed = false;  // the status line and the hint name a failure, in the failure colour
  };
  const uint16_t p2 = theme.panel2;
  // Read once here and used both for the failed status line and for the failure hints.
  const uint16_t bad = watchFailureColor();
  const Case cases[] = {
      {"switched off",
       [] { cfg.hamqslEnabled = false; },
       "Configure HAMQSL in Web UI",
       {{"SOL", 4, 4, 400, 224, theme.warn, p2},
        {"HAMQSL is disabled", 2, 4, 400, 290, theme.text, p2},
        {"Enable it in Web UI > HAMQSL", 2, 4, 400, 332, theme.subtext, p2}}},
      {"no URL",
       [] { cfg.hamqslUrl = " "; },
       "Configure HAMQSL in Web UI",
       {{"HAMQSL setup incomplete", 2, 0, 70, 192, theme.warn, p2},
        {"Add the solar XML URL in Web UI.", 2, 0, 70, 240, theme.subtext, p2},
        {"SOURCE", 2, 3, 55, 362, theme.warn, softPanel()},
        {"Missing", 2, 3, 233, 362, theme.text, p2}}},
      {"before any fetch",
       [] {},
       "HAMQSL/Varnok - Waiting",
       {{"No HAMQSL data yet", 2, 4, 400, 216, theme.warn, p2},
        {"Tap REFRESH or wait for auto update", 2, 4, 400, 264, theme.subtext, p2},
        {"SOURCE", 2, 3, 55, 374, theme.warn, softPanel()},
        {"HAMQSL XML", 2, 3, 238, 374, theme.text, p2}}},
      {"fetching",
       [] { hamqslState.fetchInProgress = true; },
       "HAMQSL/Varnok - Fetching...",
       {{"Fetching HAMQSL...", 2, 4, 400, 216, theme.good, p2}}},
      {"network busy",
       [] {
         // An attempt 100 s before the 500000 clock that left an error text; the error shows both
         // on the status line and as the hint under "No HAMQSL data yet".
         hamqslState.lastAttemptMillis = 400000;
         hamqslState.lastHttpCode = -98;
         hamqslState.error = "Network busy";
       },
       "HAMQSL/Varnok - Network busy",
       {{"No HAMQSL data yet", 2, 4, 400, 216, theme.warn, p2}, {"Network busy", 2, 4, 400, 264, bad, p2}},
       true},
      {"no answer",
       [] {
         hamqslState.lastAttemptMillis = 400000;
         hamqslState.lastHttpCode = -2;
         hamqslState.error = "No answer";
       },
       "HAMQSL/Varnok - No answer",
       {{"No HAMQSL data yet", 2, 4, 400, 216, theme.warn, p2}, {"No answer", 2, 4, 400, 264, bad, p2}},
       true},
      {"code only",
       [] {
         // A failed code with no error text: the status line and the hint both fall back to naming
         // the HTTP code.
         hamqslState.lastAttemptMillis = 400000;
         hamqslState.lastHttpCode = 404;
       },
       "HAMQSL/Varnok - HTTP 404",
       {{"Last try: HTTP 404", 2, 4, 400, 264, bad, p2}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Config and state are reset on each pass because the arrange functions change them and would
    // otherwise carry into the next case.
    cfg.hamqslEnabled = true;
    cfg.hamqslUrl = "http://127.0.0.1:1/solarxml.php";
    hamqslState = HamqslState();
    c.arrange();
    draw();
    // The frame is kept before any check runs, under a name built from the case.
    keepFrame(frameName("hamqsl_", c.name));
    expectFrame(c.status, c.failed ? bad : theme.subtext);
    // The streamed text names the failing spot, since every spot of a case goes through this one
    // expectation.
    for (const Spot& s : c.spots) EXPECT_TRUE(frameShowsText(s.text, s.font, s.datum, s.x, s.y, s.fg, s.bg)) << s.text;
  }
}

TEST_F(HamqslPageTest, TheFeedShowsAsCardsBandsAndALine) {
  load("solar.xml");
  // 125 s after the fetch; the status line below shows the age as "2m ago".
  testClockAdvance(125000);
  tft.fillScreen(kUntouched);
  // drawLivePage, not drawHamqslLivePage: with currentWatchSource at WATCH_HAMQSL the live tab
  // draws the solar page.
  drawLivePage();
  keepFrame("hamqsl_live");
  expectFrame("HAMQSL/Varnok - 2m ago");
  const struct {
    const char *label, *value;
    int x;
    uint16_t color;
  } cards[] = {{"SFI", "165", 40, theme.text},
               {"SUN", "142", 225, theme.text},
               {"A/K", "A8 K2", 410, theme.text},
               {"NOISE", "S1-S2", 595, theme.text}};
  // Cards start 185 px apart (40, 225, 410, 595), and each label and value sits 20 px in from its
  // card's left edge, e.g. the A/K value at 430.
  for (const auto& c : cards) {
    EXPECT_TRUE(frameShowsText(c.label, 2, 0, c.x + 20, 174, theme.subtext, cardFill())) << c.label;
    EXPECT_TRUE(frameShowsText(c.value, 2, 0, c.x + 20, 204, c.color, cardFill())) << c.label;
  }
  EXPECT_TRUE(frameShowsText("HF BAND CONDITIONS", 2, 0, 60, 270, theme.accent, bandFill()));
  EXPECT_TRUE(frameShowsText("DAY", 2, 0, 395, 270, theme.subtext, bandFill()));
  EXPECT_TRUE(frameShowsText("NIGHT", 2, 0, 555, 270, theme.subtext, bandFill()));
  const struct {
    const char *band, *day, *night;
    uint16_t dayColor, nightColor;
  } rows[] = {{"80m-40m", "Fair", "Good", theme.warn, theme.good},
              {"30m-20m", "Good", "Good", theme.good, theme.good},
              {"17m-15m", "Good", "Fair", theme.good, theme.warn},
              {"12m-10m", "Fair", "Poor", theme.warn, theme.bad}};
  // Band rows are 22 px apart from y 300, so row 3 is at 366. The condition words map to colours:
  // Good to good, Fair to warn, Poor to bad.
  for (int i = 0; i < 4; ++i) {
    const int y = 300 + 22 * i;
    EXPECT_TRUE(frameShowsText(rows[i].band, 2, 0, 60, y, theme.text, bandFill())) << i;
    EXPECT_TRUE(frameShowsText(rows[i].day, 2, 0, 395, y, rows[i].dayColor, bandFill())) << i;
    EXPECT_TRUE(frameShowsText(rows[i].night, 2, 0, 555, y, rows[i].nightColor, bandFill())) << i;
  }
  // MUF and foF2 are "NoRpt" in the feed: neither shows.
  EXPECT_TRUE(frameShowsText("X C2.1  VHF Aurora: Band Closed", 2, 0, 45, 408, theme.subtext, softPanel()));

  // The second tab shows the same page.
  currentPage = PAGE_LAST;
  tft.fillScreen(kUntouched);
  drawLastPage();
  // The A/K value at 410 + 20 = 430, in the same place as on the live tab.
  EXPECT_TRUE(frameShowsText("A8 K2", 2, 0, 430, 204, theme.text, cardFill()));
}

TEST_F(HamqslPageTest, OddFeedsAndEdges) {
  load("solar_variants.xml");
  draw();
  keepFrame("hamqsl_variants");
  // A missing A index reads "A-" while K keeps its value.
  EXPECT_TRUE(frameShowsText("A- K3", 2, 0, 430, 204, theme.text, cardFill()));
  // The noise card value sits at 595 + 20 = 615.
  EXPECT_TRUE(frameShowsText("VR QUIET", 2, 0, 615, 204, theme.bad, cardFill())) << "no noise: the field, coloured";
  EXPECT_TRUE(frameShowsText("80m-40m", 2, 0, 60, 300, theme.text, bandFill()));
  // A missing night word is drawn as "-" in the plain text colour.
  EXPECT_TRUE(frameShowsText("-", 2, 0, 555, 300, theme.text, bandFill())) << "no night word";
  EXPECT_TRUE(frameShowsText("30m-20m", 2, 0, 60, 322, theme.text, bandFill()));
  // The variants feed has only two band rows (y 300 and 322); the 680 x 44 area from row y 344
  // must still be bare band fill.
  EXPECT_EQ(countColorIn(60, 344, 680, 44, bandFill()), 680 * 44) << "the rest of the panel stays empty";
  EXPECT_TRUE(frameShowsText("X M1.0  foF2 5.91  2m Es: Mid LAT AUR & ES", 2, 0, 45, 408, theme.subtext,
                             softPanel()));

  // Each case overwrites parts of the loaded state; the line is "X" plus the X-ray value or "-",
  // then MUF and foF2 only when non-empty, then the 2m Es text only while vhfConditionCount is
  // non-zero.
  struct Case {
    const char *xray, *muf, *fof2;
    bool phenomena;
    const char* line;
  } cases[] = {
      {"B5", "21.3", "5.9", true, "X B5  MUF 21.3  2m Es: Mid LAT AUR & ES"},
      {"", "", "", false, "X -"},
      {"C1", "", "6.1", false, "X C1  foF2 6.1"},
  };
  for (const Case& c : cases) {
    hamqslState.xray = c.xray;
    hamqslState.muf = c.muf;
    hamqslState.fof2 = c.fof2;
    // Only zero against non-zero is exercised; the phenomena text itself still comes from the
    // loaded fixture.
    hamqslState.vhfConditionCount = c.phenomena ? 6 : 0;
    draw();
    EXPECT_TRUE(frameShowsText(c.line, 2, 0, 45, 408, theme.subtext, softPanel())) << c.line;
  }

  hamqslState.aIndex = "";
  hamqslState.kIndex = "";
  hamqslState.hfBands[0].day = "Extraordinarily good openings";
  draw();
  // With both indices empty, both sides of the A/K card read "-".
  EXPECT_TRUE(frameShowsText("A- K-", 2, 0, 430, 204, theme.text, cardFill()));
  // fitTextInCurrentFont measures in the current font, so font 2 is set first to cut the same way
  // the page does.
  tft.setTextFont(2);
  // 145 px of the day column, which starts at 395.
  const String cut = fitTextInCurrentFont(hamqslState.hfBands[0].day, 145);
  // A cut word ends with "~".
  EXPECT_TRUE(cut.endsWith("~"));
  // The cut word is still drawn in the good colour.
  EXPECT_TRUE(frameShowsText(cut, 2, 0, 395, 300, theme.good, bandFill()));
}

}  // namespace
