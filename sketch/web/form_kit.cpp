/*
 * Builds the HTML rows of the settings forms and reads back posted values that need decoding: hex
 * twins of Wi-Fi fields and the start-page choice. Values shown in rows go through htmlEscape,
 * while labels and names are inserted as given. The start-page select and its reader share one
 * rule: a choice that is not offered, or not available, becomes "mmdvm_live". OverLongTextCheck
 * gathers the first over-long text of a save so the save can refuse as a whole.
 */
#include "form_kit.h"

#include "state/canonical_values.h"
#include "state/config_text_caps.h"
#include "state/globals.h"

namespace {

// Inserted unescaped; only fixed page texts may be passed.
String labelFor(const String& label, const String& name) {
  return "<label for='" + name + "'>" + label + "</label>";
}

struct StartPageChoice {
  const char* value;
  const char* text;
};

// The array order is the option order of the start-page select; the two MMDVM entries are always
// offered.
const StartPageChoice kStartPageChoices[] = {
    {"mmdvm_live", "MMDVM LIVE / WATCH"},   {"mmdvm_last", "MMDVM HEARD"},
    {"dvswitch_live", "DVSwitch LIVE / WATCH"}, {"dvswitch_last", "DVSwitch HEARD"},
    {"svxlink_live", "SVXLink LIVE / WATCH"}, {"svxlink_last", "SVXLink HEARD"},
    {"aprs_live", "APRS WATCH"},            {"weather_live", "Weather WATCH"},
    {"hamqsl_live", "HAMQSL WATCH"},        {"adsb_live", "ADSB WATCH"},
    {"screen_mirror", "Screen Mirror"},
};

}  // namespace

String formRow(const String& label, const String& name, const String& value, const String& type,
               const String& placeholder) {
  String out = "<div class='form-row'>" + labelFor(label, name);
  out += "<input type='" + type + "' id='" + name + "' name='" + name + "' value='" +
         htmlEscape(value) + "'";
  if (!placeholder.isEmpty()) out += " placeholder='" + htmlEscape(placeholder) + "'";
  out += "></div>";
  return out;
}

String selectRow(const String& label, const String& name, const String& current) {
  // Anything that does not canonicalise, including an empty backend, shows as Pi-Star, which is
  // also what webBackendLabel reports.
  String canonical = canonicalBackendValue(current);
  if (canonical.isEmpty()) canonical = "Pi-Star";
  String out = "<label><span>" + htmlEscape(label) + "</span><select name='" + htmlEscape(name) + "'>";
  out += String("<option value='Pi-Star'") + (canonical == "Pi-Star" ? " selected" : "") +
         ">Pi-Star</option>";
  out += String("<option value='WPSD'") + (canonical == "WPSD" ? " selected" : "") +
         ">WPSD</option>";
  out += "</select></label>";
  return out;
}

String colorRow(const String& label, const String& name, const String& value) {
  String out = "<div class='form-row'>" + labelFor(label, name) + "<div class='color-inline'>";
  // The picker has an id but no name, so only the text field is posted; typing in the picker
  // copies its value into the field with the same id as name.
  out += "<input class='color-picker' type='color' id='" + name + "_picker' value='" +
         htmlEscape(value) + "' oninput=\"document.getElementById('" + name +
         "').value=this.value\">";
  out += "<input class='color-text' type='text' id='" + name + "' name='" + name + "' value='" +
         htmlEscape(value) + "'>";
  out += "</div></div>";
  return out;
}

String checkboxRow(const String& label, const String& name, bool checked, const String& hint) {
  String out = "<div class='form-row'>" + labelFor(label, name) + "<div>";
  // An unticked box posts nothing, so readers must treat a missing field as off.
  out += "<label class='toggle-row'><input type='checkbox' id='" + name + "' name='" + name +
         "' value='1'" + (checked ? " checked" : "") + ">Enable</label>";
  if (!hint.isEmpty())
    out += "<div class='mini-note' style='margin:8px 0 0 0'>" + htmlEscape(hint) + "</div>";
  out += "</div></div>";
  return out;
}

