/*
 * Renders and saves the DVSwitch application page. handleDvswitchPage builds the form from `cfg`
 * in three sections: dashboard endpoints, SSH login and the action-row target presets.
 * handleSaveDvswitch computes every posted value first, refuses the whole save when any text is
 * over its cap, and only then writes into `cfg`, saves and reloads. DashboardSettings snapshots
 * four of those fields before the save so the reloaded values can be compared with what was
 * stored.
 */
#include "dvswitch_settings_page.h"

#include <Arduino.h>

#include "quick_action_rows.h"
#include "source_page_kit.h"
#include "state/backend_urls.h"
#include "state/canonical_values.h"
#include "state/globals.h"

namespace {

// Used both as the form placeholder and as the value stored when the field is posted empty.
constexpr char kLastHeardPathDefault[] = "/include/lh.php";
constexpr char kStatusPathDefault[] = "/include/status.php";
constexpr char kSshUserDefault[] = "root";
// Default for an empty script field and the form's placeholder.
constexpr char kSwitchScriptDefault[] = "/opt/MMDVM_Bridge/dvswitch.sh";
constexpr char kPresetCommandLabel[] = "SSH command / target command";

const SaveAnswer kSaved = {"DVSwitch saved", "The DVSwitch application settings were saved.",
                           "DVSwitch now has its own Application page and independent save action."};
const SaveAnswer kNotSaved = {"DVSwitch save failed", "The DVSwitch settings could not be written.",
                              "Check storage availability and try again."};

// An empty trimmed field gives `fallback` as it is; any other value goes through
// ensureLeadingSlash, so the default itself is never passed through it.
String storedPath(const char* field, const char* fallback) {
  const String path = postedTrimmed(field);
  return path.isEmpty() ? String(fallback) : ensureLeadingSlash(path);
}

// Used for the SSH user and switch script, where an empty trimmed field means the default.
String orDefault(const String& text, const char* fallback) {
  return text.isEmpty() ? String(fallback) : text;
}

// What the DVSwitch source reads back after the reload.
struct DashboardSettings {
  bool enabled;
  String host;
  String lastHeardPath;
  String statusPath;

  // Read from `cfg` once before saveAndApplyConfig and once after it; the two snapshots must
  // compare equal for the save to count.
  static DashboardSettings ofConfig() {
    return {cfg.dvswitchEnabled, cfg.dvswitchHost, cfg.dvswitchLastHeardPath,
            cfg.dvswitchStatusPath};
  }
  // Compares the string contents and the flag field by field; the SSH fields and presets take no
  // part.
  bool operator==(const DashboardSettings& o) const {
    return enabled == o.enabled && host == o.host && lastHeardPath == o.lastHeardPath &&
           statusPath == o.statusPath;
  }
};

}  // namespace

void handleDvswitchPage() {
  String page = sourcePageStart(
      "&#128225; DVSwitch", "dvswitch",
      "Configure DVSwitch as its own WATCH application with dedicated dashboard endpoints.",
      "dvswitch-form", "/app/dvswitch");

  page += sourceSectionStart("dvswitch-source", "&#128225; DVSwitch application",
                             "Enable DVSwitch independently and configure the dashboard pages used "
                             "for LIVE and HEARD data.");
  // The checkbox starts in the stored state; an unchecked box on save stores false.
  page += checkboxRow("Enable DVSwitch", "dvswitch_enabled", cfg.dvswitchEnabled,
                      "Adds DVSwitch to the WATCH selector and startup-page choices.");
  page += formRow("DVSwitch host/IP or base URL", "dvswitch_host", cfg.dvswitchHost, "text",
                  "192.168.1.60 or http://dvswitch.local");
  page += formRow("Last-heard path", "dvswitch_last_heard_path", cfg.dvswitchLastHeardPath, "text",
                  kLastHeardPathDefault);
  page += formRow("Status path", "dvswitch_status_path", cfg.dvswitchStatusPath, "text",
                  kStatusPathDefault);
  page += sourceSectionEnd(
      "Standard DVSwitch Dashboard installations normally use <span class='mono'>/include/lh.php"
      "</span> for activity and <span class='mono'>/include/status.php</span> for status. Enter "
      "either a host/IP or a complete base URL.");

  page += sourceSectionStart("dvswitch-ssh", "&#128272; DVSwitch SSH login",
                             "Dedicated credentials used for DVSwitch mode switching and target "
                             "presets.");
  page += checkboxRow("Enable DVSwitch SSH actions", "dvswitch_ssh_enabled", cfg.dvswitchSshEnabled,
                      "Allow mode buttons and target preset buttons on the DVSwitch live page.");
  page += formRow("DVSwitch SSH user", "dvswitch_ssh_user", cfg.dvswitchSshUser, "text", "root");
  // The stored password is never written into the page; a save without typing posts an empty
  // value, which keepSecretUnlessPosted receives.
  page += formRow("DVSwitch SSH password", "dvswitch_ssh_pass", "", "password", "");
  // The port is rendered as its number; reading it back goes through postedSshPort on save.
  page += formRow("DVSwitch SSH port", "dvswitch_ssh_port", String(cfg.dvswitchSshPort), "number",
                  "22");
  page += formRow("Target switch script", "dvswitch_switch_script", cfg.dvswitchSwitchScript, "text",
                  kSwitchScriptDefault);
  page += sourceSectionEnd(
      "The mode buttons run <span class='mono'>dvswitch.sh mode MODE</span>; target presets below "
      "use the same separate SSH login. Use the switch script path in each target command, for "
      "example <span class='mono'>sudo /opt/MMDVM_Bridge/dvswitch.sh DMR 262 262 'DMR TG 262'"
      "</span>.");

  page += sourceSectionStart("dvswitch-actions", "&#128241; DVSwitch target presets",
                             "These buttons appear on the DVSwitch live page and run through the "
                             "DVSwitch SSH login above.",
                             true);
  // Renders DVSWITCH_ACTION_SLOT_COUNT slots from cfg.dvswitchActions under the "dvswitch_action_"
  // field prefix that readActionRowsFromForm reads back on save.
  page += renderActionRows("dvswitch_action_", cfg.dvswitchActions, DVSWITCH_ACTION_SLOT_COUNT,
                           "/opt/MMDVM_Bridge/dvswitch.sh DMR 262 262 'DMR TG 262'");
  page += sourceSectionEnd(
      "Each enabled slot becomes one saved target preset. Enter the exact remote shell command, for "
      "example <span class='mono'>/opt/MMDVM_Bridge/dvswitch.sh mode DMR &amp;&amp; "
      "/opt/MMDVM_Bridge/dvswitch.sh tune 262</span>.");

  page += sourcePageEnd("dvswitch-form");
  sendSourcePage(page);
}

