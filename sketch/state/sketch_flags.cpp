#include "sketch_flags.h"

bool setupRequired = false;
bool apModeActive = false;
bool uiDirty = true;
bool footerDirty = true;
bool headerClockDirty = true;
bool scrollingTextDirty = false;
