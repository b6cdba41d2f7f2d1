/*
 * Turns configured quick-action slots and touch mode switches into shell command strings for the
 * hotspot, SvxLink or DVSwitch host, and hands them to runRemoteCommand, which in this build runs
 * nothing and always reports its fixed unavailable text. Background work follows one order: a
 * start function checks that no job is running, fills a heap argument block and the shared result
 * globals, and creates a FreeRTOS task on core 1. The task entry frees the arguments, builds and
 * runs the command, writes label, message and ok into the globals, then sets Done and clears
 * Running. On the main loop, the matching process function handles Done once and updates the
 * footer and the mode statuses.
 */
#include "remote_actions.h"

#include <new>

#include "state/app_config.h"
#include "state/canonical_values.h"
#include "state/display_settings.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"

namespace {

// "-S" makes sudo read the password from stdin and "-p ''" makes its prompt empty, so no prompt
// text mixes into the output. The trailing blank lets a command be appended directly.
const char* const SUDO_PREFIX = "sudo -S -p '' ";
const char* const PISTAR_MODE_TOOL = "/usr/local/sbin/pistar-mmdvmhost-module";
const char* const WPSD_MODE_TOOL = "/usr/local/sbin/wpsd-mode-manager";
const char* const DEFAULT_DVSWITCH_SCRIPT = "/opt/MMDVM_Bridge/dvswitch.sh";
const char* const QUICK_ACTION_UNAVAILABLE = "SSH remote control is not compiled into this build.";
const char* const MODE_CONTROL_UNAVAILABLE = "SSH mode control is not compiled into this build.";

// DVSwitch takes precedence over SvxLink when both flags are set. Only the first element is
// returned, so callers bound the index with quickActionSlotLimit first.
const QuickActionSlotConfig* slotsOfGroup(bool svxlinkAction, bool dvswitchAction) {
  if (dvswitchAction) return cfg.dvswitchActions;
  if (svxlinkAction) return cfg.svxlinkActions;
  return cfg.quickActions;
}

// Uses the same precedence as slotsOfGroup, so the user always belongs to the group whose slot is
// being run.
const String& sshUserOfGroup(bool svxlinkAction, bool dvswitchAction) {
  if (dvswitchAction) return cfg.dvswitchSshUser;
  if (svxlinkAction) return cfg.svxlinkSshUser;
  return cfg.pistarSshUser;
}

// The name is trimmed, so " root " also counts as root and skips sudo.
bool isRootUser(const String& sshUser) { return trimSafe(sshUser) == "root"; }

// Where the command would go to the group's host over SSH. There is no SSH
// client in this build, so nothing runs and the fixed text is the error.
bool runRemoteCommand(const String& command, bool sendSudoPassword, const char* unavailableText, String& output,
                      String& error) {
  (void)command;
  (void)sendSudoPassword;
  // The output is cleared so a caller never reads stale text. The result is always false, so every
  // caller takes its failure path with unavailableText as the error.
  output = "";
  error = unavailableText;
  return false;
}

// A blank or all-whitespace error, such as "  ", becomes the generic "SSH command failed.".
String failureText(const String& error) {
  const String text = trimSafe(error);
  return text.length() > 0 ? text : String("SSH command failed.");
}

// Example: label "DMR", enable false, message "timeout" gives "DMR disable failed: timeout". The
// message is first passed through clipWithTilde with a limit of 40.
String modeFailureFooter(const String& label, bool enable, const String& message) {
  return label + " " + (enable ? "enable" : "disable") + " failed: " + clipWithTilde(message, 40);
}

}  // namespace

uint8_t quickActionSlotLimit(bool svxlinkAction, bool dvswitchAction) {
  if (dvswitchAction) return DVSWITCH_ACTION_SLOT_COUNT;
  if (svxlinkAction) return SVXLINK_ACTION_SLOT_COUNT;
  return QUICK_ACTION_SLOT_COUNT;
}

// Negative slots are rejected before indexing. Label and command are trimmed, so a slot whose
// command is only blanks counts as unconfigured.
bool isQuickActionSlotConfigured(int slot, bool svxlinkAction, bool dvswitchAction) {
  if (slot < 0 || slot >= quickActionSlotLimit(svxlinkAction, dvswitchAction)) return false;
  const QuickActionSlotConfig& s = slotsOfGroup(svxlinkAction, dvswitchAction)[slot];
  return s.enabled && trimSafe(s.label).length() > 0 && trimSafe(s.command).length() > 0;
}

