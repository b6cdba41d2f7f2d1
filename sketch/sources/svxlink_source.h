#pragma once
// The SvxLink dashboard source: the dashboard page (or the display JSON) turned
// into the node's status texts, its logics and modules and the heard list.
// The scanners are pure (text in, values out); the parse functions apply
// their results to the svxlink globals and the active heard list.

#include <Arduino.h>
#include <desktop_json.h>

#include "sources/http_get.h"
#include "state/globals.h"

// One poll of the SvxLink dashboard or display API, in two halves, so that the
// page loads beside the main cycle (sources/dashboard_poll.h):
// the plan (false, with the failure shown, when there is nothing to fetch)
// and the answer applied.
bool planSvxlinkFetch(FetchPlan& plan);
bool applySvxlinkAnswer(const FetchPlan& plan, const HttpAnswer* answers);

// What one dashboard page shows. An empty text or a count of 0 means the page
// did not show it.
struct SvxlinkDashboardScan {
  String radioStatus;  // "Radio Status", else "Repeater Status"
  String reflectorStatus;  // "Connected", "Not connected", "No status" or ""
  String defaultTg;
  String activeTg;
  String monitorTgs;
  String modeText;
  String lastReboot;
  String nodeCallsign;  // from the "Dashboard <call> Host:" heading
  String logics[SVXLINK_MAX_LOGICS];
  uint8_t logicCount = 0;
  SvxlinkModuleState modules[SVXLINK_MAX_MODULES];
  uint8_t moduleCount = 0;
  bool heardTableFound = false;
  HeardRecord heard[MAX_HEARD];
  int heardCount = 0;
  bool notRunning = false;  // the info panel says "SvxLink is not running"
};

// False for a page that is no SvxLink dashboard: none of its marker words
// (then `out` stays empty), or neither a radio nor a reflector status of its
// own (an error page, another dashboard), unless a table stands under its own
// "SVXReflector Activity" heading or a page titled SvxLink (or the node's
// untitled status panel) says that it is not running, as on a stopped node.
bool scanSvxlinkDashboardHtml(const String& payload, SvxlinkDashboardScan& out);
// Scans and, for a SvxLink page, applies: texts the page lacks keep their
// earlier values, logics and modules are replaced, the heard table (when
// present) replaces the heard list. Anything else changes only lastError.
bool parseSvxlinkDashboardHtml(const String& payload);

// Entities decoded, line breaks and tabs as blanks, trimmed, blank runs as one.
String svxCleanDashboardText(String s);
bool svxExtractModeFromText(const String& text, String& modeOut);
bool svxExtractLastRebootFromHtml(const String& html, String& rebootOut);
// The non-empty cells (not "No Modules") of the table after `title`.
bool svxExtractTableItems(const String& html, const String& title, String* items, uint8_t maxItems,
                          uint8_t& countOut);
// The "Modules Loaded" cells; a cell tagged "MediumSeaGreen" or "green" is active.
bool svxExtractModuleItems(const String& html, SvxlinkModuleState* modules, uint8_t maxModules,
                           uint8_t& countOut);
// svxExtractModuleItems into svxlinkModules and svxlinkModuleCount.
bool svxExtractModules(const String& html);

bool svxNormalizeReflectorStatusChunk(String chunk, String& statusOut);
bool svxDashboardHasReflectorConnectionEvidence(const String& text);
// "Not connected" when any stretch after a "reflector" (any letter case) up to
// the next stop label says so; else the first anchor's chunk decides.
bool svxExtractReflectorStatusFromDashboardText(const String& text, String& statusOut);
// The reflector's own one-cell table: the table right after the "Radio Status"
// (or "Repeater Status") one, headed by the reflector's host name. False when
// the page has no such table or its cell names no state.
bool svxExtractReflectorStatusFromHtml(const String& html, String& statusOut);

// Every <td> of the row (empty ones too), cleaned; at most maxCells.
uint8_t svxCollectTdTexts(const String& rowHtml, String* cells, uint8_t maxCells);
// The rows of the "SVXReflector Activity" (or "LastHeard") table as records,
// at most MAX_HEARD. False (list untouched) when there is no such table.
bool svxScanLastHeardRecords(const String& html, HeardRecord* list, int& count);
// svxScanLastHeardRecords, then applied with the footer "SVXLink dashboard OK".
bool svxParseLastHeardFromHtml(const String& html);
// Applies a scanned heard list. A new newest row goes live; the same row is
// kept live while `nodeTalking` (the page's radio status says RX or TX) and
// holds from the first page that shows the node idle.
bool svxApplyParsedHeardList(HeardRecord* newList, int newCount, const String& okFooter, bool nodeTalking);
// The radio status "RX" or "TX": a station is being heard or relayed.
bool svxRadioStatusSaysTalking(const String& radioStatus);

// Why the node's radio status is not known, for the pages to show in its
// place: "SVXLink not running" (its dashboard says so), "Dashboard HTTP <code>",
// "Dashboard not answering", "Dashboard reply too large" or "Dashboard
// unreadable" (the last poll); "" after a page of a node that runs.
String svxlinkNodeProblemText();
// The reflector state the pages show: "" while the node problem leaves it
// unknown. A reply refused as too large came from a node that answers, so its
// last state stays, as every page keeps its data then.
String svxlinkShownReflectorStatus();

// The newest SvxLink user, from the SvxLink heard cache or else the active list.
String currentSvxlinkUserCallsign();
// The APRS station being watched is the newest SvxLink user.
bool svxlinkAprsAlertVisible();
void openSvxlinkAprsCommentPopup();
void clearSvxlinkAprsCommentAlert();
void updateSvxlinkAprsCommentAlertFromState();

// Empties the status texts, the node problem and the logic and module counts.
void resetSvxlinkState();
// As at the start: the live record's caller not counted as talking.
void forgetSvxlinkTalking();
// The document-model status reader; over the null JSON layer it finds nothing.
void parseSvxlinkStatusFromObject(JsonObjectConst root);
String joinJsonStringArray(JsonArray arr, const String& sep);
