/*
 * Finds an airline logo path from a call sign. The code is mapped to an IATA code by the built-in
 * table, then by a CSV table file read line by line behind a small cache. Misses are cached as
 * well as hits. A code is checked to be letters and digits before any storage path is built from
 * it.
 */
#include "airline_codes.h"

#include <cstring>

#include "sources/watch/adsb_parse.h"

namespace {

// Five characters an airline: the ICAO code, then its IATA code.
constexpr char kBuiltInAirlines[] =
    "AALAAACAACAFRAFAICAIAUAOSAVAAVAZAAZBAWBA"
    "BELSNBERABBEEBEBTIBTCCACACFGDECESMUCHHHU"
    "CLHLHCPACXCSAOKDALDLDLHLHEINEIEJUU2EZYU2"
    "EWGEWEZSDSFINAYGFAGFIBEIBIBSI2ICEFIIRAIR"
    "ITYAZJALJLJBUB6KALKEKLMKLLOTLOMEAMENAXDY"
    "NLYD8NWANWOALOAPALPRPGTPCQFAQFQTRQRRAMAT"
    "RYRFRSASSKSIASQSWRLXTAPTPTHYTKTUIX3UAEEK"
    "UALUAUPS5XVIRVSVLGVYVOEV7WZZW6";
// The "- 1" drops the string's terminating NUL, so only whole five-character entries are counted.
constexpr size_t kBuiltInAirlineCount = (sizeof(kBuiltInAirlines) - 1) / 5;
static_assert(kBuiltInAirlineCount == 62, "one five-character entry per airline");

}  // namespace

bool adsbSafeFileCode(const String& code) {
  // Only ASCII letters and digits pass: slashes, dots and other bytes can never reach a storage
  // path.
  if (code.length() < 1 || code.length() > 8) return false;
  for (char c : code.str()) {
    const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!alnum) return false;
  }
  return true;
}

bool adsbCsvFieldAt(const String& line, uint8_t wantedIndex, String& out) {
  out = "";
  const std::string& s = line.str();
  unsigned field = 0;
  bool inQuotes = false;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    // CR and LF are skipped everywhere, inside quotes too, so a line read with its "\r" still
    // compares cleanly.
    if (c == '\r' || c == '\n') continue;
    const bool wanted = field == wantedIndex;
    if (inQuotes) {
      if (c != '"') {
        if (wanted) out += c;
      } else if (i + 1 < s.size() && s[i + 1] == '"') {
        if (wanted) out += '"';
        ++i;
      } else {
        inQuotes = false;
      }
    } else if (c == '"') {
      inQuotes = true;
    } else if (c == ',') {
      if (wanted) return true;
      ++field;
    } else if (wanted) {
      out += c;
    }
  }
  // Reaching the end is a success only when the wanted field is the last one. A line with too few
  // fields leaves field below wantedIndex and returns false.
  return field == wantedIndex;
}

bool adsbAirlinesDatLookupCached(const String& icao, String& iata) {
  for (const AdsbAirlineLookupCacheEntry& e : adsbAirlineLookupCache) {
    if (e.valid && e.icao == icao) {
      iata = e.iata;
      return true;
    }
  }
  return false;
}

void adsbAirlinesDatRememberLookup(const String& icao, const String& iata) {
  // An empty code is never stored, so it can never give a cache hit.
  if (icao.length() == 0) return;
  for (AdsbAirlineLookupCacheEntry& e : adsbAirlineLookupCache) {
    if (e.valid && e.icao == icao) {
      e.iata = iata;
      return;
    }
  }
  AdsbAirlineLookupCacheEntry& slot =
      adsbAirlineLookupCache[adsbAirlineLookupCacheNext & (ADSB_AIRLINE_LOOKUP_CACHE_SIZE - 1)];
  slot.valid = true;
  slot.icao = icao;
  slot.iata = iata;
  ++adsbAirlineLookupCacheNext;
}

String adsbIataFromAirlinesDat(const String& rawIcao) {
  const String code = adsbNormalizeAirlineCode(rawIcao);
  if (code.length() != 3) return String();
  String iata;
  // A cached miss returns "" here too, so a code absent from the file is not read again.
  if (adsbAirlinesDatLookupCached(code, iata)) return iata;
  iata = "";
  if (storageExists(ADSB_AIRLINES_DAT_PATH)) {
    fs::File file = storageOpen(ADSB_AIRLINES_DAT_PATH, "rb");
    // Line by line: the public file has thousands of airlines, and only the
    // first line of the code decides.
    while (file && file.available() > 0) {
      const String line = file.readStringUntil('\n');
      if (line.length() == 0 || line == "\r") continue;
      String iataField;
      String icaoField;
      if (!adsbCsvFieldAt(line, 3, iataField) || !adsbCsvFieldAt(line, 4, icaoField)) continue;
      if (adsbNormalizeAirlineCode(icaoField) != code) continue;
      const String found = adsbNormalizeAirlineCode(iataField);
      // The first line with this ICAO code decides: a bad IATA field ends the search with "", and
      // later lines are not tried.
      if (found.length() >= 2 && found.length() <= 4) iata = found;
      break;
    }
    file.close();
  }
  // Remembered even when the file is missing, so a missing file costs one existence check per code
  // while its cache entry lives.
  adsbAirlinesDatRememberLookup(code, iata);
  return iata;
}

String adsbIataFromIcaoPrefix(const String& icao) {
  // Each entry's first three bytes are compared with the code, and its next two are returned.
  // Other code lengths skip the table and go to the file, which rejects them.
  if (icao.length() == 3) {
    for (size_t i = 0; i < kBuiltInAirlineCount; ++i) {
      const char* entry = kBuiltInAirlines + i * 5;
      if (std::strncmp(entry, icao.c_str(), 3) == 0) return String(std::string(entry + 3, 2));
    }
  }
  return adsbIataFromAirlinesDat(icao);
}

String adsbExistingLogoPathForCode(const String& code, bool preferLarge) {
  const String clean = adsbCleanFlightToken(code);
  // The code came from a receiver or a table file: a path is built only from letters and digits.
  if (clean.length() < 2 || clean.length() > 4 || !adsbSafeFileCode(clean)) return String();
  const String large = String(ADSB_LOGO_DIR) + "/" + clean + "_64.png";
  const String small = String(ADSB_LOGO_DIR) + "/" + clean + ".png";
  // preferLarge only sets which of the two files is tried first; either one found is returned.
  const String& first = preferLarge ? large : small;
  const String& second = preferLarge ? small : large;
  if (storageExists(first)) return first;
  if (storageExists(second)) return second;
  return String();
}

String adsbAirlineLogoPath(const AdsbAircraftRecord& rec, bool preferLarge) {
  const String token = adsbCleanFlightToken(rec.flight);
  if (token.length() < 2) return String();
  // A third character that adsbTokenHasDigitAt does not report as a digit marks a three-letter
  // prefix, such as "ABC" in "ABC123". Its IATA logo is tried first, then a logo named by the
  // prefix itself.
  if (token.length() > 2 && !adsbTokenHasDigitAt(token, 2)) {
    const String prefix = token.substring(0, 3);
    const String iata = adsbIataFromIcaoPrefix(prefix);
    if (iata.length() > 0) {
      const String path = adsbExistingLogoPathForCode(iata, preferLarge);
      if (path.length() > 0) return path;
    }
    return adsbExistingLogoPathForCode(prefix, preferLarge);
  }
  // Otherwise the call sign starts with a two-character code, such as "AB" in "AB123", which names
  // the logo directly.
  return adsbExistingLogoPathForCode(token.substring(0, 2), preferLarge);
}
