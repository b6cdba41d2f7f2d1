#pragma once
// DMR user names and countries for heard call signs.

#include "state/heard_model.h"

// Applies the cached names to the heard list and the live record; true on a change.
bool applyRadioIdCacheToActiveData();

// Fills names and countries of the first count records from the cache.
void applyRadioIdCacheToList(HeardRecord* list, int count);
// Queues the record's call sign for a lookup.
void queueRadioIdLookupForRecord(const HeardRecord& rec);

// The name the pages show for the record: its own, or the cached lookup's.
String radioIdDisplayNameForRecord(const HeardRecord& r, bool allowFetch);
// One step of the DMR user lookup queue, spaced by the main cycle.
void processRadioIdLookups();