void handleSaveDvswitch() {
  // All values are computed from the form before anything in `cfg` changes, so a refused save
  // leaves `cfg` as it was.
  const String host = postedTrimmed("dvswitch_host");
  const String lastHeardPath = storedPath("dvswitch_last_heard_path", kLastHeardPathDefault);
  const String statusPath = storedPath("dvswitch_status_path", kStatusPathDefault);
  const String sshUser = orDefault(postedTrimmed("dvswitch_ssh_user"), kSshUserDefault);
  const String sshPass = postedText("dvswitch_ssh_pass");  // a password keeps its blanks
  const String script = orDefault(postedTrimmed("dvswitch_switch_script"), kSwitchScriptDefault);

  // Each check sees the value as it would be stored, trimmed and defaulted, not the raw form text.
  OverLongTextCheck over;
  over.check("DVSwitch host/IP or base URL", "dvswitch_host", host);
  over.check("Last-heard path", "dvswitch_last_heard_path", lastHeardPath);
  over.check("Status path", "dvswitch_status_path", statusPath);
  over.check("DVSwitch SSH user", "dvswitch_ssh_user", sshUser);
  over.check("DVSwitch SSH password", "dvswitch_ssh_pass", sshPass);
  over.check("Target switch script", "dvswitch_switch_script", script);
  // The preset rows are checked under the same prefix and slot count that readActionRowsFromForm
  // uses below.
  checkActionRowTexts(over, "dvswitch_action_", DVSWITCH_ACTION_SLOT_COUNT,
                      "dvswitch_actions[].label", "dvswitch_actions[].command",
                      kPresetCommandLabel);
  // Returns before any of the assignments below when refuseOverLongText reports a refusal.
  if (refuseOverLongText(over, kNotSaved)) return;

  cfg.dvswitchEnabled = postedFlag("dvswitch_enabled");
  cfg.dvswitchHost = host;
  cfg.dvswitchLastHeardPath = lastHeardPath;
  cfg.dvswitchStatusPath = statusPath;
  cfg.dvswitchSshEnabled = postedFlag("dvswitch_ssh_enabled");
  cfg.dvswitchSshUser = sshUser;
  // The password is handed to keepSecretUnlessPosted rather than assigned, unlike every other
  // field here.
  keepSecretUnlessPosted(cfg.dvswitchSshPass, sshPass);
  cfg.dvswitchSshPort = postedSshPort("dvswitch_ssh_port");
  cfg.dvswitchSwitchScript = script;
  readActionRowsFromForm("dvswitch_action_", cfg.dvswitchActions, DVSWITCH_ACTION_SLOT_COUNT);

  // Runs after cfg.dvswitchEnabled is set, so it sees the flag just posted.
  leaveSourceIfSwitchedOff(WATCH_DVSWITCH);

  // Snapshot of the values as stored, taken before the write and reload.
  const DashboardSettings stored = DashboardSettings::ofConfig();
  bool ok = saveAndApplyConfig();
  // A file the reload reads differently would leave the display on other settings than shown.
  if (ok) ok = DashboardSettings::ofConfig() == stored;
  // A reload that gives back any of the four fields differently turns a written file into the
  // kNotSaved answer.
  answerSave(ok, kSaved, kNotSaved);
}
