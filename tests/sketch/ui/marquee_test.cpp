// The marquee as the user sees it: every frame of every real text the pages
// scroll matches the whole-text algorithm it replaced, pixel for pixel, and a
// step costs what the box shows, however long the text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cpu_cost.h"
#include "dashboard_server.h"
#include "hostile_text.h"
#include "manual_clock.h"
#include "sources/heard_parse.h"
#include "sources/pistar_status.h"
#include "sources/svxlink_source.h"
#include "state/canonical_values.h"
#include "state/text_helpers.h"
#include "ui/live_page.h"
#include "ui/redraw.h"
#include "ui/watch/weather_pages.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace {

// The marquee as it was: the whole text rotated each step and cut by halving
// over all its character ends. Kept as the oracle of what every frame shows.
size_t oracleFittingPrefix(const String& text, size_t limit, const char* suffix, int maxWidth) {
  const std::string& s = text.str();
  limit = std::min(limit, s.size());
  std::vector<size_t> cuts{0};
  for (size_t next; cuts.back() < limit && (next = DisplayCompat::characterEnd(text, cuts.back())) <= limit;) {
    cuts.push_back(next);
  }
  size_t lo = 0;
  size_t hi = cuts.size() - 1;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (tft.textWidth(String(s.substr(0, cuts[mid])) + suffix) <= maxWidth) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return cuts[lo];
}

String oracleFrame(const String& input, int maxWidth, bool& moving) {
  moving = false;
  String value = trimSafe(input);
  if (value.length() == 0) value = "-";
  if (maxWidth <= 0) return "";
  if (tft.textWidth(value) <= maxWidth) return value;
  moving = true;
  const String loopText = value + "   ";
  std::vector<size_t> starts;
  for (size_t i = 0; i < loopText.length(); i = DisplayCompat::characterEnd(loopText, i)) starts.push_back(i);
  const int offset = static_cast<int>(starts[(millis() / SCROLL_TEXT_STEP_MS) % starts.size()]);
  const String rotated = loopText.substring(offset) + loopText.substring(0, offset) + loopText;
  return rotated.substring(0, static_cast<int>(oracleFittingPrefix(rotated, rotated.length(), "", maxWidth)));
}

size_t characterCount(const String& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.length(); i = DisplayCompat::characterEnd(text, i)) ++n;
  return n;
}

constexpr int kFieldX = 20, kFieldY = 100;

// The rows of the field's band and a glyph cell of margin right of it, read back.
std::vector<uint32_t> fieldPixels(int maxWidth) {
  std::vector<uint32_t> out;
  const int right = std::min(SCREEN_W, kFieldX + maxWidth + tft.glyphW());
  for (int row = kFieldY - 2; row < kFieldY + tft.glyphH() + 2; ++row) {
    const uint32_t* line = tft.frameData() + size_t(row) * SCREEN_W;
    out.insert(out.end(), line, line + right);
  }
  return out;
}

// The field as the pages redraw it on a marquee tick.
std::vector<uint32_t> drawnByThePage(const String& text, uint8_t font, int maxWidth) {
  tft.fillRect(0, int16_t(kFieldY - 2), SCREEN_W, int16_t(tft.glyphH() + 4), kUntouched);
  redrawScrollingTextFieldPartial(text, kFieldX, kFieldY, maxWidth, tft.glyphH(), font, 0, kWhite, 0x0000);
  return fieldPixels(maxWidth);
}

// The oracle's frame drawn the same way: the band cleared, the frame on it.
std::vector<uint32_t> drawnByTheOracle(const String& frame, int maxWidth) {
  tft.fillRect(0, int16_t(kFieldY - 2), SCREEN_W, int16_t(tft.glyphH() + 4), kUntouched);
  tft.fillRect(int16_t(kFieldX), int16_t(kFieldY), int16_t(maxWidth), int16_t(tft.glyphH()), 0x0000);
  tft.setTextDatum(0);
  tft.setTextColor(kWhite, 0x0000);
  tft.drawString(frame, int16_t(kFieldX), int16_t(kFieldY));
  return fieldPixels(maxWidth);
}

struct MarqueeText {
  std::string where;
  String text;
};

