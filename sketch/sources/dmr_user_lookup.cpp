/*
 * Fills in user names and countries for heard call signs from a users web API, keeping the answers
 * in a fixed ring of cache entries. queueRadioIdLookupForRecord leaves one pending call sign, and
 * nextRadioIdLookupCandidate offers others from the records in view. processRadioIdLookups, run
 * each cycle, starts at most one GET at a time, no sooner than the minimum interval after the
 * last. On a later turn it parses the answer (JSON holders, a bare array or object, or plain text
 * and HTML), stores it in the cache and copies it into the heard list and the live record. An
 * answer is dropped when dataSourceGeneration has moved on since its GET started.
 */
#include "dmr_user_lookup.h"

#include <cstring>

#include "sources/html_text.h"
#include "sources/http_get.h"
#include "sources/json_scanner.h"
#include "sources/target_labels.h"
#include "state/globals.h"
#include "state/status_helpers.h"

namespace {

const char kLookupDir[] = "/lookup";
// JSON comes first, then plain text, then HTML, which are the three answer forms the parser reads.
const char kAccept[] = "application/json, text/plain;q=0.9, text/html;q=0.8";

const char* const kNameKeys[] = {"name", "display_name", "full_name", "fullname", "label", "username"};
const char* const kFirstNameKeys[] = {"fname", "first_name", "firstname", "forename"};
const char* const kLastNameKeys[] = {"lname", "last_name", "lastname", "surname"};
const char* const kCountryKeys[] = {"country", "country_name"};
const char* const kCityKeys[] = {"city"};
const char* const kStateKeys[] = {"state", "region"};

// Where the user sits in an answer.
const char* const kHolderKeys[] = {"results", "data", "user"};

// Every key of a user, found in one walk over its object.
DesktopJsonKeys userKeys() {
  DesktopJsonKeys keys(kNameKeys);
  keys.add(kFirstNameKeys);
  keys.add(kLastNameKeys);
  keys.add(kCountryKeys);
  keys.add(kCityKeys);
  keys.add(kStateKeys);
  return keys;
}

// An empty text is not counted as digits. A name such as "3141592" is, and radioIdLookupNeeded
// treats it as an ID rather than a name.
bool digitsOnly(const String& s) {
  if (s.isEmpty()) return false;
  for (char c : s.str())
    if (c < '0' || c > '9') return false;
  return true;
}

String upperTrimmed(const String& s) {
  String out = trimSafe(s);
  out.toUpperCase();
  return out;
}

// http and https only: a configured "file://" base must not read local files.
bool fetchableUrl(const String& url) {
  String lower = trimSafe(url);
  lower.toLowerCase();
  return lower.startsWith("http://") || lower.startsWith("https://");
}

// An entry that found the user stays fresh for the TTL, while a miss is retried after the shorter
// retry interval. A stamp of 0 means the entry was never fetched. The unsigned subtraction
// survives the millis wrap: a stamp of 0xFFFFFFFB read at now 5 gives an age of 10.
bool entryFresh(const RadioIdLookupCacheEntry& e, uint32_t now) {
  if (!e.valid || e.lastFetchMillis == 0) return false;
  const uint32_t age = now - e.lastFetchMillis;
  return e.found ? age < RADIOID_LOOKUP_TTL_MS : age < RADIOID_LOOKUP_RETRY_MS;
}

// Only entries that were actually fetched are applied, so an entry just made over for a call sign
// gives nothing yet.
const RadioIdLookupCacheEntry* appliedEntryFor(const String& callsign) {
  const int index = radioIdLookupCacheIndexForCallsign(normalizeHamCallsign(callsign));
  if (index < 0) return nullptr;
  const RadioIdLookupCacheEntry& e = radioIdLookupCache[index];
  return e.lastFetchMillis != 0 ? &e : nullptr;
}

// Saving and redrawing happen only when some record's name or country really changed.
void applyAndRedrawOnChange() {
  if (applyRadioIdCacheToActiveData()) {
    saveActiveHeardCache();
    requestRedraw();
  }
}

}  // namespace

// Each byte is read unsigned and split into two hex digits, so UTF-8 "é" (0xC3 0xA9) becomes
// "%C3%A9" and a blank becomes "%20".
String urlEncodeComponent(const String& value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value.str()) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return String(out);
}