bool hasConfiguredQuickActions(bool svxlinkAction, bool dvswitchAction) {
  const int limit = quickActionSlotLimit(svxlinkAction, dvswitchAction);
  for (int slot = 0; slot < limit; ++slot) {
    if (isQuickActionSlotConfigured(slot, svxlinkAction, dvswitchAction)) return true;
  }
  return false;
}

// Example: slot 2 with a blank label gives "Action 3" in the hotspot group and "Preset 3" in the
// SvxLink or DVSwitch group. A slot out of range gives "".
String quickActionSlotLabel(int slot, bool svxlinkAction, bool dvswitchAction) {
  if (slot < 0 || slot >= quickActionSlotLimit(svxlinkAction, dvswitchAction)) return "";
  const String label = trimSafe(slotsOfGroup(svxlinkAction, dvswitchAction)[slot].label);
  if (label.length() > 0) return label;
  return String(svxlinkAction || dvswitchAction ? "Preset " : "Action ") + String(slot + 1);
}

// Buttons are tested in LIVE_MODE_BUTTONS order, so the first rectangle that contains the point
// wins. On a miss, label is left unchanged.
bool liveModeButtonTouchHit(int x, int y, String& label) {
  for (const LiveModeButton& b : LIVE_MODE_BUTTONS) {
    if (pointInRect(x, y, b.x, b.y, b.w, b.h)) {
      label = b.label;
      return true;
    }
  }
  return false;
}

// The layout assumes an 800x480 screen. The popup is 600x224 at (100,128). NO sits at x 155 and
// YES at 100+600-210-55 = 435, both 210x56 at y 128+224-56-36 = 260.
void getModeConfirmPopupLayout(int& popupX, int& popupY, int& popupW, int& popupH, int& noX, int& noY, int& noW,
                               int& noH, int& yesX, int& yesY, int& yesW, int& yesH) {
  popupW = 600;
  popupH = 224;
  popupX = (800 - popupW) / 2;
  popupY = (480 - popupH) / 2;
  noW = yesW = 210;
  noH = yesH = 56;
  noX = popupX + 55;
  yesX = popupX + popupW - yesW - 55;
  noY = yesY = popupY + popupH - noH - 36;
}

// The checks run in order: the group's SSH switch, then the DVSwitch script, then a known mode
// status. For DVSwitch, choosing a mode always means enabling it, so a mode that is already active
// is refused. For the hotspot, the request is the opposite of the current state. Nothing runs
// here; the request is only recorded in the modeConfirm globals.
void openModeConfirmPopup(const String& label, bool dvswitch) {
  if (dvswitch) {
    if (!cfg.dvswitchSshEnabled) {
      setTapFooterText("Enable DVSwitch SSH control in the DVSwitch page first.");
      return;
    }
    if (trimSafe(cfg.dvswitchSwitchScript).length() == 0) {
      setTapFooterText("Configure the DVSwitch switch script first.");
      return;
    }
  } else if (!cfg.touchModeSshEnabled) {
    setTapFooterText("Enable touch SSH mode control in the config page first.");
    return;
  }
  const ModeStatus* status = modeStatusFromTouchLabel(label);
  if (!status || !status->known) {
    setTapFooterText("Cannot change " + label + " because its current state is unknown.");
    return;
  }
  if (dvswitch && status->enabled) {
    setTapFooterText(label + " is already the active DVSwitch mode.");
    return;
  }
  modeConfirmTargetLabel = label;
  modeConfirmEnableRequested = dvswitch ? true : !status->enabled;
  modeConfirmIsDvswitch = dvswitch;
  modeConfirmPopupOpen = true;
  requestRedraw();
}

