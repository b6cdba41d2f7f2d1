#include "hamqsl_parse.h"

#include "sources/html_text.h"
#include "state/text_helpers.h"

namespace {

String decoded(const String& text) { return trimSafe(htmlDecodeBasic(text)); }

bool holdsDigit(const String& text) {
  for (char c : text.str()) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

String element(const String& xml, const char* tag) { return hamqslReportedValue(hamqslXmlTagValue(xml, tag)); }

}  // namespace

String hamqslXmlTagValue(const String& xml, const char* tag, int from, int* endOut) {
  const String open = String("<") + tag;
  const int n = static_cast<int>(xml.length());
  int hit = xml.indexOf(open, from < 0 ? 0 : from);
  while (hit >= 0) {
    const int after = hit + static_cast<int>(open.length());
    const char c = xml.charAt(static_cast<size_t>(after));
    if (after >= n || c == '>' || c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
    hit = xml.indexOf(open, hit + 1);
  }
  if (hit < 0) return "";
  const int tagEnd = xml.indexOf('>', hit);
  if (tagEnd < 0) return "";
  const String close = String("</") + tag + ">";
  const int closeAt = xml.indexOf(close, tagEnd + 1);
  if (closeAt < 0) return "";
  if (endOut) *endOut = closeAt + static_cast<int>(close.length());
  return decoded(xml.substring(tagEnd + 1, closeAt));
}

String hamqslXmlAttrValue(const String& openTag, const char* attr) {
  const String key = String(attr) + "=";
  const int at = openTag.indexOf(key);
  if (at < 0) return "";
  const int quoteAt = at + static_cast<int>(key.length());
  const char quote = openTag.charAt(static_cast<size_t>(quoteAt));
  if (quote != '"' && quote != '\'') return "";
  const int end = openTag.indexOf(quote, quoteAt + 1);
  if (end < 0) return "";
  return decoded(openTag.substring(quoteAt + 1, end));
}

bool hamqslBandConditionValue(const String& xml, const char* bandName, const char* dayNight, String& out) {
  int from = 0;
  while (true) {
    const int open = xml.indexOf("<band", from);
    if (open < 0) return false;
    const int tagEnd = xml.indexOf('>', open);
    if (tagEnd < 0) return false;
    const String tag = xml.substring(open, tagEnd + 1);
    const int close = xml.indexOf("</band>", tagEnd + 1);
    if (close < 0) return false;
    if (hamqslXmlAttrValue(tag, "name") == bandName && hamqslXmlAttrValue(tag, "time") == dayNight) {
      out = hamqslReportedValue(decoded(xml.substring(tagEnd + 1, close)));
      return out.length() > 0;
    }
    from = close + 7;
  }
}

String hamqslFriendlyVhfName(const String& name) {
  const String trimmed = trimSafe(name);
  if (trimmed == "vhf-aurora") return "VHF Aurora";
  if (trimmed == "2m-Es") return "2m Es";
  if (trimmed == "4m-Es") return "4m Es";
  return trimmed;
}

String hamqslReportedValue(const String& value) {
  const String trimmed = trimSafe(value);
  if (trimmed.equalsIgnoreCase("No Report") || trimmed.equalsIgnoreCase("NoRpt")) return "";
  return trimmed;
}

bool parseHamqslDocument(const String& payload, HamqslState& out) {
  if (payload.indexOf("<solar") < 0 || payload.indexOf("<solardata") < 0) return false;
  HamqslState fresh;
  fresh.updated = element(payload, "updated");
  fresh.solarFlux = element(payload, "solarflux");
  fresh.aIndex = element(payload, "aindex");
  // The feed's own K index is often "No Report"; the planetary one stands in.
  const String kindexnt = element(payload, "kindexnt");
  fresh.kIndex = holdsDigit(kindexnt) ? kindexnt : element(payload, "kindex");
  fresh.xray = element(payload, "xray");
  fresh.sunspots = element(payload, "sunspots");
  fresh.solarWind = element(payload, "solarwind");
  fresh.magneticField = element(payload, "magneticfield");
  fresh.geomagField = element(payload, "geomagfield");
  fresh.signalNoise = element(payload, "signalnoise");
  fresh.aurora = element(payload, "aurora");
  fresh.auroraLatitude = element(payload, "latdegree");
  fresh.muf = element(payload, "muf");
  fresh.fof2 = element(payload, "fof2");

  for (const char* group : HAMQSL_HF_BAND_NAMES) {
    String day;
    String night;
    hamqslBandConditionValue(payload, group, "day", day);
    hamqslBandConditionValue(payload, group, "night", night);
    if (day.length() == 0 && night.length() == 0) continue;
    HamqslBandCondition& band = fresh.hfBands[fresh.hfBandCount++];
    band.name = group;
    band.day = day;
    band.night = night;
  }

  static const char kClose[] = "</phenomenon>";
  int from = 0;
  while (fresh.vhfConditionCount < HAMQSL_VHF_CONDITION_MAX) {
    const int open = payload.indexOf("<phenomenon", from);
    if (open < 0) break;
    const int tagEnd = payload.indexOf('>', open);
    if (tagEnd < 0) break;
    const int close = payload.indexOf(kClose, tagEnd + 1);
    if (close < 0) break;
    const String tag = payload.substring(open, tagEnd + 1);
    HamqslVhfCondition entry;
    entry.name = hamqslFriendlyVhfName(hamqslXmlAttrValue(tag, "name"));
    entry.location = hamqslXmlAttrValue(tag, "location");
    entry.condition = hamqslReportedValue(decoded(payload.substring(tagEnd + 1, close)));
    if (entry.name.length() > 0 || entry.condition.length() > 0) {
      fresh.vhfConditions[fresh.vhfConditionCount++] = entry;
    }
    from = close + static_cast<int>(sizeof kClose - 1);
  }

  const bool usable = fresh.solarFlux.length() > 0 || fresh.sunspots.length() > 0 || fresh.aIndex.length() > 0 ||
                      fresh.kIndex.length() > 0 || fresh.hfBandCount > 0;
  if (!usable) return false;
  fresh.valid = true;
  out = fresh;
  return true;
}
