// The warning services' readers: NINA, NOAA and MeteoAlarm EDR (JSON) and
// the MeteoAlarm Atom feed (XML), on the services' own reply shapes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dashboard_server.h"  // serviceFixture
#include "reply_cost.h"
#include "sources/watch/alert_parse.h"

namespace {

// Fixtures from the alerts folder, as the String the readers take.
String alertsFixture(const char* name) { return String(serviceFixture(std::string("alerts/") + name)); }

// A switched-on filter with a valid point. MeteoAlarmAreaFilter() alone is off, and switched on
// without a point it is the "no position" case below.
MeteoAlarmAreaFilter filterAt(float lat, float lon) {
  MeteoAlarmAreaFilter f;
  f.enabled = true;
  f.pointValid = true;
  f.lat = lat;
  f.lon = lon;
  return f;
}

// The value is trimmed. A blank value, or one that trims to null, adds nothing, not even a
// newline, while a value that only begins with null stays. The label is used untrimmed, and a
// newline goes only between lines.
TEST(AlertDetail, JoinAddsOneLabelledLineOnlyForRealValues) {
  const struct {
    const char* base;
    const char* label;
    const char* value;
    const char* out;
  } cases[] = {
      {"", "Area", "  Hamburg \n", "Area: Hamburg"},      // the first line has no "\n" before it
      {"Area: A", "Event", "Storm", "Area: A\nEvent: Storm"},
      {"Area: A", "Event", " \t ", "Area: A"},            // blank: no line, no newline
      {"Area: A", "Event", "null", "Area: A"},            // a JSON null as the scanners read it
      {"", "Event", " null ", ""},
      {"Area: A", "Event", "nullish", "Area: A\nEvent: nullish"},
      {"x", " Web ", "y", "x\n Web : y"},                 // the label is taken as given
  };
  for (const auto& c : cases) EXPECT_EQ(joinAlertField(c.base, c.label, c.value), c.out) << c.value;
}

// The arguments are the point's latitude and longitude, then two corners given longitude first.
// The box takes either corner order and includes its border, and a point with latitude and
// longitude swapped falls outside.
TEST(AlertArea, BoxHoldsItsBorderWhateverTheCornerOrder) {
  const struct {
    float lat, lon, x1, y1, x2, y2;
    bool inside;
  } cases[] = {
      {50.1f, 8.7f, 8.2f, 49.9f, 8.9f, 50.5f, true},
      {50.1f, 8.7f, 8.9f, 50.5f, 8.2f, 49.9f, true},   // east before west, north before south
      {49.9f, 8.2f, 8.2f, 49.9f, 8.9f, 50.5f, true},   // a corner
      {50.5f, 8.5f, 8.9f, 49.9f, 8.2f, 50.5f, true},   // the northern border
      {50.6f, 8.5f, 8.2f, 49.9f, 8.9f, 50.5f, false},
      {50.1f, 9.0f, 8.2f, 49.9f, 8.9f, 50.5f, false},
      {8.5f, 50.1f, 8.2f, 49.9f, 8.9f, 50.5f, false},  // latitude and longitude swapped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(meteoalarmPointInsideBbox(c.lat, c.lon, c.x1, c.y1, c.x2, c.y2), c.inside)
        << c.lat << "," << c.lon;
  }
}

// Each call reads the next number from pos onward, passing brackets, blanks and commas. A sign and
// an exponent are read, so "+1e1" gives 10.
TEST(AlertArea, NumbersAreReadOneAfterAnother) {
  const std::string text = "[ 8.25,-49.5 , +1e1,.5]";
  size_t pos = 0;
  float v = 0;
  const float expected[] = {8.25f, -49.5f, 10.0f, 5.0f};  // a leading "." is passed over like a comma
  for (float want : expected) {
    ASSERT_TRUE(desktopParseFloatToken(text, pos, v));
    EXPECT_FLOAT_EQ(v, want);
  }
  // At the end a call fails and leaves v at the last number read.
  EXPECT_FALSE(desktopParseFloatToken(text, pos, v));
  EXPECT_FLOAT_EQ(v, 5.0f);

  size_t at = 0;
  v = 7;
  EXPECT_FALSE(desktopParseFloatToken("[-x]", at, v));
  EXPECT_EQ(at, 1u);  // on the sign that began no number
  EXPECT_FLOAT_EQ(v, 7.0f);
}

// The item's fields are found wherever they sit in it. The detail lines follow the order Event,
// Description, Urgency, Effective, Expires.
TEST(NinaReply, DwdWarningReadsItsFieldsFromAnywhereInTheItem) {
  ParsedAlert a;
  ASSERT_TRUE(desktopParseNinaAlertRaw(alertsFixture("nina_dashboard_dwd.json"), a));
  EXPECT_EQ(a.id, "dwd.2.49.0.0.276.0.DWD.PVW.1717056000000.4a1e5c2b.MUL");
  EXPECT_EQ(a.title, "Amtliche WARNUNG vor STURMB\xC3\x96" "EN");  // \u escape decoded
  EXPECT_EQ(a.severity, "Minor");
  // The event code sits under transKeys; the area is an object, so there is no "Area" line.
  EXPECT_EQ(a.detail,
            "Event: BBK-EVC-001\n"
            "Description: Es treten Sturmb\xC3\xB6" "en mit Geschwindigkeiten um 70 km/h auf. \xC3\x9C"
            "ber 800 m H\xC3\xB6he werden Orkanb\xC3\xB6" "en erwartet.\n"
            "Urgency: Immediate\n"
            "Effective: 2024-05-30T11:00:00+02:00\n"
            "Expires: 2024-05-30T20:00:00+02:00");
}

// Without a headline the event becomes the title, and areaDesc wins over area. A null effective is
// still taken, which blocks onset, and as null it makes no line. A null headline reads as "null",
// and an empty one stays empty instead of falling back to the event. NINA shows no sender line,
// and an empty object is found with nothing in it.
TEST(NinaReply, EdgeShapes) {
  const struct {
    const char* name;
    const char* body;
    bool found;
    const char* title;
    const char* detail;
  } cases[] = {
      {"empty array", "[]", false, "", ""},
      {"empty body", "", false, "", ""},
      {"unclosed", "[{\"id\":\"a\",\"headline\":\"x\"", false, "", ""},
      {"no headline: the event", "[{\"id\":\"a\",\"event\":\"Hochwasser\"}]", true, "Hochwasser",
       "Event: Hochwasser"},
      {"plain area", "[{\"headline\":\"H\",\"area\":\"Kreis Kassel\"}]", true, "H", "Area: Kreis Kassel"},
      {"areaDesc before area", "[{\"headline\":\"H\",\"area\":\"B\",\"areaDesc\":\"A\"}]", true, "H", "Area: A"},
      {"null effective hides onset",
       "[{\"headline\":\"H\",\"effective\":null,\"onset\":\"2024-05-30T10:00\",\"expires\":\"E\"}]", true, "H",
       "Expires: E"},
      {"null headline", "[{\"headline\":null,\"event\":\"Sturm\"}]", true, "null", "Event: Sturm"},
      {"empty headline stays", "[{\"headline\":\"\",\"event\":\"Sturm\"}]", true, "", "Event: Sturm"},
      {"no sender line", "[{\"headline\":\"H\",\"senderName\":\"DWD\"}]", true, "H", ""},
      {"nothing at all", "[{}]", true, "", ""},
  };
  for (const auto& c : cases) {
    ParsedAlert a;
    EXPECT_EQ(desktopParseNinaAlertRaw(c.body, a), c.found) << c.name;
    EXPECT_EQ(a.title, c.title) << c.name;
    EXPECT_EQ(a.detail, c.detail) << c.name;
  }
}

// The first feature is read. Its detail lines run Area, Event, Description, Instruction, Urgency,
// Certainty, Effective, Expires, with the sender last.
TEST(NoaaReply, FirstFeatureWithItsSenderLast) {
  ParsedAlert a;
  ASSERT_TRUE(desktopParseNoaaAlertRaw(alertsFixture("noaa_active_two.json"), a));
  EXPECT_EQ(a.id, "https://api.weather.gov/alerts/urn:oid:2.49.0.1.840.0.5e4f1c7d2a9b3e6f8a1c4d7e0b3f6a9c2e5d8b1f.001.1");
  EXPECT_EQ(a.title,
            "Wind Advisory issued January 20 at 1:52PM PST until January 22 at 4:00AM PST by NWS San Francisco CA");
  EXPECT_EQ(a.severity, "Moderate");
  EXPECT_EQ(a.detail,
            "Area: San Francisco Bay Shoreline\n"
            "Event: Wind Advisory\n"
            "Description: * WHAT...South winds 20 to 30 mph with gusts up to 50 mph expected.\n\n"
            "* WHERE...San Francisco Bay Shoreline.\n"
            "Instruction: Use extra caution when driving, especially if operating a high profile vehicle. "
            "Secure outdoor objects.\n"
            "Urgency: Expected\n"
            "Certainty: Likely\n"
            "Effective: 2024-01-20T13:52:00-08:00\n"
            "Expires: 2024-01-21T02:00:00-08:00\n"
            "Sender: NWS San Francisco CA");
}

// Cases with a null body read the fixture of an empty active list. A features key that is not an
// array is passed over for a later one. Area is not read, only areaDesc, and a null effective
// hides onset here too.
TEST(NoaaReply, EdgeShapes) {
  const struct {
    const char* name;
    const char* body;
    bool found;
    const char* detail;
  } cases[] = {
      {"empty features", nullptr, false, ""},
      {"no features", "{\"type\":\"FeatureCollection\",\"title\":\"x\"}", false, ""},
      {"features not an array then one", "{\"features\":{},\"x\":{\"features\":[{\"event\":\"E\"}]}}", true,
       "Event: E"},
      {"area is not read", "{\"features\":[{\"properties\":{\"area\":\"X\",\"event\":\"E\"}}]}", true, "Event: E"},
      {"null effective", "{\"features\":[{\"effective\":null,\"onset\":\"O\",\"senderName\":\"S\"}]}", true,
       "Sender: S"},
  };
  for (const auto& c : cases) {
    ParsedAlert a;
    const String body = c.body ? String(c.body) : alertsFixture("noaa_active_empty.json");
    EXPECT_EQ(desktopParseNoaaAlertRaw(body, a), c.found) << c.name;
    EXPECT_EQ(a.detail, c.detail) << c.name;
  }
}

// With the filter on, the feature whose box holds the position wins: Frankfurt finds the second,
// Hamburg the first, and with the filter off the first is taken. Outside every box nothing is
// found and the error is emptied. Switched on without a point, the read gives the coordinates
// error.
TEST(MeteoAlarmEdrReply, TheFeatureAroundThePositionWins) {
  const String body = alertsFixture("edr_two_features.json");
  const struct {
    const char* name;
    MeteoAlarmAreaFilter filter;
    bool found;
    const char* id;
    const char* error;
  } cases[] = {
      {"Frankfurt: the second", filterAt(50.11f, 8.68f), true, "2.49.0.0.276.0.DWD.PVW.1717056000000.bb22.DEU", ""},
      {"Hamburg: the first", filterAt(53.55f, 10.0f), true, "2.49.0.0.276.0.DWD.PVW.1717056000000.aa11.DEU", ""},
      {"filter off: the first", MeteoAlarmAreaFilter(), true, "2.49.0.0.276.0.DWD.PVW.1717056000000.aa11.DEU", ""},
      {"elsewhere: quiet", filterAt(48.1f, 11.6f), false, "", ""},
      {"no position", [] {
         MeteoAlarmAreaFilter f;
         f.enabled = true;
         return f;
       }(),
       false, "", "MeteoAlarm coordinates missing"},
  };
  for (const auto& c : cases) {
    ParsedAlert a;
    // Set beforehand to show that each read overwrites the error, even with an empty one.
    String error = "earlier";
    EXPECT_EQ(desktopParseMeteoAlarmEdrRaw(body, c.filter, a, error), c.found) << c.name;
    EXPECT_EQ(a.id, c.id) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  ParsedAlert frankfurt;
  String error;
  ASSERT_TRUE(desktopParseMeteoAlarmEdrRaw(body, filterAt(50.11f, 8.68f), frankfurt, error));
  EXPECT_EQ(frankfurt.title, "Amtliche UNWETTERWARNUNG vor ORKANB\xC3\x96" "EN");  // "de" before "en"
  EXPECT_EQ(frankfurt.severity, "Severe");
  EXPECT_EQ(frankfurt.detail,
            "Area: Stadt Frankfurt am Main\n"
            "Description: Es treten Orkanb\xC3\xB6" "en mit Geschwindigkeiten bis 120 km/h auf.\n"
            "Instruction: Halten Sie sich nicht im Freien auf.\n"
            "Onset: 2024-05-30T14:00:00+00:00\n"
            "Expires: 2024-05-30T20:00:00+00:00");
}

// A box of three numbers holds no point, so nothing is found, and that is no error.
TEST(MeteoAlarmEdrReply, EdgeShapes) {
  ParsedAlert a;
  String error;
  EXPECT_FALSE(desktopParseMeteoAlarmEdrRaw(alertsFixture("edr_three_number_bbox.json"), filterAt(50.1f, 8.5f), a,
                                            error));
  EXPECT_EQ(error, "");
  // Without a features array the whole reply is the one feature.
  ASSERT_TRUE(desktopParseMeteoAlarmEdrRaw(
      "{\"identifier\":\"X1\",\"bbox\":[8,49,9,51],\"awareness_type\":\"1; Wind\",\"awareness_level\":\"2; yellow\"}",
      filterAt(50, 8.5f), a, error));
  EXPECT_EQ(a.id, "X1");
  EXPECT_EQ(a.title, "1; Wind");
  EXPECT_EQ(a.severity, "2; yellow");
  // A null title field reads as the text "null" and wins.
  ASSERT_TRUE(desktopParseMeteoAlarmEdrRaw("{\"features\":[{\"headline\":null,\"event\":\"E\"}]}",
                                           MeteoAlarmAreaFilter(), a, error));
  EXPECT_EQ(a.title, "null");
  // An empty features array and an empty reply both find nothing.
  EXPECT_FALSE(desktopParseMeteoAlarmEdrRaw("{\"features\":[]}", filterAt(50, 8), a, error));
  EXPECT_FALSE(desktopParseMeteoAlarmEdrRaw("", MeteoAlarmAreaFilter(), a, error));
}

// Plain values are trimmed, numbers come as their text and null as "null". From an object, "de"
// wins over "en", "en-GB" is taken when those are absent, and then "value". Other languages,
// arrays and a missing key give an empty text.
TEST(MeteoAlarmEdrReply, TextFieldsTakeAPlainValueOrALanguage) {
  const struct {
    const char* feature;
    const char* out;
  } cases[] = {
      {"{\"k\":\"  plain \"}", "plain"},
      {"{\"k\":12.5}", "12.5"},
      {"{\"k\":null}", "null"},
      {"{\"k\":{\"en\":\"English\",\"de\":\"Deutsch\"}}", "Deutsch"},
      {"{\"k\":{\"fr\":\"x\",\"en-GB\":\"British\"}}", "British"},
      {"{\"k\":{\"value\":\" v \"}}", "v"},
      {"{\"k\":{\"fr\":\"x\"}}", ""},
      {"{\"k\":[\"a\"]}", ""},
      {"{\"other\":\"x\"}", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktopMeteoAlarmStringField(c.feature, "k"), c.out) << c.feature;
}

// The element is matched by its local name after any prefix, with the opening tag in any case, but
// the closing tag must match as written. Comments and processing instructions are skipped, and a
// longer name that starts the same is passed. The content runs to the first matching closing tag,
// so a self-closing tag reaches to the next closing one. A blank after "<" means no name, and a
// stray closing tag is passed.
TEST(AtomXml, ElementsAreFoundByLocalNameInAnyCase) {
  const struct {
    const char* xml;
    const char* name;
    bool found;
    const char* content;
  } cases[] = {
      {"<a><cap:event>E</cap:event></a>", "event", true, "E"},
      {"<CAP:EVENT>E</CAP:EVENT>", "event", true, "E"},
      {"<CAP:EVENT>E</cap:event>", "event", false, ""},  // closing tag as written, not folded
      {"<!-- x --><?pi y?><event a=\"1\">E</event>", "event", true, "E"},
      {"<eventful>X</eventful><event>E</event>", "event", true, "E"},
      {"<event>E", "event", false, ""},
      {"<event>E</event2><event>F</event>", "event", true, "E</event2><event>F"},
      {"<event/><x/></event>", "event", true, "<x/>"},   // self-closing: up to the next closing tag
      {"<event\n type='x'>E</event>", "event", true, "E"},
      {"< event>E</event>", "event", false, ""},         // no name
      {"</event><event>E</event>", "event", true, "E"},
      // A "<" inside the name of the one before: the longer name ends the same way and is found first.
      {"<<a:event>E</a:event>", "event", false, ""},
      {"<x<event>E</event>", "event", true, "E"},
  };
  for (const auto& c : cases) {
    // Start and end begin at -5 so a found range must set both.
    int start = -5, end = -5;
    const std::string xml = c.xml;
    EXPECT_EQ(xmlFindElementRangeByLocalName(xml, c.name, 0, -1, start, end), c.found) << c.xml;
    if (c.found) {
      EXPECT_EQ(xml.substr(start, end - start), c.content) << c.xml;
    }
  }
  // The range limits the search: an element closing past `to` is not found.
  const std::string xml = "<entry><id>1</id></entry><id>2</id>";
  int start = 0, end = 0;
  ASSERT_TRUE(xmlFindElementRangeByLocalName(xml, "entry", 0, -1, start, end));
  // Searching inside the entry's range finds the first id; searching from the entry's end onward
  // finds the second.
  EXPECT_EQ(xmlExtractFirstTextByLocalName(xml, "id", start, end), "1");
  EXPECT_EQ(xmlExtractFirstTextByLocalName(xml, "id", end, -1), "2");
  EXPECT_FALSE(xmlFindElementRangeByLocalName(xml, "id", 0, 11, start, end));  // "</id>" ends past 11
  // Names are tried in order until one gives text. "ID" finds the id element because names match
  // in any case.
  const char* names[] = {"missing", "ID"};
  EXPECT_EQ(xmlExtractFirstNonEmptyByLocalNames(xml, 0, -1, names, 2), "1");
}

// Cleaning drops CDATA markers, turns br tags and line breaks into blanks, and folds and trims
// runs of blanks. It decodes doubly and triply escaped entities, removes the tags that decoding
// uncovers, and leaves an ampersand that starts no entity as it is.
TEST(AtomXml, TextIsCleanedOfMarkupEntitiesAndLineBreaks) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<![CDATA[Gewitter.<br/>Starkregen m&#246;glich.]]>", "Gewitter. Starkregen m\xC3\xB6glich."},
      {"  Line one\r\n\tline   two  ", "Line one line two"},
      {"Say &amp;quot;hi&amp;quot;", "Say \"hi\""},   // doubly escaped quote
      {"&#252;&#220;&#223;&#228;&#196;&#214;&#246;", "\xC3\xBC\xC3\x9C\xC3\x9F\xC3\xA4\xC3\x84\xC3\x96\xC3\xB6"},
      {"a &lt;b&gt;bold&lt;/b&gt; &apos;c&apos;", "a bold 'c'"},
      {"]<![CDATA[]>x", "x"},  // taking the openers out joins a "]]>" that goes too
      {"a &amp;amp;lt; b", "a < b"},
      {"&&#228;&&", "&\xC3\xA4&&"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlCleanExtractedText(c.in), c.out) << c.in;
  // One call of the basic decoder already turns "&amp;lt;" into "<".
  EXPECT_EQ(xmlDecodeBasicEntities("&amp;lt;x&gt; &quot;"), "<x> \"");
}

// The first entry is read, its event giving the title ahead of the Atom title; an empty feed finds
// no warning.
TEST(AtomFeed, FirstEntryWithUpperCaseCapTags) {
  ParsedAlert a;
  ASSERT_TRUE(desktopParseMeteoAlarmAtomRaw(alertsFixture("meteoalarm_atom_germany.xml"), a));
  EXPECT_EQ(a.id, "2.49.0.0.276.0.DWD.PVW.1717070400000.d4e5f6.MUL");
  EXPECT_EQ(a.title, "Moderate thunderstorm warning");  // the event before the Atom title
  EXPECT_EQ(a.severity, "Moderate");
  EXPECT_EQ(a.detail,
            "Area: Kreis F\xC3\xBCrstenfeldbruck\n"
            "Event: Moderate thunderstorm warning\n"
            "Urgency: Immediate\n"
            "Certainty: Likely\n"
            "Effective: 2024-05-30T12:00:00+00:00\n"
            "Expires: 2024-05-30T18:00:00+00:00");
  EXPECT_FALSE(desktopParseMeteoAlarmAtomRaw(alertsFixture("meteoalarm_atom_empty.xml"), a));
}

// A summary becomes the detail with its lines joined, and content serves when there is no summary.
// With no title text at all the title is "MeteoAlarm warning". The headline comes before the event
// and the title, and a title equal to the severity gives way to an event when there is one.
// awareness_level serves as severity and onset as Effective, with Sender and Web closing the
// detail.
TEST(AtomFeed, EntryShapes) {
  const struct {
    const char* name;
    const char* entry;
    const char* id;
    const char* title;
    const char* severity;
    const char* detail;
  } cases[] = {
      {"summary only: its lines joined",
       "<entry><id>u1</id><title>Yellow</title><summary><![CDATA[Wind.<br/>Rain.]]></summary></entry>", "u1",
       "Yellow", "", "Wind. Rain."},
      {"content when no summary", "<entry><content type=\"html\">&lt;p&gt;Text&lt;/p&gt;</content></entry>", "",
       "MeteoAlarm warning", "", "Text"},
      {"headline first", "<entry><title>T</title><cap:event>E</cap:event><cap:headline>H</cap:headline></entry>", "",
       "H", "", "Event: E"},
      {"title equal to the severity", "<entry><title>Severe</title><severity>Severe</severity></entry>", "", "Severe",
       "Severe", ""},
      {"title equal to the severity, with an event",
       "<entry><title>Severe</title><severity>Severe</severity><event>Storm</event></entry>", "", "Storm", "Severe",
       "Event: Storm"},
      {"title from the summary", "<entry><summary>Only a summary</summary></entry>", "", "Only a summary", "",
       "Only a summary"},
      {"nothing at all", "<entry></entry>", "", "MeteoAlarm warning", "", ""},
      {"awareness level as severity; onset for effective; web last",
       "<entry><awareness_level>2; yellow</awareness_level><onset>O</onset><web>https://w</web>"
       "<senderName>DWD</senderName></entry>",
       "", "MeteoAlarm warning", "2; yellow", "Effective: O\nSender: DWD\nWeb: https://w"},
      {"escaped quote in the description",
       "<entry><cap:description>Call &amp;quot;112&amp;quot;</cap:description></entry>", "", "MeteoAlarm warning",
       "", "Description: Call \"112\""},
  };
  // Each entry is wrapped in a feed element before reading.
  for (const auto& c : cases) {
    ParsedAlert a;
    ASSERT_TRUE(desktopParseMeteoAlarmAtomRaw(String("<feed>") + c.entry + "</feed>", a)) << c.name;
    EXPECT_EQ(a.id, c.id) << c.name;
    EXPECT_EQ(a.title, c.title) << c.name;
    EXPECT_EQ(a.severity, c.severity) << c.name;
    EXPECT_EQ(a.detail, c.detail) << c.name;
  }
  ParsedAlert a;
  EXPECT_FALSE(desktopParseMeteoAlarmAtomRaw("<feed><entry><id>x</id></feed>", a));  // entry never closed
}

// The first entry comes after more than three megabytes of feed and is still found whole, its
// detail starting with the area line.
TEST(AtomFeed, LateFirstEntryOfAThreeMegabyteFeed) {
  const String feed = alertsFixture("meteoalarm_atom_3mb_late.xml");
  ASSERT_GT(feed.length(), 3u * 1024 * 1024);
  ParsedAlert a;
  ASSERT_TRUE(desktopParseMeteoAlarmAtomRaw(feed, a));
  EXPECT_EQ(a.id, "2.49.0.0.276.0.BSH.1717070400000.first.MUL");
  EXPECT_EQ(a.title, "Severe coastal storm surge warning");
  EXPECT_EQ(a.severity, "Severe");
  EXPECT_EQ(a.detail.indexOf("Area: Kreis Ostholstein\n"), 0);
}

// Whether the text is made of whole UTF-8 characters only.
bool wholeUtf8(const String& text) {
  const std::string& s = text.str();
  for (size_t i = 0; i < s.size();) {
    // F0 to F4 lead three continuation bytes, E0 to EF two, C2 to DF one, and bytes below 80 stand
    // alone. 80 to C1, and anything above F4, cannot lead.
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t more = 0;
    if (lead > 0xF4) {
      return false;
    } else if (lead >= 0xF0) {
      more = 3;
    } else if (lead >= 0xE0) {
      more = 2;
    } else if (lead >= 0xC2) {
      more = 1;
    } else if (lead >= 0x80) {
      return false;
    }
    // The character needs more + 1 bytes from i, so fewer left means it was cut.
    if (s.size() - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      // A continuation byte has 10 as its top two bits.
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

// The keep is a byte count. A text that fits is returned untouched; a longer one loses its leading
// white space and is cut back to the last whole character, a broken sequence counting as one. Past
// the keep, the text counts as the popup folds it: &nbsp; and other blanks make one space, CRs go,
// and line feeds stay at most two with no blank beside them. For example, "ab" plus 3000 blanks
// plus "cd" folds to "ab cd", and 4 bytes keep "ab c".
TEST(AlertTextKept, CutWhereACharacterEndsAndNeverInsideABlank) {
  const std::string twoByte = "\xC3\xB6", threeByte = "\xE2\x80\x93", fourByte = "\xF0\x9F\x8C\x80";
  const struct {
    const char* name;
    std::string text;
    size_t keep;
    std::string kept;
  } cases[] = {
      {"short: whole, blanks and all", "  Sturm  ", 9, "  Sturm  "},
      {"just the keep", "abcdef", 6, "abcdef"},
      {"ASCII", "abcdefgh", 5, "abcde"},
      {"after a whole two-byte character", "ab" + twoByte + "cd", 4, "ab" + twoByte},
      {"inside a two-byte character", "abc" + twoByte + "d", 4, "abc"},
      {"inside a three-byte character", "a" + threeByte + threeByte, 6, "a" + threeByte},
      {"inside a four-byte character, after its first byte", "x" + fourByte + fourByte, 6, "x" + fourByte},
      {"inside a four-byte character, after its second byte", "x" + fourByte + fourByte, 7, "x" + fourByte},
      {"inside a four-byte character, after its third byte", "x" + fourByte + fourByte, 8, "x" + fourByte},
      {"a broken sequence is one character", std::string("ab\xC3") + "cdef", 3, "ab\xC3"},
      {"leading white space goes when cut", " \r\n\t abcdefgh", 4, "abcd"},
      {"leading white space goes, the rest fits", "   \nabcd", 4, "abcd"},
      // A longer text is kept as the popup folds it, and cut by what that leaves.
      {"a blank counts one byte", "abc&nbsp;def", 6, "abc de"},
      {"nor a blank at the end", "abcd&nbsp;", 5, "abcd"},
      {"a whole blank is folded", "ab&nbsp;cdef", 8, "ab cdef"},
      {"a run of blanks across the keep", "ab" + std::string(3000, ' ') + "cd", 4, "ab c"},
      {"blanks of every kind", std::string("a \t&nbsp;\r \t") + "b" + std::string(99, '\t') + "c", 4, "a b "},
      {"line feeds as at most two", "a" + std::string(500, '\n') + "bc", 4, "a\n\nb"},
      {"no blank beside a line feed", std::string("a \r\n&nbsp;\n\t b"), 6, "a\n\nb"},
      {"CRs go", "a" + std::string(500, '\r') + "bcd", 3, "abc"},
      {"a character after a run", "x" + std::string(900, ' ') + fourByte + fourByte, 7, "x " + fourByte},
      {"an ampersand of nothing else stays", "ab&x", 3, "ab&"},
      {"nor a blank's start that is no blank", "ab&nbspx", 6, "ab&nbs"},
  };
  for (const auto& c : cases) EXPECT_EQ(keptAlertText(String(c.text), c.keep).str(), c.kept) << c.name;
}

// A warning whose headline and description run to megabytes is kept at what
// the toast can show, in whole characters; the real replies keep theirs whole.
TEST(AlertTextKept, EveryServiceKeepsAMegabyteWarningToWhatTheToastShows) {
  const std::string unit = std::string("B\xC3\xB6") + "en \xE2\x80\x93 ";  // two- and three-byte characters
  const struct {
    const char* name;
    const char* fixture;
    const char* headlineAfter;
    const char* descriptionAfter;
    const char* descriptionLabel;
    std::function<bool(const String&, ParsedAlert&)> read;
  } kinds[] = {
      {"NINA", "nina_dashboard_dwd.json", "\"headline\": \"", "\"description\": \"",
       "Description: ", [](const String& reply, ParsedAlert& a) { return desktopParseNinaAlertRaw(reply, a); }},
      {"NOAA", "noaa_active_two.json", "\"headline\": \"", "\"description\": \"",
       "Description: ", [](const String& reply, ParsedAlert& a) { return desktopParseNoaaAlertRaw(reply, a); }},
      {"MeteoAlarm EDR", "edr_two_features.json", "\"headline\": {\"de\": \"", "\"description\": {\"de\": \"",
       "Description: ",
       [](const String& reply, ParsedAlert& a) {
         String error;
         return desktopParseMeteoAlarmEdrRaw(reply, MeteoAlarmAreaFilter(), a, error);
       }},
      // The feed's event is its title and its "Event" line.
      {"MeteoAlarm Atom", "meteoalarm_atom_germany.xml", "<cap:event>", "<cap:event>",
       "Event: ", [](const String& reply, ParsedAlert& a) { return desktopParseMeteoAlarmAtomRaw(reply, a); }},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string real = serviceFixture(std::string("alerts/") + k.fixture);
    ParsedAlert whole;
    ASSERT_TRUE(k.read(String(real), whole));
    EXPECT_LT(whole.title.length() * 8, ALERT_TITLE_KEEP_BYTES) << "a real headline is far below the keep";
    EXPECT_LT(whole.detail.length() * 8, ALERT_BODY_KEEP_BYTES) << "a real detail is far below the keep";

    // The description grows by 4 MiB first, then the headline by 3 MiB within the grown reply. For
    // the Atom feed both runs go after the same event tag.
    std::string reply = grownReply(real, k.descriptionAfter, unit, real.size() + 4 * 1024 * 1024);
    reply = grownReply(reply, k.headlineAfter, unit, reply.size() + 3 * 1024 * 1024);
    ParsedAlert a;
    ASSERT_TRUE(k.read(String(reply), a));
    EXPECT_EQ(a.id, whole.id);
    EXPECT_EQ(a.severity, whole.severity);
    const struct {
      const String& text;
      size_t keep;
      std::string start;
    } texts[] = {{a.title, ALERT_TITLE_KEEP_BYTES, unit + unit},
                 {a.detail, ALERT_BODY_KEEP_BYTES, std::string(k.descriptionLabel) + unit + unit}};
    for (const auto& t : texts) {
      EXPECT_LE(t.text.length(), t.keep);
      // length + 4 > keep means at most three bytes short, the most that cutting back a four-byte
      // character can leave.
      EXPECT_GT(t.text.length() + 4, t.keep) << "no more than a character short of the keep";
      EXPECT_TRUE(wholeUtf8(t.text));
      EXPECT_NE(t.text.indexOf(t.start.c_str()), -1) << t.start;
    }
  }
  // The other real replies are far below the keep as well.
  for (const char* name : {"nina_dashboard_mowas.json", "meteoalarm_atom_3mb_late.xml"}) {
    ParsedAlert a;
    const String reply = alertsFixture(name);
    // The first letter of the name picks the NINA reader; the other fixture is the Atom feed.
    ASSERT_TRUE(name[0] == 'n' ? desktopParseNinaAlertRaw(reply, a) : desktopParseMeteoAlarmAtomRaw(reply, a));
    EXPECT_LT(a.title.length() * 8, ALERT_TITLE_KEEP_BYTES) << name;
    EXPECT_LT(a.detail.length() * 8, ALERT_BODY_KEEP_BYTES) << name;
  }
}

// However a warning service fills its reply, reading it costs about what the
// same reply costs with a long text in its warning. A search for each key that
// stops at every quote (as std::string::find stops at each byte equal to the
// name's first) pays a run of quotes once per key, some ten times the padded
// reply; a library search per key that passes such a run in one call costs
// the keys times a fast pass, about twice, and is not told from one walk here.
// The features a position filter drops cost a short walk each, as the one it keeps costs its reading.
TEST(JsonWarningReplies, NoShapeCostsMoreThanALongWarning) {
  // Each reader names its fixture, where the description is padded, where runs are placed, the
  // keys and pieces it knows, and a read that drops its result.
  struct Reader {
    const char* name;
    const char* fixture;
    const char* padAfter;
    std::vector<std::string> runAfter;
    std::vector<std::string> own;
    std::function<void(const String&)> read;
  };
  const Reader readers[] = {
      {"NINA", "alerts/nina_dashboard_dwd.json", "\"description\": \"", {"\"data\": {", "\"description\": \""},
       {"\"id\":", "\"headline\":", "\"event\":", "\"severity\":", "\"areaDesc\":", "\"area\":", "\"description\":",
        "\"instruction\":", "\"urgency\":", "\"certainty\":", "\"effective\":", "\"onset\":", "\"expires\":",
        "\"id\":\"", "{}"},
       [](const String& reply) {
         ParsedAlert a;
         desktopParseNinaAlertRaw(reply, a);
       }},
      {"NOAA", "alerts/noaa_active_two.json", "\"description\": \"", {"\"features\": [", "\"properties\": {"},
       {"\"features\":", "\"id\":", "\"headline\":", "\"event\":", "\"areaDesc\":", "\"senderName\":",
        "\"description\":", "\"effective\":", "\"id\":\"", "{}"},
       [](const String& reply) {
         ParsedAlert a;
         desktopParseNoaaAlertRaw(reply, a);
       }},
      {"MeteoAlarm EDR", "alerts/edr_two_features.json", "\"description\": {\"de\": \"Es treten ",
       {"\"features\": [", "\"properties\": {", "\"awareness_type\": \"1; Wind\","},
       {"\"features\":", "\"bbox\":", "\"bbox\":[", "\"id\":", "\"headline\":", "\"title\":", "\"area\":",
        "\"description\":", "{\"de\":", "\"de\":", "{}", "{\"bbox\":[1,2,3,4]},", "{\"a\":1},"},
       [](const String& reply) {
         ParsedAlert a;
         String error;
         desktopParseMeteoAlarmEdrRaw(reply, filterAt(50.11f, 8.68f), a, error);
       }},
  };
  // Every JSON reader goes through the same check, without setting a bound of its own.
  for (const Reader& r : readers) {
    SCOPED_TRACE(r.name);
    ReplyCostCase c;
    c.real = serviceFixture(r.fixture);
    c.padAfter = r.padAfter;
    c.runAfter = r.runAfter;
    c.own = r.own;
    c.read = r.read;
    expectNoShapeCostlierThanPadded(c);
  }
}

// The Atom reader is checked like the JSON readers, padded after its event tag, with tags, CDATA
// markers and entities among the pieces it knows.
TEST(AtomFeed, NoShapeCostsMoreThanALongWarning) {
  ReplyCostCase c;
  c.real = alertsFixture("meteoalarm_atom_germany.xml").str();
  c.padAfter = "<cap:event>";
  c.runAfter = {"<entry>", "<cap:event>"};
  c.own = {"<entry>", "<cap:event>", "</cap:event>", "<event>", "</", "<x:", "<id>", "</id>", "<>", "<e/>",
           "<![CDATA[", "]]>", "&amp;", "&x;", "&#", "e", "i", "s", "a"};
  c.read = [](const String& reply) {
    ParsedAlert a;
    desktopParseMeteoAlarmAtomRaw(reply, a);
  };
  // Plain text passes under a library search, markup costs a look at each tag.
  c.walk = lookAtMarkup;
  c.bound = 8.0;
  expectNoShapeCostlierThanPadded(c);
}

}  // namespace