// The raw command is quoted with shellSingleQuote and run by /bin/sh -c, so pipes and semicolons
// inside it stay one unit under sudo. sendSudoPassword is set only when the sudo prefix is
// actually added.
String buildWrappedRemoteShellCommand(const String& rawCommand, bool useSudo, const String& sshUser,
                                      bool& sendSudoPassword) {
  sendSudoPassword = false;
  const String wrapped = "/bin/sh -c " + shellSingleQuote(rawCommand);
  if (useSudo && !isRootUser(sshUser)) {
    sendSudoPassword = true;
    return SUDO_PREFIX + wrapped;
  }
  return wrapped;
}

// The failure reasons are checked in order, and the first one found is reported through errMsg
// when it is given; the empty result is what signals failure. slot is unsigned, so only the upper
// bound needs checking. Unlike isQuickActionSlotConfigured, a blank label is not rejected here.
String buildQuickActionRemoteCommand(uint8_t slot, bool svxlinkAction, bool dvswitchAction, bool& sendSudoPassword,
                                     String* errMsg) {
  sendSudoPassword = false;
  const char* reason = nullptr;
  const QuickActionSlotConfig* s = nullptr;
  if (slot >= quickActionSlotLimit(svxlinkAction, dvswitchAction)) {
    reason = "Invalid quick action slot.";
  } else {
    s = &slotsOfGroup(svxlinkAction, dvswitchAction)[slot];
    if (!s->enabled) {
      reason = "Quick action is disabled.";
    } else if (trimSafe(s->command).length() == 0) {
      reason = "Quick action command is empty.";
    }
  }
  if (reason) {
    if (errMsg) *errMsg = reason;
    return "";
  }
  return buildWrappedRemoteShellCommand(trimSafe(s->command), s->useSudo, sshUserOfGroup(svxlinkAction, dvswitchAction),
                                        sendSudoPassword);
}

// Only the touch label "DSTAR" needs renaming; every other label already equals the mode manager's
// module name.
String hostModeManagerModuleNameFromTouchLabel(const String& label) {
  if (label == "DSTAR") return "D-Star";
  return label;
}

String hostModeManagerPath() { return PISTAR_MODE_TOOL; }

String hostModeManagerAction(bool enable) { return enable ? "Enable" : "Disable"; }

// normalizeModeName lets "D-Star" map back to the DSTAR case. Modes not listed return "", which
// makes the WPSD command skip all the systemctl steps.
String wpsdGatewayServiceNameFromModuleName(const String& moduleName) {
  const String mode = normalizeModeName(moduleName);
  if (mode == "DSTAR") return "ircddb";
  if (mode == "DMR") return "dmr";
  if (mode == "YSF") return "ysf";
  if (mode == "P25") return "p25";
  if (mode == "NXDN") return "nxdn";
  if (mode == "POCSAG") return "dapnet";
  return "";
}

// The Pi-Star tool is tried first and the WPSD tool second; if neither is executable, the script
// prints a message and exits with 127. Example: "DMR" disabled first stops dmrgateway.timer,
// dmrgateway.service and the watchdog, then runs the tool. Each systemctl output goes to /dev/null
// with "|| true", so only the tool's output is shown.
String buildWpsdModeManagerShellCommand(const String& moduleName, const String& action, bool enable) {
  const String m = shellSingleQuote(moduleName);
  const String a = shellSingleQuote(action);
  const String p = PISTAR_MODE_TOOL;
  const String w = WPSD_MODE_TOOL;
  const String service = wpsdGatewayServiceNameFromModuleName(moduleName);
  const String tool = "if [ -x " + p + " ]; then " + p + " " + m + " " + a + "; " + "elif [ -x " + w + " ]; then " +
                      w + " " + m + " " + a + "; " +
                      "else echo 'No WPSD/Pi-Star mode manager tool found'; exit 127; fi";
  // The watchdog would restart a gateway we are about to switch off, so it stops first.
  String script;
  if (service.length() > 0 && !enable) {
    script += "systemctl stop " + service + "gateway.timer " + service +
              "gateway.service pistar-watchdog.timer pistar-watchdog.service >/dev/null 2>&1 || true; ";
  }
  script += tool;
  if (service.length() > 0 && enable) {
    script += "; systemctl start " + service + "gateway.timer " + service + "gateway.service >/dev/null 2>&1 || true";
    // A paused flag file means the user stopped the watchdog on purpose.
    script +=
        "; if ! ls /etc/*_paused >/dev/null 2>&1; then systemctl start pistar-watchdog.timer "
        "pistar-watchdog.service >/dev/null 2>&1 || true; fi";
  }
  return "/bin/sh -c " + shellSingleQuote(script);
}