String buildRadioIdUsersUrl(const String& callsign) {
  const String normalized = normalizeHamCallsign(callsign);
  if (normalized.isEmpty()) return "";
  const String encoded = urlEncodeComponent(normalized);
  String base = trimSafe(cfg.radioIdUsersApiBase);
  if (base.isEmpty()) base = RADIOID_USERS_API_BASE_DEFAULT;
  // A "%CALLSIGN%" placeholder puts the call sign where the configured base wants it. The other
  // cases append it: directly after "=", "/" or ":", as a "callsign=" parameter when the base has
  // a query, else directly.
  if (base.indexOf("%CALLSIGN%") >= 0) {
    base.replace("%CALLSIGN%", encoded);
    return base;
  }
  if (base.endsWith("=") || base.endsWith("/") || base.endsWith(":")) return base + encoded;
  if (base.indexOf('?') >= 0) {
    if (base.endsWith("?") || base.endsWith("&")) return base + "callsign=" + encoded;
    // For example, a base ending "users?format=json" gives "users?format=json&callsign=" followed
    // by the encoded call sign.
    return base + "&callsign=" + encoded;
  }
  return base + encoded;
}

// The folder is made when missing and then opened to check it. A plain file of that name, or a
// failed mkdir, returns false.
bool ensureLookupDirectory() {
  if (!storageExists(kLookupDir)) storageMkdir(kLookupDir);
  fs::File dir = storageOpen(kLookupDir, "rb");
  const bool ok = dir && dir.isDirectory();
  dir.close();
  return ok;
}

// The scan is linear over valid entries only. An empty call sign never matches, even though
// invalid entries may hold an empty callsign.
int radioIdLookupCacheIndexForCallsign(const String& normalizedCallsign) {
  if (normalizedCallsign.isEmpty()) return -1;
  for (int i = 0; i < RADIOID_LOOKUP_CACHE_SIZE; ++i) {
    if (radioIdLookupCache[i].valid && radioIdLookupCache[i].callsign == normalizedCallsign) return i;
  }
  return -1;
}

RadioIdLookupCacheEntry* radioIdLookupCacheSlotForCallsign(const String& normalizedCallsign,
                                                           bool createIfMissing) {
  const int index = radioIdLookupCacheIndexForCallsign(normalizedCallsign);
  if (index >= 0) return &radioIdLookupCache[index];
  if (!createIfMissing) return nullptr;
  // Slots are reused in rotation, not by last use. With a size of 8 and a write index of 7, slot 7
  // is taken and the index wraps to 0. Reusing a slot erases the call sign that held it.
  int slot = radioIdLookupCacheWriteIndex % RADIOID_LOOKUP_CACHE_SIZE;
  if (slot < 0) slot += RADIOID_LOOKUP_CACHE_SIZE;
  radioIdLookupCacheWriteIndex = (slot + 1) % RADIOID_LOOKUP_CACHE_SIZE;
  RadioIdLookupCacheEntry& e = radioIdLookupCache[slot];
  // The slot is reset to defaults, so the evicted call sign's name, country and stamps cannot
  // carry over.
  e = RadioIdLookupCacheEntry();
  e.callsign = normalizedCallsign;
  e.valid = true;
  return &e;
}

bool radioIdLookupNeeded(const String& callsign, const String& name) {
  if (trimSafe(callsign).isEmpty()) return false;
  const String n = trimSafe(name);
  if (n.isEmpty()) return true;
  // A name that is only the call sign again, compared after both are normalized, counts as no
  // name.
  if (normalizeHamCallsign(n) == normalizeHamCallsign(callsign)) return true;
  return digitsOnly(n);
}

String radioIdLookupSignatureForRecord(const HeardRecord& r) {
  const String call = normalizeHamCallsign(r.callsign);
  if (call.isEmpty()) return "";
  // The mode and target are part of the key, so the same call heard on another target queues
  // again, while repeats of one transmission queue once.
  return upperTrimmed(r.mode) + "|" + call + "|" + upperTrimmed(r.target);
}

void queueRadioIdLookupForRecord(const HeardRecord& rec) {
  if (!cfg.radioIdLookupEnabled) return;
  const String call = normalizeHamCallsign(rec.callsign);
  if (call.isEmpty()) return;
  // A record with a real name and a country needs nothing. A real name without a country still
  // queues, to fetch the country.
  if (!radioIdLookupNeeded(rec.callsign, rec.name) && !trimSafe(rec.country).isEmpty()) return;
  const String signature = radioIdLookupSignatureForRecord(rec);
  // Duplicates are checked only against the last signature, so A, B, A queues three times. The
  // single pending slot holds only the newest call sign.
  if (signature.isEmpty() || signature == lastRadioIdLookupSignature) return;
  lastRadioIdLookupSignature = signature;
  pendingRadioIdLookupCallsign = call;
}

