#pragma once
// Remote quick actions and mode switches: which slots are ready and how they
// are labelled. Slots count from 0; svxlinkAction or dvswitchAction picks that
// group's slots (dvswitchAction wins), neither the hotspot's.

#include <Arduino.h>

// The action group of the backend (hotspot, SvxLink or DVSwitch) has a configured slot.
bool hasConfiguredQuickActions(bool svxlinkAction, bool dvswitchAction);
// Below the slot count, enabled, and with a non-blank label and command.
bool isQuickActionSlotConfigured(int slot, bool svxlinkAction, bool dvswitchAction);
// The trimmed label, or "Action n" (hotspot) / "Preset n" when blank; "" past the last slot.
String quickActionSlotLabel(int slot, bool svxlinkAction, bool dvswitchAction);
// Apply the result of a finished remote job; none ever starts on this build.
void processModeToggleTaskResult();
void processQuickActionTaskResult();
// Slots of a group: 4 for every group.
uint8_t quickActionSlotLimit(bool svxlinkAction, bool dvswitchAction);
// The mode-confirmation popup and its NO and YES buttons, shared by drawing and taps.
void getModeConfirmPopupLayout(int& popupX, int& popupY, int& popupW, int& popupH, int& noX, int& noY, int& noW,
                               int& noH, int& yesX, int& yesY, int& yesW, int& yesH);
