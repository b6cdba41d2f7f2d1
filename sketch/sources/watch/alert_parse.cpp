// The JSON warning services: NINA, NOAA and MeteoAlarm EDR. Keys are found at
// their first occurrence anywhere in the chosen warning, nested members
// included, as the flat scanners find them; a JSON null reads as "null". All
// the keys of a warning are found in one walk over it.
#include "alert_parse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "sources/json_scanner.h"
#include "sources/watch/watch_json.h"
#include "state/heard_model.h"  // firstNonEmpty
#include "state/text_helpers.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The plain values of one warning's keys, each read once however often it is asked for.
class WarningValues {
 public:
  template <size_t N>
  explicit WarningValues(const char* const (&keys)[N])
      : keys_(keys), count_(N), index_(keys), values_(N), read_(N, false), present_(N, false) {}

  void scan(const std::string& warning) {
    index_.scan(warning);
    read_.assign(count_, false);
  }

  // The value of the first key present with a plain value (an empty string
  // counts as present); "" when none is.
  const String& firstPresent(std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      for (size_t k = 0; k < count_; ++k) {
        if (std::strcmp(keys_[k], key) == 0 && present(k)) return values_[k];
      }
    }
    return none_;
  }

 private:
  bool present(size_t k) {
    if (!read_[k]) {
      read_[k] = true;
      values_[k] = String();
      present_[k] = index_.value(keys_[k], values_[k]);
    }
    return present_[k];
  }

  const char* const* keys_;
  size_t count_;
  DesktopJsonKeys index_;
  std::vector<String> values_;
  std::vector<bool> read_;
  std::vector<bool> present_;
  String none_;
};

const char* const kDashboardKeys[] = {"id",          "headline",    "event",   "severity",  "areaDesc",
                                      "area",        "description", "urgency", "certainty", "instruction",
                                      "effective",   "onset",       "expires", "senderName"};

// NINA and NOAA read the same fields; NOAA knows no plain "area" but names its sender.
ParsedAlert readDashboardWarning(const std::string& warning, bool noaa) {
  WarningValues values(kDashboardKeys);
  values.scan(warning);
  ParsedAlert alert;
  alert.id = values.firstPresent({"id"});
  alert.title = values.firstPresent({"headline", "event"});
  alert.severity = values.firstPresent({"severity"});
  AlertDetailLines detail;
  detail.add("Area", noaa ? values.firstPresent({"areaDesc"}) : values.firstPresent({"areaDesc", "area"}));
  detail.add("Event", values.firstPresent({"event"}));
  detail.add("Description", values.firstPresent({"description"}));
  detail.add("Instruction", values.firstPresent({"instruction"}));
  detail.add("Urgency", values.firstPresent({"urgency"}));
  detail.add("Certainty", values.firstPresent({"certainty"}));
  detail.add("Effective", values.firstPresent({"effective", "onset"}));
  detail.add("Expires", values.firstPresent({"expires"}));
  if (noaa) detail.add("Sender", values.firstPresent({"senderName"}));
  alert.detail = detail.text();
  keepShowableAlertTexts(alert);
  return alert;
}

const char* const kLanguageKeys[] = {"de", "de-DE", "en", "en-GB", "name", "text", "value", "areaDesc"};

// desktopMeteoAlarmStringField through a walk of the feature already made;
// `languages` walks an object of texts per language.
String stringField(const DesktopJsonKeys& feature, DesktopJsonKeys& languages, const char* key) {
  String value;
  if (feature.value(key, value)) return trimSafe(value);
  std::string perLanguage;
  if (!feature.object(key, perLanguage)) return String();
  languages.scan(perLanguage);
  for (const char* language : kLanguageKeys) {
    if (languages.value(language, value)) return trimSafe(value);
  }
  return String();
}

// Where the array under `key` opens and closes in the text; false when it has none or it is not closed.
bool arrayAt(const std::string& json, const char* key, size_t& open, size_t& close) {
  open = desktopDataJsonFindContainerValue(json, key, '[');
  close = open == JSON_NO_POS ? JSON_NO_POS : desktopJsonMatchingClose(json, open, ']');
  return close != JSON_NO_POS;
}

}  // namespace

