/*
 * Writes the configuration file text by hand from a copy of cfg and stores it. Every field goes
 * through desktopConfigFieldStart, which shares a first flag by reference, so commas fall between
 * fields in one chain across the fixed fields, the scalars visited through ScalarWriter, the Wi-Fi
 * profile and action arrays, and the theme object. jsonEscape makes each text fit inside quotes,
 * and the persist path syncs the Wi-Fi fields before building the snapshot, then hands the text to
 * storageReplace.
 */
#include "canonical_values.h"
#include "config_fields.h"
#include "config_file.h"
#include "theme.h"
#include "wifi_profiles.h"

namespace {

const char kHexDigits[] = "0123456789ABCDEF";

void appendQuoted(String& out, const String& text) {
  out += '"';
  out += jsonEscape(text);
  out += '"';
}

// Writes ",\n" before every field but the first, then a two-space indent and the quoted name; e.g.
// the first call for "backend" appends the name and ": " with no comma.
void desktopConfigFieldStart(String& out, bool& first, const char* name) {
  if (!first) out += ",\n";
  first = false;
  out += "  ";
  appendQuoted(out, name);
  out += ": ";
}

void desktopConfigWriteString(String& out, bool& first, const char* name, const String& value) {
  desktopConfigFieldStart(out, first, name);
  appendQuoted(out, value);
}

void desktopConfigWriteBool(String& out, bool& first, const char* name, bool value) {
  desktopConfigFieldStart(out, first, name);
  out += value ? "true" : "false";
}

// uint8_t and uint16_t values also come here, widened, so every number is written as an unsigned
// decimal.
void desktopConfigWriteU32(String& out, bool& first, const char* name, uint32_t value) {
  desktopConfigFieldStart(out, first, name);
  out += String(static_cast<unsigned long>(value));
}

void desktopConfigWriteWifiProfiles(String& out, bool& first, const AppConfig& c) {
  desktopConfigFieldStart(out, first, "wifi_profiles");
  out += '[';
  bool any = false;
  for (const WifiProfileConfig& profile : c.wifiProfiles) {
    // Profiles whose SSID fails wifiSsidLooksUsable are left out of the file; when none pass, the
    // member is written as [].
    if (!wifiSsidLooksUsable(profile.ssid)) continue;
    if (any) out += ',';
    any = true;
    out += "\n    {\"ssid\": ";
    appendQuoted(out, profile.ssid);
    out += ", \"password\": ";
    appendQuoted(out, profile.pass);
    out += '}';
  }
  if (any) out += "\n  ";
  out += ']';
}

void desktopConfigWriteActionArray(String& out, bool& first, const char* name,
                                   const QuickActionSlotConfig* slots, int count) {
  desktopConfigFieldStart(out, first, name);
  out += '[';
  // Every slot is written, enabled or not, so each action array in the file has exactly count
  // entries.
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += "\n    {\"enabled\": ";
    out += slots[i].enabled ? "true" : "false";
    out += ", \"use_sudo\": ";
    out += slots[i].useSudo ? "true" : "false";
    out += ", \"label\": ";
    appendQuoted(out, slots[i].label);
    out += ", \"command\": ";
    appendQuoted(out, slots[i].command);
    out += '}';
  }
  if (count > 0) out += "\n  ";
  out += ']';
}

void desktopConfigWriteTheme(String& out, bool& first) {
  desktopConfigFieldStart(out, first, "theme");
  out += "{\n";
  bool firstColour = true;
  // Colours go inside a nested object with four-space indents, each as the quoted text from
  // color565ToHex.
  visitThemeColours(theme, [&](const char* key, uint16_t colour) {
    if (!firstColour) out += ",\n";
    firstColour = false;
    out += "    ";
    appendQuoted(out, key);
    out += ": ";
    appendQuoted(out, color565ToHex(colour));
  });
  out += "\n  }";
}

// Holds references to the caller's out and first, so scalars continue the same comma chain; the
// overload is chosen by the value's type.
struct ScalarWriter {
  String& out;
  bool& first;
  void operator()(const char* key, const String& v) const { desktopConfigWriteString(out, first, key, v); }
  void operator()(const char* key, bool v) const { desktopConfigWriteBool(out, first, key, v); }
  void operator()(const char* key, uint8_t v) const { desktopConfigWriteU32(out, first, key, v); }
  void operator()(const char* key, uint16_t v) const { desktopConfigWriteU32(out, first, key, v); }
  void operator()(const char* key, uint32_t v) const { desktopConfigWriteU32(out, first, key, v); }
};

}  // namespace

String jsonEscape(const String& s) {
  const std::string& in = s.str();
  std::string out;
  // The extra 8 bytes are headroom for a few escapes; the string grows past it as needed.
  out.reserve(in.size() + 8);
  for (const char ch : in) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          // Raw control bytes are not allowed in a JSON string.
          out += "\\u00";
          out += kHexDigits[c >> 4];
          out += kHexDigits[c & 0x0F];
        } else {
          out += ch;
        }
    }
  }
  return String(out);
}

String desktopConfigSnapshotText() {
  // Two values are written as they are used rather than as they are held.
  AppConfig c = cfg;
  c.wifiRetriesPerProfile = effectiveWifiRetriesPerProfile();
  c.startPageAfterBoot = normalizedStartPageAfterBoot(false);

  String out;
  out.reserve(8192);
  out += "{\n";
  bool first = true;
  desktopConfigWriteString(out, first, "backend", c.backend);
  desktopConfigWriteString(out, first, "wifi_ssid", c.wifiSsid);
  desktopConfigWriteString(out, first, "wifi_pass", c.wifiPass);
  desktopConfigWriteU32(out, first, "wifi_retries_per_profile", c.wifiRetriesPerProfile);
  desktopConfigWriteWifiProfiles(out, first, c);
  // Scalars sit between the Wi-Fi profiles and the action arrays, in the order
  // visitConfigFileScalars walks them.
  visitConfigFileScalars(c, ScalarWriter{out, first});
  desktopConfigWriteActionArray(out, first, "quick_actions", c.quickActions, QUICK_ACTION_SLOT_COUNT);
  desktopConfigWriteActionArray(out, first, "svxlink_actions", c.svxlinkActions,
                                SVXLINK_ACTION_SLOT_COUNT);
  desktopConfigWriteActionArray(out, first, "dvswitch_actions", c.dvswitchActions,
                                DVSWITCH_ACTION_SLOT_COUNT);
  desktopConfigWriteTheme(out, first);
  out += "\n}\n";
  return out;
}

bool persistDesktopConfigSnapshot(const char* path) {
  // The sync runs before the snapshot copies cfg, so whatever it changes in cfg is in the written
  // text; a null path is passed on as an empty string.
  syncLegacyWifiFieldsFromProfiles();
  // The storage layer traces the reason when the replacement fails; the file
  // holds passwords and keys, so it ends owner-only even if it was not.
  return storageReplace(String(path ? path : ""), desktopConfigSnapshotText(), true);
}

bool persistConfigDocument(DynamicJsonDocument& doc, const char* path) {
  (void)doc;
  // The text written comes from desktopConfigSnapshotText alone; the contents of doc play no part.
  return persistDesktopConfigSnapshot(path);
}

bool saveConfigToFile() {
  syncLegacyWifiFieldsFromProfiles();
  DynamicJsonDocument doc(32768);
  return persistConfigDocument(doc, CONFIG_FILE);
}