String startPageAfterBootSelectRow(bool includeSvxlinkOptions, bool includeAprsOptions,
                                   bool includeWeatherOptions, bool includeHamqslOptions,
                                   bool includeAdsbOptions, bool includeScreenMirrorOptions) {
  // DVSwitch entries follow the stored configuration; every other optional source follows its
  // caller's argument, and unknown values count as offered.
  auto offered = [&](const String& value) {
    if (value == "dvswitch_live" || value == "dvswitch_last") return cfg.dvswitchEnabled;
    if (value == "svxlink_live" || value == "svxlink_last") return includeSvxlinkOptions;
    if (value == "aprs_live") return includeAprsOptions;
    if (value == "weather_live") return includeWeatherOptions;
    if (value == "hamqsl_live") return includeHamqslOptions;
    if (value == "adsb_live") return includeAdsbOptions;
    if (value == "screen_mirror") return includeScreenMirrorOptions;
    return true;
  };
  String current = normalizedStartPageAfterBoot(false);
  // A stored start page whose source is no longer offered is shown as "mmdvm_live", so the select
  // never shows a choice that is missing from its list.
  if (!offered(current)) current = "mmdvm_live";

  String out =
      "<div class='form-row'><label for='start_page_after_boot'>Start Page after boot</label>"
      "<div><select id='start_page_after_boot' name='start_page_after_boot'>";
  for (const StartPageChoice& choice : kStartPageChoices) {
    if (!offered(choice.value)) continue;
    out += String("<option value='") + choice.value + "'" +
           (current == choice.value ? " selected" : "") + ">" + choice.text + "</option>";
  }
  out +=
      "</select><div class='mini-note' style='margin:8px 0 0 0'>Shown when DVSwitch, APRS, "
      "SVXLink, Weather, HAMQSL, ADSB or Screen Mirror is enabled. If the selected source is "
      "later disabled or incomplete, boot falls back to MMDVM LIVE.</div></div></div>";
  return out;
}

void readStartPageAfterBootFromForm() {
  if (!server.hasArg("start_page_after_boot")) return;
  String value = canonicalStartPageAfterBootValue(server.arg("start_page_after_boot"));
  // Posted values are canonicalised and checked again here, so a hand-made POST cannot store an
  // unavailable page.
  if (!startPageAfterBootChoiceAvailable(value, false)) value = "mmdvm_live";
  cfg.startPageAfterBoot = value;
}

int hexNibbleValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For example, "7a" gives the byte 122 ('z'). "7" fails on odd length and "7g" fails on the bad
// digit, both giving "", the same as an empty input.
String decodeHexFormValue(const String& hex) {
  const std::string& in = hex.str();
  if (in.empty() || in.size() % 2 != 0) return String();
  std::string out;
  out.reserve(in.size() / 2);
  for (size_t i = 0; i < in.size(); i += 2) {
    const int high = hexNibbleValue(in[i]);
    const int low = hexNibbleValue(in[i + 1]);
    if (high < 0 || low < 0) return String();  // one bad pair rejects the whole value
    out += static_cast<char>(high * 16 + low);
  }
  return String(out);
}

// Three outcomes: a twin that decodes wins; a twin posted empty means an empty value; a twin that
// fails to decode falls back to the plain field.
String wifiFormArg(const String& name) {
  const String twin = name + "_hex";
  if (server.hasArg(twin)) {
    const String posted = server.arg(twin);
    const String decoded = decodeHexFormValue(posted);
    if (!decoded.isEmpty()) return decoded;
    // An empty twin is an empty value (an open network), whatever the plain field says.
    if (posted.isEmpty()) return String();
  }
  return server.arg(name);
}

String htmlEscape(const String& s) {
  const std::string& in = s.str();
  std::string out;
  // The extra 16 bytes cover a few escapes before the output has to grow.
  out.reserve(in.size() + 16);
  for (const char c : in) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return String(out);
}

// A time of 0 means nothing was ever recorded. The unsigned subtraction gives the right age across
// a millis() wrap. For example, an age of 125000 ms is past 59999 and within 3599999, so it reads
// "2m ago".
String formatMillisAgoBrief(uint32_t sinceMs) {
  if (sinceMs == 0) return "Never";
  const uint32_t age = static_cast<uint32_t>(millis() - sinceMs);
  if (age <= 999) return "Just now";
  if (age <= 59999) return String(static_cast<unsigned long>(age / 1000)) + "s ago";
  if (age <= 3599999) return String(static_cast<unsigned long>(age / 60000)) + "m ago";
  if (age <= 86399999) return String(static_cast<unsigned long>(age / 3600000)) + "h ago";
  return String(static_cast<unsigned long>(age / 86400000)) + "d ago";
}

void OverLongTextCheck::check(const String& label, const char* key, const String& value) {
  // Keeps the first message only, so later fields cannot overwrite which field the save reports.
  if (found()) return;
  const size_t cap = configTextCap(key);
  if (!textFitsCap(value, cap)) {
    message_ = label + " is longer than " + String(static_cast<unsigned long>(cap)) + " characters.";
  }
}
