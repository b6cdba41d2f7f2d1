#pragma once
// What the host process calls and reads of the sketch; the sketch defines them.

#include <cstdint>

void setup();
void loop();
void drawDesktopBootReadyPage();
// The web UI's share of a turn: its requests, and the answers that waited for
// work of their own (downloads, extractions). Setup mode runs only this.
void handleWebUiTurn(uint32_t timeoutMs);
// How long nothing of the main cycle is due (ms): the host may wait that long
// for a window event or a web request before the next turn.
uint32_t mainCycleIdleMs();

extern bool setupRequired;
extern bool apModeActive;
extern bool uiDirty;
extern bool footerDirty;
extern bool headerClockDirty;
extern bool scrollingTextDirty;

// Cleared by the sketch to end the program normally after this turn.
extern bool gDesktopRunning;
// False once the run is to end (the window closed, SIGTERM, Ctrl+C): setup()
// asks between its steps and gives way.
bool desktopRunning();
// True once the window could not open: the run ends with the fatal line that
// said why, and setup() adds nothing after it.
bool desktopWindowFailed();