String nextRadioIdLookupCandidate() {
  if (!cfg.radioIdLookupEnabled || WiFi.status() != WL_CONNECTED) return "";
  const uint32_t now = millis();
  auto candidate = [now](const HeardRecord& r) -> String {
    const String call = normalizeHamCallsign(r.callsign);
    if (call.isEmpty()) return "";
    const int index = radioIdLookupCacheIndexForCallsign(call);
    if (index >= 0 && entryFresh(radioIdLookupCache[index], now)) return "";
    if (!radioIdLookupNeeded(r.callsign, r.name) && !trimSafe(r.country).isEmpty()) return "";
    return call;
  };
  String pick;
  // The candidates are tried in order: the record in an open detail popup, then the live record,
  // then the first five heard rows. Call signs with a fresh cache entry are skipped.
  if (detailPopupOpen && selectedHeardIndex >= 0 && selectedHeardIndex < heardCount)
    pick = candidate(heardList[selectedHeardIndex]);
  if (pick.isEmpty() && isLiveActive()) pick = candidate(liveRecord);
  for (int i = 0; pick.isEmpty() && i < heardCount && i < 5; ++i) pick = candidate(heardList[i]);
  return pick;
}

bool radioIdProfileUrl(const String& normalizedCallsign, String& url) {
  url = buildRadioIdUsersUrl(normalizedCallsign);
  if (url.isEmpty()) return false;
  // A refused URL is logged and yields no fetch.
  if (!fetchableUrl(url)) {
    desktopTrace("[DESKTOP][LOOKUP] users API refused: %s (http and https only)\n", url.c_str());
    return false;
  }
  return true;
}

bool radioIdEntryFromAnswer(const String& normalizedCallsign, const HttpAnswer& answer,
                            RadioIdLookupCacheEntry& outEntry) {
  // A failed GET leaves outEntry untouched and caches nothing. Otherwise the stamp is set before
  // parsing, so even a "not found" answer is cached and waits out the retry interval.
  if (!answer.ok) return false;
  outEntry = RadioIdLookupCacheEntry();
  outEntry.callsign = normalizedCallsign;
  outEntry.valid = true;
  outEntry.lastFetchMillis = millis();
  return parseRadioIdUserResponse(answer.payload, outEntry);
}

bool parseRadioIdUserResponse(const String& payload, RadioIdLookupCacheEntry& entry) {
  // The result fields are cleared first, so a parse that fills only some of them leaves no stale
  // values behind.
  entry.found = false;
  entry.name = "";
  entry.country = "";
  entry.city = "";
  entry.state = "";
  return desktopParseRadioIdUserResponseRaw(payload, entry);
}

bool desktopParseRadioIdUserResponseRaw(const String& payload, RadioIdLookupCacheEntry& entry) {
  const std::string& text = payload.str();
  // One walk finds every holder; a search per holder would cross the whole answer each time.
  DesktopJsonKeys holders(kHolderKeys);
  holders.scan(text);
  std::string container;
  std::string obj;
  size_t pos = 0;
  // The holders are tried in this order: a "results" or "data" array, whose first object is the
  // user. An array without objects has its first value read as plain text. Next come a "user" or
  // "data" object, then a bare top-level array or object. Any other answer is read as plain text.
  // Every path returns true.
  if (holders.array("results", container) || holders.array("data", container)) {
    if (desktopDataJsonNextObject(container, pos, obj))
      return desktopPopulateRadioIdEntryFromRawObject(obj, entry);
    String first;
    desktopDataJsonReadValueAt(container, desktopDataJsonSkipWs(container, 1), first);
    entry.name = lookupPlainTextNameFromPayload(first, entry.callsign);
    entry.found = !entry.name.isEmpty();
    return true;
  }
  if (holders.object("user", container) || holders.object("data", container)) {
    return desktopPopulateRadioIdEntryFromRawObject(container, entry);
  }
  const size_t start = desktopDataJsonSkipWs(text, 0);
  if (start < text.size() && text[start] == '[') {
    if (desktopDataJsonNextObject(text, pos, obj)) return desktopPopulateRadioIdEntryFromRawObject(obj, entry);
  } else if (start < text.size() && text[start] == '{') {
    return desktopPopulateRadioIdEntryFromRawObject(text, entry);
  }
  entry.name = lookupPlainTextNameFromPayload(payload, entry.callsign);
  entry.found = !entry.name.isEmpty();
  return true;
}