// Every text a real page gives the marquee: the live status box's state and
// note from each Pi-Star and WPSD status fixture, the station lines and targets
// of the last-heard fixtures, the SvxLink talk groups and heard targets, and
// the broken byte sequences a peer may send.
std::vector<MarqueeText> realMarqueeTexts() {
  std::vector<MarqueeText> texts;
  const std::filesystem::path root = std::string(QUORREL_TEST_SOURCE_DIR) + "/fixtures/dashboards";
  std::vector<std::filesystem::path> files;
  for (const char* dir : {"pistar", "wpsd", "dvswitch", "svxlink"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
      // The huge pages stand for hostile dashboards, not for what a page shows.
      if (entry.is_regular_file() && entry.file_size() < 64 * 1024) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  const String backendBefore = cfg.backend;
  for (const auto& path : files) {
    const std::string dir = path.parent_path().filename().string();
    const std::string name = dir + "/" + path.filename().string();
    const String page = String(stampFixtureTimes(dashboardFixture(name)));
    if ((dir == "pistar" || dir == "wpsd") && path.filename().string().rfind("status", 0) == 0) {
      cfg.backend = dir.c_str();
      resetModeStatuses();
      resetDashboardStatusMarks();
      hotspotStatusText = "";
      parseDashboardStatusHtml(page);
      texts.push_back({name + " state", liveRadioStateText(false, HeardRecord())});
      texts.push_back({name + " note", hotspotNetworkProblemText()});
      texts.push_back({name + " status line", liveStatusText(false, HeardRecord())});
    }
    if (path.extension() == ".json") {
      HeardRecord list[MAX_HEARD];
      int count = 0;
      if (desktopParseHeardList(page.str(), list, count)) {
        for (int i = 0; i < count; ++i) {
          texts.push_back({name + " station", formatCallsignName(list[i].callsign, list[i].name, 0, 0)});
          texts.push_back({name + " target", list[i].targetName.length() > 0 ? list[i].targetName : list[i].target});
        }
      }
    }
    if (dir == "svxlink") {
      SvxlinkDashboardScan scan;
      if (scanSvxlinkDashboardHtml(page, scan)) {
        texts.push_back({name + " default TG", scan.defaultTg});
        texts.push_back({name + " monitored TGs", scan.monitorTgs});
        texts.push_back({name + " active TG", scan.activeTg});
        for (int i = 0; i < scan.heardCount; ++i) texts.push_back({name + " heard target", scan.heard[i].target});
      }
    }
  }
  resetDashboardStatusMarks();
  resetModeStatuses();
  hotspotStatusText = "";
  cfg.backend = backendBefore;
  for (const HostileText& t : hostileTexts())
    texts.push_back({std::string("broken bytes: ") + t.what, String(t.bytes)});
  texts.push_back({"German names", "DL1ABC - J\xC3\xBCrgen M\xC3\xBCller aus K\xC3\xB6ln, \xC3\x84RGER GRO\xC3\x9F"});
  texts.push_back(
      {"Cyrillic", "R1ABC - \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2"});
  texts.push_back({"all the gateways",
                   "DMRGateway stopped, YSFGateway stopped, P25Gateway stopped, NXDNGateway "
                   "stopped, ircDDBGateway stopped, DAPNETGateway stopped, DMR Net stopped"});
  // Each text once.
  std::vector<MarqueeText> unique;
  std::set<std::string> seen;
  for (const MarqueeText& t : texts) {
    if (seen.insert(t.text.str()).second) unique.push_back(t);
  }
  return unique;
}

class MarqueeTest : public UiFrameTest {};

// Each field that scrolls: its width and font. The live page's two boxes
// (and the note beside a short and a long state), the SvxLink talk groups,
// its last-heard line and heard rows; fonts 1 and 4 for good measure.
struct Field {
  const char* what;
  uint8_t font;
  int width;
};

constexpr size_t kScrollingFieldCount = 11;

std::vector<Field> scrollingFields() {
  return {
      {"live status box", 2, 307},
      {"live target box", 2, 308},
      {"note after Listening", 2, 151},
      {"note after TX DMR Slot 2", 2, 79},
      {"SvxLink default TG", 2, 210},
      {"SvxLink monitored TGs", 2, 270},
      {"SvxLink active TG", 2, 180},
      {"SvxLink heard row", 2, 330},
      {"font 1, narrow", 1, 61},
      {"font 4", 4, 250},
      {"SvxLink last-heard line", svxlinkSmallTextFont(), 611},
  };
}

// The texts are read from the fixtures once for every field's test.
const std::vector<MarqueeText>& theRealMarqueeTexts() {
  static const std::vector<MarqueeText> texts = realMarqueeTexts();
  return texts;
}

// One test per field, so that each is an entry of its own.
class MarqueeFieldTest : public MarqueeTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(MarqueeFieldTest, EveryFrameOfEveryRealTextIsDrawnAsTheWholeTextMarqueeDrewIt) {
  const Field f = scrollingFields()[GetParam()];
  cfg.scrollingTextEnabled = true;
  size_t framesCompared = 0;
  for (const MarqueeText& t : theRealMarqueeTexts()) {
    tft.setTextFont(f.font);
    bool moving = false;
    testClockSet(0);
    oracleFrame(t.text, f.width, moving);
    String value = trimSafe(t.text);
    if (value.length() == 0) value = "-";
    const uint32_t cycle = moving ? static_cast<uint32_t>(characterCount(value) + 3) : 1;
    // A full cycle and one step more, where the start comes round again, at
    // any time within a step; then the steps around the 32-bit wrap of millis().
    std::vector<uint32_t> clocks;
    for (uint32_t step = 0; step <= cycle; ++step)
      clocks.push_back(step * SCROLL_TEXT_STEP_MS + step % SCROLL_TEXT_STEP_MS);
    for (uint32_t back : {2u, 1u, 0u}) clocks.push_back(0xFFFFFFFFu - back * SCROLL_TEXT_STEP_MS);
    for (uint32_t now : clocks) {
      testClockSet(now);
      bool oracleMoving = false;
      const String expected = oracleFrame(t.text, f.width, oracleMoving);
      scrollingTextActiveFrame = false;
      const String frame = scrollingTextFrameInCurrentFont(t.text, f.width);
      ASSERT_EQ(frame, expected) << t.where << " in the " << f.what << ", at " << now << " ms";
      ASSERT_EQ(scrollingTextActiveFrame, oracleMoving) << t.where << " in the " << f.what;
      ASSERT_TRUE(drawnByThePage(t.text, f.font, f.width) == drawnByTheOracle(expected, f.width))
          << t.where << " in the " << f.what << ", at " << now << " ms";
      ++framesCompared;
    }
  }
  RecordProperty("frames_compared", static_cast<int>(framesCompared));
}

INSTANTIATE_TEST_SUITE_P(EveryField, MarqueeFieldTest, ::testing::Range<size_t>(0, kScrollingFieldCount));

TEST_F(MarqueeTest, TheRealTextsHoldManyThatScroll) {
  ASSERT_EQ(scrollingFields().size(), kScrollingFieldCount);
  cfg.scrollingTextEnabled = true;
  size_t textsMoving = 0;
  for (const Field& f : scrollingFields()) {
    tft.setTextFont(f.font);
    for (const MarqueeText& t : theRealMarqueeTexts()) {
      bool moving = false;
      testClockSet(0);
      oracleFrame(t.text, f.width, moving);
      textsMoving += moving ? 1 : 0;
    }
  }
  EXPECT_GT(textsMoving, 100u) << "the table must hold texts that scroll";
}

// The same frames, drawn by the page: the live status box with the note of a
// real page scrolls beside its state exactly as the whole-text marquee
// scrolled it, step by step over a full cycle.
TEST_F(MarqueeTest, TheLiveStatusBoxScrollsARealNoteAsBefore) {
  const String state = "MMDVM IDLE";
  const String note = "DMRGateway stopped, YSFGateway stopped";
  tft.setTextFont(2);
  const int boxX = 45, boxY = 304, boxW = 347;
  const int x = boxX + 20;
  const int noteW = max(30, boxW - 40) - tft.textWidth(state + LIVE_STATUS_NOTE_SEPARATOR);
  const int noteX = x + tft.textWidth(state + LIVE_STATUS_NOTE_SEPARATOR);
  for (uint32_t step = 0; step <= characterCount(note) + 3; ++step) {
    testClockSet(step * SCROLL_TEXT_STEP_MS);
    drawLiveStatusValue(boxX, boxY, boxW, state, note, theme.text);
    bool moving = false;
    tft.setTextFont(2);
    const String expected = oracleFrame(note, noteW, moving);
    ASSERT_TRUE(moving);
    EXPECT_TRUE(frameShowsText(expected, 2, 3, noteX, boxY + 24, theme.warn, theme.panel2)) << "step " << step;
  }
}

// A text longer than any a page shows scrolls through its first 1024 bytes,
// cut between two characters, and wraps after a "~" and the gap.
TEST_F(MarqueeTest, ATextPastItsFirst1024BytesScrollsItsStartThenATilde) {
  std::string letters;
  while (letters.size() < 2000) letters += "ABCDEFGHIJ";
  std::string umlauts = "A";  // then two bytes a character: the 1024th byte begins one
  while (umlauts.size() < 1201) umlauts += "\xC3\xBC";
  struct Case {
    const std::string& text;
    uint32_t step;
    const char* frame;
  };
  const Case cases[] = {
      {letters, 0, "ABCDE"},
      {letters, 1019, "JABCD"},
      {letters, 1020, "ABCD~"},
      {letters, 1024, "~   A"},
      {letters, 1028, "ABCDE"},
      {umlauts, 0, "A\xC3\xBC\xC3\xBC"},
      {umlauts, 510, "\xC3\xBC\xC3\xBC~"},
      {umlauts, 512, "~   A"},
      {umlauts, 516, "A\xC3\xBC\xC3\xBC"},
  };
  tft.setTextFont(2);
  for (const Case& c : cases) {
    testClockSet(c.step * SCROLL_TEXT_STEP_MS);
    EXPECT_EQ(scrollingTextFrameInCurrentFont(String(c.text), 60), String(c.frame)) << c.step;
  }
}

// A text a megabyte long (what a WPSD page with a megabyte of gateway error
// pills made of its network note) costs a step about what a real note costs:
// the step reads what the box shows, not the whole text. Measured against a
// real note on this machine, best of a few runs; under AddressSanitizer on a
// loaded machine the windowed step stays within a few times the real one,
// while the whole-text step took 20 000 to 45 000 times as long.
TEST_F(MarqueeTest, AStepWithAMegabyteTextCostsAboutWhatARealTextCosts) {
  std::string huge;
  while (huge.size() < 1024 * 1024) huge += "DMRGateway stopped, ";
  huge += "YSFGateway stopped";
  const String hugeNote = String(huge);
  const String realNote = "DMRGateway stopped, YSFGateway stopped";
  cfg.scrollingTextEnabled = true;

  struct Step {
    const char* what;
    void (*draw)(const String& text);
  };
  const Step steps[] = {
      {"live status box note",
       [](const String& text) { drawLiveStatusValue(45, 304, 347, "MMDVM IDLE", text, theme.text); }},
      {"live target box",
       [](const String& text) { redrawCompactScrollingValueBoxPartial(407, 304, 348, 48, text, theme.text); }},
      {"SvxLink talk group",
       [](const String& text) {
         redrawScrollingTextFieldPartial(text, 280, 398, 270, 34, 2, 0, theme.warn, theme.panel);
       }},
      {"SvxLink last-heard line",
       [](const String& text) {
         redrawScrollingTextFieldPartial(text, 139, 308, 611, 24, svxlinkSmallTextFont(), 0, theme.subtext,
                                         theme.panel2);
       }},
      {"cut, scrolling off",
       [](const String& text) {
         cfg.scrollingTextEnabled = false;
         redrawScrollingTextFieldPartial(text, 280, 398, 270, 34, 2, 0, theme.warn, theme.panel);
         cfg.scrollingTextEnabled = true;
       }},
  };
  // Steps spread over the cycle, far ones included.
  const uint32_t stepsAt[] = {0, 1, 7, 40, 333, 1000, 4093, 52711, 1000003, 7777777};
  // The best of `runs` runs over the steps, in seconds of the test thread's
  // processor time (other work on the machine does not count); a run past giveUpAfter
  // ends there, its time standing as a bound (the whole-text step takes
  // seconds per run).
  const auto bestOf = [&](const Step& s, const String& text, int runs, double giveUpAfter) {
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
      const double start = threadCpuSeconds();
      double took = 0;
      for (uint32_t at : stepsAt) {
        testClockSet(at * SCROLL_TEXT_STEP_MS);
        s.draw(text);
        took = threadCpuSeconds() - start;
        if (took > giveUpAfter) return took;
      }
      best = std::min(best, took);
    }
    return best;
  };
  // Passes widely with the windowed step (about once to twice the real one),
  // fails clearly with the whole-text step (tens of thousands of times).
  const double kMostTimesTheRealStep = 12.0;
  for (const Step& s : steps) {
    bestOf(s, realNote, 2, 1e9);  // warm up
    const double real = bestOf(s, realNote, 7, 1e9);
    const double giveUpAfter = 100 * kMostTimesTheRealStep * real;
    const double megabyte = bestOf(s, hugeNote, 3, giveUpAfter);
    const double ratio = megabyte / real;
    std::printf("[ marquee ] %-24s real text %6.1f us for %zu steps, 1 MiB text %10.1f us: %s%.1f times\n", s.what,
                real * 1e6, std::size(stepsAt), megabyte * 1e6, megabyte > giveUpAfter ? "at least " : "", ratio);
    EXPECT_LT(ratio, kMostTimesTheRealStep) << s.what;
  }
}

}  // namespace
