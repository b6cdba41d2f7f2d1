#pragma once
// Flat text scanners over dashboard and web-service JSON answers. There is no
// document model: a key is found by searching for its quoted name (at any
// depth), so callers first cut out an element and then read keys inside it.
// Positions are byte offsets; JSON_NO_POS means "not found".

#include <Arduino.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "state/config_scanner.h"  // JSON_NO_POS, desktopJsonSkipWs

// The first position at or after i that is not a blank, tab, CR or LF.
size_t desktopDataJsonSkipWs(const std::string& s, size_t i);
// Reads the quoted string opening exactly at i. Escapes: \" \/ \\ stand for
// themselves, \b \f \n \r \t give the control byte, \uXXXX gives the UTF-8 of
// its character (a surrogate pair of one; a lone surrogate or too few hex
// digits give "?"), any other escaped character gives itself. False (out
// untouched) when s[i] is no quote or the string is not closed.
bool desktopDataJsonReadStringAt(const std::string& s, size_t i, String& out,
                                 size_t* endOut = nullptr);
// A string, or a bare scalar up to , } ] CR or LF (trailing blanks cut), after
// white space. Containers give false. An empty bare scalar sets out to "" and
// gives false.
bool desktopDataJsonReadValueAt(const std::string& s, size_t i, String& out,
                                size_t* endOut = nullptr);
// Where the value of the first key hit at or after `from` begins. A hit is the
// quoted name followed by optional white space and ":"; the same quoted text
// anywhere else (a string value, say) is passed over.
size_t desktopDataJsonFindValue(const std::string& json, const char* key, size_t from = 0);
bool desktopDataJsonGetValue(const std::string& json, const char* key, String& out);
// The first trimmed value among alias keys (in the given order) that is neither
// empty nor "null"; "" when none is.
String desktopDataJsonFirstValue(const std::string& json, const char* const* keys, size_t count);
// The container opening with openCh at p, through its matching closeCh
// (brackets inside strings do not count). False, out untouched, when p holds no
// openCh or the container is not closed.
bool desktopDataJsonExtractContainerAt(const std::string& json, size_t p, char openCh,
                                       char closeCh, std::string& out);
// Where the first hit of key whose value opens with openCh begins; hits with a
// value of another kind are passed over.
size_t desktopDataJsonFindContainerValue(const std::string& json, const char* key, char openCh,
                                         size_t from = 0);
bool desktopDataJsonGetArray(const std::string& json, const char* key, std::string& out);
bool desktopDataJsonGetObject(const std::string& json, const char* key, std::string& out);
// The next object at or after pos; pos moves just past it. Objects nested in
// it are part of it. False (pos untouched) when none is left or it is not closed.
bool desktopDataJsonNextObject(const std::string& json, size_t& pos, std::string& objOut);
// The same for an object that also closes before end.
bool desktopDataJsonNextObjectBefore(const std::string& json, size_t end, size_t& pos, std::string& objOut);
// The heard-list array of a dashboard answer: the answer itself when it is an
// array, else the first array under "last_heard", "traffic", "data",
// "results", "heard" or "lastHeard" (in that order).
bool desktopDataJsonArrayForHeardPayload(const std::string& payload, std::string& arrOut);
// Where that array opens and closes in the answer, for reading it in place.
bool desktopDataJsonHeardArrayAt(const std::string& payload, size_t& openOut, size_t& closeOut);
bool desktopJsonHasKeyRaw(const std::string& json, const char* key);
// The trimmed value converted with String::toFloat / toInt; text that is not a
// number (null too) gives 0 and true. False, out untouched, when the key has no
// value or it is blank.
bool desktopJsonGetFloatRaw(const std::string& json, const char* key, float& out);
bool desktopJsonGetIntRaw(const std::string& json, const char* key, int& out);

// One walk over a JSON text finds the value of every key a reader knows, so a
// reader pays for the text once, not once per key: a search per key stops at
// every quote of the text, and a reply made of quotes then costs the number of
// keys times its size. A hit is what desktopDataJsonFindValue finds (the quoted
// name followed by optional white space and ":", at any depth), so each lookup
// answers as that search would on the same text.
class DesktopJsonKeys {
 public:
  // The names must outlive the object (string literals, as every reader has).
  DesktopJsonKeys(const char* const* keys, size_t count);
  DesktopJsonKeys(std::initializer_list<const char*> keys);
  template <size_t N>
  explicit DesktopJsonKeys(const char* const (&keys)[N]) : DesktopJsonKeys(keys, N) {}
  // Adds more names before the first walk (a reader's alias lists, one by one).
  void add(const char* const* keys, size_t count);
  template <size_t N>
  void add(const char* const (&keys)[N]) { add(keys, N); }

  // Walks json, forgetting the last walk. The text must outlive the lookups.
  void scan(const std::string& json);

  // Where the value of the key's first hit begins; JSON_NO_POS when it has none.
  size_t valueAt(const char* key) const;
  // Where the first hit whose value opens with openCh ('[' or '{') opens.
  size_t containerAt(const char* key, char openCh) const;
  // desktopDataJsonGetValue, desktopDataJsonFirstValue and the number readers.
  bool value(const char* key, String& out) const;
  String firstValue(const char* const* keys, size_t count) const;
  template <size_t N>
  String firstValue(const char* const (&keys)[N]) const { return firstValue(keys, N); }
  bool floatValue(const char* key, float& out) const;
  bool intValue(const char* key, int& out) const;
  // The container value of the key, cut out.
  bool array(const char* key, std::string& out) const;
  bool object(const char* key, std::string& out) const;

 private:
  struct Hits {
    uint32_t walk = 0;  // the walk these positions belong to
    size_t value = JSON_NO_POS;
    size_t scalarEnd = JSON_NO_POS;  // where a bare scalar value stops
    size_t array = JSON_NO_POS;
    size_t object = JSON_NO_POS;
  };
  int slotOf(const char* name, size_t len) const;
  const Hits* hitsOf(const char* key) const;

  std::vector<const char*> names_;
  std::vector<size_t> lengths_;
  std::vector<int> table_;  // open addressing over names_, -1 empty
  std::vector<Hits> hits_;
  uint64_t lengthMask_ = 0;  // bit n: some name is n bytes long (names over 63 share bit 63)
  size_t maxLength_ = 0;
  uint32_t walk_ = 0;
  const std::string* text_ = nullptr;
  std::vector<int> found_;  // slots with a value hit, in the order of the text
};
