#pragma once
// The solar XML document read with a few text searches: element texts,
// attributes, the HF band table and the VHF phenomena. Text in, records out.

#include <Arduino.h>

#include "state/watch_state.h"

// The HF band groups of the document, in the order the page lists them.
constexpr const char* HAMQSL_HF_BAND_NAMES[HAMQSL_HF_BAND_MAX] = {"80m-40m", "30m-20m", "17m-15m", "12m-10m"};

// The entity-decoded, trimmed text of the first element named `tag` at or
// after `from` ("kindex" is not found in "kindexnt"); "" when there is none.
// `endOut`: just past its closing tag.
String hamqslXmlTagValue(const String& xml, const char* tag, int from = 0, int* endOut = nullptr);
// The value of `attr` in one opening tag's text, in double or single quotes,
// decoded and trimmed; "" when missing or unquoted.
String hamqslXmlAttrValue(const String& openTag, const char* attr);
// The condition of one band group by "day" or "night"; true when not empty.
bool hamqslBandConditionValue(const String& xml, const char* bandName, const char* dayNight, String& out);
// "vhf-aurora" as "VHF Aurora", "2m-Es" and "4m-Es" as "2m Es" and "4m Es";
// any other name trimmed.
String hamqslFriendlyVhfName(const String& name);
// The feed's "No Report" and "NoRpt" stand for no value: both give "".
String hamqslReportedValue(const String& value);

// Reads a document into `out` (from a fresh state; valid when usable). Usable:
// a "<solar" and "<solardata" document with any of solar flux, sunspots, A or
// K index, or a band condition. False leaves `out` as it was.
bool parseHamqslDocument(const String& payload, HamqslState& out);
