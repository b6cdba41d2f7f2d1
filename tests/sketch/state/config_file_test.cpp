// The configuration file: the flat scanner, the escapes, the reader's
// defaults and clamps over a table of fixture files, the writer's layout and
// its atomic replace. Python's json module is the independent reader.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "forked_child.h"
#include "state/canonical_values.h"
#include "state/config_fields.h"
#include "state/config_file.h"
#include "state/config_text_caps.h"
#include "state/globals.h"
#include "state/theme_palette.h"
#include "state/wifi_profiles.h"
#include "state_fixture.h"
#include "temp_dir.h"

namespace {

// Fixtures are read from the source tree named by the build definition, so they are found whatever
// folder the test runs in. The trailing slash lets a file name be appended directly.
const std::string kFixtures = std::string(QUORREL_TEST_SOURCE_DIR) + "/sketch/state/fixtures/config/";

std::string fixture(const std::string& name) { return readHostFile(kFixtures + name); }

// Exit status and output of a shell command.
int runCommand(const std::string& command, std::string* output = nullptr) {
  // Appending 2>&1 sends the command's error output into the captured text too, so a Python
  // traceback shows up in the failure message. A failed popen returns -1, which never equals the 0
  // the callers expect.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  // Reads in 4 KiB blocks until fread returns 0, appending by count so NUL bytes survive.
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  if (output) *output = text;
  // pclose gives the wait status of the shell, which is 0 only when the command ran and exited
  // with status 0; callers test for exactly that.
  return pclose(p);
}

// Python's json.load is the independent strict reader. It raises on trailing commas, unescaped
// control characters in strings and bytes that are not UTF-8, and any exception makes the process
// exit non-zero, so this returns false with the traceback in *why.
bool strictJsonParses(const std::string& path, std::string* why) {
  return runCommand("'" + std::string(QUORREL_PYTHON) +
                        "' -c 'import json,sys; json.load(open(sys.argv[1], encoding=\"utf-8\"))' '" + path + "'",
                    why) == 0;
}

// Two lowercase hex digits per byte, high nibble first; for example "\xC3\xBC" becomes "c3bc".
// This lets strings with control bytes or multi-byte characters be compared exactly inside
// tab-separated lines.
std::string hexOf(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// cfg and theme in the form dump_values.py prints a file.
std::string flattenLoadedConfig() {
  // Builds one "path<TAB>value" line per setting, with values tagged s: (hex bytes), b:
  // (true/false) or n: (unsigned decimal). The lines are sorted and joined, so the result can be
  // compared with the text of dump_values.py.
  std::vector<std::string> lines;
  auto add = [&](const std::string& path, const std::string& value) { lines.push_back(path + "\t" + value); };
  // The overload set picks the tag from the C++ type of the value, so each caller must convert a
  // number to uint32_t before calling.
  struct Flatten {
    std::function<void(const std::string&, const std::string&)> add;
    void operator()(const char* k, const String& v) const { add(k, "s:" + hexOf(v.str())); }
    void operator()(const char* k, bool v) const { add(k, v ? "b:true" : "b:false"); }
    void operator()(const char* k, uint32_t v) const { add(k, "n:" + std::to_string(v)); }
  };
  Flatten flat{add};
  flat("backend", cfg.backend);
  flat("wifi_ssid", cfg.wifiSsid);
  flat("wifi_pass", cfg.wifiPass);
  flat("wifi_retries_per_profile", uint32_t(cfg.wifiRetriesPerProfile));
  // Counts only the profiles that are written out, so the indexes stay dense. With profiles
  // usable, unusable, usable the paths are wifi_profiles/0 and wifi_profiles/1.
  int written = 0;
  for (const WifiProfileConfig& p : cfg.wifiProfiles) {
    if (!wifiSsidLooksUsable(p.ssid)) continue;
    const std::string at = "wifi_profiles/" + std::to_string(written++) + "/";
    add(at + "ssid", "s:" + hexOf(p.ssid.str()));
    add(at + "password", "s:" + hexOf(p.pass.str()));
  }
  // Every scalar the visitor names goes through here. Strings and bools keep their own overloads,
  // and every other type is read as a number through uint32_t.
  visitConfigFileScalars(cfg, [&](const char* key, auto& v) {
    using T = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<T, String> || std::is_same_v<T, bool>) {
      flat(key, v);
    } else {
      flat(key, uint32_t(v));
    }
  });
  // Each action array is flattened over its first four slots, with four fields per slot, whether
  // or not a slot was set from the file.
  auto slots = [&](const char* name, const QuickActionSlotConfig* s) {
    for (int i = 0; i < 4; ++i) {
      const std::string at = std::string(name) + "/" + std::to_string(i) + "/";
      add(at + "enabled", s[i].enabled ? "b:true" : "b:false");
      add(at + "use_sudo", s[i].useSudo ? "b:true" : "b:false");
      add(at + "label", "s:" + hexOf(s[i].label.str()));
      add(at + "command", "s:" + hexOf(s[i].command.str()));
    }
  };
  slots("quick_actions", cfg.quickActions);
  slots("svxlink_actions", cfg.svxlinkActions);
  slots("dvswitch_actions", cfg.dvswitchActions);
  // Theme colours are flattened as the "#RRGGBB" text that color565ToHex gives, so both sides
  // compare the 565 value after the round trip.
  visitThemeColours(theme, [&](const char* key, uint16_t c) {
    add(std::string("theme/") + key, "s:" + hexOf(color565ToHex(c).str()));
  });
  // Sorting makes the output independent of the order the visitors run in. No newline follows the
  // last line.
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// Gives each test a config at sdcard/config.json and reads back what the writer saved and what the
// desktop log recorded.
class ConfigFileTest : public SketchStateTest {
protected:
  void installConfig(const std::string& content) {
    // Creating the folder again within one test fails harmlessly because it already exists; the
    // result is ignored on purpose.
    mkdir("sdcard", 0700);
    writeHostFile("sdcard/config.json", content);
  }
  std::string savedFile() { return readHostFile("sdcard/config.json"); }
  std::string log() {
    // The log is closed before it is read, so the read sees every line written so far.
    desktopCloseLog();
    return readHostFile("desktop.log");
  }

  // Held for the whole test, so the relative sdcard/, config.json and desktop.log paths point into
  // its folder.
  ScopedTempWorkingDir dir_;
};

// ---- scanner -------------------------------------------------------------

TEST(ConfigScannerTest, StringsDecodeEveryEscapeAndUnicodeToUtf8) {
  struct Case {
    std::string text;
    bool ok;
    std::string value;
  } cases[] = {
      {R"("plain")", true, "plain"},
      {R"("q\"b\\s\/n\nr\rt\tb\bf\f")", true, "q\"b\\s/n\nr\rt\tb\bf\f"},
      {R"("\u00fc\u00DC")", true, "\xC3\xBC\xC3\x9C"},
      {R"("\u20ac")", true, "\xE2\x82\xAC"},
      {R"("\ud83d\udce1")", true, "\xF0\x9F\x93\xA1"},           // a pair gives one character
      {R"("a\ud83db")", true, "a?b"},                             // lone high surrogate
      {R"("\udce1")", true, "?"},                                 // lone low surrogate
      {R"("\uZZ12x")", true, "?ZZ12x"},                           // not hexadecimal
      {R"("\u12")", true, "?12"},                                 // too short
      {R"("\x")", true, "x"},                                     // unknown escape: itself
      {"\"raw \x01 and \xC3\xA4\"", true, "raw \x01 and \xC3\xA4"},  // bytes as they are
      {R"("open)", false, ""},
      {R"("ends in \)", false, ""},
      {R"(nope)", false, ""},
  };
  for (const Case& c : cases) {
    // Starting from a marker value shows that a failed read leaves the output alone.
    String out("untouched");
    size_t end = 0;
    EXPECT_EQ(desktopJsonReadStringAt(c.text, 0, out, &end), c.ok) << c.text;
    EXPECT_EQ(out.str(), c.ok ? c.value : "untouched") << c.text;
    if (c.ok) {
      // On success, end must point just past the closing quote, which here is the end of the text.
      EXPECT_EQ(end, c.text.size()) << c.text;
    }
  }
}

TEST(ConfigScannerTest, AKeyCountsOnlyWhereItStandsAsAKeyOfTheOuterObject) {
  // Only keys of the outermost object match. Text inside string values, nested objects and arrays
  // is skipped, and the first of two duplicate keys wins. A missing colon or an unterminated
  // string before the key means not found.
  struct Case {
    const char* json;
    bool found;
    int32_t value;
  } cases[] = {
      {R"({"refresh_ms": 5})", true, 5},
      {R"({"refresh_ms"   :	5})", true, 5},
      {R"({"wifi_pass": "refresh_ms", "refresh_ms": 5})", true, 5},
      {R"({"wifi_pass": "refresh_ms"})", false, 0},
      {R"({"a": "\"refresh_ms\": 7", "refresh_ms": 5})", true, 5},
      {R"({"a": "ends in \\", "refresh_ms": 3})", true, 3},
      {R"({"nested": {"refresh_ms": 1}, "refresh_ms": 5})", true, 5},
      {R"({"list": ["refresh_ms", {"refresh_ms": 2}]})", false, 0},
      {R"({"refresh_ms": 1, "refresh_ms": 2})", true, 1},  // the first one counts
      {R"({"refresh_msX": 1, "Xrefresh_ms": 2})", false, 0},
      {R"({"refresh_ms" 5})", false, 0},
      {R"({"a": "unterminated, "refresh_ms": 5})", false, 0},
      {R"("refresh_ms": 8)", true, 8},  // no outer braces: read all the same
  };
  for (const Case& c : cases) {
    // When the key is not found, the value stays at its preset 0, which the expected values rely
    // on.
    int32_t value = 0;
    EXPECT_EQ(desktopJsonGetLong(c.json, "refresh_ms", value), c.found) << c.json;
    EXPECT_EQ(value, c.value) << c.json;
  }
}

