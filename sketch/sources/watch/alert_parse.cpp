// The JSON warning services: NINA, NOAA and MeteoAlarm EDR. Keys are found at
// their first occurrence anywhere in the chosen warning, nested members
// included, as the flat scanners find them; a JSON null reads as "null".
#include "alert_parse.h"

#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "sources/json_scanner.h"
#include "state/heard_model.h"  // firstNonEmpty
#include "state/text_helpers.h"

namespace {

// The value of the first of the keys that is present with a plain value
// (an empty string counts as present); "" when none is.
String firstPresent(const std::string& json, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    String value;
    if (desktopDataJsonGetValue(json, key, value)) return value;
  }
  return String();
}

// NINA and NOAA read the same fields; NOAA knows no plain "area" but names its sender.
ParsedAlert readDashboardWarning(const std::string& warning, bool noaa) {
  ParsedAlert alert;
  alert.id = firstPresent(warning, {"id"});
  alert.title = firstPresent(warning, {"headline", "event"});
  alert.severity = firstPresent(warning, {"severity"});
  String detail;
  detail = joinAlertField(detail, "Area", noaa ? firstPresent(warning, {"areaDesc"})
                                                : firstPresent(warning, {"areaDesc", "area"}));
  detail = joinAlertField(detail, "Event", firstPresent(warning, {"event"}));
  detail = joinAlertField(detail, "Description", firstPresent(warning, {"description"}));
  detail = joinAlertField(detail, "Instruction", firstPresent(warning, {"instruction"}));
  detail = joinAlertField(detail, "Urgency", firstPresent(warning, {"urgency"}));
  detail = joinAlertField(detail, "Certainty", firstPresent(warning, {"certainty"}));
  detail = joinAlertField(detail, "Effective", firstPresent(warning, {"effective", "onset"}));
  detail = joinAlertField(detail, "Expires", firstPresent(warning, {"expires"}));
  if (noaa) detail = joinAlertField(detail, "Sender", firstPresent(warning, {"senderName"}));
  alert.detail = detail;
  return alert;
}

String edrField(const std::string& feature, const char* key) { return desktopMeteoAlarmStringField(feature, key); }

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
  std::string features;
  if (!desktopDataJsonGetArray(body.str(), "features", features)) return false;
  size_t pos = 0;
  std::string feature;
  if (!desktopDataJsonNextObject(features, pos, feature)) return false;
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
  String value;
  if (desktopDataJsonGetValue(feature, key, value)) return trimSafe(value);
  std::string perLanguage;
  if (!desktopDataJsonGetObject(feature, key, perLanguage)) return String();
  return trimSafe(firstPresent(perLanguage, {"de", "de-DE", "en", "en-GB", "name", "text", "value", "areaDesc"}));
}

bool desktopParseMeteoAlarmEdrRaw(const String& body, const MeteoAlarmAreaFilter& filter, ParsedAlert& out,
                                  String& errorOut) {
  errorOut = "";
  std::string features;
  const std::string& scan = desktopDataJsonGetArray(body.str(), "features", features) ? features : body.str();
  size_t pos = 0;
  std::string feature;
  while (desktopDataJsonNextObject(scan, pos, feature)) {
    if (!desktopMeteoAlarmBboxContainsPoint(feature, filter, errorOut)) continue;
    ParsedAlert alert;
    alert.id = firstNonEmpty(edrField(feature, "id"), edrField(feature, "identifier"), "", "", "", "");
    alert.title = firstNonEmpty(edrField(feature, "headline"), edrField(feature, "title"),
                                edrField(feature, "event"), edrField(feature, "awareness_type"), "", "");
    alert.severity = firstNonEmpty(edrField(feature, "severity"), edrField(feature, "awareness_level"),
                                   edrField(feature, "urgency"), "", "", "");
    String detail;
    detail = joinAlertField(detail, "Area",
                            firstNonEmpty(edrField(feature, "area"), edrField(feature, "areaDesc"), "", "", "", ""));
    detail = joinAlertField(detail, "Description", edrField(feature, "description"));
    detail = joinAlertField(detail, "Instruction", edrField(feature, "instruction"));
    detail = joinAlertField(detail, "Onset", edrField(feature, "onset"));
    detail = joinAlertField(detail, "Expires", edrField(feature, "expires"));
    alert.detail = detail;
    out = alert;
    return true;
  }
  return false;
}
