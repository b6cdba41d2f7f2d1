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
// Scans and applies: heard list, live record and DMR slot records. A row that
// ended long ago is history: not live, and no slot record.
bool parseDvswitchLastHeardHtml(const String& html);

// When a row's time cell ("15:03:22 May 12", "18:43:51 May 3rd") says it
// began, read as local time (the dashboard writes its own zone's time): the
// year is the latest in which that date exists and is not after `today`
// (local). False when the cell holds no clock, month and day.
bool dvswitchRowStart(const String& cell, const tm& today, time_t& startOut);
// The row is history by its own date, time and duration (heardRowIsHistory):
// it ended more than holdMs ago, or it is reported running but started longer
// ago than the longest transmission; false when its time cell holds no date.
bool dvswitchRowIsHistory(const HeardRecord& rec, uint32_t holdMs);

// The status page's current mode as a mode name ("DSTAR", "YSF", ...), or "".
String dvswitchSelectedMode(const String& html);
// Sets all six mode states known and enables exactly the current mode; an
// offline bridge enables none and its status line says so.
bool parseDvswitchStatusHtml(const String& html);
// The status page says the bridge is offline: the word "OFFLINE", or its
// master "Not Connected".
bool dvswitchStatusOffline(const String& html);
// The status text of an offline bridge.
constexpr const char* DVSWITCH_OFFLINE_STATUS_TEXT = "DVSWITCH OFFLINE";
// The mode text of the status page, upper case, or "".
String dvswitchExtractStatusMode(const String& html);

// The decoded texts of the first maxCells <td> cells of one row (empty ones too).
int dvswitchExtractCells(const String& row, String* cells, int maxCells);
// "DMR Slot 2" gives "DMR" and timeslot "2"; "D-Star" "DSTAR"; "System Fusion" "YSF".
String normalizeDvswitchMode(String mode, String& timeslot);
// Plain text of one cell: entities decoded, then tags dropped, blank runs folded.
String htmlDecodeDvswitchCell(String value);