// Only leading digits are read, so "12.9" gives 12 and "1e3" gives 1. A sign, including '+', and
// leading zeros are allowed. Values out of range saturate at INT32_MAX or INT32_MIN instead of
// wrapping. Quoted numbers, a lone sign, true and nothing at all are rejected.
TEST(ConfigScannerTest, NumbersReadAsThe32BitLongOfTheBoard) {
  struct Case {
    const char* value;
    bool ok;
    int32_t expected;
  } cases[] = {
      {"42", true, 42},         {"-5", true, -5},           {"+7", true, 7},
      {"12.9", true, 12},       {"1e3", true, 1},           {"007", true, 7},
      {"2147483647", true, 2147483647},
      {"2147483648", true, 2147483647},
      {"5000000000", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"-99999999999999999999", true, INT32_MIN},
      {"\"5\"", false, 0},      {"-", false, 0},            {"true", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    // Each value is wrapped as the only member, for example {"n": 12.9}.
    const std::string json = std::string("{\"n\": ") + c.value + "}";
    int32_t out = 0;
    EXPECT_EQ(desktopJsonGetLong(json, "n", out), c.ok) << c.value;
    EXPECT_EQ(out, c.expected) << c.value;
  }
  uint32_t wide = 1;
  // The unsigned apply saturates through the same 32-bit read, so 5000000000 stores 2147483647
  // rather than a wrapped value.
  desktopApplyJsonU32(R"({"n": 5000000000})", "n", wide);
  EXPECT_EQ(wide, 2147483647u);
  // A negative number does not wrap to a large unsigned value; wide still holds 2147483647
  // afterwards.
  desktopApplyJsonU32(R"({"n": -1})", "n", wide);
  EXPECT_EQ(wide, 2147483647u);
}

TEST(ConfigScannerTest, BooleansObjectsAndArrays) {
  // Only bare lowercase true and false count as booleans, so True, 1 and the quoted "true" are
  // rejected. The "}{" and "][" inside strings check that string contents do not end a container,
  // and "open" is never closed.
  const std::string json =
      R"({"t": true, "f": false, "T": True, "one": 1, "q": "true",)"
      R"( "o": {"s": "}{", "in": {"x": 1}}, "a": [{"l": "]["}, [1], {"l": 2}], "open": {"x": 1)";
  bool b = false;
  EXPECT_TRUE(desktopJsonGetBool(json, "t", b));
  EXPECT_TRUE(b);
  EXPECT_TRUE(desktopJsonGetBool(json, "f", b));
  EXPECT_FALSE(b);
  for (const char* key : {"T", "one", "q", "missing"}) EXPECT_FALSE(desktopJsonGetBool(json, key, b)) << key;

  std::string part;
  ASSERT_TRUE(desktopJsonGetObject(json, "o", part));
  EXPECT_EQ(part, R"({"s": "}{", "in": {"x": 1}})");
  // Asking for an object where the value is an array fails, and so does an object never closed.
  EXPECT_FALSE(desktopJsonGetObject(json, "a", part));
  EXPECT_FALSE(desktopJsonGetObject(json, "open", part));
  ASSERT_TRUE(desktopJsonGetArray(json, "a", part));
  EXPECT_EQ(part, R"([{"l": "]["}, [1], {"l": 2}])");
  std::vector<std::string> objects;
  // Position 1 is just past the array's '['. Each call returns the next object element and moves
  // pos on, so the nested [1] is skipped and the loop ends after the last object.
  size_t pos = 1;
  std::string object;
  while (desktopJsonNextObject(part, pos, object)) objects.push_back(object);
  EXPECT_EQ(objects, (std::vector<std::string>{R"({"l": "]["})", R"({"l": 2})"}));
}

// Every JSON scanner of the sketch cuts its containers with this one matcher,
// so the broken texts a service may send are pinned here.
TEST(ConfigScannerTest, TheBracketMatcherOverBrokenTexts) {
  // Each case gives the text, the index of the opener, the closing character wanted and the
  // expected index of its match, or JSON_NO_POS.
  struct Case {
    const char* what;
    std::string text;
    size_t open;
    char closeCh;
    size_t close;
  } cases[] = {
      {"empty object", "{}", 0, '}', 1},
      {"same kind nested", "{{}{}}x", 0, '}', 5},
      {"other kind nested and crossed", "{[}]}", 0, '}', 2},
      {"array of objects, a closer in a string", R"([{"a":[1]},"]"])", 0, ']', 14},
      {"closer inside a string", R"({"}"})", 0, '}', 4},
      {"escaped quote inside a string", R"({"\"}"})", 0, '}', 6},
      {"escaped backslash ends the string", R"({"\\"})", 0, '}', 5},
      {"string left open", R"({"})", 0, '}', JSON_NO_POS},
      {"string ends in a backslash", "{\"\\", 0, '}', JSON_NO_POS},
      {"backslash outside a string escapes nothing", R"({\"}"})", 0, '}', 5},
      {"never closed", "{{}", 0, '}', JSON_NO_POS},
      {"stray closers before the opener", "}]{}", 2, '}', 3},
      {"stray closer of the other kind inside", "{]}", 0, '}', 2},
      {"opener named as closer never closes", "}}", 0, '}', JSON_NO_POS},
      {"start past the end", "{}", 2, '}', JSON_NO_POS},
      {"no start", "{}", JSON_NO_POS, '}', JSON_NO_POS},
      {"empty text", "", 0, '}', JSON_NO_POS},
  };
  // Only brackets of the searched kind change the depth, and strings are skipped with their
  // escapes honoured. In {\"}"} the backslash sits outside a string, so the quote at 2 opens a
  // string, the } at 3 is inside it, and the match is at 5.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(desktopJsonMatchingClose(c.text, c.open, c.closeCh), c.close);
  }
}