// The backend picks the command form. Sudo is prefixed only when the hotspot user is non-empty and
// not root, so an empty user runs the command without sudo.
String buildHostModeManagerCommand(const String& label, bool enable) {
  const String moduleName = hostModeManagerModuleNameFromTouchLabel(label);
  const String action = hostModeManagerAction(enable);
  String base;
  if (normalizedBackend() == "wpsd") {
    base = buildWpsdModeManagerShellCommand(moduleName, action, enable);
  } else {
    base = hostModeManagerPath() + " " + shellSingleQuote(moduleName) + " " + shellSingleQuote(action);
  }
  const String user = trimSafe(cfg.pistarSshUser);
  if (user.length() > 0 && !isRootUser(user)) return SUDO_PREFIX + base;
  return base;
}

// The label is trimmed and upper-cased, and "D-STAR" becomes "DSTAR". A blank script falls back to
// the default path. Unlike the hotspot rule, sudo is used whenever the user is not root, even when
// the user is empty.
String buildDvswitchModeCommand(const String& label, bool& sendSudoPassword) {
  String mode = trimSafe(label);
  mode.toUpperCase();
  if (mode == "D-STAR") mode = "DSTAR";
  String script = trimSafe(cfg.dvswitchSwitchScript);
  if (script.length() == 0) script = DEFAULT_DVSWITCH_SCRIPT;
  const String command = shellSingleQuote(script) + " mode " + shellSingleQuote(mode);
  sendSudoPassword = !isRootUser(cfg.dvswitchSshUser);
  return sendSudoPassword ? SUDO_PREFIX + command : command;
}

// Only one mode toggle may run at a time. The result globals are reset before the task is created,
// because the task may finish before this function returns. Ownership of args passes to the task
// on success; on failure it is deleted here.
bool startModeToggleTask(const String& label, bool enable, bool dvswitch) {
  if (modeToggleTaskRunning) {
    setTapFooterText("Wait for the current SSH action to finish.");
    return false;
  }
  ModeToggleTaskArgs* args = new (std::nothrow) ModeToggleTaskArgs;
  if (!args) {
    setTapFooterText("Could not allocate SSH task memory.");
    return false;
  }
  args->label = label;
  args->enable = enable;
  args->dvswitch = dvswitch;

  modeToggleTaskDone = false;
  modeToggleTaskOk = false;
  modeToggleTaskEnable = enable;
  modeToggleTaskIsDvswitch = dvswitch;
  strlcpy(modeToggleTaskLabel, label.c_str(), sizeof modeToggleTaskLabel);
  modeToggleTaskMessage[0] = '\0';
  modeToggleTaskRunning = true;

  if (xTaskCreatePinnedToCore(modeToggleTaskEntry, "modeToggleSSH", 16384, args, 1, &modeToggleTaskHandle, 1) ==
      pdPASS) {
    if (dvswitch) {
      setTapFooterText("DVSwitch: switching to " + label + "...");
    } else {
      setTapFooterText(label + (enable ? ": enabling..." : ": disabling..."));
    }
    return true;
  }
  modeToggleTaskRunning = false;
  delete args;
  setTapFooterText("Could not start SSH task.");
  return false;
}

// Arguments are copied and freed first, since the task owns them. All result fields are written
// before Done is set, and Running is cleared after it, so the main loop never finds Done with
// half-written fields. The handle is cleared before the task deletes itself.
void modeToggleTaskEntry(void* pv) {
  String label;
  bool enable = false;
  bool dvswitch = false;
  if (pv) {
    ModeToggleTaskArgs* args = static_cast<ModeToggleTaskArgs*>(pv);
    label = args->label;
    enable = args->enable;
    dvswitch = args->dvswitch;
    delete args;
  }

  bool sendSudoPassword = false;
  const String command =
      dvswitch ? buildDvswitchModeCommand(label, sendSudoPassword) : buildHostModeManagerCommand(label, enable);
  String output;
  String error;
  const bool ok = runRemoteCommand(command, sendSudoPassword, MODE_CONTROL_UNAVAILABLE, output, error);

  String message;
  if (!ok) {
    message = failureText(error);
  } else if (dvswitch) {
    message = "DVSwitch changed to " + label + ".";
  } else {
    message = label + (enable ? " enabled via SSH." : " disabled via SSH.");
  }

  strlcpy(modeToggleTaskLabel, label.c_str(), sizeof modeToggleTaskLabel);
  strlcpy(modeToggleTaskMessage, message.c_str(), sizeof modeToggleTaskMessage);
  modeToggleTaskEnable = enable;
  modeToggleTaskIsDvswitch = dvswitch;
  modeToggleTaskOk = ok;
  modeToggleTaskDone = true;
  modeToggleTaskRunning = false;
  modeToggleTaskHandle = nullptr;
  vTaskDelete(nullptr);
}

