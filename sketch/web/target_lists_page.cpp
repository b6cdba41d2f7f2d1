/*
 * Serves the target-list page, saves its source URLs and downloads the ticked lists without
 * blocking the request loop. The update handler checks the network and the ticked boxes, then
 * fills the single static UpdateRun and starts the first download. When every download is refused
 * at once it answers straight away; otherwise it defers the answer under a ticket.
 * serviceTargetListUpdates then advances the run on each call, one mode at a time, and sends the
 * result page to the waiting request once every ticked mode has a result, or drops the run when
 * nobody waits any more.
 */
#include "target_lists_page.h"

#include <Arduino.h>

#include "form_kit.h"
#include "page_frame.h"
#include "sources/target_labels.h"
#include "sources/target_lists.h"
#include "state/config_file.h"
#include "state/globals.h"
#include "state/text_helpers.h"

namespace {

// In the order the page lists them; field is the update form's tick box.
struct ListMode {
  const char* name;
  const char* field;
  const char* updateLabel;
};

// This order is the order of the status table, the override rows, the update check boxes and the
// download sequence; handleSaveTargetLists relies on DMR, DSTAR, YSF, P25 and NXDN being indexes 0
// to 4.
const ListMode kModes[] = {
    {"DMR", "mode_dmr", "Update DMR"},
    {"DSTAR", "mode_dstar", "Update D-STAR / XLX"},
    {"YSF", "mode_ysf", "Update YSF"},
    {"P25", "mode_p25", "Update P25"},
    {"NXDN", "mode_nxdn", "Update NXDN"},
};
constexpr size_t kModeCount = sizeof(kModes) / sizeof(kModes[0]);

// The update in progress: the ticked modes fetched one at a time in the page's
// order, and the request that waits for the result page.
struct UpdateRun {
  // Marks a run that holds the shared state; a new update checks it before starting.
  bool active = false;
  uint32_t ticket = 0;  // of the deferred answer; 0 while the handler runs
  // Copied from the posted form when a run starts, so later requests cannot change the selection
  // of a run in progress.
  bool ticked[kModeCount] = {};
  size_t next = 0;  // the first mode not yet started
  bool waiting = false;  // a GET is out for kModes[next - 1]
  PendingHttpGet get;
  bool allOk = true;
  String detail;
};

// A function-local static, so every handler and the service call share one run.
UpdateRun& updateRun() {
  static UpdateRun run;
  return run;
}

// Abandons any pending GET and resets everything but ticked, which the next start overwrites in
// full.
void endRun(UpdateRun& run) {
  run.get.abandon();
  run.active = false;
  run.ticket = 0;
  run.next = 0;
  run.waiting = false;
  run.allOk = true;
  run.detail = String();
}

void noteResult(UpdateRun& run, const ListMode& mode, bool ok, const String& message) {
  if (!ok) run.allOk = false;
  // Results are joined with " | ", for example "DMR: <message> | YSF: <message>"; one failure
  // makes the whole run report errors.
  if (!run.detail.isEmpty()) run.detail += " | ";
  run.detail += String(mode.name) + ": " + message;
}

// Takes the answer in flight (if it has come) and starts the next ticked mode;
// true once every ticked mode has its result.
bool advanceRun(UpdateRun& run) {
  // take returning false means the answer has not arrived yet, so the call ends with nothing
  // changed.
  if (run.waiting) {
    HttpAnswer answer;
    if (!run.get.take(answer)) return false;
    run.waiting = false;
    // next was already moved past the mode whose GET is out, hence next - 1.
    const ListMode& mode = kModes[run.next - 1];
    String message;
    const bool ok = installTargetListAnswer(mode.name, answer, message);
    noteResult(run, mode, ok, message);
  }
  while (run.next < kModeCount) {
    // next is advanced before the download starts, so while a GET is out it points one past that
    // mode, which the answer step above relies on.
    const size_t index = run.next++;
    if (!run.ticked[index]) continue;
    const ListMode& mode = kModes[index];
    String message;
    // Trace with DMR and YSF ticked: the first call starts DMR and returns false with next 1; a
    // later call takes DMR's answer, skips DSTAR and starts YSF with next 3; the call after that
    // records YSF, skips P25 and NXDN and returns true.
    if (startTargetListDownload(run.get, mode.name, message)) {
      run.waiting = true;
      return false;
    }
    // A download that cannot start is recorded as failed and the loop moves on instead of stopping
    // the run.
    noteResult(run, mode, false, message);
  }
  return true;
}

void sendUpdateResult(const UpdateRun& run) {
  // The cache is cleared even when some lists failed, since others may have been replaced.
  clearTargetNameLookupCache();
  if (run.allOk) {
    sendWebMessagePage("Target lists updated",
                       "The selected list files were downloaded and saved to the SD card.",
                       run.detail, false);
  } else {
    sendWebMessagePage("Target-list update finished with errors",
                       "At least one selected list could not be downloaded or converted.",
                       run.detail, true);
  }
}

String overrideLabel(const ListMode& mode) { return String(mode.name) + " source override URL"; }

bool networkConnected() { return WiFi.status() == WL_CONNECTED; }

const char kPageStyle[] =
    "<style>"
    ".list-table{width:100%;border-collapse:separate;border-spacing:0 8px}"
    ".list-table th{font-size:11px;text-transform:uppercase;letter-spacing:.12em;"
    "color:var(--muted);text-align:left;padding:0 10px 4px}"
    ".list-table td{padding:12px 10px;background:rgba(255,255,255,.03);"
    "border-top:1px solid var(--line2);border-bottom:1px solid var(--line2);font-size:13px;"
    "vertical-align:top}"
    ".list-table td:first-child{border-left:1px solid var(--line2);border-radius:14px 0 0 14px}"
    ".list-table td:last-child{border-right:1px solid var(--line2);border-radius:0 14px 14px 0}"
    ".url-cell{word-break:break-all;color:#cbd5e1}"
    ".target-info-grid{display:grid;grid-template-columns:repeat(3,1fr);gap:14px}"
    "@media (max-width:1080px){.target-info-grid{grid-template-columns:1fr}"
    ".list-table{font-size:12px}.list-table thead{display:none}"
    ".list-table,.list-table tbody,.list-table tr,.list-table td{display:block;width:auto}"
    ".list-table tr{margin-bottom:10px}"
    ".list-table td{border:1px solid var(--line2);border-bottom:0;border-radius:0}"
    ".list-table td:first-child{border-radius:14px 14px 0 0}"
    ".list-table td:last-child{border-bottom:1px solid var(--line2);border-radius:0 0 14px 14px}}"
    "</style>";

// state is inserted as HTML, which lets the file-format card show markup.
String infoCard(const char* heading, const String& state, const char* text) {
  return String("<div class='quick-card'><h3>") + heading + "</h3><div class='mini-note'><strong>" +
         state + "</strong><br>" + text + "</div></div>";
}

}  // namespace

