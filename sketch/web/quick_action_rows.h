#pragma once
// Cards of four remote-command slots for a settings form, read back from the
// posted form; and GET "/quick-action?slot=N", which runs one of the hotspot's
// own slots at once.

#include <Arduino.h>

#include "state/app_config.h"

// One card per slot, keys prefix + n + "_" + enabled/sudo/label/command (n from 1).
// With the DVSwitch preset texts; slots must hold at least count entries.
String renderActionRows(const char* prefix, const QuickActionSlotConfig* slots, uint8_t count,
                        const String& commandPlaceholder);
// A slot whose label or command is left empty is stored switched off; a card
// missing from the form clears its slot.
void readActionRowsFromForm(const char* prefix, QuickActionSlotConfig* slots, uint8_t count);
// The same pair for the SvxLink actions, with their own texts.
String renderSvxlinkActionRows();
void readSvxlinkActionRowsFromForm();

void handleRunQuickAction();
