#pragma once
// The Pi-Star and WPSD status pages read into the display's state: enabled
// modes, TX and RX frequency, the status text and the networks that failed.
// Each reader walks the page once (status_page_walk.h).

#include <Arduino.h>

#include "state/heard_model.h"

// Which page of a poll a status page is. WPSD's poll reads its status page,
// then its radio page: the radio state is the radio page's, except that the
// status page's stopped host stands over what the radio page still shows.
enum StatusPageRole : uint8_t { STATUS_PAGE_ALONE, STATUS_PAGE_BEFORE_RADIO, STATUS_PAGE_RADIO };
// Reads a status page into the mode statuses, hotspotTxFreq, hotspotRxFreq and
// hotspotStatusText. Values this page lacks keep their earlier ones, but only a
// mode or a frequency found in this page makes the result true. A stopped or
// offline hotspot runs no mode.
bool parseDashboardStatusHtml(const String& payload, StatusPageRole role = STATUS_PAGE_ALONE);

// Pi-Star's modes table: a cell greyed out (#606060 or aria-disabled) is
// disabled, and so is a red one (#b00: switched on, but MMDVMHost is stopped).
void parseModeCellPiStar(const String& html, const String& label, ModeStatus& st);
// Pi-Star shows MMDVMHost stopped: a mode cell of its modes table is red.
bool piStarHostStopped(const String& html);
// The status text a page with MMDVMHost stopped gives.
constexpr const char* PISTAR_STOPPED_STATUS_TEXT = "MMDVM STOPPED";
// The reasons the last status page gave for the modes' failed networks ("DMR
// Net login failed, POCSAG Net stopped"), "" when none failed.
String hotspotNetworkProblemText();
// Forgets that reason (another source or settings).
void resetDashboardStatusMarks();
// WPSD's mode pills: a "paused", "inactive" or "error" pill is disabled.
bool extractWpsdStatusPill(const String& html, const String& label, ModeStatus& st);
// The <td> after the header cell headerLabel (which holds no ">"); valueOut is left
// alone when the cells are missing.
bool extractTableCellAfterHeader(const String& html, const String& headerLabel, String& valueOut);
bool extractPiStarTrxValue(const String& html, String& valueOut);
// The value under headerLabel in the first WPSD table (header row, then value row).
bool extractWpsdRadioInfoValue(const String& html, const String& headerLabel, String& valueOut);
// The first cell of the second row of the first WPSD table.
bool extractWpsdTableFirstCellValue(const String& html, String& valueOut);
// Readers for division-based tables that nothing calls yet.
bool extractDivCellAfterHeader(const String& html, const String& headerLabel, String& valueOut);
void parseModeCellWPSD(const String& html, const String& label, ModeStatus& st);
