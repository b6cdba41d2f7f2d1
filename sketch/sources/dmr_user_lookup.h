#pragma once
// DMR user names and countries for heard call signs.

#include <Arduino.h>

#include "sources/http_get.h"
#include <desktop_json.h>

#include <string>

#include "state/heard_model.h"
#include "state/text_helpers.h"  // normalizeHamCallsign
#include "state/watch_state.h"

// Every byte but letters, digits and "-_.~" as "%XX".
String urlEncodeComponent(const String& value);
// The users-API URL for a call sign; "" for an empty call sign.
String buildRadioIdUsersUrl(const String& callsign);
// The storage folder of the target-name lists; true when it stands afterwards.
bool ensureLookupDirectory();

// Index of the valid entry for exactly that call sign; -1 when none.
int radioIdLookupCacheIndexForCallsign(const String& normalizedCallsign);
// The call sign's entry; when missing and asked, the oldest slot made over for it.
RadioIdLookupCacheEntry* radioIdLookupCacheSlotForCallsign(const String& normalizedCallsign,
                                                           bool createIfMissing);

// Whether a record with this name should be looked up (no name, a DMR ID, the call itself).
bool radioIdLookupNeeded(const String& callsign, const String& name);
// "MODE|CALL|TARGET"; "" without a call sign.
String radioIdLookupSignatureForRecord(const HeardRecord& r);
// Queues the record's call sign for a lookup.
void queueRadioIdLookupForRecord(const HeardRecord& rec);
// A call sign among the records in view that still needs a lookup; "" when none.
String nextRadioIdLookupCandidate();

// One GET of the users API runs beside the main cycle (processRadioIdLookups):
// the URL for a call sign (false when none may be fetched) and the entry an
// answer gives (false when no answer came: nothing is cached then).
bool radioIdProfileUrl(const String& normalizedCallsign, String& url);
bool radioIdEntryFromAnswer(const String& normalizedCallsign, const HttpAnswer& answer,
                            RadioIdLookupCacheEntry& outEntry);
// Reads any answer form; `found` tells whether it named the user.
bool parseRadioIdUserResponse(const String& payload, RadioIdLookupCacheEntry& entry);
bool desktopParseRadioIdUserResponseRaw(const String& payload, RadioIdLookupCacheEntry& entry);
bool desktopPopulateRadioIdEntryFromRawObject(const std::string& obj, RadioIdLookupCacheEntry& entry);
// The name a plain-text or HTML answer gives; "" for "not found" and the like.
String lookupPlainTextNameFromPayload(const String& payload, const String& normalizedCallsign);
// The document-model reader; over the null JSON layer it finds nothing.
void populateRadioIdEntryFromJsonObject(JsonObjectConst obj, RadioIdLookupCacheEntry& entry);

void applyRadioIdCacheToRecord(HeardRecord& r, bool allowFetch);
// Fills names and countries of the first count records from the cache.
void applyRadioIdCacheToList(HeardRecord* list, int count);
// Applies the cached names to the heard list and the live record; true on a change.
bool applyRadioIdCacheToActiveData();
String radioIdDisplayNameForRecord(const HeardRecord& r, bool allowFetch);
String radioIdDisplayCountryForRecord(const HeardRecord& r, bool allowFetch);

// The main cycle's step: applies the answer of the lookup in flight once it is
// in; else starts at most one lookup, at least 1500 ms after the last. The
// GET runs beside the cycle.
void processRadioIdLookups();
bool radioIdLookupOutstanding();
// As at the start: no lookup in flight (the cache is left as it is).
void resetRadioIdLookup();
