// The alert toast as a user sees and taps it: frame colour, header, headline,
// the body's pages and the three buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cpu_cost.h"
#include "dashboard_server.h"  // serviceFixture
#include "reply_cost.h"        // grownReply
#include "sources/watch/alert_source.h"
#include "state/theme_palette.h"
#include "ui/chrome.h"  // popupTextFont
#include "ui/redraw.h"
#include "ui/rich_text.h"
#include "ui/watch/alert_popup.h"
#include "ui_fixture.h"

namespace {

constexpr int kPopupX = 25, kPopupY = 42, kPopupW = 750, kPopupH = 396;

class AlertPopupTest : public UiFrameTest {
protected:
  void SetUp() override {
    UiFrameTest::SetUp();
    saved_ = alertToastState;
    scroll_[0] = alertPopupScrollLines;
    scroll_[1] = alertPopupMaxScrollLines;
    scroll_[2] = alertPopupPageStepLines;
    alertToastState = AlertToastState();
    clearAlertToast();
  }
  void TearDown() override {
    alertToastState = saved_;
    alertPopupScrollLines = scroll_[0];
    alertPopupMaxScrollLines = scroll_[1];
    alertPopupPageStepLines = scroll_[2];
    UiFrameTest::TearDown();
  }

  // An open toast as the sources leave it.
  static void open(const char* source, const char* title, const char* detail, const char* severity) {
    AlertToastState& t = alertToastState;
    t.visible = true;
    t.valid = true;
    t.source = source;
    t.title = title;
    t.detail = detail;
    t.severity = severity;
  }

  static void centreOf(int index, int& x, int& y) {
    int bx, by, bw, bh;
    alertPopupButtonRect(index, bx, by, bw, bh);
    x = bx + bw / 2;
    y = by + bh / 2;
  }

  static void tapButton(int index) {
    int x, y;
    centreOf(index, x, y);
    EXPECT_TRUE(handleAlertPopupTap(x, y));
  }

  // Inside the button, clear of its outline and its label.
  static bool buttonFilled(int index, uint16_t fill) {
    int x, y, w, h;
    alertPopupButtonRect(index, x, y, w, h);
    return pixelIs(x + 4, y + 4, fill) && pixelIs(x + w - 5, y + h - 5, fill);
  }

