/*
 * Serves the SvxLink settings page and saves it. The page is three sections of one form: the watch
 * source (enable flag, url/api choice, host and path), the SSH login, and the action cards from
 * quick_action_rows. The save first reads and normalises every posted field into locals and runs
 * the over-long check on them all. Only if nothing is too long does it assign cfg, read the action
 * cards, leave the SvxLink source if it was just disabled, and write and re-apply the file.
 */
#include "svxlink_settings_page.h"

#include <Arduino.h>

#include "quick_action_rows.h"
#include "source_page_kit.h"
#include "state/backend_urls.h"
#include "state/canonical_values.h"
#include "state/globals.h"

namespace {

constexpr char kSshUserDefault[] = "svxlink";
constexpr char kActionCommandLabel[] = "SSH command / DTMF command";

const SaveAnswer kSaved = {"SVXLink configuration saved",
                           "The SVXLink settings were written to the device.",
                           "The WATCH source and SSH action settings are active now."};
const SaveAnswer kNotSaved = {"SVXLink configuration not saved",
                              "The settings could not be written to storage.",
                              "Check that the SD card is mounted and writable, then try again."};

}  // namespace

// The option matching the normalised stored source is selected; if it matches neither, none is
// marked and the browser shows the first, url.
String svxlinkSourceSelectRow() {
  const String current = normalizedSvxlinkSource();
  const struct {
    const char* value;
    const char* text;
  } options[] = {{"url", "URL / dashboard HTML"}, {"api", "API / JSON bridge"}};
  String out =
      "<div class='form-row'><label for='svxlink_source'>SVXLink source</label>"
      "<select id='svxlink_source' name='svxlink_source'>";
  for (const auto& option : options) {
    out += String("<option value='") + option.value + "'";
    if (current == option.value) out += " selected";
    out += String(">") + option.text + "</option>";
  }
  out += "</select></div>";
  return out;
}

void handleSvxlinkPage() {
  String page = sourcePageStart("&#128199; SVXLink", "svxlink",
                                "Configure SVXLink as an optional WATCH/HEARD source with its own "
                                "API/URL and SSH action buttons.",
                                "svxlink-form", "/app/svxlink");

  page += sourceSectionStart("svxlink-source", "&#128199; SVXLink watch source",
                             "Enable SVXLink separately from the MMDVM backend. When enabled, LIVE "
                             "becomes WATCH and lets you choose MMDVM or SVXLink.");
  page += checkboxRow("Enable SVXLink", "svxlink_enabled", cfg.svxlinkEnabled,
                      "Adds SVXLink as a second WATCH/HEARD source.");
  page += svxlinkSourceSelectRow();
  page += formRow("SVXLink Host/IP or full URL", "svxlink_host", cfg.svxlinkHost, "text",
                  "192.168.1.60 or https://host/index.php");
  // The placeholder follows the stored source, not the choice currently made in the select.
  page += formRow("SVXLink URL/API path", "svxlink_api_path", cfg.svxlinkApiPath, "text",
                  isSvxlinkApiBackend() ? "/api/display-json.php" : "/index.php");
  page += sourceSectionEnd(
      "<strong>URL</strong> reads the existing dashboard HTML. <strong>API</strong> uses the "
      "display-json bridge.");

  page += sourceSectionStart("svxlink-ssh", "&#128272; SVXLink SSH login",
                             "Separate SSH credentials for SVXLink actions / DTMF commands.");
  page += checkboxRow("Enable SVXLink SSH actions", "svxlink_ssh_enabled", cfg.svxlinkSshEnabled,
                      "Allow the display to run the SVXLink action buttons over SSH.");
  page += formRow("SVXLink SSH user", "svxlink_ssh_user", cfg.svxlinkSshUser, "text", "svxlink");
  // The password is never sent back to the page; an untouched field posts empty, which
  // keepSecretUnlessPosted treats as keeping the stored one.
  page += formRow("SVXLink SSH password", "svxlink_ssh_pass", "", "password", "");
  page += formRow("SVXLink SSH port", "svxlink_ssh_port", String(cfg.svxlinkSshPort), "number", "22");
  page += sourceSectionEnd(
      "The password is stored locally on the display, so use this only on trusted hardware and "
      "networks.");

  // true makes the section a quick-grid for the action cards instead of a form-grid.
  page += sourceSectionStart("svxlink-actions", "&#128241; SVXLink actions / DTMF",
                             "These buttons appear on the SVXLink live page and run through the "
                             "SVXLink SSH login above.",
                             true);
  page += renderSvxlinkActionRows();
  page += sourceSectionEnd(
      "Each slot runs the exact command you enter over SSH. Fill in both a label and command before "
      "enabling a slot.");

  page += sourcePageEnd("svxlink-form");
  sendSourcePage(page);
}

void handleSaveSvxlink() {
  String source = canonicalSvxlinkSourceValue(postedText("svxlink_source"));
  // An empty canonical value is stored as url.
  if (source.isEmpty()) source = "url";
  const String host = postedTrimmed("svxlink_host");
  String sshUser = postedTrimmed("svxlink_ssh_user");
  // A blank or all-space user is replaced by the default login name.
  if (sshUser.isEmpty()) sshUser = kSshUserDefault;
  const String sshPass = postedText("svxlink_ssh_pass");  // a password keeps its blanks

  // The path's default and spelling follow the source, so the source is set first.
  const String previousSource = cfg.svxlinkSource;
  // cfg is restored right after, so that a save refused below leaves the stored source untouched.
  cfg.svxlinkSource = source;
  const String apiPath = normalizedSvxlinkPathForBackend(postedText("svxlink_api_path"));
  cfg.svxlinkSource = previousSource;

  // Every text is checked before any cfg field changes, so a refusal stores nothing.
  OverLongTextCheck over;
  over.check("SVXLink Host/IP or full URL", "svxlink_host", host);
  over.check("SVXLink URL/API path", "svxlink_api_path", apiPath);
  over.check("SVXLink SSH user", "svxlink_ssh_user", sshUser);
  over.check("SVXLink SSH password", "svxlink_ssh_pass", sshPass);
  checkActionRowTexts(over, "svxlink_action_", SVXLINK_ACTION_SLOT_COUNT, "svxlink_actions[].label",
                      "svxlink_actions[].command", kActionCommandLabel);
  if (refuseOverLongText(over, kNotSaved)) return;

  cfg.svxlinkEnabled = postedFlag("svxlink_enabled");
  cfg.svxlinkSource = source;
  cfg.svxlinkHost = host;
  cfg.svxlinkApiPath = apiPath;
  cfg.svxlinkSshEnabled = postedFlag("svxlink_ssh_enabled");
  cfg.svxlinkSshUser = sshUser;
  // An empty password field keeps the stored password, so this form cannot clear it.
  keepSecretUnlessPosted(cfg.svxlinkSshPass, sshPass);
  cfg.svxlinkSshPort = postedSshPort("svxlink_ssh_port");
  // The cards write straight into cfg.svxlinkActions, switching off any slot with an empty label
  // or command.
  readSvxlinkActionRowsFromForm();

  // Runs after cfg.svxlinkEnabled is assigned, since it checks the new flag.
  leaveSourceIfSwitchedOff(WATCH_SVXLINK);

  // kNotSaved serves both the over-long refusal and a failed write.
  answerSave(saveAndApplyConfig(), kSaved, kNotSaved);
}