String joinAlertField(const String& base, const String& label, const String& value) {
  const String v = trimSafe(value);
  if (v.length() == 0 || v == "null") return base;
  String out = base;
  if (out.length() > 0) out += "\n";
  out += label;
  out += ": ";
  out += v;
  return out;
}

void AlertDetailLines::add(const char* label, const String& value) {
  const char* v = value.c_str();
  size_t length = value.length();
  while (length > 0 && isBlank(*v)) {
    ++v;
    --length;
  }
  while (length > 0 && isBlank(v[length - 1])) --length;
  if (length == 0 || (length == 4 && std::memcmp(v, "null", 4) == 0)) return;
  lines_.push_back({label, v, length});
}

namespace {

// The most bytes a character runs past its first: the fold reads this far past
// the keep, so that the cut knows where the last character it keeps ends.
constexpr size_t kCharacterLookAhead = 3;

// The folded text cut to keepBytes where the display ends a character; `add`
// folds the pieces into it, reading no further than the keep and the look-ahead.
template <typename AddPieces>
String foldedAndCut(size_t keepBytes, AddPieces add) {
  std::string out;
  ShownTextFold fold(out);
  add(fold, keepBytes + kCharacterLookAhead);
  if (out.size() <= keepBytes) return String(std::move(out));
  const String folded(std::move(out));
  size_t end = 0;
  while (end < keepBytes) {
    const unsigned char c = static_cast<unsigned char>(folded.str()[end]);
    const size_t next = c < 0x80 ? end + 1 : DisplayCompat::characterEnd(folded, end);
    if (next > keepBytes) break;
    end = next;
  }
  return String(folded.str().substr(0, end));
}

}  // namespace

String AlertDetailLines::text() const {
  size_t joined = 0;  // with a line feed before each line but the first
  for (const Line& line : lines_) joined += (joined > 0 ? 1 : 0) + std::strlen(line.label) + 2 + line.length;
  if (joined <= ALERT_BODY_KEEP_BYTES) {
    std::string out;
    out.reserve(joined);
    for (const Line& line : lines_) {
      if (!out.empty()) out += '\n';
      out += line.label;
      out += ": ";
      out.append(line.value, line.length);
    }
    return String(std::move(out));
  }
  return foldedAndCut(ALERT_BODY_KEEP_BYTES, [this](ShownTextFold& fold, size_t limit) {
    bool first = true;
    for (const Line& line : lines_) {
      if (!first && !fold.add("\n", 1, limit)) return;
      first = false;
      if (!fold.add(line.label, std::strlen(line.label), limit) || !fold.add(": ", 2, limit) ||
          !fold.add(line.value, line.length, limit))
        return;
    }
  });
}

String keptAlertText(const String& text, size_t keepBytes) {
  if (text.length() <= keepBytes) return text;
  return foldedAndCut(keepBytes, [&text](ShownTextFold& fold, size_t limit) {
    fold.add(text.c_str(), text.length(), limit);
  });
}

void keepShowableAlertTexts(ParsedAlert& alert) {
  alert.title = keptAlertText(alert.title, ALERT_TITLE_KEEP_BYTES);
  alert.severity = keptAlertText(alert.severity, ALERT_BODY_KEEP_BYTES);
  alert.detail = keptAlertText(alert.detail, ALERT_BODY_KEEP_BYTES);
}

bool meteoalarmPointInsideBbox(float lat, float lon, float x1, float y1, float x2, float y2) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return lat >= y1 && lat <= y2 && lon >= x1 && lon <= x2;
}

bool desktopParseNinaAlertRaw(const String& body, ParsedAlert& out) {
  size_t pos = 0;
  std::string warning;
  if (!desktopDataJsonNextObject(body.str(), pos, warning)) return false;
  out = readDashboardWarning(warning, false);
  return true;
}

bool desktopParseNoaaAlertRaw(const String& body, ParsedAlert& out) {
  // The first feature is read where it lies: the array is never copied.
  size_t open = 0;
  size_t close = 0;
  if (!arrayAt(body.str(), "features", open, close)) return false;
  std::string feature;
  if (!desktopDataJsonNextObjectBefore(body.str(), close + 1, open, feature)) return false;
  out = readDashboardWarning(feature, true);
  return true;
}