// A name comes from the name keys, else from the first and last names joined. The entry counts as
// found when any one of name, country, city or state is present.
bool desktopPopulateRadioIdEntryFromRawObject(const std::string& obj, RadioIdLookupCacheEntry& entry) {
  DesktopJsonKeys keys = userKeys();
  keys.scan(obj);
  String name = keys.firstValue(kNameKeys);
  if (name.isEmpty()) name = buildOperatorName(keys.firstValue(kFirstNameKeys), keys.firstValue(kLastNameKeys));
  entry.name = trimSafe(name);
  entry.country = keys.firstValue(kCountryKeys);
  String city;
  keys.value(kCityKeys[0], city);
  entry.city = trimSafe(city);
  entry.state = keys.firstValue(kStateKeys);
  entry.found = !entry.name.isEmpty() || !entry.country.isEmpty() || !entry.city.isEmpty() ||
                !entry.state.isEmpty();
  return true;
}

String lookupPlainTextNameFromPayload(const String& payload, const String& normalizedCallsign) {
  const std::string& text = payload.str();
  // The first line with more than blanks on it: from its first such byte to the
  // next CR or LF, found in one walk however many blank lines come before it.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  size_t start = 0;
  while (start < text.size() && blank(text[start])) ++start;
  // A payload of nothing but blanks yields no name.
  if (start == text.size()) return "";
  size_t end = start;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  while (end > start && blank(text[end - 1])) --end;
  String line = normalizeSingleLineText(htmlEntityDecode(stripHtmlTags(String(text.substr(start, end - start)))));
  if (line.isEmpty()) return "";
  // These words are rejected only when they make up the whole line, ignoring case.
  for (const char* word : {"null", "false", "none", "unknown", "not found"})
    if (line.equalsIgnoreCase(word)) return "";
  // Each phrase begins with "no": one walk looks for that, not one search per phrase.
  const std::string& l = line.str();
  const auto phraseAt = [&l](size_t at, const char* phrase) {
    for (size_t k = 0; phrase[k]; ++k) {
      if (at + k >= l.size()) return false;
      const char c = l[at + k];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c) != phrase[k]) return false;
    }
    return true;
  };
  // The phrases are matched anywhere in the line, even inside longer words, so "No match for X"
  // yields "". "Nothing" passes, because its fourth byte is not a blank.
  for (size_t at = 0; at + 1 < l.size(); ++at) {
    if ((l[at] != 'n' && l[at] != 'N') || (l[at + 1] != 'o' && l[at + 1] != 'O') || at + 2 >= l.size()) continue;
    const char third = l[at + 2];
    if (third == ' ' ? phraseAt(at, "no result") || phraseAt(at, "no match")
                     : (third == 't' || third == 'T') && phraseAt(at, "not found"))
      return "";
  }
  const String call = trimSafe(normalizedCallsign);
  if (!call.isEmpty()) {
    // Only the head of the line can be the call sign.
    String head = line.substring(0, static_cast<int>(call.length()));
    head.toUpperCase();
    if (head == call && line.length() == call.length()) return "";
    // With call "AB1CD", the line "ab1cd: John Smith" drops its head and the separators after it,
    // giving "John Smith". "AB1CDX" has no separator after the head and is kept whole, and
    // "AB1CD:" is kept too because nothing follows the separators.
    if (head == call) {
      size_t pos = call.length();
      const size_t sepStart = pos;
      while (pos < line.length() && strchr(" \t:;,-=", line[pos]) && line[pos] != '\0') ++pos;
      if (pos > sepStart && pos < line.length()) {
        line = line.substring(static_cast<int>(pos));
        line.trim();
      }
    }
  }
  line = readableAsciiText(std::move(line));
  if (line.length() > 80) line = clipWithTilde(std::move(line), 80);
  return line;
}

void populateRadioIdEntryFromJsonObject(JsonObjectConst, RadioIdLookupCacheEntry&) {
  // The null JSON layer holds no keys; the raw reader above does the work.
}

// Values already present win. The name is replaced only while radioIdLookupNeeded still says so,
// and the country only while it is blank. The bool argument is unused.
void applyRadioIdCacheToRecord(HeardRecord& r, bool) {
  if (!cfg.radioIdLookupEnabled) return;
  const RadioIdLookupCacheEntry* e = appliedEntryFor(r.callsign);
  if (!e) return;
  if (radioIdLookupNeeded(r.callsign, r.name) && !e->name.isEmpty()) r.name = e->name;
  if (trimSafe(r.country).isEmpty() && !e->country.isEmpty()) r.country = e->country;
}

