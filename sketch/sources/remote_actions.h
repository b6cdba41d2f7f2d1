#pragma once
// Remote quick actions and mode switches: which slots are ready and how they
// are labelled, the exact command lines, the live page's mode-button areas and
// the mode confirmation. Slots count from 0; svxlinkAction or dvswitchAction
// picks that group's slots (dvswitchAction wins), neither the hotspot's.
// This build has no SSH client and starts no task: every action ends in a
// failure text, and the commands are only built.

#include <Arduino.h>

#include <cstdint>

// The action group of the backend (hotspot, SvxLink or DVSwitch) has a configured slot.
bool hasConfiguredQuickActions(bool svxlinkAction, bool dvswitchAction);
// Below the slot count, enabled, and with a non-blank label and command.
bool isQuickActionSlotConfigured(int slot, bool svxlinkAction, bool dvswitchAction);
// The trimmed label, or "Action n" (hotspot) / "Preset n" when blank; "" past the last slot.
String quickActionSlotLabel(int slot, bool svxlinkAction, bool dvswitchAction);
// 4 for every group.
uint8_t quickActionSlotLimit(bool svxlinkAction, bool dvswitchAction);

// Live-page mode buttons: one table for drawing and for taps. POCSAG is drawn
// in the free cell beside NXDN but takes no taps.
struct LiveModeButton {
  const char* label;
  int x, y, w, h;
};
constexpr int LIVE_MODE_BUTTON_W = 175;
constexpr int LIVE_MODE_BUTTON_H = 40;
constexpr int LIVE_MODE_BUTTON_COUNT = 5;
constexpr LiveModeButton LIVE_MODE_BUTTONS[LIVE_MODE_BUTTON_COUNT] = {
    {"DMR", 25, 76, LIVE_MODE_BUTTON_W, LIVE_MODE_BUTTON_H},
    {"DSTAR", 215, 76, LIVE_MODE_BUTTON_W, LIVE_MODE_BUTTON_H},
    {"YSF", 25, 124, LIVE_MODE_BUTTON_W, LIVE_MODE_BUTTON_H},
    {"P25", 215, 124, LIVE_MODE_BUTTON_W, LIVE_MODE_BUTTON_H},
    {"NXDN", 25, 172, LIVE_MODE_BUTTON_W, LIVE_MODE_BUTTON_H},
};
constexpr int LIVE_POCSAG_BUTTON_X = 215;
constexpr int LIVE_POCSAG_BUTTON_Y = 172;

// The first mode button holding the point sets label; false (label untouched) for none.
bool liveModeButtonTouchHit(int x, int y, String& label);
// The confirmation popup and its NO and YES buttons, centred on the panel.
void getModeConfirmPopupLayout(int& popupX, int& popupY, int& popupW, int& popupH, int& noX, int& noY, int& noW,
                               int& noH, int& yesX, int& yesY, int& yesW, int& yesH);
// Opens the YES/NO popup for a mode button, or explains in the footer why not.
void openModeConfirmPopup(const String& label, bool dvswitch);

// Command builders. Every label, setting and nested script is one shell word
// (shellSingleQuote); sendSudoPassword tells whether the sudo prefix, which
// reads the password from standard input, was added.
String buildWrappedRemoteShellCommand(const String& rawCommand, bool useSudo, const String& sshUser,
                                      bool& sendSudoPassword);
// "" with the reason in *errMsg (when given) for a bad, disabled or empty slot.
String buildQuickActionRemoteCommand(uint8_t slot, bool svxlinkAction, bool dvswitchAction, bool& sendSudoPassword,
                                     String* errMsg);
String hostModeManagerModuleNameFromTouchLabel(const String& label);
String hostModeManagerPath();
String hostModeManagerAction(bool enable);
// The gateway's base service name ("ircddb" for D-Star), "" for a mode without one.
String wpsdGatewayServiceNameFromModuleName(const String& moduleName);
String buildWpsdModeManagerShellCommand(const String& moduleName, const String& action, bool enable);
// Pi-Star or WPSD by the backend setting; sudo only for a named user other than root.
String buildHostModeManagerCommand(const String& label, bool enable);
// Sudo for every user but root, an empty one included.
String buildDvswitchModeCommand(const String& label, bool& sendSudoPassword);

// Made on the heap by startQuickActionTask; the task frees it, or the starter
// when the task could not start.
struct QuickActionTaskArgs {
  uint8_t slot = 0;
  bool svxlinkAction = false;
  bool dvswitchAction = false;
};

// Background jobs. The starters report in the footer and return whether a job started.
bool startModeToggleTask(const String& label, bool enable, bool dvswitch);
bool startQuickActionTask(uint8_t slot, bool svxlinkAction, bool dvswitchAction);
// Task bodies; pv is the argument block (may be null).
void modeToggleTaskEntry(void* pv);
void quickActionTaskEntry(void* pv);
// Apply the result of a finished job; called by the main loop on every pass.
void processModeToggleTaskResult();
void processQuickActionTaskResult();
// Runs a slot at once (the web UI's "Run now"); the outcome text goes to *userMsg when given.
bool runQuickActionSlotNow(uint8_t slot, String* userMsg, bool svxlinkAction, bool dvswitchAction);
// Switches a hotspot mode at once, without a job.
bool toggleHotspotModeOverSsh(const String& label, bool enable);