TEST(JsonEscapeTest, EveryControlByteIsEscapedAndOtherBytesStay) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\"b\\c", "a\\\"b\\\\c"},
      {"\n\r\t", "\\n\\r\\t"},
      {std::string("\x01\x1F\x00", 3), "\\u0001\\u001F\\u0000"},
      {"\x7F \xC3\xBC {}'/", "\x7F \xC3\xBC {}'/"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(jsonEscape(String(c.in)).str(), c.out) << hexOf(c.in);
}

// ---- reader and writer over the fixture files ----------------------------

struct FileCase {
  // The file names a fixture, valid is the expected loadConfig result, and check inspects cfg
  // right after the load.
  const char* file;
  bool valid;
  std::function<void()> check;
};

TEST_F(ConfigFileTest, EveryFixtureLoadsSavesAsStrictJsonAndReadsBackTheSame) {
  // Every case expects loadConfig to succeed, even text that is not JSON or is cut short. Keys
  // that cannot be read leave their defaults.
  const FileCase cases[] = {
      {"full.json", true,
       [] {
         EXPECT_EQ(cfg.backend, "WPSD");
         // A key name used as a password value must stay a value, not be taken as the key.
         EXPECT_EQ(cfg.wifiProfiles[1].pass, "refresh_ms");
         EXPECT_EQ(cfg.refreshMs, 2500u);
         EXPECT_EQ(cfg.brightness, 128);
         EXPECT_EQ(cfg.quickActions[3].label, "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 \xF0\x9F\x93\xA1");
       }},
      {"full_python.json", true, [] { EXPECT_EQ(cfg.wifiProfiles[2].ssid, "\xC3\x84-WLAN \xF0\x9F\x9B\xB0"); }},
      {"clamps.json", true,
       [] {
         // Out-of-range numbers are pulled to the nearest bound, where the default stays when the
         // value cannot be read at all.
         EXPECT_EQ(cfg.wifiRetriesPerProfile, 10);  // 25 in the file, limited on load
         EXPECT_EQ(cfg.brightness, 255);
         EXPECT_EQ(cfg.screensaverDimBrightness, 0);
         EXPECT_EQ(cfg.screenMirrorPort, 65535);
         EXPECT_EQ(cfg.hamqslRefreshMinutes, 1440);  // 65535 in the file
         EXPECT_EQ(cfg.adsbRangeKm, 1);              // 0 in the file
         EXPECT_EQ(cfg.refreshMs, 1500u);        // negative: the default stays
         EXPECT_EQ(cfg.callsignHoldMs, 12000u);  // quoted: the default stays
         EXPECT_EQ(cfg.screensaverTimeoutMs, 2147483647u);
         EXPECT_FALSE(cfg.flipScreen);
         EXPECT_FALSE(cfg.screensaverEnabled);
         EXPECT_TRUE(cfg.apiUtcToLocalTime);
         EXPECT_EQ(cfg.aprsRefreshMinutes, 12);
         EXPECT_EQ(cfg.aprsRangeKm, 1);
         EXPECT_EQ(cfg.weatherRefreshMinutes, 42);
       }},
      {"legacy_svxlink.json", true,
       [] {
         EXPECT_EQ(cfg.backend, "Pi-Star");
         EXPECT_TRUE(cfg.svxlinkEnabled);
         EXPECT_EQ(cfg.pistarHost, "127.0.0.3");
         EXPECT_EQ(cfg.wifiProfiles[0].ssid, "OldNet");
         EXPECT_EQ(cfg.wifiProfiles[0].pass, "old pass");
         EXPECT_EQ(cfg.wifiProfiles[1].ssid, "");
       }},
      {"empty.json", true, [] { EXPECT_EQ(cfg.wifiProfiles[0].ssid, "DESKTOP"); }},
      {"not_json.txt", true,
       [] {
         EXPECT_EQ(cfg.backend, "Pi-Star");
         EXPECT_EQ(cfg.deviceCallsign, "DESKTOP");
       }},
      {"truncated.json", true,
       [] {
         EXPECT_EQ(cfg.backend, "WPSD");
         EXPECT_EQ(cfg.weatherApiKey, "wk\\ey");   // before the cut
         EXPECT_TRUE(cfg.hamqslEnabled);
         EXPECT_EQ(cfg.hamqslRefreshMinutes, 60);  // cut inside its key
         EXPECT_EQ(cfg.quickActions[0].label, "DMR TG91");
       }},
      {"wrong_types.json", true,
       [] {
         EXPECT_EQ(cfg.backend, "Pi-Star");
         EXPECT_EQ(cfg.pistarHost, "127.0.0.1");
         EXPECT_EQ(cfg.brightness, 220);
         EXPECT_FALSE(cfg.flipScreen);
         EXPECT_EQ(cfg.deviceCallsign, "DESKTOP");
         // Only one profile comes from this file, so the second slot stays empty.
         EXPECT_EQ(cfg.wifiProfiles[1].ssid, "");
         EXPECT_EQ(cfg.quickActions[0].label, "DMR TG91");
         EXPECT_EQ(cfg.themeColor, "#35C2FF");
       }},
      {"duplicate.json", true,
       [] {
         EXPECT_EQ(cfg.brightness, 10);
         EXPECT_EQ(cfg.backend, "WPSD");
       }},
      {"nested_keys.json", true,
       [] {
         EXPECT_EQ(cfg.wifiPass, "refresh_ms");
         EXPECT_EQ(cfg.wifiProfiles[0].pass, "refresh_ms");
         EXPECT_EQ(cfg.refreshMs, 3000u);
         EXPECT_EQ(cfg.brightness, 9);
         EXPECT_EQ(cfg.deviceCallsign, "TOP");
         EXPECT_EQ(cfg.screensaverTimeoutMs, 60000u);
         EXPECT_EQ(cfg.aprsApiKey, "\"device_callsign\": \"FAKE\"");
       }},
      {"control_byte.json", true, [] { EXPECT_EQ(cfg.deviceCallsign, "A\x01" "B\x1F" "C"); }},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.file);
    installConfig(fixture(c.file));
    // cfg is reset before each load because the loader leaves some members as they were, so values
    // from one fixture would otherwise leak into the next.
    cfg = AppConfig();
    EXPECT_EQ(loadConfig(), c.valid);
    c.check();

    // The first save of each fixture must already be strict JSON for Python.
    ASSERT_TRUE(saveConfigToFile());
    const std::string first = savedFile();
    std::string why;
    EXPECT_TRUE(strictJsonParses("sdcard/config.json", &why)) << why;
    // The writer stores these two as they are used.
    cfg.wifiRetriesPerProfile = effectiveWifiRetriesPerProfile();
    cfg.startPageAfterBoot = normalizedStartPageAfterBoot(false);
    // Snapshot after normalising. Loading the saved file must give the same values, and saving
    // again must give the same bytes, so one save is a fixed point.
    const std::string values = flattenLoadedConfig();

    ASSERT_TRUE(loadConfig());
    EXPECT_EQ(flattenLoadedConfig(), values);
    ASSERT_TRUE(saveConfigToFile());
    EXPECT_EQ(savedFile(), first);
  }
}