void applyRadioIdCacheToList(HeardRecord* list, int count) {
  for (int i = 0; list && i < count; ++i) applyRadioIdCacheToRecord(list[i], false);
}

bool applyRadioIdCacheToActiveData() {
  bool changed = false;
  // Each record is compared before and after applying, which is what lets the caller skip saving
  // and redrawing when nothing changed.
  auto apply = [&changed](HeardRecord& r) {
    const String name = r.name;
    const String country = r.country;
    applyRadioIdCacheToRecord(r, false);
    if (r.name != name || r.country != country) changed = true;
  };
  for (int i = 0; i < heardCount && i < MAX_HEARD; ++i) apply(heardList[i]);
  apply(liveRecord);
  return changed;
}

String radioIdDisplayNameForRecord(const HeardRecord& r, bool) {
  String name = trimSafe(r.name);
  // For SvxLink records the name is cleaned before the test. Unlike applying, this reads any cache
  // entry with a name, without checking its fetch stamp.
  if (normalizeModeName(r.mode) == "SVXLINK") name = cleanSvxlinkTargetValue(name);
  if (radioIdLookupNeeded(r.callsign, name)) {
    const int index = radioIdLookupCacheIndexForCallsign(normalizeHamCallsign(r.callsign));
    if (index >= 0 && !radioIdLookupCache[index].name.isEmpty())
      return trimSafe(radioIdLookupCache[index].name);
  }
  return name;
}

String radioIdDisplayCountryForRecord(const HeardRecord& r, bool) {
  const String country = trimSafe(r.country);
  if (!country.isEmpty()) return country;
  const int index = radioIdLookupCacheIndexForCallsign(normalizeHamCallsign(r.callsign));
  return index >= 0 ? trimSafe(radioIdLookupCache[index].country) : String();
}

namespace {

// The one lookup in flight; its answer is applied by a later turn.
struct LookupInFlight {
  PendingHttpGet get;
  String call;
  // This holds dataSourceGeneration as it was when the GET started, and the answer is compared
  // against it.
  uint32_t generation = 0;
};

// A function-local static, built on first use, so there is only ever one lookup in flight.
LookupInFlight& lookupInFlight() {
  static LookupInFlight lookup;
  return lookup;
}

}  // namespace

void processRadioIdLookups() {
  LookupInFlight& lookup = lookupInFlight();
  // While a GET is outstanding no new lookup starts. Each call returns early until take hands over
  // the answer.
  if (lookup.get.outstanding()) {
    HttpAnswer answer;
    if (!lookup.get.take(answer)) return;
    RadioIdLookupCacheEntry fetched;
    // Settings loaded meanwhile may have switched lookups off or cleared the cache.
    if (lookup.generation == dataSourceGeneration && cfg.radioIdLookupEnabled &&
        radioIdEntryFromAnswer(lookup.call, answer, fetched)) {
      *radioIdLookupCacheSlotForCallsign(lookup.call, true) = fetched;
      applyAndRedrawOnChange();
    }
    return;
  }
  if (!cfg.radioIdLookupEnabled || WiFi.status() != WL_CONNECTED) return;
  if (pendingRadioIdLookupCallsign.isEmpty()) return;
  // The unsigned difference keeps the minimum interval correct across the millis wrap.
  if ((uint32_t)(millis() - lastRadioIdLookupMillis) < RADIOID_LOOKUP_MIN_INTERVAL_MS) return;
  const String call = pendingRadioIdLookupCallsign;
  // The pending call sign is cleared before the URL is built, so a refused URL drops it, and the
  // interval still applies because the stamp is set first.
  pendingRadioIdLookupCallsign = "";
  const int index = radioIdLookupCacheIndexForCallsign(call);
  // A fresh entry needs no GET but is still applied, since the record that queued the call sign
  // may not show it yet.
  if (index >= 0 && entryFresh(radioIdLookupCache[index], millis())) {
    applyAndRedrawOnChange();
    return;
  }
  lastRadioIdLookupMillis = millis();
  String url;
  if (!radioIdProfileUrl(call, url)) return;
  lookup.call = call;
  lookup.generation = dataSourceGeneration;
  lookup.get.start(url, kAccept, "", REPLY_LIMIT_USER_LOOKUP);
}

bool radioIdLookupOutstanding() { return lookupInFlight().get.outstanding(); }

void resetRadioIdLookup() {
  LookupInFlight& lookup = lookupInFlight();
  // The GET is abandoned and generation 0 is stored, so the lookup state starts over while the
  // cache is kept.
  lookup.get.abandon();
  lookup.call = String();
  lookup.generation = 0;
}