String targetListStatusTableHtml() {
  String out;
  out.reserve(4200);
  out +=
      "<table class='list-table'><thead><tr><th>Mode</th><th>SD file</th><th>Status</th>"
      "<th>Source URL</th></tr></thead><tbody>";
  for (const ListMode& mode : kModes) {
    out += "<tr><td><strong>" + htmlEscape(mode.name) + "</strong></td><td><span class='mono'>" +
           htmlEscape(targetListFilePathForMode(mode.name)) + "</span></td><td>" +
           htmlEscape(targetListFileSizeText(mode.name)) + "</td><td class='url-cell'>" +
           htmlEscape(targetListUrlForMode(mode.name)) + "</td></tr>";
  }
  out += "</tbody></table>";
  return out;
}

String targetListOverrideRowsHtml() {
  String out;
  out.reserve(3600);
  for (const ListMode& mode : kModes) {
    out += formRow(overrideLabel(mode), targetListModeFieldName(mode.name),
                   targetListOverrideUrlForMode(mode.name), "text",
                   String(TARGET_LIST_BASE_URL_DEFAULT) + targetListDefaultPathForMode(mode.name));
  }
  return out;
}

void handleTargetListsPage() {
  sendNoCacheHeaders();
  // Network state is read once, when the page is built.
  const String network = networkConnected() ? "Connected" : "Not connected";
  const String lookup = cfg.targetListLookupEnabled ? "Enabled" : "Disabled";
  String page = pageTop("&#127915; Target lists", "target-lists",
                        "Manage SD-card talkgroup, reflector and room name lists. Normal display "
                        "lookup reads local /lookup/*.txt files, so live display updates stay fast "
                        "and work offline.");
  // 14000 bytes are reserved beyond the page head for the sections appended below.
  page.reserve(page.length() + 14000);
  page += kPageStyle;

  page += webSectionStart("target-list-overview", "&#128269; Lookup overview",
                          "These settings control name resolution for DMR, D-STAR, YSF, P25 and "
                          "NXDN targets.");
  page += "<div class='target-info-grid'>";
  page += infoCard("Lookup status", lookup,
                   "When enabled, the display checks SD files before falling back to built-in "
                   "names or raw numbers.");
  page += infoCard("Network status", network,
                   "Network is only needed when you press the manual update button.");
  page += infoCard("File format", "<span class='mono'>262|Germany</span>",
                   "Also accepts semicolon, comma, tab or simple whitespace-separated text.");
  page += "</div>";
  page += webSectionEnd();

  page += webSectionStart("target-list-sources", "&#127760; Source URLs",
                          "Use the default Brakel base URL, or enter mode-specific full URLs for "
                          "another source.");
  // This form saves only the lookup flag and the URLs; the update form below posts separately to
  // /app/target-lists/update.
  page += "<form id='target-list-config-form' method='POST' action='/app/target-lists/save'>";
  page += "<div class='form-grid'>";
  page += checkboxRow("Enable SD target-name lookup", "target_list_lookup_enabled",
                      cfg.targetListLookupEnabled, "Resolve target numbers from SD files in /lookup.");
  page += formRow("Default base URL", "target_list_base_url", cfg.targetListBaseUrl, "text",
                  TARGET_LIST_BASE_URL_DEFAULT);
  page += targetListOverrideRowsHtml();
  page += "</div>";
  page +=
      "<div class='mini-note'>Leave a mode override empty to use the base URL plus the "
      "Brakel-style default path, for example <span class='mono'>brandmeister-talkgroups/</span> "
      "for DMR.</div>"
      "<div class='footer-actions' style='margin-top:18px'><button type='submit' class='btn'>"
      "&#128190; Save target-list settings</button></div></form>";
  page += webSectionEnd();

  page += webSectionStart("target-list-files", "&#128190; SD files",
                          "Press update only when you choose to refresh the files. Existing files "
                          "stay on the SD card and are used immediately for display lookup.");
  page += targetListStatusTableHtml();
  page += "<form method='POST' action='/app/target-lists/update'><div class='form-grid'>";
  // Every mode is ticked by default, so submitting unchanged updates all five lists.
  for (const ListMode& mode : kModes) page += checkboxRow(mode.updateLabel, mode.field, true, "");
  page +=
      "</div><div class='footer-actions' style='margin-top:18px'><button type='submit' "
      "class='btn'>&#11015;&#65039; Update</button></div></form>"
      "<div class='mini-note'>After a successful update, the lookup cache is cleared so the next "
      "live/heard refresh can use the new names.</div>";
  page += webSectionEnd();
  page += pageBottom();
  server.send(200, "text/html", page);
}