// The results are copied out and Done is cleared before being applied, so each result is handled
// exactly once. On a DVSwitch success, all six modes are marked known and disabled and only the
// chosen one is re-enabled, because the bridge runs a single mode.
void processModeToggleTaskResult() {
  if (!modeToggleTaskDone) return;
  const String label = modeToggleTaskLabel;
  const bool enable = modeToggleTaskEnable;
  const bool dvswitch = modeToggleTaskIsDvswitch;
  const bool ok = modeToggleTaskOk;
  const String message = modeToggleTaskMessage;
  modeToggleTaskDone = false;

  if (!ok) {
    setTapFooterText(modeFailureFooter(label, enable, message));
    requestRedraw();
    return;
  }
  ModeStatus* status = modeStatusFromTouchLabel(label);
  if (dvswitch) {
    // The bridge runs one mode at a time.
    for (ModeStatus* m : {&modeDMR, &modeDSTAR, &modeYSF, &modeP25, &modeNXDN, &modePOCSAG}) {
      m->known = true;
      m->enabled = false;
    }
    if (status) status->enabled = true;
    lastPoll = 0;
  } else if (status) {
    status->known = true;
    status->enabled = enable;
  }
  nextFetchHeard = false;
  setTapFooterText(message);
  requestRedraw();
}

// This runs synchronously; from a quick-action task it runs on that worker task. refuse stores the
// text when userMsg is given and returns false. The group's feature, SSH switch and host are
// checked before any command is built.
bool runQuickActionSlotNow(uint8_t slot, String* userMsg, bool svxlinkAction, bool dvswitchAction) {
  auto refuse = [userMsg](const String& text) {
    if (userMsg) *userMsg = text;
    return false;
  };
  if (dvswitchAction) {
    if (!dvswitchFeatureEnabled()) return refuse("Enable DVSwitch and set its host first.");
    if (!cfg.dvswitchSshEnabled) return refuse("Enable DVSwitch SSH in the DVSwitch page first.");
    if (cfg.dvswitchHost.length() == 0) return refuse("Missing DVSwitch host.");
  } else if (svxlinkAction) {
    if (!svxlinkFeatureEnabled()) return refuse("Enable SVXLink and set its host first.");
    if (!cfg.svxlinkSshEnabled) return refuse("Enable SVXLink SSH in the SVXLink page first.");
    if (cfg.svxlinkHost.length() == 0) return refuse("Missing SVXLink host.");
  } else {
    if (!cfg.touchModeSshEnabled) return refuse("Enable SSH remote control in the config page first.");
    if (cfg.pistarHost.length() == 0) return refuse("Missing hotspot host.");
  }

  bool sendSudoPassword = false;
  String reason;
  const String command = buildQuickActionRemoteCommand(slot, svxlinkAction, dvswitchAction, sendSudoPassword, &reason);
  const String label = quickActionSlotLabel(slot, svxlinkAction, dvswitchAction);
  if (command.length() == 0) {
    return refuse(reason.length() > 0 ? reason : String("Quick action is not configured."));
  }

  String output;
  String error;
  if (!runRemoteCommand(command, sendSudoPassword, QUICK_ACTION_UNAVAILABLE, output, error)) {
    return refuse(label + " failed: " + failureText(error));
  }
  if (userMsg) *userMsg = label + " completed.";
  lastPoll = 0;
  nextFetchHeard = false;
  return true;
}

