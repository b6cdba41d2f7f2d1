/*
 * Tests the web form helpers in isolation: HTML and JSON escaping, hex nibble and hex form-value
 * decoding, brief "ago" texts for millisecond stamps, and the HTML builders for text, checkbox,
 * colour and select rows. The age and select tests run on SketchStateTest, because their helpers
 * read the test clock or `cfg`. The other tests are plain functions of their arguments.
 */
#include <gtest/gtest.h>

#include <Arduino.h>

#include "../state/state_fixture.h"
#include "manual_clock.h"
#include "web/form_kit.h"

namespace {

TEST(FormKitTest, HtmlEscapeTurnsEveryMarkupCharacterIntoAReference) {
  EXPECT_EQ(htmlEscape("a<b & \"c\" 'd'"), "a&lt;b &amp; &quot;c&quot; &#39;d&#39;");
  // "&" goes first, so a reference already in the text is shown as typed.
  EXPECT_EQ(htmlEscape("&lt;"), "&amp;lt;");
  // A quote-closing script injection comes out as inert text.
  EXPECT_EQ(htmlEscape("'><script>x</script>"), "&#39;&gt;&lt;script&gt;x&lt;/script&gt;");
  EXPECT_EQ(htmlEscape("Caf\xC3\xA9"), "Caf\xC3\xA9");  // UTF-8 bytes pass as they are
  EXPECT_EQ(htmlEscape(""), "");
}

TEST(FormKitTest, JsonEscapeKeepsTheWritersRules) {
  // The configuration writer's escape: two-character forms, other control bytes as \u00XX.
  EXPECT_EQ(jsonEscape(String(std::string("q\"b\\t\t\x01", 7))), "q\\\"b\\\\t\\t\\u0001");
  EXPECT_EQ(jsonEscape("line\r\nnext"), "line\\r\\nnext");
}

TEST(FormKitTest, HexNibblesOfEitherCase) {
  const struct {
    char c;
    int value;
  } cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
               {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {' ', -1}, {'\0', -1}};
  for (const auto& c : cases) EXPECT_EQ(hexNibbleValue(c.c), c.value) << c.c;
}

TEST(FormKitTest, HexFormValuesDecodeWholeOrNotAtAll) {
  const struct {
    const char* hex;
    std::string bytes;
  } cases[] = {
      {"414243", "ABC"},
      {"4a4B", "JK"},
      {"436166c3a9", "Caf\xC3\xA9"},
      {"70267373", "p&ss"},
      {"410042", std::string("A\0B", 3)},  // a zero byte is kept
      {"414", ""},                         // odd length
      {"", ""},
      {"41zz", ""},  // one bad pair rejects the whole value
      {"zz41", ""},
      {"41 42", ""},
  };
  // Any failure gives an empty result: an odd length, a non-hex pair or a space. An empty input
  // also gives empty, so the two cannot be told apart.
  for (const auto& c : cases) EXPECT_EQ(decodeHexFormValue(c.hex).str(), c.bytes) << c.hex;
}

class FormAgeTest : public SketchStateTest {};

TEST_F(FormAgeTest, AgesRoundDownToTheirUnit) {
  // Each stamp below is taken before the clock wraps and read after it.
  const uint32_t now = 0xFFFFF000u;  // just below the wrap: ages still come out right
  const struct {
    uint32_t age;
    const char* text;
  } cases[] = {{0, "Just now"},        {999, "Just now"},       {1000, "1s ago"},
               {59999, "59s ago"},     {60000, "1m ago"},       {3599999, "59m ago"},
               {3600000, "1h ago"},    {86399999, "23h ago"},   {86400000, "1d ago"},
               {2 * 86400000u + 5, "2d ago"}};
  for (const auto& c : cases) {
    // 0xFFFFF000 + 0x2000 wraps to 0x1000. For an age of 86400000, the stamp lies before the wrap,
    // so the age comes out right only with unsigned subtraction.
    testClockSet(now + 0x2000u);  // past the wrap
    EXPECT_EQ(formatMillisAgoBrief(now + 0x2000u - c.age), c.text) << c.age;
  }
  // Stamp 0 is a special case. At clock 0x1000 it would otherwise read as "4s ago".
  EXPECT_EQ(formatMillisAgoBrief(0), "Never");
}

TEST(FormKitRowsTest, FormRowEscapesValueAndPlaceholderAndOmitsAnEmptyPlaceholder) {
  EXPECT_EQ(formRow("Host", "pistar_host", "a'b<c>", "text", "x\"y"),
            "<div class='form-row'><label for='pistar_host'>Host</label><input type='text' "
            "id='pistar_host' name='pistar_host' value='a&#39;b&lt;c&gt;' "
            "placeholder='x&quot;y'></div>");
  // With an empty placeholder, the attribute is left out entirely.
  EXPECT_EQ(formRow("Pass", "p", "", "password", ""),
            "<div class='form-row'><label for='p'>Pass</label><input type='password' id='p' "
            "name='p' value=''></div>");
}

TEST(FormKitRowsTest, CheckboxRowsPostOneAndCarryAnEscapedHint) {
  // Unchecked means no `checked` attribute. An empty hint means no mini-note div.
  const String off = checkboxRow("Flip", "flip_screen", false, "");
  EXPECT_EQ(off.indexOf("checked"), -1);
  EXPECT_EQ(off.indexOf("mini-note"), -1);
  EXPECT_NE(off.indexOf("name='flip_screen' value='1'>Enable</label>"), -1);
  const String on = checkboxRow("Flip", "flip_screen", true, "a < b");
  EXPECT_NE(on.indexOf("value='1' checked>"), -1);
  EXPECT_NE(on.indexOf(">a &lt; b</div>"), -1);
}

TEST(FormKitRowsTest, ColorRowPostsOnlyTheTextFieldWhichThePickerFills) {
  const String row = colorRow("Accent", "accent", "#35C2FF");
  EXPECT_NE(row.indexOf("type='color' id='accent_picker' value='#35C2FF'"), -1);
  EXPECT_NE(row.indexOf("document.getElementById('accent').value=this.value"), -1);
  EXPECT_NE(row.indexOf("type='text' id='accent' name='accent' value='#35C2FF'"), -1);
  // The picker has no name and only writes into the text field, so one value is posted per colour.
  EXPECT_EQ(row.indexOf("name='accent_picker'"), -1);
}

class FormKitStateTest : public SketchStateTest {};

TEST_F(FormKitStateTest, BackendSelectMarksTheCanonicalChoice) {
  const struct {
    const char* current;
    const char* selected;
  } cases[] = {{"wpsd", "WPSD"}, {" WPSD ", "WPSD"}, {"pistar", "Pi-Star"}, {"", "Pi-Star"},
               {"other", "Pi-Star"}};
  for (const auto& c : cases) {
    const String row = selectRow("Backend", "backend", c.current);
    // Trimmed and case-insensitive. An empty or unknown value falls back to Pi-Star.
    EXPECT_NE(row.indexOf(String("value='") + c.selected + "' selected"), -1) << c.current;
    // Exactly one option is marked; the check above ensures the mark is present.
    EXPECT_EQ(row.indexOf("selected"), row.lastIndexOf("selected")) << c.current;
  }
}

TEST_F(FormKitStateTest, StartPageRowOffersOnlyEnabledSources) {
  cfg.startPageAfterBoot = "aprs_live";
  cfg.aprsEnabled = true;
  // With every argument false, aprs_live is not offered even though cfg.aprsEnabled is true. The
  // saved choice therefore falls back to mmdvm_live, which is the first option.
  String row = startPageAfterBootSelectRow(false, false, false, false, false, false);
  EXPECT_EQ(row.indexOf("<option"), row.indexOf("<option value='mmdvm_live' selected>"));
  EXPECT_NE(row.indexOf("<option value='mmdvm_last'>"), -1);
  EXPECT_EQ(row.indexOf("aprs_live"), -1);
  EXPECT_EQ(row.indexOf("dvswitch"), -1);

  cfg.dvswitchEnabled = true;
  row = startPageAfterBootSelectRow(true, true, true, true, true, true);
  EXPECT_NE(row.indexOf("<option value='aprs_live' selected>APRS WATCH</option>"), -1);
  for (const char* value : {"dvswitch_live", "dvswitch_last", "svxlink_live", "svxlink_last",
                            "weather_live", "hamqsl_live", "adsb_live", "screen_mirror"}) {
    EXPECT_NE(row.indexOf(String("value='") + value + "'"), -1) << value;
  }
}

}  // namespace
