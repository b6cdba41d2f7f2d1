#pragma once
// Redraw and mode flags the host process reads each turn.

extern bool setupRequired;
extern bool apModeActive;
extern bool uiDirty;
extern bool footerDirty;
extern bool headerClockDirty;
extern bool scrollingTextDirty;