// Both fixtures must flatten to exactly what dump_values.py prints when Python's json module reads
// the same file.
TEST_F(ConfigFileTest, FullFileReadsAsPythonReadsItInEitherLayout) {
  for (const char* file : {"full.json", "full_python.json"}) {
    SCOPED_TRACE(file);
    installConfig(fixture(file));
    ASSERT_TRUE(loadConfig());
    std::string expected;
    // Script errors land in expected and are printed if the exit status is not 0.
    ASSERT_EQ(
        runCommand("'" + std::string(QUORREL_PYTHON) + "' '" + kFixtures + "dump_values.py' '" + kFixtures + file + "'",
                   &expected),
        0)
        << expected;
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    // The trailing newlines printed by the script are dropped before comparing, since
    // flattenLoadedConfig ends without one.
    EXPECT_EQ(flattenLoadedConfig(), expected);
  }
}

TEST_F(ConfigFileTest, SavingTheFullFileGivesItBackByteForByte) {
  // Depends on finalisation leaving these already clean values as they are.
  for (const char* file : {"full.json", "full_python.json"}) {
    SCOPED_TRACE(file);
    installConfig(fixture(file));
    ASSERT_TRUE(loadConfig());
    ASSERT_TRUE(saveConfigToFile());
    // Both inputs save to the bytes of full.json, which makes that file the writer's exact layout.
    EXPECT_EQ(savedFile(), fixture("full.json"));
  }
}

