#pragma once
// DMR time slots: slot texts, the two per-slot live records and the session
// statistics.

#include <Arduino.h>

#include "state/heard_model.h"

// "1", "2" or "" from a slot field in any of the usual notations.
String normalizeDmrTimeslot(const String& raw);
// "1", "2" or "" from a slot mentioned in a free text (mode, target, source).
String extractDmrTimeslotFromText(const String& text);
void clearDmrTimeslotLiveRecords();
// Offers the newest DMR record of each slot in the list to that slot.
void updateDmrTimeslotLiveRecordsFromList(const HeardRecord* list, int count);
// Counts one new live transmission.
void updateSessionInfoFromRecord(const HeardRecord& rec);