// A running job of either kind blocks a new one, so only one SSH job exists at a time. A
// configured slot also needs a non-blank label.
bool startQuickActionTask(uint8_t slot, bool svxlinkAction, bool dvswitchAction) {
  if (quickActionTaskRunning || modeToggleTaskRunning) {
    setTapFooterText("Wait for the current SSH action to finish.");
    return false;
  }
  if (!isQuickActionSlotConfigured(slot, svxlinkAction, dvswitchAction)) {
    setTapFooterText("Preset slot is empty.");
    return false;
  }
  QuickActionTaskArgs* args = new (std::nothrow) QuickActionTaskArgs;
  if (!args) {
    setTapFooterText("Could not allocate SSH task memory.");
    return false;
  }
  args->slot = slot;
  args->svxlinkAction = svxlinkAction;
  args->dvswitchAction = dvswitchAction;

  const String label = quickActionSlotLabel(slot, svxlinkAction, dvswitchAction);
  quickActionTaskDone = false;
  quickActionTaskOk = false;
  strlcpy(quickActionTaskLabel, label.c_str(), sizeof quickActionTaskLabel);
  quickActionTaskMessage[0] = '\0';
  quickActionTaskRunning = true;

  if (xTaskCreatePinnedToCore(quickActionTaskEntry, "quickActionSSH", 16384, args, 1, &quickActionTaskHandle, 1) ==
      pdPASS) {
    setTapFooterText(label + ": running...");
    return true;
  }
  quickActionTaskRunning = false;
  delete args;
  setTapFooterText("Could not start SSH task.");
  return false;
}

// Without arguments, slot stays 255, which is past every group's limit. The label is then "", and
// if the group checks pass, the build step refuses with "Invalid quick action slot."
void quickActionTaskEntry(void* pv) {
  uint8_t slot = 255;
  bool svxlinkAction = false;
  bool dvswitchAction = false;
  if (pv) {
    QuickActionTaskArgs* args = static_cast<QuickActionTaskArgs*>(pv);
    slot = args->slot;
    svxlinkAction = args->svxlinkAction;
    dvswitchAction = args->dvswitchAction;
    delete args;
  }
  const String label = quickActionSlotLabel(slot, svxlinkAction, dvswitchAction);
  String message;
  const bool ok = runQuickActionSlotNow(slot, &message, svxlinkAction, dvswitchAction);

  strlcpy(quickActionTaskLabel, label.c_str(), sizeof quickActionTaskLabel);
  strlcpy(quickActionTaskMessage, message.c_str(), sizeof quickActionTaskMessage);
  quickActionTaskOk = ok;
  quickActionTaskDone = true;
  quickActionTaskRunning = false;
  quickActionTaskHandle = nullptr;
  vTaskDelete(nullptr);
}

// An empty message falls back to "<label> completed." or "<label> failed.". The text is passed
// through clipWithTilde with a limit of 44.
void processQuickActionTaskResult() {
  if (!quickActionTaskDone) return;
  const String label = quickActionTaskLabel;
  const bool ok = quickActionTaskOk;
  String message = quickActionTaskMessage;
  quickActionTaskDone = false;
  if (message.length() == 0) message = label + (ok ? " completed." : " failed.");
  setTapFooterText(clipWithTilde(message, 44));
  requestRedraw();
}

// This runs the command on the caller's thread. The password is sent under the same non-empty,
// non-root rule that adds the sudo prefix in buildHostModeManagerCommand. The mode status changes
// only on success.
bool toggleHotspotModeOverSsh(const String& label, bool enable) {
  const String command = buildHostModeManagerCommand(label, enable);
  const String user = trimSafe(cfg.pistarSshUser);
  const bool sendSudoPassword = user.length() > 0 && !isRootUser(user);
  String output;
  String error;
  if (!runRemoteCommand(command, sendSudoPassword, MODE_CONTROL_UNAVAILABLE, output, error)) {
    setTapFooterText(modeFailureFooter(label, enable, failureText(error)));
    return false;
  }
  ModeStatus* status = modeStatusFromTouchLabel(label);
  if (status) {
    status->known = true;
    status->enabled = enable;
  }
  setTapFooterText(label + (enable ? " enabled via SSH." : " disabled via SSH."));
  nextFetchHeard = false;
  requestRedraw();
  return true;
}
