#pragma once
// Destinations of heard transmissions as the views show them.

#include <Arduino.h>

#include "state/heard_model.h"

// The one text the views show for a record's destination ("TG 262 Germany").
String resolveTargetDisplay(const HeardRecord& rec);
// The background step of target-name lookups (nothing to do on this build).
void processTargetNameLookups();
