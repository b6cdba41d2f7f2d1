#pragma once
// Readers of the warning services' replies: the NINA dashboard, the NOAA
// active alerts and the MeteoAlarm EDR locations (JSON, read with the flat
// scanners), and the MeteoAlarm Atom feed (a tolerant XML reader). Each picks
// one warning and gives it as text; none touches the toast or the network.

#include <Arduino.h>

#include <initializer_list>
#include <string>
#include <vector>

// One warning as the toast shows it: the detail holds "Label: value" lines
// separated by "\n". The readers keep its texts to what the toast can show.
struct ParsedAlert {
  String id;
  String title;
  String detail;
  String severity;
};

// What the toast can ever show of a warning's texts, in bytes of the text as
// the popup folds it (ShownTextFold): they are kept to this when the warning
// is read, so that no redraw goes through more. The popup draws them in font
// 2, 12 px a glyph: two lines of the headline, 690 px wide, and at most 180
// lines of its body (the severity line, then the detail), 650 px wide. A
// glyph shows at most one character of four bytes, and a line's break takes
// at most two (a run of line feeds as the popup folds it). Two lines more keep
// the words after the last line that can show, which decide where that line breaks.
constexpr int ALERT_POPUP_GLYPH_W = 12;
constexpr size_t alertKeepBytes(int lines, int width) {
  return static_cast<size_t>(lines + 2) * (static_cast<size_t>(width / ALERT_POPUP_GLYPH_W) * 4 + 2);
}
constexpr size_t ALERT_TITLE_KEEP_BYTES = alertKeepBytes(2, 690);
constexpr size_t ALERT_BODY_KEEP_BYTES = alertKeepBytes(180, 650);

// The text as the toast keeps it: whole when it has at most keepBytes bytes;
// else folded as the popup folds it and cut to keepBytes where the display
// ends a character.
String keptAlertText(const String& text, size_t keepBytes);
// The headline, the severity and the detail of a warning so kept.
void keepShowableAlertTexts(ParsedAlert& alert);

// base with one more detail line "label: value"; base itself when the trimmed
// value is empty or "null" (a JSON null as the scanners read it).
String joinAlertField(const String& base, const String& label, const String& value);
// The same lines gathered and joined once: a long value is copied once, not
// again with every line after it. The values are referred to, not copied, so
// they must outlive text().
class AlertDetailLines {
 public:
  void add(const char* label, const String& value);
  // The lines joined, as keptAlertText keeps them with ALERT_BODY_KEEP_BYTES:
  // a long value is read and copied no further than that.
  String text() const;

 private:
  struct Line {
    const char* label;
    const char* value;
    size_t length;
  };
  std::vector<Line> lines_;
};
// The box in GeoJSON order (longitude, latitude, longitude, latitude), its
// corners in either order; the border counts as inside.
bool meteoalarmPointInsideBbox(float lat, float lon, float x1, float y1, float x2, float y2);

// NINA: the first warning of the dashboard's array. False when there is none.
bool desktopParseNinaAlertRaw(const String& body, ParsedAlert& out);
// NOAA: the first feature of the collection. False without a features array
// or with an empty one.
bool desktopParseNoaaAlertRaw(const String& body, ParsedAlert& out);

// Where an EDR warning must lie: with `enabled`, its bbox holds the point;
// without a valid point no feature qualifies.
struct MeteoAlarmAreaFilter {
  bool enabled = false;
  bool pointValid = false;
  float lat = 0;
  float lon = 0;
};
constexpr char METEOALARM_COORDINATES_MISSING[] = "MeteoAlarm coordinates missing";

// The next number from pos (anything but a digit or sign before it is skipped);
// pos moves past it. False at the end of the text or where no number reads.
bool desktopParseFloatToken(const std::string& text, size_t& pos, float& out);
// Whether one EDR feature passes the filter; a filter without its point sets
// errorOut to METEOALARM_COORDINATES_MISSING.
bool desktopMeteoAlarmBboxContainsPoint(const std::string& feature, const MeteoAlarmAreaFilter& filter,
                                        String& errorOut);
// A plain value of the key, else the first language or text member of the
// object it holds (de, de-DE, en, en-GB, name, text, value, areaDesc); trimmed.
String desktopMeteoAlarmStringField(const std::string& feature, const char* key);
// MeteoAlarm EDR: the first feature inside the filter's area. False when none
// is; errorOut is then empty (a quiet area) or the missing-coordinates text.
bool desktopParseMeteoAlarmEdrRaw(const String& body, const MeteoAlarmAreaFilter& filter, ParsedAlert& out,
                                  String& errorOut);

// The tolerant XML reader of the Atom feed. Positions are byte offsets; a
// negative `to`, or one past the end, means the end of the text.
// The content range [start, end) of the first element in [from, to) whose
// local name (the part after any prefix) equals localName in any letter case;
// false when there is none or its closing tag (written as the opening one) is missing.
bool xmlFindElementRangeByLocalName(const std::string& xml, const char* localName, int from, int to,
                                    int& contentStart, int& contentEnd);
// The XML entities and the German letters' numeric references, "&amp;" first.
String xmlDecodeBasicEntities(const String& text);
// CDATA markers gone, entities decoded, markup stripped, white space folded, trimmed.
String xmlCleanExtractedText(const String& text);
String xmlExtractFirstTextByLocalName(const std::string& xml, const char* localName, int from, int to);
String xmlExtractFirstNonEmptyByLocalNames(const std::string& xml, int from, int to, const char* const* names,
                                           int count);
// MeteoAlarm Atom: the feed's first entry. False for a feed without one.
bool desktopParseMeteoAlarmAtomRaw(const String& body, ParsedAlert& out);
