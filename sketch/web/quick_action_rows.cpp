/*
 * Renders remote-command slots as form cards and reads the same cards back from a posted form, so
 * both sides build field names with slotKeyBase and must agree on prefix and numbering. The
 * DVSwitch preset and SvxLink variants differ only in their hint, placeholder and command-label
 * texts. handleRunQuickAction turns a posted 1-based slot number into an index and answers with a
 * result page built from the runner's message.
 */
#include "quick_action_rows.h"

#include <Arduino.h>

#include "form_kit.h"
#include "page_frame.h"
#include "sources/remote_actions.h"
#include "state/text_helpers.h"

namespace {

// Per-variant wording for a card; the command placeholder is passed in separately by each caller.
struct ActionRowTexts {
  const char* enabledHint;
  const char* labelPlaceholder;
  const char* commandLabel;
};

const ActionRowTexts kPresetTexts = {"Enable this saved target preset.", "DMR TG 262",
                                     "SSH command / target command"};
const ActionRowTexts kSvxlinkTexts = {"Enable this saved remote action.", "DTMF 1",
                                      "SSH command / DTMF command"};

// Cards are numbered from 1: prefix "svxlink_action_" with n 2 gives "svxlink_action_2_", to which
// the row suffixes are appended.
String slotKeyBase(const char* prefix, int n) { return String(prefix) + String(n) + "_"; }

String renderRows(const char* prefix, const QuickActionSlotConfig* slots, uint8_t count,
                  const ActionRowTexts& texts, const String& commandPlaceholder) {
  String out;
  // About 1400 bytes per card are reserved up front so the appends do not keep reallocating the
  // string.
  out.reserve(count * 1400u);
  for (int i = 0; i < count; ++i) {
    const QuickActionSlotConfig& slot = slots[i];
    const String base = slotKeyBase(prefix, i + 1);
    out += "<div class='quick-card'><h3>Slot " + String(i + 1) + "</h3>";
    out += checkboxRow("Enabled", base + "enabled", slot.enabled, texts.enabledHint);
    out += checkboxRow("Use sudo", base + "sudo", slot.useSudo,
                       "Prefix this command with sudo on the remote system.");
    out += formRow("Button label", base + "label", slot.label, "text", texts.labelPlaceholder);
    out += formRow(texts.commandLabel, base + "command", slot.command, "text", commandPlaceholder);
    out += "</div>";
  }
  return out;
}

}  // namespace

String renderActionRows(const char* prefix, const QuickActionSlotConfig* slots, uint8_t count,
                        const String& commandPlaceholder) {
  return renderRows(prefix, slots, count, kPresetTexts, commandPlaceholder);
}

void readActionRowsFromForm(const char* prefix, QuickActionSlotConfig* slots, uint8_t count) {
  for (int i = 0; i < count; ++i) {
    QuickActionSlotConfig& slot = slots[i];
    const String base = slotKeyBase(prefix, i + 1);
    // An unticked check box is not posted at all, so its presence alone decides the flag.
    slot.enabled = server.hasArg(base + "enabled");
    slot.useSudo = server.hasArg(base + "sudo");
    slot.label = trimSafe(server.arg(base + "label"));
    slot.command = trimSafe(server.arg(base + "command"));
    // Runs after the flag is read, so a ticked slot with an empty label or command still ends up
    // off.
    if (slot.label.isEmpty() || slot.command.isEmpty()) slot.enabled = false;
  }
}

String renderSvxlinkActionRows() {
  return renderRows("svxlink_action_", cfg.svxlinkActions, SVXLINK_ACTION_SLOT_COUNT, kSvxlinkTexts,
                    "svxlink command here");
}

void readSvxlinkActionRowsFromForm() {
  readActionRowsFromForm("svxlink_action_", cfg.svxlinkActions, SVXLINK_ACTION_SLOT_COUNT);
}

void handleRunQuickAction() {
  // The form posts slot numbers from 1; a missing or non-numeric value reads as 0 and becomes -1,
  // which the range check rejects. slot=3 becomes index 2.
  const long slot = server.arg("slot").toInt() - 1;
  if (slot < 0 || slot >= QUICK_ACTION_SLOT_COUNT) {
    sendWebMessagePage("Quick action failed", "The selected preset slot is invalid.",
                       "Open the configuration page and try again.", true);
    return;
  }
  String message;
  const bool ok = runQuickActionSlotNow(static_cast<uint8_t>(slot), &message, false, false);
  String lead = message;
  // The runner's own message wins; the fixed lead is used only when it left message empty.
  if (lead.isEmpty()) {
    lead = ok ? "The remote preset was executed." : "The remote preset could not be executed.";
  }
  sendWebMessagePage(ok ? "Quick action sent" : "Quick action failed", lead,
                     ok ? "The live page will refresh again on its next poll."
                        : "Check the SSH settings, command text and hotspot host configuration.",
                     !ok);
}