TEST_F(ConfigFileTest, ControlBytesAreWrittenAsUnicodeEscapes) {
  installConfig(fixture("control_byte.json"));
  loadConfig();
  ASSERT_TRUE(saveConfigToFile());
  EXPECT_NE(savedFile().find("\"device_callsign\": \"A\\u0001B\\u001FC\""), std::string::npos);
}

// A file's over-long text is cut to its cap (state/config_text_caps.h) at a
// character boundary; the rest of the file loads as usual.
TEST_F(ConfigFileTest, OverLongTextsOfAFileAreCutToTheirCapAtACharacterBoundary) {
  // Byte lengths matter for the cuts below: é is 2 bytes, € is 3 and the smiley is 4, each one
  // character.
  const std::string E = "\xC3\xA9";
  const std::string EURO = "\xE2\x82\xAC";
  const std::string SMILE = "\xF0\x9F\x98\x80";
  auto repeat = [](const std::string& piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  // The caps count characters, not bytes. For example, 31 A plus two € is 33 characters and is cut
  // to 31 A plus one €, 34 bytes. The trim case cuts 31 A plus " B" to 32 characters, 31 A and a
  // space, and trimming then drops the space.
  const struct {
    std::string file;
    std::function<std::string()> member;
    std::string loaded;
  } cases[] = {
      // At the cap a text loads whole.
      {R"({"device_callsign": ")" + std::string(32, 'A') + "\"}", [] { return cfg.deviceCallsign.str(); },
       std::string(32, 'A')},
      {"{\"device_callsign\": \"" + std::string(33, 'A') + "\"}", [] { return cfg.deviceCallsign.str(); },
       std::string(32, 'A')},
      // A byte cut at 32 would split the €; the character cut keeps it whole.
      {"{\"device_callsign\": \"" + std::string(31, 'A') + EURO + EURO + "\"}",
       [] { return cfg.deviceCallsign.str(); }, std::string(31, 'A') + EURO},
      // Escaped in the file: \u00e9 and a surrogate pair decode first, then the cut.
      {"{\"device_callsign\": \"" + repeat("\\u00e9", 31) + "\\ud83d\\ude00\\u00e9\"}",
       [] { return cfg.deviceCallsign.str(); }, repeat(E, 31) + SMILE},
      {"{\"pistar_host\": \"" + repeat(E, 300) + "\"}", [] { return cfg.pistarHost.str(); }, repeat(E, 256)},
      {"{\"wifi_ssid\": \"\", \"wifi_profiles\": [{\"ssid\": \"" + repeat(SMILE, 300) + "\", \"password\": \"" +
           std::string(300, 'p') + "\"}]}",
       [] { return cfg.wifiProfiles[0].ssid.str() + "|" + cfg.wifiProfiles[0].pass.str(); },
       repeat(SMILE, 256) + "|" + std::string(256, 'p')},
      {"{\"wifi_ssid\": \"" + std::string(300, 's') + "\"}", [] { return cfg.wifiProfiles[0].ssid.str(); },
       std::string(256, 's')},
      {"{\"quick_actions\": [{\"label\": \"" + std::string(300, 'l') + "\", \"command\": \"" +
           std::string(600, 'c') + "\"}]}",
       [] { return cfg.quickActions[0].label.str() + "|" + cfg.quickActions[0].command.str(); },
       std::string(256, 'l') + "|" + std::string(512, 'c')},
      // Cut first, then trimmed as every loaded text is.
      {"{\"device_callsign\": \"" + std::string(31, 'A') + " B\"}", [] { return cfg.deviceCallsign.str(); },
       std::string(31, 'A')},
      // The loader puts a "/" before a path; the path still keeps its cap.
      {"{\"dvswitch_status_path\": \"" + std::string(600, 'p') + "\"}",
       [] { return cfg.dvswitchStatusPath.str(); }, "/" + std::string(511, 'p')},
  };
  for (const auto& c : cases) {
    installConfig(c.file);
    loadConfig();
    // Only the member is compared; the load result is not checked here.
    EXPECT_EQ(c.member(), c.loaded) << c.file.substr(0, 60);
  }
}

