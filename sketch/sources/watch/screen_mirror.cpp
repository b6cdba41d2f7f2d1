// No WebSocket/JPEG receiver in this build: no frame is asked for, received or
// drawn and no touch is sent, so the hooks have nothing to do.
#include "screen_mirror.h"

void screenMirrorBeginIfNeeded() {}

void screenMirrorStop() {}

void screenMirrorService() {}
