#pragma once
// The weather source's own flat JSON scanner, used for the forecast reply.
// Unlike the data scanners (sources/json_scanner.h) it takes the first textual
// hit of a key and never searches on past a value of another kind. Positions
// are int indexes; -1 means not found. White space is blank, tab, CR and LF.

#include <Arduino.h>

#include <initializer_list>
#include <string>
#include <vector>

// The first index at or after i without white space, or the length.
int weatherJsonSkipWs(const String& s, int i);
// The quoted string opening exactly at i, its escapes decoded (\u00e4 gives
// the UTF-8 letter). False when s[i] is no quote or the text ends first.
bool weatherJsonReadStringAt(const String& s, int i, String& out, int* endOut = nullptr);
// After white space: a string, or the text up to the next , } ] CR or LF,
// trimmed (true only when not empty). An object or array is not refused: its
// text up to the first , } or ] comes back.
bool weatherJsonReadRawValueAt(const String& s, int i, String& out, int* endOut = nullptr);
// Just past the ":" (and white space) that follows the first quoted hit of key
// at or after `from`; the ":" may stand anywhere later. -1 when none.
int weatherJsonFindKeyValue(const String& json, const char* key, int from = 0);
bool weatherJsonGetValue(const String& json, const char* key, String& out, int from = 0);
// The value's toFloat; false (out unchanged) when it is missing or blank.
bool weatherJsonGetFloat(const String& json, const char* key, float& out, int from = 0);
// The container opening with openCh at p (after white space) through its
// matching closeCh; brackets inside strings do not count.
bool weatherJsonExtractContainerAt(const String& json, int p, char openCh, char closeCh, String& out,
                                   int* endOut = nullptr);
// Only the first hit of the key counts: when its value is of another kind, false.
bool weatherJsonGetArray(const String& json, const char* key, String& out, int from = 0);
bool weatherJsonGetObject(const String& json, const char* key, String& out, int from = 0);
// The next object at or after pos; pos moves past it.
bool weatherJsonNextObject(const String& json, int& pos, String& objOut);

// The first textual hit of every key a reader knows, found in one walk over a
// text, as weatherJsonFindKeyValue finds each (from 0): a search per key would
// stop at every quote of the text once per key. The text must outlive the lookups.
class WeatherJsonKeys {
 public:
  // The names must outlive the object (string literals, as every reader has).
  WeatherJsonKeys(std::initializer_list<const char*> keys);
  void scan(const std::string& json);
  // weatherJsonFindKeyValue, weatherJsonGetValue, weatherJsonGetFloat.
  int valueAt(const char* key) const;
  bool value(const char* key, String& out) const;
  bool floatValue(const char* key, float& out) const;
  // weatherJsonGetArray and weatherJsonGetObject, cut out.
  bool container(const char* key, char openCh, char closeCh, std::string& out) const;

 private:
  int slotOf(const char* name, size_t length) const;

  std::vector<const char*> names_;
  std::vector<size_t> lengths_;
  size_t longest_ = 0;
  std::vector<bool> knownLength_;  // whether some name is that long
  std::vector<size_t> value_;      // where each key's value begins; npos without a hit or its ":"
  std::vector<size_t> scalarEnd_;  // where a value read as a bare scalar stops
  std::vector<size_t> hit_;        // the first hit of each key, kept between walks
  std::vector<size_t> order_;
  const std::string* text_ = nullptr;
};