void handleSaveTargetLists() {
  const String base = trimSafe(server.arg("target_list_base_url"));
  // Five slots, one per entry of kModes in the same order.
  String overrides[5];
  OverLongTextCheck over;
  over.check("Default base URL", "target_list_base_url", base);
  for (int i = 0; i < 5; ++i) {
    const String field = targetListModeFieldName(kModes[i].name);
    overrides[i] = trimSafe(server.arg(field));
    over.check(overrideLabel(kModes[i]), field.c_str(), overrides[i]);
  }
  // Checked before cfg is touched, so an over-long URL leaves all settings as they were.
  if (over.found()) {
    sendWebMessagePage("Target-list settings not saved", over.message(),
                       "Nothing was stored. Shorten that value and save again.", true);
    return;
  }

  cfg.targetListLookupEnabled = server.hasArg("target_list_lookup_enabled");
  // An empty base URL falls back to the default; an empty override stays empty, which the page
  // describes as base URL plus default path.
  cfg.targetListBaseUrl = base.isEmpty() ? String(TARGET_LIST_BASE_URL_DEFAULT) : base;
  cfg.targetListDmrUrl = overrides[0];
  cfg.targetListDstarUrl = overrides[1];
  cfg.targetListYsfUrl = overrides[2];
  cfg.targetListP25Url = overrides[3];
  cfg.targetListNxdnUrl = overrides[4];
  if (!saveConfigToFile()) {
    sendWebMessagePage("Target-list settings not saved",
                       "The settings could not be written to the SD card.",
                       "Check that the SD card is mounted and writable.", true);
    return;
  }
  // Cleared only after a successful write; no list file is downloaded here.
  clearTargetNameLookupCache();
  sendWebMessagePage("Target-list settings saved", "The source URL settings were saved.",
                     "Open the Target lists page again to update files when you choose.", false);
}