  static testing::AssertionResult indicatorShows(const char* text, uint16_t accent) {
    return frameShowsText(text, 2, 0, 75, 306, accent, theme.panel);
  }

private:
  AlertToastState saved_;
  int scroll_[3] = {};
};

TEST_F(AlertPopupTest, SharedGeometry) {
  const struct {
    int index, x, y, w, h;
  } buttons[] = {{0, 55, 362, 216, 56}, {1, 291, 362, 216, 56}, {2, 527, 362, 216, 56}};
  for (const auto& b : buttons) {
    int x, y, w, h;
    alertPopupButtonRect(b.index, x, y, w, h);
    EXPECT_EQ(x, b.x) << b.index;
    EXPECT_EQ(y, b.y) << b.index;
    EXPECT_EQ(w, b.w) << b.index;
    EXPECT_EQ(h, b.h) << b.index;
  }
  int x, y, w, h;
  alertPopupCloseButtonRect(x, y, w, h);
  EXPECT_EQ(x, 291);
  alertPopupNextButtonRect(x, y, w, h);
  EXPECT_EQ(x, 527);
  alertPopupPrevButtonRect(x, y, w, h);
  EXPECT_EQ(x, 55);
  alertPopupContentBoxRect(x, y, w, h);
  EXPECT_EQ(x, 55);
  EXPECT_EQ(y, 178);
  EXPECT_EQ(w, 690);
  EXPECT_EQ(h, 156);
}

// The readers keep as many glyphs a line as the popup's font draws.
TEST_F(AlertPopupTest, TheKeptTextsCountTheGlyphsOfThePopupsFont) {
  tft.setTextFont(popupTextFont());
  EXPECT_EQ(tft.textWidth("W"), ALERT_POPUP_GLYPH_W);
}

TEST_F(AlertPopupTest, BodyText) {
  const struct {
    const char* severity;
    const char* detail;
    const char* body;
  } cases[] = {
      {" Severe ", " Area: X ", "Severity: Severe.\nArea: X"},
      {"", "Area: X", "Area: X"},
      {"Minor", "", "Severity: Minor.\n"},
      {" ", " \n ", "No detailed alert text was provided by this source."},
  };
  for (const auto& c : cases) {
    alertToastState.severity = c.severity;
    alertToastState.detail = c.detail;
    EXPECT_EQ(alertPopupBodyText(), c.body) << c.severity << "|" << c.detail;
  }
}

TEST_F(AlertPopupTest, FrameTakesTheAlarmColourForSevereWarnings) {
  ASSERT_NE(theme.warn, theme.bad);
  const struct {
    const char* severity;
    bool alarm;
  } cases[] = {{"Severe", true}, {"extreme", true}, {"3; orange; Severe", true}, {" sEvErE ", true},
               {"Moderate", false}, {"Minor", false}, {"", false}};
  for (const auto& c : cases) {
    tft.fillScreen(kUntouched);
    open("NOAA", "Wind Advisory", "Area: Coast", c.severity);
    drawAlertToastOverlay();
    const uint16_t accent = c.alarm ? theme.bad : theme.warn;
    EXPECT_TRUE(pixelIs(kPopupX, kPopupY + kPopupH / 2, accent)) << c.severity;
    EXPECT_TRUE(pixelIs(kPopupX + kPopupW - 1, kPopupY + 10, accent)) << c.severity;
    EXPECT_TRUE(frameShowsText("NOAA", 2, 0, 55, 62, accent, theme.panel2)) << c.severity;
    EXPECT_TRUE(pixelIs(kPopupX + 60, kPopupY + 50, theme.panel2)) << c.severity;
  }
  // Nothing outside the popup is drawn on.
  EXPECT_EQ(countColorIn(0, 0, 800, kPopupY, kUntouched), 800 * kPopupY);
  EXPECT_EQ(countColorIn(0, kPopupY + kPopupH, 800, 480 - kPopupY - kPopupH, kUntouched),
            800 * (480 - kPopupY - kPopupH));
}

TEST_F(AlertPopupTest, HeaderHeadlineAndEmptyBody) {
  // 56 characters a line where 57 fit: the next word never does.
  open("", "Official warning of severe thunderstorms with heavy rain and hail in the district until late in the "
           "evening hours for everyone in the area",
       "", "");
  drawAlertToastOverlay();
  EXPECT_TRUE(frameShowsText("ALERT", 2, 0, 55, 62, theme.warn, theme.panel2));
  // Two wrapped headline lines, and no third.
  EXPECT_TRUE(frameShowsText("Official warning of severe thunderstorms with heavy rain", 2, 0, 55, 104, theme.text,
                             theme.panel2));
  EXPECT_TRUE(frameShowsText("and hail in the district until late in the evening hours", 2, 0, 55, 140, theme.text,
                             theme.panel2));
  EXPECT_EQ(countColorIn(55, 176, 690, 2, theme.text), 0) << "no third line";
  EXPECT_TRUE(frameShowsText("No detailed alert text was provided by this source.", 2, 0, 75, 192, theme.subtext,
                             theme.panel));
  EXPECT_EQ(alertPopupMaxScrollLines, 0);
  EXPECT_EQ(alertPopupPageStepLines, 2);
}

TEST_F(AlertPopupTest, ShortBodyHasNoPagesAndIdleButtons) {
  open("MeteoAlarm", "Frost", "Area: Hamburg", "Minor");  // two lines with the severity
  drawAlertToastOverlay();
  EXPECT_TRUE(frameShowsText("Severity:", 2, 0, 75, 192, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText("Area:", 2, 0, 75, 230, theme.text, theme.panel));
  EXPECT_EQ(alertPopupMaxScrollLines, 0);
  EXPECT_EQ(countColorIn(75, 306, 145, 14, theme.warn), 0) << "no page indicator";
  const uint16_t idle = mix565(theme.panel, theme.subtext, 0.08f);
  EXPECT_TRUE(buttonFilled(0, idle));
  EXPECT_TRUE(buttonFilled(2, idle));
  EXPECT_TRUE(buttonFilled(1, theme.panel));
  EXPECT_TRUE(frameShowsText("PREV", 2, 4, 163, 390, theme.subtext, idle));
  EXPECT_TRUE(frameShowsText("CLOSE", 2, 4, 399, 390, theme.text, theme.panel));
  // Taps inside the popup but off CLOSE are taken and change nothing.
  uiDirty = false;
  const struct {
    int x, y;
  } taps[] = {{400, 300}, {400, 100}, {163, 390}, {635, 390}};
  for (const auto& t : taps) {
    EXPECT_TRUE(handleAlertPopupTap(t.x, t.y));
    EXPECT_EQ(alertPopupScrollLines, 0);
  }
  EXPECT_FALSE(uiDirty);
}

TEST_F(AlertPopupTest, FiveLinesPageByTwo) {
  open("NOAA", "Wind Advisory", "Area: Coast\nEvent: Wind\nOnset: Sunday\nExpires: Monday", "Moderate");
  drawAlertToastOverlay();
  ASSERT_EQ(alertPopupPageStepLines, 2);
  ASSERT_EQ(alertPopupMaxScrollLines, 3);
  EXPECT_TRUE(indicatorShows("1/3", theme.warn));
  const uint16_t active = mix565(theme.panel2, theme.warn, 0.16f);
  const uint16_t idle = mix565(theme.panel, theme.subtext, 0.08f);
  EXPECT_TRUE(buttonFilled(0, idle));
  EXPECT_TRUE(buttonFilled(2, active));
  EXPECT_TRUE(frameShowsText("NEXT", 2, 4, 635, 390, theme.text, active));

  const struct {
    const char* name;
    int x, y;  // -1: the button of that index in y
    int scroll;
    const char* indicator;
  } steps[] = {
      {"NEXT", -1, 2, 2, "2/3"},
      {"lower half", 400, 250, 3, "3/3"},     // clamped to the end, which is the last page
      {"NEXT at the end", -1, 2, 3, "3/3"},
      {"upper half", 700, 239, 1, "1/3"},
      {"far outside, lower", 5, 470, 3, "3/3"},
      {"PREV", -1, 0, 1, "1/3"},
      {"PREV to the top", -1, 0, 0, "1/3"},
  };
  for (const auto& s : steps) {
    uiDirty = false;
    if (s.x < 0) {
      tapButton(s.y);
    } else {
      EXPECT_TRUE(handleAlertPopupTap(s.x, s.y)) << s.name;
    }
    EXPECT_EQ(alertPopupScrollLines, s.scroll) << s.name;
    EXPECT_TRUE(uiDirty) << s.name;
    drawAlertToastOverlay();
    EXPECT_TRUE(indicatorShows(s.indicator, theme.warn)) << s.name;
  }
  alertPopupScrollLines = 3;
  drawAlertToastOverlay();
  EXPECT_TRUE(buttonFilled(0, active));
  EXPECT_TRUE(buttonFilled(2, idle));
  // The last page shows the last two lines.
  EXPECT_TRUE(frameShowsText("Onset:", 2, 0, 75, 192, theme.text, theme.panel));
  EXPECT_TRUE(frameShowsText("Expires:", 2, 0, 75, 230, theme.text, theme.panel));
  keepFrame("alert_popup_end");

  // A body that got shorter pulls the place back at the next draw.
  alertToastState.detail = "Area: Coast";
  drawAlertToastOverlay();
  EXPECT_EQ(alertPopupScrollLines, 0);
  EXPECT_EQ(alertPopupMaxScrollLines, 0);
}

TEST_F(AlertPopupTest, ScrollIsClampedAndAlwaysRedraws) {
  alertPopupMaxScrollLines = 4;
  const struct {
    int from, delta, to;
  } cases[] = {{0, 2, 2}, {3, 5, 4}, {1, -9, 0}, {2, 0, 2}};
  for (const auto& c : cases) {
    alertPopupScrollLines = c.from;
    uiDirty = false;
    changeAlertPopupScroll(c.delta);
    EXPECT_EQ(alertPopupScrollLines, c.to);
    EXPECT_TRUE(uiDirty);
  }
  alertPopupMaxScrollLines = -3;
  changeAlertPopupScroll(1);
  EXPECT_EQ(alertPopupScrollLines, 0);
}

TEST_F(AlertPopupTest, CloseHidesItAndNothingIsTakenWhileHidden) {
  EXPECT_FALSE(handleAlertPopupTap(400, 390));
  tft.fillScreen(kUntouched);
  drawAlertToastOverlay();
  EXPECT_EQ(countColorIn(0, 0, 800, 480, kUntouched), 800 * 480);

  open("KATWARN/NINA", "Probealarm", "Event: Test", "Minor");
  alertToastState.lastShownId = "mow.1";
  alertPopupScrollLines = 1;
  alertPopupMaxScrollLines = 2;
  uiDirty = false;
  tapButton(1);
  EXPECT_FALSE(alertToastVisible());
  EXPECT_FALSE(alertToastState.valid);
  EXPECT_EQ(alertToastState.lastShownId, "mow.1");
  EXPECT_EQ(alertPopupScrollLines, 0);
  EXPECT_EQ(alertPopupMaxScrollLines, 0);
  EXPECT_EQ(alertPopupPageStepLines, 1);
  EXPECT_TRUE(uiDirty);
  EXPECT_FALSE(handleAlertPopupTap(400, 390));
}

// A real reply of each service, as its reader gives it to the toast.
struct RealWarning {
  const char* source;
  const char* fixture;
  std::function<bool(const String&, ParsedAlert&)> read;
};

const RealWarning kRealWarnings[] = {
    {"KATWARN/NINA", "alerts/nina_dashboard_dwd.json",
     [](const String& reply, ParsedAlert& a) { return desktopParseNinaAlertRaw(reply, a); }},
    {"KATWARN/NINA", "alerts/nina_dashboard_mowas.json",
     [](const String& reply, ParsedAlert& a) { return desktopParseNinaAlertRaw(reply, a); }},
    {"NOAA", "alerts/noaa_active_two.json",
     [](const String& reply, ParsedAlert& a) { return desktopParseNoaaAlertRaw(reply, a); }},
    {"MeteoAlarm EDR", "alerts/edr_two_features.json",
     [](const String& reply, ParsedAlert& a) {
       String error;
       return desktopParseMeteoAlarmEdrRaw(reply, MeteoAlarmAreaFilter(), a, error);
     }},
    {"MeteoAlarm", "alerts/meteoalarm_atom_germany.xml",
     [](const String& reply, ParsedAlert& a) { return desktopParseMeteoAlarmAtomRaw(reply, a); }},
    {"MeteoAlarm", "alerts/meteoalarm_atom_3mb_late.xml",
     [](const String& reply, ParsedAlert& a) { return desktopParseMeteoAlarmAtomRaw(reply, a); }},
};

// The popup of a warning handed to the toast as given, at a scroll position.
void drawPopup(const char* source, const ParsedAlert& a, int scroll) {
  showAlertToast(source, a.id, a.title, a.detail, a.severity);
  alertPopupScrollLines = scroll;
  tft.fillScreen(kUntouched);
  drawAlertToastOverlay();
}

// Whether two warnings' popups are the same pixels at a scroll position. The
// first frame is kept in one buffer for every call: a fresh one each time
// costs more than the drawing.
bool samePopup(const char* source, const ParsedAlert& a, const ParsedAlert& b, int scroll) {
  static std::vector<uint32_t> first;
  drawPopup(source, a, scroll);
  first.assign(tft.frameData(), tft.frameData() + SCREEN_W * SCREEN_H);
  drawPopup(source, b, scroll);
  return std::equal(first.begin(), first.end(), tft.frameData());
}

// `piece` and blanks repeated to at least `size` bytes.
String repeatedTo(const String& piece, const char* between, size_t size) {
  std::string out;
  while (out.size() < size) out += piece.str() + between;
  return String(out);
}

// What a reader keeps of a long warning draws the popup the whole text draws,
// page for page: the keep covers every line the popup can show, and the words
// after the last that decide where it breaks. Each real warning, grown past
// the keep by its own words: its detail lines again and again, and all its
// words as one long description.
TEST_F(AlertPopupTest, AWarningKeptByItsReaderShowsAsItsWholeText) {
  for (const RealWarning& w : kRealWarnings) {
    SCOPED_TRACE(w.fixture);
    ParsedAlert real;
    ASSERT_TRUE(w.read(String(serviceFixture(w.fixture)), real));
    String words = real.title + " " + real.detail;
    words.replace("\n", " ");
    ParsedAlert lines = real;
    lines.title = repeatedTo(real.title, " ", 2 * ALERT_TITLE_KEEP_BYTES);
    lines.detail = repeatedTo(real.detail, "\n", 2 * ALERT_BODY_KEEP_BYTES);
    ParsedAlert paragraph = real;
    paragraph.title = repeatedTo(words, " ", 2 * ALERT_TITLE_KEEP_BYTES);
    paragraph.detail = "Description: " + repeatedTo(words, " ", 2 * ALERT_BODY_KEEP_BYTES);
    for (const ParsedAlert* whole : {&real, &lines, &paragraph}) {
      if (whole == &lines && real.detail.length() == 0) continue;  // no lines to repeat
      ParsedAlert kept = *whole;
      keepShowableAlertTexts(kept);
      if (whole != &real) {
        ASSERT_LT(kept.detail.length(), whole->detail.length());
        ASSERT_LT(kept.title.length(), whole->title.length());
      }
      drawPopup(w.source, *whole, 0);
      const int last = alertPopupMaxScrollLines;
      drawPopup(w.source, kept, 0);
      ASSERT_EQ(alertPopupMaxScrollLines, last);
      // A field's value counts no more than the wrapped lines a window draws.
      if (whole != &real) {
        EXPECT_GE(last, WRAPPED_TEXT_MAX_LINES - alertPopupPageStepLines) << "the whole text fills every line";
      }
      // The first pages, a middle one and every place of the last pages.
      std::vector<int> places = {0, 1, 2, last / 2};
      for (int p = std::max(3, last - 4); p <= last; ++p) places.push_back(p);
      for (const int place : places) {
        if (place > last) continue;
        EXPECT_TRUE(samePopup(w.source, *whole, kept, place)) << "scrolled " << place << " of " << last;
      }
    }
  }
}

// Where a reply's headline and description begin, and how the text set there
// is written in it.
struct ShapedReader {
  const char* source;
  const char* fixture;
  const char* headlineAt;
  const char* descriptionAt;  // null: the headline's element is the described one too
  const char* descriptionLabel;
  std::function<bool(const String&, ParsedAlert&)> read;
  bool xml;
};

const ShapedReader kShapedReaders[] = {
    {"KATWARN/NINA", "alerts/nina_dashboard_dwd.json", "\"headline\": \"", "\"description\": \"", "Description: ",
     [](const String& reply, ParsedAlert& a) { return desktopParseNinaAlertRaw(reply, a); }, false},
    {"NOAA", "alerts/noaa_active_two.json", "\"headline\": \"", "\"description\": \"", "Description: ",
     [](const String& reply, ParsedAlert& a) { return desktopParseNoaaAlertRaw(reply, a); }, false},
    {"MeteoAlarm EDR", "alerts/edr_two_features.json", "\"headline\": {\"de\": \"",
     "\"description\": {\"de\": \"", "Description: ",
     [](const String& reply, ParsedAlert& a) {
       String error;
       return desktopParseMeteoAlarmEdrRaw(reply, MeteoAlarmAreaFilter(), a, error);
     },
     false},
    // The feed's event is its title and its "Event" line.
    {"MeteoAlarm", "alerts/meteoalarm_atom_germany.xml", "<cap:event>", nullptr, "Event: ",
     [](const String& reply, ParsedAlert& a) { return desktopParseMeteoAlarmAtomRaw(reply, a); }, true},
};

// The text as the reply writes it.
std::string written(const std::string& text, bool xml) {
  std::string out;
  for (const char c : text) {
    if (xml && c == '&') {
      out += "&amp;";
    } else if (!xml && (c == '\n' || c == '\r' || c == '\t')) {
      out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

std::string insertedAfter(const std::string& reply, const char* marker, const std::string& text) {
  const size_t at = reply.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  return reply.substr(0, at + std::strlen(marker)) + text + reply.substr(at + std::strlen(marker));
}

enum class RunAt { Start, AcrossTheKeep, BetweenEveryTwoWords };

// Words with runs of one kind of blank, each of `run` repeated to at least
// `bytes` bytes: one run after the first word, one where the text reaches
// `keep` bytes (words up to it and past it), or one between every two words;
// words past the keep as the popup shows them. Ends in a blank.
std::string shapedText(const std::string& run, size_t bytes, RunAt at, size_t keep) {
  static const char* const kWords[] = {"Amtliche", "WARNUNG", "vor", "STURM", "mit", "Orkanboeen", "bis", "120",
                                       "km/h", "aus", "Suedwest"};
  std::string blanks;
  while (blanks.size() < bytes) blanks += run;
  std::string out;
  size_t shown = 0;
  for (size_t w = 0;; ++w) {
    const std::string word = kWords[w % (sizeof kWords / sizeof *kWords)];
    if (at == RunAt::Start && w == 1) {
      out += blanks;
    } else if (at == RunAt::AcrossTheKeep && out.size() + word.size() + 4 >= keep && out.size() < keep + 4) {
      out += blanks;
    } else if (at == RunAt::BetweenEveryTwoWords && w > 0) {
      out += blanks;
    } else if (w > 0) {
      out += ' ';
    }
    out += word;
    shown += word.size() + 1;
    if (shown > keep + keep / 8 && (at != RunAt::AcrossTheKeep || out.size() > keep + keep / 8)) break;
  }
  return out + " ";
}

// However its blanks are laid, a warning that its reader kept shows in the
// popup as its whole text does, page for page: the blanks count as the popup
// folds them, so a run of any length, anywhere, keeps the words after it.
// One test per kind of blank, so that each is an entry of its own.
const struct BlankKind {
  const char* name;
  const char* run;
} kBlankKinds[] = {{"spaces", " "}, {"tabs", "\t"},       {"nbsp", "&nbsp;"},
                   {"CRs", "\r"},   {"line_feeds", "\n"}, {"every_kind", " \t&nbsp;\r\n"}};

class AlertPopupBlanksTest : public AlertPopupTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(AlertPopupBlanksTest, AWarningKeptByItsReaderShowsAsItsWholeTextWhateverItsBlanks) {
  const BlankKind& kind = kBlankKinds[GetParam()];
  const struct {
    RunAt at;
    size_t titleBytes;
    size_t bodyBytes;
  } layouts[] = {{RunAt::Start, 3, 3},
                 {RunAt::Start, 3000, 80000},
                 {RunAt::AcrossTheKeep, 3, 3},
                 {RunAt::AcrossTheKeep, 3000, 80000},
                 {RunAt::BetweenEveryTwoWords, 1, 1},
                 {RunAt::BetweenEveryTwoWords, 60, 60},
                 {RunAt::BetweenEveryTwoWords, 3000, 60}};
  for (const ShapedReader& r : kShapedReaders) {
    const std::string real = serviceFixture(r.fixture);
    ParsedAlert plain;
    ASSERT_TRUE(r.read(String(real), plain));
    const int labelAt = plain.detail.indexOf(r.descriptionLabel);
    ASSERT_GE(labelAt, 0) << r.fixture;
    const size_t valueAt = static_cast<size_t>(labelAt) + std::strlen(r.descriptionLabel);
    for (const auto& layout : layouts) {
      SCOPED_TRACE(std::string(r.source) + ", " + kind.name + " of " + std::to_string(layout.titleBytes) + "/" +
                   std::to_string(layout.bodyBytes) + " bytes, layout " + std::to_string(static_cast<int>(layout.at)));
      const std::string title = shapedText(kind.run, layout.titleBytes, layout.at, ALERT_TITLE_KEEP_BYTES);
      const std::string description =
          shapedText(kind.run, layout.bodyBytes, layout.at, ALERT_BODY_KEEP_BYTES - std::min(valueAt, size_t{200}));
      std::string reply = insertedAfter(real, r.headlineAt, written(title, r.xml));
      if (r.descriptionAt) reply = insertedAfter(reply, r.descriptionAt, written(description, r.xml));
      ParsedAlert kept;
      ASSERT_TRUE(r.read(String(reply), kept));
      // The whole warning: the texts set in, before what the reply had there.
      ParsedAlert whole = plain;
      const std::string described = r.descriptionAt ? description : title;
      const String inDetail = r.xml ? xmlCleanExtractedText(String(described)) + " " : String(described);
      whole.title = r.xml ? xmlCleanExtractedText(String(title)) + " " + plain.title : String(title) + plain.title;
      whole.detail = plain.detail.substring(0, static_cast<int>(valueAt)) + inDetail +
                     plain.detail.substring(static_cast<int>(valueAt));
      EXPECT_LE(kept.title.length(), ALERT_TITLE_KEEP_BYTES);
      EXPECT_LE(kept.detail.length(), ALERT_BODY_KEEP_BYTES);
      drawPopup(r.source, whole, 0);
      const int last = alertPopupMaxScrollLines;
      drawPopup(r.source, kept, 0);
      EXPECT_EQ(alertPopupMaxScrollLines, last);
      if (alertPopupMaxScrollLines != last) continue;
      for (const int place : {0, last / 2, std::max(0, last - 1), last}) {
        EXPECT_TRUE(samePopup(r.source, whole, kept, place)) << "scrolled " << place << " of " << last;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBlank, AlertPopupBlanksTest, ::testing::Range<size_t>(0, std::size(kBlankKinds)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(kBlankKinds[info.param].name);
                         });

// A redraw of the popup of a warning read from a reply with a 4 MiB
// description costs about a real warning's whose description fills the
// popup's lines (each redraw lays out every line it can scroll to), at its top
// and on its last page: it goes through what its reader kept, not through the
// description.
TEST_F(AlertPopupTest, RedrawOfAMegabyteWarningCostsAboutARealOne) {
  const std::string real = serviceFixture("alerts/noaa_active_two.json");
  const char* const after = "\"description\": \"";
  const char* const sentence = "Winds gusting to 50 mph expected. ";
  // Some 96 KB: more than the reader keeps, so both sides lay out the same
  // amount and the bound has room.
  const std::string full = grownReply(real, after, sentence, real.size() + 96 * 1024);
  const std::string grown = grownReply(real, after, sentence, real.size() + 4 * 1024 * 1024);
  ParsedAlert shortWarning, fullWarning, longWarning;
  ASSERT_TRUE(desktopParseNoaaAlertRaw(String(real), shortWarning));
  ASSERT_TRUE(desktopParseNoaaAlertRaw(String(full), fullWarning));
  ASSERT_TRUE(desktopParseNoaaAlertRaw(String(grown), longWarning));
  const auto redraws = [&](const ParsedAlert& a, bool lastPage) {
    showAlertToast("NOAA", a.id, a.title, a.detail, a.severity);
    drawAlertToastOverlay();
    alertPopupScrollLines = lastPage ? alertPopupMaxScrollLines : 0;
    for (int i = 0; i < 10; ++i) drawAlertToastOverlay();
  };
  // Taken in turns, so that a busy spell of the machine falls on each; a
  // figure past two thirds of the bound, and not over by far, in more turns.
  double shortCost = 1e9, fullTop = 1e9, fullEnd = 1e9, longTop = 1e9, longEnd = 1e9;
  const auto take = [&](int turns) {
    for (int turn = 0; turn < turns; ++turn) {
      shortCost = std::min(shortCost, bestCpuSeconds([&] { redraws(shortWarning, false); }, 1));
      fullTop = std::min(fullTop, bestCpuSeconds([&] { redraws(fullWarning, false); }, 1));
      fullEnd = std::min(fullEnd, bestCpuSeconds([&] { redraws(fullWarning, true); }, 1));
      longTop = std::min(longTop, bestCpuSeconds([&] { redraws(longWarning, false); }, 1));
      longEnd = std::min(longEnd, bestCpuSeconds([&] { redraws(longWarning, true); }, 1));
    }
  };
  const auto near = [](double ratio) { return ratio > 2.0 && ratio < 30.0; };
  take(3);
  for (int turns = 3; turns <= 12 && (near(longTop / fullTop) || near(longEnd / fullEnd)); turns *= 2) take(turns);
  std::printf(
      "redraw of a 4 MiB description's warning: %.2f (top) and %.2f (last page) times a full real one's; "
      "%.2f and %.2f times the real reply's own\n",
      longTop / fullTop, longEnd / fullEnd, longTop / shortCost, longEnd / shortCost);
  EXPECT_LT(longTop / fullTop, 3.0);
  EXPECT_LT(longEnd / fullEnd, 3.0);
}

TEST_F(AlertPopupTest, DrawnLastOverThePage) {
  currentPage = PAGE_LIVE;
  currentWatchSource = WATCH_MMDVM;
  open("MeteoAlarm", "Gewitter", "Area: Kreis", "Moderate");
  redrawCurrentPage(true);
  EXPECT_TRUE(frameShowsText("MeteoAlarm", 2, 0, 55, 62, theme.warn, theme.panel2));
  EXPECT_TRUE(frameShowsText("Gewitter", 2, 0, 55, 104, theme.text, theme.panel2));
}

}  // namespace
