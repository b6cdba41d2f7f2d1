#pragma once
// The two DMR time slots, each with its own live record, and the statistics
// of the live transmissions seen since start. A slot is the text "1", "2" or "".

#include <Arduino.h>

#include "state/globals.h"

String normalizeDmrTimeslot(const String& raw);
// A slot named inside a free text such as a mode or target; slot 1 wins a tie.
String extractDmrTimeslotFromText(const String& text);
// "TS1" or "TS2" for a DMR record with a known slot, else "".
String dmrTimeslotLabel(const HeardRecord& rec);

// Slot 2 selects slot 2; every other number selects slot 1.
HeardRecord& dmrTimeslotRecord(uint8_t slot);
uint32_t dmrTimeslotRecordMillis(uint8_t slot);
bool isDmrTimeslotLiveActive(uint8_t slot);
// Both slots live and not the SvxLink backend; the arguments do not matter.
bool shouldShowDmrTimeslotLivePanel(bool active, const HeardRecord& rec);

void clearDmrTimeslotLiveRecords();
// A transmission already held keeps its first stamp, so repeats never extend it.
void noteDmrTimeslotLiveRecord(uint8_t slot, const HeardRecord& rec);
// The newest DMR record of each slot; a slot missing from the list expires by time.
void updateDmrTimeslotLiveRecordsFromList(const HeardRecord* list, int count);
// Ends the live slot records at once; the same records offered again stay
// ended. True when one was live.
bool endDmrTimeslotLiveRecords();

// Counts one new live transmission.
void updateSessionInfoFromRecord(const HeardRecord& rec);