void handleUpdateTargetLists() {
  if (!networkConnected()) {
    sendWebMessagePage("Target-list update failed",
                       "WiFi is not connected, so the device cannot download target lists right "
                       "now.",
                       "Connect WiFi first, then run the update again.", true);
    return;
  }
  bool ticked[kModeCount] = {};
  bool any = false;
  for (size_t i = 0; i < kModeCount; ++i) {
    // Read before the run is touched, so a request refused below leaves a running update alone.
    ticked[i] = server.hasArg(kModes[i].field);
    any = any || ticked[i];
  }
  if (!any) {
    sendWebMessagePage("No target lists selected", "Choose at least one mode to update.",
                       "Nothing was downloaded or changed.", true);
    return;
  }
  UpdateRun& run = updateRun();
  if (run.active) {
    // An update whose request still waits makes the new one fail with 400; otherwise the old run
    // is discarded below.
    if (server.deferredWaiting(run.ticket)) {
      sendWebMessagePage("Target-list update already running",
                         "Another request is downloading target lists right now.",
                         "Nothing was downloaded or changed. Wait for that update to finish, then "
                         "run the update again.",
                         true);
      return;
    }
    endRun(run);  // nobody waits for that one any more
  }
  run.active = true;
  for (size_t i = 0; i < kModeCount; ++i) run.ticked[i] = ticked[i];
  // Lists refused before any request is sent are known at once: then nothing waits.
  if (advanceRun(run)) {
    sendUpdateResult(run);
    endRun(run);
    return;
  }
  // When a ticket is issued the handler sends nothing; serviceTargetListUpdates answers under it
  // later.
  run.ticket = server.deferAnswer();
  // A ticket of 0 means no deferred answer could be reserved, so the started download is abandoned
  // and the error goes out at once.
  if (run.ticket == 0) {
    endRun(run);  // the list in flight keeps its old file
    sendWebMessagePage("Target-list update not started", "The web UI is busy with other transfers right now.",
                       "Nothing was changed. Run the update again in a moment.", true);
  }
}

void serviceTargetListUpdates() {
  UpdateRun& run = updateRun();
  if (!run.active) return;
  if (!server.deferredWaiting(run.ticket)) {
    // The page was closed: the list in flight keeps its old file, the rest are not fetched.
    desktopTrace("[DESKTOP][LOOKUP] target-list update stopped: nobody waits for its result\n");
    endRun(run);
    return;
  }
  // Returns while a download is still in flight; the run stays active for the next call.
  if (!advanceRun(run)) return;
  server.answerDeferred(run.ticket, [&run] { sendUpdateResult(run); });
  // endRun comes after the answer because it clears detail and allOk, which the result page reads.
  endRun(run);
}

void resetTargetListUpdate() {
  UpdateRun& run = updateRun();
  endRun(run);
  // Unlike endRun, this also clears the ticked selection.
  for (bool& ticked : run.ticked) ticked = false;
}
