#pragma once
// The DVSwitch dashboard source: its last-heard page turned into the heard
// list, its status page into the six mode states. The scanners are pure; the
// parse functions apply their results to the display state.

#include <Arduino.h>

#include "sources/http_get.h"

#include "state/heard_model.h"

// One poll of the DVSwitch dashboard, in two halves, so that its pages load
// beside the main cycle (sources/dashboard_poll.h):
// the plan (false when the feature is off or the network down: nothing to
// fetch) and the answers, last-heard page first, applied as one poll.
bool planDvswitchFetch(FetchPlan& plan);
bool applyDvswitchAnswers(const FetchPlan& plan, const HttpAnswer* answers);

// The rows with at least 6 cells and a call sign, in page order, at most
// MAX_HEARD. False (list and count untouched) when there is none.
bool dvswitchScanLastHeardRecords(const String& html, HeardRecord* list, int& count);
// Scans and applies: heard list, live record and DMR slot records.
bool parseDvswitchLastHeardHtml(const String& html);

// The status page's current mode as a mode name ("DSTAR", "YSF", ...), or "".
String dvswitchSelectedMode(const String& html);
// Sets all six mode states known and enables exactly the current mode.
bool parseDvswitchStatusHtml(const String& html);
// The mode text of the status page, upper case, or "".
String dvswitchExtractStatusMode(const String& html);

// The decoded texts of the first maxCells <td> cells of one row (empty ones too).
int dvswitchExtractCells(const String& row, String* cells, int maxCells);
// "DMR Slot 2" gives "DMR" and timeslot "2"; "D-Star" "DSTAR"; "System Fusion" "YSF".
String normalizeDvswitchMode(String mode, String& timeslot);
// Plain text of one cell: entities decoded, then tags dropped, blank runs folded.
String htmlDecodeDvswitchCell(String value);
