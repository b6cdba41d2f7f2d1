// The flat JSON scanners and the heard-list parser on arbitrary text: they must
// never crash or read past the text, cut-out containers keep their brackets,
// iteration always moves forward, and no answer gives more than 12 records.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sources/heard_parse.h"
#include "sources/json_scanner.h"
#include "state/globals.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void scanKeys(const std::string& text) {
  static const char* const kKeys[] = {"callsign", "data", "last_heard", "a", "", "rssi"};
  for (const char* key : kKeys) {
    String value;
    desktopDataJsonGetValue(text, key, value);
    const size_t p = desktopDataJsonFindValue(text, key, 0);
    check(p == JSON_NO_POS || p <= text.size());
    check(desktopJsonHasKeyRaw(text, key) == (p != JSON_NO_POS));
    float f = 0;
    int i = 0;
    desktopJsonGetFloatRaw(text, key, f);
    desktopJsonGetIntRaw(text, key, i);
    std::string piece;
    if (desktopDataJsonGetArray(text, key, piece)) check(piece.front() == '[' && piece.back() == ']');
    if (desktopDataJsonGetObject(text, key, piece)) check(piece.front() == '{' && piece.back() == '}');
  }
  desktopDataJsonFirstValue(text, kKeys, sizeof kKeys / sizeof kKeys[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  scanKeys(text);

  size_t pos = 0;
  std::string obj;
  while (desktopDataJsonNextObject(text, pos, obj)) {
    check(pos <= text.size() && obj.front() == '{' && obj.back() == '}');
  }

  HeardRecord list[MAX_HEARD];
  int count = 0;
  if (desktopParseHeardList(text, list, count)) {
    check(count >= 0 && count <= MAX_HEARD);
    for (int i = 0; i < count; ++i) check(list[i].valid && list[i].callsign.length() > 0);
  }
  const bool applied = parseHeardArray(String(text));
  check(heardCount >= 0 && heardCount <= MAX_HEARD);
  (void)applied;
  return 0;
}