// The measured case: a 20 MiB call sign in the file never reaches the settings,
// the trace names the key but not the text, and the next save is small again.
TEST_F(ConfigFileTest, ATwentyMebibyteTextInTheFileLoadsCut) {
  // 20u << 20 is 20,971,520 bytes of D in a single string value, followed by a normal key that
  // must still load.
  installConfig("{\"backend\": \"Pi-Star\", \"pistar_host\": \"127.0.0.1\", \"wifi_ssid\": \"Home\", "
                "\"device_callsign\": \"" + std::string(20u << 20, 'D') + "\", \"brightness\": 99}");
  EXPECT_TRUE(loadConfig());
  EXPECT_EQ(cfg.deviceCallsign.str(), std::string(32, 'D'));
  EXPECT_EQ(cfg.brightness, 99);
  EXPECT_EQ(cfg.pistarHost, "127.0.0.1");
  // The warning names the key and the cap, but no run of 33 D may reach the log. Both the log and
  // the next save must stay under 64 KiB.
  const std::string text = log();
  EXPECT_NE(text.find("[DESKTOP][WARN] Config: device_callsign is longer than 32 characters; cut to fit.\n"),
            std::string::npos);
  EXPECT_EQ(text.find(std::string(33, 'D')), std::string::npos);
  EXPECT_LT(text.size(), 64u * 1024u);
  ASSERT_TRUE(saveConfigToFile());
  EXPECT_LT(savedFile().size(), 64u * 1024u);
}

// Every text of the record, over-long in one file: each loads within its cap,
// whole characters only.
TEST_F(ConfigFileTest, EveryTextOfAFileIsCutToItsCap) {
  std::string longText;
  // The final '!' catches a text that was not cut. Stepping two bytes, the check reaches the '!',
  // falls into the ASCII branch, and fails on the é bytes before it.
  for (int i = 0; i < 700; ++i) longText += "\xC3\xA9";  // 700 characters, 1400 bytes
  longText += "!";
  std::map<std::string, std::string> arrays;  // array name -> its one object's members
  std::string file = "{";
  // Keys of array members have the form name[].member. They are grouped into one object per array,
  // and a member the visitor names more than once goes in only once.
  visitConfigTexts(cfg, [&](const char* key, String&) {
    const std::string k = key;
    const size_t dot = k.find("[].");
    if (dot == std::string::npos) {
      file += "\"" + k + "\": \"" + longText + "\", ";
    } else {
      std::string& members = arrays[k.substr(0, dot)];
      const std::string member = "\"" + k.substr(dot + 3) + "\": \"" + longText + "\"";
      if (members.find(member) == std::string::npos) members += (members.empty() ? "" : ", ") + member;
    }
  });
  for (const auto& array : arrays) file += "\"" + array.first + "\": [{" + array.second + "}], ";
  // brightness comes last, so there is no trailing comma, and it shows the file still loaded after
  // every over-long text.
  file += "\"brightness\": 1}";
  installConfig(file);
  loadConfig();

  int cutToTheCap = 0;
  visitConfigTexts(cfg, [&](const char* key, String& text) {
    const size_t cap = configTextCap(key);
    EXPECT_TRUE(textFitsCap(text, cap)) << key;
    const std::string& bytes = text.str();
    // Only whole é remain (a path may start with its added "/").
    const size_t from = bytes.rfind('/', 0) == 0 ? 1 : 0;
    for (size_t i = from; i < bytes.size(); i += 2) {
      if (bytes.compare(i, 2, "\xC3\xA9") != 0) {
        // A choice word or a default replaced the text: plain ASCII.
        for (unsigned char b : bytes) EXPECT_LT(b, 0x80) << key;
        // This return ends only the visit for this key; the others are still checked.
        return;
      }
    }
    // A text cut exactly to its cap has 2 × cap bytes. A path with its "/" has 2 × (cap − 1), for
    // example 511 é and a slash for a cap of 512.
    if (bytes.size() - from == 2 * (cap - from)) ++cutToTheCap;
  });
  // At least 40 texts must be cut exactly to their cap. Others may have been replaced by a choice
  // word or a default.
  EXPECT_GE(cutToTheCap, 40);
  EXPECT_EQ(cfg.brightness, 1);
}

// ---- sources, defaults and traces ----------------------------------------

TEST_F(ConfigFileTest, WithoutAFileTheDesktopDefaultsLoad) {
  // Set away from the defaults first, so the load is seen to reset the watch source and both
  // pages.
  currentWatchSource = WATCH_SVXLINK;
  currentPage = PAGE_STATUS;
  EXPECT_TRUE(loadConfig());
  EXPECT_EQ(cfg.backend, "Pi-Star");
  EXPECT_EQ(cfg.pistarHost, "127.0.0.1");
  EXPECT_EQ(cfg.wifiProfiles[0].ssid, "DESKTOP");
  EXPECT_EQ(cfg.wifiProfiles[1].ssid, "");
  EXPECT_EQ(currentWatchSource, WATCH_MMDVM);
  EXPECT_EQ(currentPage, PAGE_LIVE);
  EXPECT_EQ(previousPage, PAGE_LIVE);
  EXPECT_NE(log().find("[DESKTOP][WARN] config.json not found; using built-in desktop defaults.\n"),
            std::string::npos);
}

