#pragma once
// The rows the settings forms are built from, how posted values are read back
// (hex twins of Wi-Fi names and passwords, the start-page choice), and the
// text escapes every page uses. jsonEscape lives with the configuration writer.

#include <Arduino.h>

#include "state/config_file.h"  // jsonEscape

// One labelled input. The label, name and type are fixed texts of the page;
// value and placeholder are escaped.
String formRow(const String& label, const String& name, const String& value, const String& type,
               const String& placeholder);
// The hotspot backend select (Pi-Star, WPSD).
String selectRow(const String& label, const String& name, const String& current);
// A colour picker beside the text field that is posted; the picker writes into the field.
String colorRow(const String& label, const String& name, const String& value);
// An "Enable" check box that posts "1" when ticked, with an optional note.
String checkboxRow(const String& label, const String& name, bool checked, const String& hint);
String startPageAfterBootSelectRow(bool includeSvxlinkOptions, bool includeAprsOptions,
                                   bool includeWeatherOptions, bool includeHamqslOptions,
                                   bool includeAdsbOptions, bool includeScreenMirrorOptions);
// Stores a posted start page in canonical form; without the field nothing changes.
void readStartPageAfterBootFromForm();

// 0..15 for a hexadecimal digit of either case, -1 for any other byte.
int hexNibbleValue(char c);
// The bytes spelled by pairs of hex digits; "" for an empty text, an odd
// length or any byte that is not a hex digit.
String decodeHexFormValue(const String& hex);
// The posted value of `name`, taken from its "_hex" twin when that decodes;
// a twin posted empty means an empty value.
String wifiFormArg(const String& name);

// The first posted text longer than its cap (state/config_text_caps.h), worded
// "<label> is longer than N characters."; a save refuses it and stores nothing.
// Each value is checked as the save would store it, under the page's label.
class OverLongTextCheck {
public:
  void check(const String& label, const char* key, const String& value);
  bool found() const { return !message_.isEmpty(); }
  const String& message() const { return message_; }

private:
  String message_;
};

// & < > " ' as character references, "&" first.
String htmlEscape(const String& s);
// "Never", "Just now", or the age of a millis() time as "12s ago", "5m ago", "3h ago", "2d ago".
String formatMillisAgoBrief(uint32_t sinceMs);
