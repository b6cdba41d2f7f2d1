#pragma once
// The live page of the hotspot sources (MMDVM and DVSwitch): mode buttons,
// signal meter, the station on air (or both DMR slots), frequencies and the
// ACTIONS launcher. Other watch sources draw their own live page.

#include <Arduino.h>

#include "state/heard_model.h"
#include "ui/widgets.h"

// The ACTIONS launcher between the TX and RX boxes; touch reads the same box.
constexpr UiRect LIVE_ACTIONS_BUTTON{300, 380, 200, 48};

void drawLivePage();

// The status box leads with the radio state: "Dashboard not answering" after
// a poll that got no HTTP answer, "Dashboard HTTP <code>" while a page answers
// with an error; else a stopped or offline hotspot's own word ("MMDVM
// STOPPED", "OFFLINE", ...); else the dashboard's own status, else the live
// mode and slot, else "Listening", "RX ACTIVE" or "MMDVM IDLE".
String liveRadioStateText(bool active, const HeardRecord& rec);
// The modes' failed networks ("DMR Net login failed") while no station is
// live and the dashboard answers; "" when none. It follows the state, never
// takes its place.
String liveNetworkNoteText(bool active);
constexpr const char* LIVE_STATUS_NOTE_SEPARATOR = " - ";
// The whole status line: the state, then " - " and the note when there is one.
String liveStatusText(bool active, const HeardRecord& rec);
// The state's colour: the failure colour for a dashboard that fails or a
// hotspot that is down, green for a live station. The note is in the warning colour.
uint16_t liveStatusColor(bool active);
// Clears and draws the text of the 48-high status box at (boxX, boxY), boxW
// wide: the state stays whole; the note after it scrolls as a marquee (or is
// cut) in the width left, and stays out when too little is left.
void drawLiveStatusValue(int boxX, int boxY, int boxW, const String& state, const String& note, uint16_t stateColor);

// A value box 'h' high; the value scrolls as a marquee when scrollValue, else
// it is cut with "~". An empty label puts the value at the box's left.
void drawCompactValueBox(int x, int y, int w, int h, const String& label, const String& value, int labelFont,
                         int valueFont, int valueXOffset, uint16_t labelColor, uint16_t valueColor,
                         bool scrollValue);
// status is the radio state and statusNote what follows it (liveNetworkNoteText).
void drawLiveInfoPanel(int x, int y, int w, int h, const String& callsign, const String& status,
                       const String& statusNote, const String& target, bool active);
// A marquee step of that panel's two value boxes: each draws only its text
// that moved, or all of its text when anything else in it changed.
void stepLiveInfoPanelValues(int x, int y, int w, int h, const String& status, const String& statusNote,
                             const String& target, bool active);
void drawDmrTimeslotLivePanel(int x, int y, int w, int h);
void drawDmrTimeslotRow(int x, int y, int w, int h, uint8_t slot);
void drawModeButton(int x, int y, int w, int h, const String& label, const ModeStatus& st, bool active);

// "-63 dBm" from "S9+10 (-63 dBm)", "-85 dBm" from "-85"; "-" when there is none.
String compactRssiValue(const String& value);
// rec may be null.
void drawSignalMeter(int x, int y, int w, int h, bool active, const HeardRecord* rec);
void drawQuickActionLauncherBox(const UiRect& box);

bool displayCanShowFullFrequency();
// The frequency as nine digits in hertz ("438800000"), or "" when the text is
// not a plain frequency.
String frequencyDigitsHzForDisplay(const String& value);
// "438.800.000" in full precision, else "438.8000"; other texts as they are.
String formatFrequencyForBox(const String& value, bool fullPrecision);
void drawFrequencyBox(int x, int y, int w, const String& label, const String& value);