TEST_F(ConfigFileTest, TheWorkingFolderFileIsReadOnlyWhenTheStorageHasNone) {
  // The working-folder config.json is read only when no storage file opens.
  writeHostFile("config.json", R"({"device_callsign": "WORKDIR"})");
  loadConfig();
  EXPECT_EQ(cfg.deviceCallsign, "WORKDIR");
  EXPECT_NE(log().find("[DESKTOP] Loaded config from config.json without ArduinoJson.\n"), std::string::npos);

  // Once a storage file exists, even an empty one, it is the file read, and the working-folder
  // file no longer applies.
  installConfig("");  // an empty storage file still counts as the one opened
  loadConfig();
  EXPECT_EQ(cfg.deviceCallsign, "DESKTOP");
}

TEST_F(ConfigFileTest, LoadTracesWhatItReadButNoKeys) {
  installConfig(fixture("full.json"));
  loadConfig();
  const std::string text = log();
  EXPECT_NE(text.find("[DESKTOP] Loaded config from sdcard/config.json without ArduinoJson.\n"),
            std::string::npos);
  // The summary lines give chosen values but report API keys only as key=set. The key values from
  // the fixture must not appear anywhere in the log.
  EXPECT_NE(text.find("[DESKTOP] Config: backend=WPSD, pistar_host=127.0.0.9, callsign=DL1ABC, "
                      "quick1=TG \"91\", touch_ssh=true.\n"),
            std::string::npos);
  EXPECT_NE(text.find("[DESKTOP] Config: weather=true lat=52.52 lon=13.405 key=set; aprs=true key=set "
                      "refresh=45 min; hamqsl=true refresh=120 min.\n"),
            std::string::npos);
  EXPECT_EQ(text.find("wk\\ey"), std::string::npos);
  EXPECT_EQ(text.find("k3y"), std::string::npos);
}

// A freshly constructed AppConfig and a load of a nearly empty file disagree on several defaults,
// because the loader sets its own defaults for absent keys.
TEST_F(ConfigFileTest, ConstructorAndLoaderDefaultsDiffer) {
  const AppConfig constructed;
  EXPECT_EQ(constructed.backend, "");
  EXPECT_EQ(constructed.pistarHost, "");
  EXPECT_TRUE(constructed.radioIdLookupEnabled);
  EXPECT_TRUE(constructed.targetListLookupEnabled);
  EXPECT_TRUE(constructed.screensaverEnabled);
  EXPECT_EQ(constructed.screensaverTimeoutMs, 240000u);
  EXPECT_EQ(constructed.screensaverDimBrightness, 25);

  // Members the loader leaves alone keep what they held before the load.
  cfg.dvswitchEnabled = true;
  // These members are set before the load to show which ones the loader never touches.
  cfg.dvswitchSshUser = "kept";
  cfg.wxscreensaverEnabled = true;
  cfg.dvswitchActions[2].label = "kept too";
  installConfig(R"({"backend": "Pi-Star"})");
  EXPECT_TRUE(loadConfig());
  EXPECT_FALSE(cfg.radioIdLookupEnabled);
  EXPECT_FALSE(cfg.targetListLookupEnabled);
  EXPECT_FALSE(cfg.screensaverEnabled);
  EXPECT_EQ(cfg.screensaverTimeoutMs, 60000u);
  EXPECT_EQ(cfg.screensaverDimBrightness, 20);
  EXPECT_TRUE(cfg.dvswitchEnabled);
  EXPECT_EQ(cfg.dvswitchSshUser, "kept");
  EXPECT_TRUE(cfg.wxscreensaverEnabled);
  EXPECT_EQ(cfg.dvswitchActions[2].label, "kept too");
}

TEST_F(ConfigFileTest, ProfilesActionsAndThemeOverrides) {
  // The profiles list mixes wifi_ssid, a your_wifi entry that does not survive, a repeat of First,
  // and more entries. Empty quick-action objects take per-slot default labels. The theme object
  // has valid and invalid colour forms.
  installConfig(R"({
    "wifi_ssid": "First", "wifi_pass": "1",
    "wifi_profiles": [{"ssid": "your_wifi", "password": "x"}, {"ssid": "Second"},
                      {"ssid": "First", "password": "new"}, {"ssid": "C"}, {"ssid": "D"}, {"ssid": "E"}],
    "quick_actions": [{"enabled": true, "label": "A", "command": "a"}, {"use_sudo": true, "label": "B"},
                      {}, {}, {"label": "sixth"}],
    "theme_color": "#FF0000",
    "theme": {"bg": "0x00ff00", "text": "#0000ff", "panel": "red", "accent": "#12345"}
  })");
  ASSERT_TRUE(loadConfig());
  const char* ssids[] = {"First", "Second", "C", "D", "E"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cfg.wifiProfiles[i].ssid, ssids[i]) << i;
  // The repeated First takes no new slot; its later password replaces the earlier one.
  EXPECT_EQ(cfg.wifiProfiles[0].pass, "new");
  EXPECT_EQ(cfg.wifiProfiles[1].pass, "");

  EXPECT_TRUE(cfg.quickActions[0].enabled);
  EXPECT_EQ(cfg.quickActions[0].command, "a");
  EXPECT_TRUE(cfg.quickActions[1].useSudo);
  EXPECT_EQ(cfg.quickActions[1].label, "B");
  // Slots given as {} fall back to their default labels.
  EXPECT_EQ(cfg.quickActions[2].label, "REF001C");
  EXPECT_EQ(cfg.quickActions[3].label, "Disconnect");
  EXPECT_EQ(cfg.svxlinkActions[0].label, "DTMF 1");

  EXPECT_EQ(color565ToHex(theme.bg), "#00FF00");
  EXPECT_EQ(color565ToHex(theme.text), "#0000FF");
  // A copy is needed because setDefaultTheme overwrites the global. The rebuilt default plus the
  // base colour shows what panel and accent would be with no override.
  const Theme fromFile = theme;
  setDefaultTheme();
  applyBaseThemeColor("#FF0000");
  EXPECT_EQ(fromFile.panel, theme.panel);    // a colour name is ignored
  EXPECT_EQ(fromFile.accent, theme.accent);  // five digits are not a colour
}

