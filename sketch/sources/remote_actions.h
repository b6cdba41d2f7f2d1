#pragma once
// Remote quick actions: which slots are ready and how they are labelled.
// Slots count from 0; svxlinkAction or dvswitchAction picks that group's
// slots (dvswitchAction wins), neither the hotspot's.

#include <Arduino.h>

// Below the slot count, enabled, and with a non-blank label and command.
bool isQuickActionSlotConfigured(int slot, bool svxlinkAction, bool dvswitchAction);
// The trimmed label, or "Action n" (hotspot) / "Preset n" when blank; "" past the last slot.
String quickActionSlotLabel(int slot, bool svxlinkAction, bool dvswitchAction);
