// The one network lock, and the guarded web-server step of the main cycle.
#include <Arduino.h>

void handleWebClientSafely(uint32_t) {}
