#pragma once
// The last-heard answer of a dashboard (Pi-Star, WPSD, and the SvxLink display
// API share its format) turned into at most MAX_HEARD records, and those
// records applied to the display state.

#include <Arduino.h>

#include <string>

#include "state/heard_model.h"

// Parses and applies; false only when the answer holds no heard array.
bool parseHeardArray(const String& payload);
bool desktopParseHeardArrayRaw(const String& payload);

// The pure half: the first MAX_HEARD records with a call sign, in the answer's
// order, into list. False (list and count untouched) when there is no heard array.
bool desktopParseHeardList(const std::string& payload, HeardRecord* list, int& count);
// One array element as a record; valid exactly when it has a call sign (an
// element without one gives the empty record).
HeardRecord desktopHeardRecordFromJson(const std::string& element);

// Applies up to MAX_HEARD records, newest first, to the heard list, the live
// record, the slot records, the statistics and the footer. Names and countries
// from the DMR user cache are filled into newList.
void desktopApplyParsedHeardList(HeardRecord* newList, int newCount);
// The newest record is the live transmission again: it stays live while the
// report says it runs (unless the report is history by its start, or the
// dashboard's radio state said it is over), and for the hold time from the
// first report that shows it ended. The live record takes the report's
// duration, loss, BER and RSSI.
void noteLiveRecordReportedAgain(const HeardRecord& report, bool reportIsHistory);
// The dashboard's radio status just read. Idle or listening ends a live record
// that is reported running (its hold counts from now); stopped or offline ends
// everything live at once. Later running reports of that record light nothing.
void noteHotspotRadioState(const String& statusText);
// Forgets the running record the radio state said was over, as at start.
void forgetContradictedRecord();