bool desktopParseFloatToken(const std::string& text, size_t& pos, float& out) {
  size_t p = pos;
  while (p < text.size() && !((text[p] >= '0' && text[p] <= '9') || text[p] == '-' || text[p] == '+')) ++p;
  pos = p;
  if (p >= text.size()) return false;
  const char* start = text.c_str() + p;
  char* end = nullptr;
  const float value = std::strtof(start, &end);
  if (end == start) return false;
  out = value;
  pos = p + static_cast<size_t>(end - start);
  return true;
}

bool desktopMeteoAlarmBboxContainsPoint(const std::string& feature, const MeteoAlarmAreaFilter& filter,
                                        String& errorOut) {
  if (!filter.enabled) return true;
  if (!filter.pointValid) {
    errorOut = METEOALARM_COORDINATES_MISSING;
    return false;
  }
  std::string box;
  if (!desktopDataJsonGetArray(feature, "bbox", box)) return false;
  float edges[4];
  size_t pos = 0;
  for (float& edge : edges) {
    if (!desktopParseFloatToken(box, pos, edge)) return false;
  }
  return meteoalarmPointInsideBbox(filter.lat, filter.lon, edges[0], edges[1], edges[2], edges[3]);
}

String desktopMeteoAlarmStringField(const std::string& feature, const char* key) {
  DesktopJsonKeys keys({key});
  keys.scan(feature);
  DesktopJsonKeys languages(kLanguageKeys);
  return stringField(keys, languages, key);
}

bool desktopParseMeteoAlarmEdrRaw(const String& body, const MeteoAlarmAreaFilter& filter, ParsedAlert& out,
                                  String& errorOut) {
  errorOut = "";
  const std::string& text = body.str();
  // The features are read where they lie; without an array the whole reply is scanned.
  size_t pos = 0;
  size_t close = 0;
  if (arrayAt(text, "features", pos, close)) {
    ++close;
  } else {
    pos = 0;
    close = text.size();
  }
  std::string feature;
  JsonObjectSpan span;
  while (nextJsonObjectSpan(text, close, pos, span)) {
    // An object without a quote has no bbox: it fails a filter without being copied.
    if (filter.enabled && (!filter.pointValid || !span.quoted)) {
      if (!filter.pointValid) errorOut = METEOALARM_COORDINATES_MISSING;
      continue;
    }
    feature.assign(text, span.open, span.close - span.open + 1);
    if (!desktopMeteoAlarmBboxContainsPoint(feature, filter, errorOut)) continue;
    static const char* const kFieldKeys[] = {"id",       "identifier",      "headline", "title",    "event",
                                             "awareness_type", "severity", "awareness_level", "urgency",
                                             "area",     "areaDesc",        "description", "instruction", "onset",
                                             "expires"};
    DesktopJsonKeys keys(kFieldKeys);
    keys.scan(feature);
    DesktopJsonKeys languages(kLanguageKeys);
    const auto field = [&](const char* key) { return stringField(keys, languages, key); };
    ParsedAlert alert;
    alert.id = firstNonEmpty(field("id"), field("identifier"), "", "", "", "");
    alert.title = firstNonEmpty(field("headline"), field("title"), field("event"), field("awareness_type"), "", "");
    alert.severity = firstNonEmpty(field("severity"), field("awareness_level"), field("urgency"), "", "", "");
    const String area = firstNonEmpty(field("area"), field("areaDesc"), "", "", "", "");
    const String description = field("description");
    const String instruction = field("instruction");
    const String onset = field("onset");
    const String expires = field("expires");
    AlertDetailLines detail;
    detail.add("Area", area);
    detail.add("Description", description);
    detail.add("Instruction", instruction);
    detail.add("Onset", onset);
    detail.add("Expires", expires);
    alert.detail = detail.text();
    keepShowableAlertTexts(alert);
    out = std::move(alert);
    return true;
  }
  return false;
}
