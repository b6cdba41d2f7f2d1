#pragma once
// The Pi-Star and WPSD status pages read by plain text search: enabled modes,
// TX and RX frequency and the status text.

#include <Arduino.h>

#include "state/heard_model.h"

// Reads a status page into the mode statuses, hotspotTxFreq, hotspotRxFreq and
// hotspotStatusText. Values this page lacks keep their earlier ones, but only a
// mode or a frequency found in this page makes the result true.
bool parseDashboardStatusHtml(const String& payload);

// Pi-Star's modes table: a cell greyed out (#606060 or aria-disabled) is
// disabled, and so is a red one (#b00: switched on, but MMDVMHost is stopped).
void parseModeCellPiStar(const String& html, const String& label, ModeStatus& st);
// Pi-Star shows MMDVMHost stopped: a mode cell of its modes table is red.
bool piStarHostStopped(const String& html);
// The status text a page with MMDVMHost stopped gives.
constexpr const char* PISTAR_STOPPED_STATUS_TEXT = "MMDVM STOPPED";
// WPSD's mode pills: a " paused" or " inactive" pill is disabled.
bool extractWpsdStatusPill(const String& html, const String& label, ModeStatus& st);
// The <td> after the header cell headerLabel; valueOut is left alone when the cells are missing.
bool extractTableCellAfterHeader(const String& html, const String& headerLabel, String& valueOut);
bool extractPiStarTrxValue(const String& html, String& valueOut);
// The value under headerLabel in the first WPSD table (header row, then value row).
bool extractWpsdRadioInfoValue(const String& html, const String& headerLabel, String& valueOut);
// The first cell of the second row of the first WPSD table.
bool extractWpsdTableFirstCellValue(const String& html, String& valueOut);
// Readers for division-based tables that nothing calls yet.
bool extractDivCellAfterHeader(const String& html, const String& headerLabel, String& valueOut);
void parseModeCellWPSD(const String& html, const String& label, ModeStatus& st);
