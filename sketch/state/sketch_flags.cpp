// Redraw and mode flags the host process reads each turn.
#include <sketch_hooks.h>

bool setupRequired = false;
bool apModeActive = false;
bool uiDirty = true;
bool footerDirty = true;
bool headerClockDirty = true;
bool scrollingTextDirty = false;