// ---- writer ---------------------------------------------------------------

TEST_F(ConfigFileTest, WritingTheLoaderDefaults) {
  ASSERT_TRUE(loadConfig());
  ASSERT_TRUE(saveConfigToFile());
  const std::string text = savedFile();
  // The save starts with backend and then wifi_ssid, indented by two spaces.
  EXPECT_EQ(text.rfind("{\n  \"backend\": \"Pi-Star\",\n  \"wifi_ssid\": \"DESKTOP\",\n", 0), 0u);
  EXPECT_NE(text.find("  \"wifi_profiles\": [\n    {\"ssid\": \"DESKTOP\", \"password\": \"\"}\n  ],\n"),
            std::string::npos);
  EXPECT_NE(text.find("  \"quick_actions\": [\n"
                      "    {\"enabled\": false, \"use_sudo\": false, \"label\": \"DMR TG91\", \"command\": \"\"},\n"
                      "    {\"enabled\": false, \"use_sudo\": false, \"label\": \"DMR TG263\", \"command\": \"\"},\n"
                      "    {\"enabled\": false, \"use_sudo\": false, \"label\": \"REF001C\", \"command\": \"\"},\n"
                      "    {\"enabled\": false, \"use_sudo\": false, \"label\": \"Disconnect\", \"command\": \"\"}\n"
                      "  ],\n"),
            std::string::npos);
  EXPECT_NE(text.find("    \"tabActive\": \"#"), std::string::npos);
  // The last 8 bytes are a quote, a newline, two spaces, }, a newline, } and a newline: the theme
  // object closes the file and the file ends in a newline.
  EXPECT_EQ(text.substr(text.size() - 8), "\"\n  }\n}\n");  // theme last, no comma after it

  // With every profile cleared, wifi_ssid is written empty and the list as []. The retry count of
  // 25 is written as 10.
  for (WifiProfileConfig& p : cfg.wifiProfiles) p = WifiProfileConfig();
  cfg.wifiRetriesPerProfile = 25;
  ASSERT_TRUE(saveConfigToFile());
  const std::string empty = savedFile();
  EXPECT_NE(empty.find("  \"wifi_ssid\": \"\",\n  \"wifi_pass\": \"\",\n  \"wifi_retries_per_profile\": 10,\n"
                       "  \"wifi_profiles\": [],\n"),
            std::string::npos);
}

TEST_F(ConfigFileTest, TheSavedFileIsPrivateToItsOwner) {
  loadConfig();
  ASSERT_TRUE(saveConfigToFile());
  struct stat st {};
  ASSERT_EQ(stat("sdcard/config.json", &st), 0);
  // Only the permission bits are compared. A new file is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new file";

  // One copied in by hand with wider rights is narrowed by the next save.
  ASSERT_EQ(chmod("sdcard/config.json", 0644), 0);
  ASSERT_TRUE(saveConfigToFile());
  ASSERT_EQ(stat("sdcard/config.json", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "an existing 0644 file";
}

TEST_F(ConfigFileTest, AFailedSaveKeepsTheOldFile) {
  // A folder where the file must go: refused, and the folder stays.
  mkdir("sdcard", 0700);
  // A folder where the file must go makes the save fail, and the folder must still be there
  // afterwards.
  mkdir("sdcard/config.json", 0700);
  loadConfig();
  EXPECT_FALSE(saveConfigToFile());
  struct stat st {};
  ASSERT_EQ(stat("sdcard/config.json", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  rmdir("sdcard/config.json");

  // A write cut short by the file size limit: false, old bytes in place.
  const std::string old = "{\"device_callsign\": \"OLD\"}\n";
  installConfig(old);
  loadConfig();
  // The file-size limit is set in a forked child, so the test process keeps no limit. SIGXFSZ is
  // ignored so an over-long write returns an error instead of killing the child. The exit code is
  // 2 if the limit could not be set, 1 if the save wrongly reported success, and 0 for the
  // expected failure.
  const int code = runInForkedChild([] {
    std::signal(SIGXFSZ, SIG_IGN);
    // A 512-byte limit is below the size of a full save, so the write is cut short.
    struct rlimit limit = {512, 512};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return saveConfigToFile() ? 1 : 0;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(savedFile(), old);
  std::vector<std::string> names;
  // Listing the storage root shows the failed save left no other file beside config.json.
  fs::File root = SD.open("/");
  for (fs::File e = root.openNextFile(); e; e = root.openNextFile()) names.push_back(e.name());
  EXPECT_EQ(names, std::vector<std::string>{"config.json"});  // no temporary file left behind
}

}  // namespace
