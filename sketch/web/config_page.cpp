/*
 * Streams the main configuration page for GET "/" as chunked HTML. handleRoot opens the response
 * and sends the head with extra CSS, the top bar and sidebar, and a status and personalisation
 * header. It then sends one section per settings group inside a single form that posts to /save,
 * followed by a script and the closing tags. Each section helper sends its own chunks and reads
 * cfg and theme directly, so the call order in handleRoot is the order on the page. Password and
 * key fields are always sent empty, and the save keeps the stored values when they come back
 * empty.
 */
#include "config_page.h"

#include <Arduino.h>

#include "form_kit.h"
#include "page_frame.h"
#include "sidebar.h"
#include "sources/remote_actions.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "state/wifi_profiles.h"
#include "web_style.h"

namespace {

// formRow takes its value as text; narrower unsigned settings widen to unsigned long without loss.
String number(unsigned long value) { return String(value); }

// Pairs with sectionEnd: each section helper opens and closes exactly one section, which keeps the
// markup balanced.
void sectionStart(const char* id, const char* heading, const char* paragraph) {
  sendWebChunk(webSectionStart(id, heading, paragraph));
}

void sectionEnd() { sendWebChunk(webSectionEnd()); }

// The html is sent as is, without escaping, so only fixed markup from this file is passed in.
void note(const char* html) {
  sendWebChunk("<div class='mini-note'>");
  sendWebChunk(html);
  sendWebChunk("</div>");
}

// These rules are sent after sendWebCommonCss, so they come later in the cascade. Below 1080 px
// width the media query stacks the sidebar above the content and collapses the form, theme and
// startup grids to one column.
void sendHead() {
  sendWebChunk(webDocumentHead());
  sendWebChunk(webRootCssVariables(webAccentColor()));
  sendWebCommonCss();
  sendWebChunk(
      ".footer-actions{display:flex;justify-content:flex-end;gap:12px;padding-top:8px}"
      ".theme-swatch{width:42px;height:42px;border-radius:14px;background:var(--accent)}"
      ".theme-preview strong{display:block;color:#fff;margin-bottom:2px}"
      ".alert-card{margin:0 0 18px;padding:16px 18px;border-radius:18px;"
      "border:1px solid rgba(248,113,113,.34);background:rgba(127,29,29,.18);color:#fecaca}"
      ".alert-card p{color:#fecaca}"
      "@media (max-width:1080px){.layout{display:block}"
      ".sidebar{width:auto;height:auto;position:static;border-right:0;"
      "border-bottom:1px solid var(--line)}"
      ".content{padding:18px}.page-head{flex-direction:column}"
      ".form-grid,.theme-grid,.startup-grid{grid-template-columns:1fr}"
      ".hero-card{flex-direction:column;align-items:flex-start}.hero-pill{white-space:normal}"
      ".topbar{position:static}.topbar-right{width:100%;justify-content:flex-start}"
      ".header-actions{justify-content:flex-start}}");
  sendWebChunk(buildSidebarMobileCss());
  sendWebChunk("</head><body>");
}

void sendPageHead() {
  sendWebChunk(
      "<div class='page-head'><div><h1>&#9881;&#65039; Configuration</h1>"
      "<div class='page-sub'>To set up an Quorrel display.</div></div><div class='status-box'>");
  sendWebChunk(webStatusRow("Device IP", webDeviceAddress()));
  sendWebChunk(webStatusRow("Device", getDisplayDeviceLabel()));
  sendWebChunk(webStatusRow("Backend", webBackendLabel()));
  sendWebChunk(webStatusRow("MMDVM Host", cfg.pistarHost));
  sendWebChunk(webStatusRow("DVSwitch Host", cfg.dvswitchHost));
  sendWebChunk(webStatusRow("SVXLink Host", cfg.svxlinkHost));
  sendWebChunk(webStatusRow("APRS", aprsFeatureEnabled() ? "Enabled" : "Disabled"));
  sendWebChunk(webStatusRow("HAMQSL", hamqslFeatureEnabled() ? "Enabled" : "Disabled"));
  sendWebChunk(webStatusRow("Callsign", getDeviceCallsign()));
  sendWebChunk(webStatusRow("Build", getBuildStamp()));
  sendWebChunk("</div></div>");

  // The callsign is user text placed into HTML, so it is escaped; the rest of the card is fixed
  // markup.
  sendWebChunk(
      "<div class='hero-card'><div><div class='hero-eyebrow'>Personalization</div>"
      "<h3>Make the display yours</h3><p>Set a custom device callsign for the boot splash and "
      "status panels. Leave it empty to keep the default callsign. The admin UI now also picks "
      "up your configured theme color as its accent.</p></div><div class='hero-pill'>"
      "Active callsign: " +
      htmlEscape(getDeviceCallsign()) + "</div></div>");

  // configOkState chooses the reason: a config that loaded but still needs setup is reported as a
  // Wi-Fi failure, otherwise as no valid config.
  if (setupRequired) {
    sendWebChunk(String("<div class='alert-card'><strong>Setup required.</strong><p>") +
                 (configOkState ? "Wi-Fi could not connect with the saved settings."
                                : "No valid config was found yet.") +
                 "</p><p>Please complete the setup on this page and save it before normal "
                 "operation starts.</p></div>");
  }
}

void sendSystemSection() {
  sectionStart("system", "&#128223; System mode",
               "Select the MMDVM dashboard source. SVXLink, APRS, Weather and HAMQSL can be "
               "enabled as extra WATCH sources.");
  sendWebChunk("<div class='form-grid'>");
  // On save the posted backend goes through canonicalBackendValue, and Pi-Star is stored when that
  // yields an empty value.
  sendWebChunk(selectRow("Active backend", "backend", cfg.backend));
  sendWebChunk(formRow("Device callsign", "device_callsign", cfg.deviceCallsign, "text",
                       DEVICE_CALLSIGN));
  // The select is built from the enabled flags as stored in cfg. Ticking a source in this same
  // form does not add it to the select until the page is loaded again after saving.
  if (startPageAfterBootOptionsAvailable()) {
    sendWebChunk(startPageAfterBootSelectRow(cfg.svxlinkEnabled, cfg.aprsEnabled,
                                             cfg.weatherEnabled, cfg.hamqslEnabled,
                                             cfg.adsbEnabled, cfg.screenMirrorEnabled));
  }
  sendWebChunk("</div>");
  note("Pi-Star and WPSD are used for the MMDVM LIVE/HEARD pages. Enable DVSwitch, SVXLink, "
       "APRS, Weather or HAMQSL to show them under WATCH.");
  sectionEnd();
}

void sendMmdvmSection() {
  sectionStart("mmdvm", "&#128246; MMDVM settings",
               "Pi-Star / WPSD host and SSH remote-control settings.");
  sendWebChunk("<div class='form-grid'>");
  sendWebChunk(formRow("Pi-Star / WPSD Host or IP", "pistar_host", cfg.pistarHost, "text",
                       "192.168.1.50"));
  sendWebChunk(checkboxRow("Enable SSH remote control (touch + quick actions)",
                           "touch_mode_ssh_enabled", cfg.touchModeSshEnabled, ""));
  sendWebChunk(formRow("SSH user", "pistar_ssh_user", cfg.pistarSshUser, "text", "pi-star"));
  // Always sent empty; on save a blank SSH password keeps the stored one.
  sendWebChunk(formRow("SSH password", "pistar_ssh_pass", "", "password", ""));
  // On save a port of 0 or below becomes 22, and higher values are capped, so 70000 is stored as
  // 65535.
  sendWebChunk(formRow("SSH port", "pistar_ssh_port", number(cfg.pistarSshPort), "number", ""));
  sendWebChunk("</div>");
  note("These settings are used only when the active backend is Pi-Star or WPSD. The password "
       "is stored locally on the display, so use it only on trusted hardware.");
  sectionEnd();
}

void sendQuickActionsSection() {
  sectionStart("quick-actions", "&#9889; Quick actions",
               "Save up to four preset SSH commands for talkgroup, reflector or disconnect "
               "actions. These presets are available from the touchscreen ACTIONS popup on the "
               "live page.");
  sendWebChunk("<div class='quick-grid'>");
  // Field names count from 1 (quick_action_1_label) while cfg.quickActions counts from 0, hence n
  // - 1. The save reads the same names and disables a slot whose label or command is empty.
  for (int n = 1; n <= QUICK_ACTION_SLOT_COUNT; ++n) {
    const QuickActionSlotConfig& slot = cfg.quickActions[n - 1];
    const String prefix = "quick_action_" + String(n) + "_";
    sendWebChunk("<div class='quick-card'><h3>Preset " + String(n) + "</h3>");
    sendWebChunk(checkboxRow("Enable preset", prefix + "enabled", slot.enabled, ""));
    sendWebChunk(checkboxRow("Prefix command with sudo", prefix + "use_sudo", slot.useSudo, ""));
    sendWebChunk(formRow("Button label", prefix + "label", slot.label, "text",
                         n == 1 ? "DMR TG91" : "REF001C"));
    sendWebChunk(formRow("Remote shell command", prefix + "command", slot.command, "text",
                         "pistar-link ... or your script"));
    // The Run now link passes the 1-based slot number in its query, not the array index.
    if (isQuickActionSlotConfigured(n - 1, false, false)) {
      sendWebChunk("<div class='quick-run'><div class='mini-note' style='margin:0'>Ready: " +
                   htmlEscape(quickActionSlotLabel(n - 1, false, false)) +
                   "</div><a class='btn btn-secondary btn-compact' href='/quick-action?slot=" +
                   String(n) + "'>&#9654; Run now</a></div>");
    } else {
      sendWebChunk(
          "<div class='quick-run'><div class='mini-note' style='margin:0'>Fill in a label and "
          "command, then save the config to enable this preset.</div></div>");
    }
    sendWebChunk("</div>");
  }
  sendWebChunk("</div>");
  note("Each preset runs the exact remote shell command you enter over SSH. This keeps the "
       "feature backend-agnostic: you can use it for Pi-Star or WPSD commands, talkgroup "
       "helpers, reflector scripts or disconnect commands. On the touchscreen, these presets "
       "are launched from the fast <span class='mono'>ACTIONS</span> popup on the live page.");
  sectionEnd();
}

void sendNetworkSection() {
  sectionStart("network", "&#128655; Network", "Polling and connection related settings.");
  sendWebChunk("<div class='form-grid'>");
  sendWebChunk(formRow("Refresh interval (ms)", "refresh_ms", number(cfg.refreshMs), "number", ""));
  sendWebChunk(formRow("Callsign hold (ms)", "callsign_hold_ms", number(cfg.callsignHoldMs),
                       "number", ""));
  sendWebChunk(checkboxRow("Convert API UTC time to local device time", "api_utc_to_local_time",
                           cfg.apiUtcToLocalTime, ""));
  // On save an empty rule is replaced by DEFAULT_TZ_RULE, the same value shown here as
  // placeholder.
  sendWebChunk(formRow("Time zone rule (POSIX TZ)", "timezone_tz", cfg.timezoneTz, "text",
                       DEFAULT_TZ_RULE));
  sendWebChunk("</div>");
  note("When enabled, last heard entries such as time_utc are converted from UTC to local time. "
       "This desktop build takes the local time zone, for that conversion and for the header "
       "clock, from the computer it runs on; the time zone rule is kept in the settings for the "
       "display board, which uses it for both. Example for Germany: "
       "<span class='mono'>CET-1CEST,M3.5.0/2,M10.5.0/3</span>.");
  sectionEnd();
}

void sendWifiSection() {
  sectionStart("wifi", "&#128225; Wifi",
               "Add up to 5 saved Wi-Fi profiles. On boot and reconnect the device can retry the "
               "same visible profile before moving to the next saved network. If none connect, "
               "setup AP mode stays active.");
  sendWebChunk("<div class='form-grid'>");
  // Rows are named wifi_ssid_1 and up. The save reads these numbered rows when wifi_ssid_1 or
  // wifi_ssid_2 is posted, and otherwise only the single wifi_ssid/wifi_pass pair.
  for (int n = 1; n <= WIFI_PROFILE_COUNT; ++n) {
    const String suffix = String(n);
    sendWebChunk(formRow("WiFi SSID " + suffix, "wifi_ssid_" + suffix,
                         cfg.wifiProfiles[n - 1].ssid, "text",
                         n == 1 ? "Main WiFi" : "Optional WiFi"));
    // On save a blank password keeps the stored one only if the same SSID comes back in the same
    // row; an SSID moved to another row needs its password typed again.
    sendWebChunk(formRow("WiFi Password " + suffix, "wifi_pass_" + suffix, "", "password", ""));
  }
  // On save the value is constrained to 0..10, so 12 is stored as 10.
  sendWebChunk(formRow("Retries per WiFi profile", "wifi_retries_per_profile",
                       number(effectiveWifiRetriesPerProfile()), "number", "2"));
  sendWebChunk("</div>");
  note("Leave unused rows empty. Retries per WiFi profile is limited to 0-10. 0 means one "
       "connection attempt only; 2 means first try plus two retries. The first configured "
       "profile is also exported as the legacy wifi_ssid/wifi_pass fields for compatibility.");
  sectionEnd();
}

void sendDisplaySection() {
  sectionStart("display", "&#128250; Display",
               "Local display behavior, intensity, orientation and idle mode.");
  sendWebChunk("<div class='form-grid'>");
  // On save the value is constrained to 0..255, so 300 is stored as 255.
  sendWebChunk(formRow("Brightness (0-255)", "brightness", number(cfg.brightness), "number", ""));
  sendWebChunk(formRow("Theme base color", "theme_color", cfg.themeColor, "text", ""));
  sendWebChunk(checkboxRow("Flip screen 180&deg;", "flip_screen", cfg.flipScreen, ""));
  sendWebChunk(checkboxRow("Enable scrolling text", "scrolling_text_enabled",
                           cfg.scrollingTextEnabled,
                           "When enabled, long values scroll instead of being shortened with a ~."));
  sendWebChunk(checkboxRow("Enable screensaver", "screensaver_enabled", cfg.screensaverEnabled, ""));
  sendWebChunk(checkboxRow("Use Weather for Screensaver", "wx_screensaver_enabled",
                           cfg.wxscreensaverEnabled,
                           "Enabled: full Weather page as screensaver. Disabled: normal "
                           "screensaver with weather badge when Weather is enabled and "
                           "configured."));
  // On save a timeout under 5000 ms is raised to 5000. The two number fields are always posted, so
  // this page always rewrites the screensaver block, even with both boxes unchecked.
  sendWebChunk(formRow("Screensaver timeout (ms)", "screensaver_timeout_ms",
                       number(cfg.screensaverTimeoutMs), "number", ""));
  sendWebChunk(formRow("Screensaver brightness (0-255)", "screensaver_dim_brightness",
                       number(cfg.screensaverDimBrightness), "number", ""));
  sendWebChunk("</div>");
  note("When enabled, the screensaver dims the backlight after inactivity. Any touch wakes the "
       "display. Weather on the screensaver requires Weather to be enabled and configured below.");
  sectionEnd();
}

void sendWeatherSection() {
  sectionStart("weather", "&#9925; Weather",
               "Optional OpenWeather source for the WATCH page and screensaver.");
  sendWebChunk("<div class='form-grid'>");
  sendWebChunk(checkboxRow("Enable Weather WATCH + screensaver", "weather_enabled",
                           cfg.weatherEnabled, ""));
  // On save the minutes are cut to 16 bits and then constrained to 1..1440: 0 becomes 1, 2000
  // becomes 1440.
  sendWebChunk(formRow("Refresh time (minutes)", "weather_refresh_minutes",
                       number(cfg.weatherRefreshMinutes), "number", ""));
  sendWebChunk(formRow("Latitude", "weather_lat", cfg.weatherLat, "text", "50.11552"));
  sendWebChunk(formRow("Longitude", "weather_lon", cfg.weatherLon, "text", "8.68417"));
  // Sent empty; on save a non-empty key replaces the stored one and a blank one keeps it.
  sendWebChunk(formRow("OpenWeather API key", "weather_api_key", "", "password", ""));
  sendWebChunk("</div>");
  note("When enabled, the device fetches current weather from OpenWeather using your latitude, "
       "longitude and API key. Weather also becomes available in the WATCH source selector.");
  sectionEnd();
}

void sendLookupSection() {
  sectionStart("lookup", "&#128218; Lookup",
               "Optional online callsign fallback with a configurable users API source.");
  sendWebChunk("<div class='form-grid'>");
  sendWebChunk(checkboxRow("Enable RadioID fallback", "radioid_lookup_enabled",
                           cfg.radioIdLookupEnabled, ""));
  // On save an empty base is replaced by RADIOID_USERS_API_BASE_DEFAULT.
  sendWebChunk(formRow("Users API base URL", "radioid_users_api_base", cfg.radioIdUsersApiBase,
                       "text", RADIOID_USERS_API_BASE_DEFAULT));
  sendWebChunk("</div>");
  note("The callsign is appended automatically. For other APIs you can also use "
       "<span class='mono'>%CALLSIGN%</span> anywhere in the URL and it will be replaced with the "
       "encoded callsign. Custom lookup responses may be RadioID-style JSON, a JSON object/array "
       "with a name field, or plain text with the operator name.");
  note("Target, talkgroup, reflector and room names are resolved from SD files in "
       "<span class='mono'>/lookup</span>. Manage and manually refresh those files on the "
       "<a href='/app/target-lists' style='color:#fff;font-weight:700'>Target lists</a> page.");
  sectionEnd();
}

void sendThemeSection() {
  sectionStart("theme", "&#127912; Theme", "UI colors for panels, labels and state indicators.");
  // Each row ties a label, the posted field name and the current 16-bit colour. The field names
  // have to match the list in readThemeColours, which parses only fields that were posted.
  const struct {
    const char* label;
    const char* field;
    uint16_t colour;
  } rows[] = {
      {"Background", "bg", theme.bg},         {"Panel", "panel", theme.panel},
      {"Panel 2", "panel2", theme.panel2},    {"Border", "border", theme.border},
      {"Text", "text", theme.text},           {"Subtext", "subtext", theme.subtext},
      {"Accent", "accent", theme.accent},     {"Good", "good", theme.good},
      {"Warn", "warn", theme.warn},           {"Bad", "bad", theme.bad},
      {"Live", "live", theme.live},           {"RX", "rx", theme.rx},
      {"TX", "tx", theme.tx},                 {"Tab idle", "tabIdle", theme.tabIdle},
      {"Tab active", "tabActive", theme.tabActive},
  };
  sendWebChunk("<div class='theme-grid'>");
  // color565ToHex turns the stored 16-bit value into the hex text that colorRow shows.
  for (const auto& row : rows) sendWebChunk(colorRow(row.label, row.field, color565ToHex(row.colour)));
  sendWebChunk("</div>");
  sectionEnd();
}

// Wi-Fi names and passwords also travel as hex of their UTF-8 bytes, so any
// character survives the form encoding; the save prefers these twins.
const char kWifiHexScript[] =
    "<script>(function(){var form=document.getElementById('config-form');if(!form)return;"
    "function hex(v){var out='';var i,b;"
    "if(window.TextEncoder){var bytes=new TextEncoder().encode(v);"
    "for(i=0;i<bytes.length;i++){b=bytes[i];out+=(b<16?'0':'')+b.toString(16);}}"
    "else{for(i=0;i<v.length;i++){b=v.charCodeAt(i)&255;out+=(b<16?'0':'')+b.toString(16);}}"
    "return out;}"
    "form.addEventListener('submit',function(){"
    "for(var n=1;n<=5;n++){['wifi_ssid_','wifi_pass_'].forEach(function(p){"
    "var id=p+n;var field=document.getElementById(id);if(!field)return;"
    "var twin=document.getElementById(id+'_hex');"
    "if(!twin){twin=document.createElement('input');twin.type='hidden';twin.id=id+'_hex';"
    "twin.name=id+'_hex';form.appendChild(twin);}"
    "twin.value=hex(field.value);});}});})();</script>";

}  // namespace

void handleRoot() {
  // Everything up to endChunkedHtmlResponse is streamed in pieces; that final call is needed to
  // finish the response.
  beginChunkedHtmlResponse();
  sendHead();
  sendWebChunk(buildTopbarHtml());
  sendWebChunk("<div class='layout'>" + buildSidebarHtml(true, "") + "<main class='content'>");
  sendPageHead();
  // One form wraps every section, and the submit button names it again through form='config-form'.
  sendWebChunk("<form id='config-form' method='POST' action='/save'>");
  sendSystemSection();
  sendMmdvmSection();
  sendQuickActionsSection();
  sendNetworkSection();
  sendWifiSection();
  sendDisplaySection();
  sendWeatherSection();
  sendLookupSection();
  sendThemeSection();
  sendWebChunk(
      "<div class='footer-actions' style='margin-top:18px'><button type='submit' "
      "class='btn btn-secondary' form='config-form'>&#128190; Save configuration</button></div>"
      "</form>");
  // The script has to come after the form: it looks up config-form once when it runs and does
  // nothing if the form is missing. Its loop is written for rows 1 to 5, so it covers every Wi-Fi
  // row only while WIFI_PROFILE_COUNT is 5.
  sendWebChunk(kWifiHexScript);
  sendWebChunk("</main></div>");
  sendWebChunk(buildSidebarMobileScript());
  sendWebChunk("</body></html>");
  endChunkedHtmlResponse();
}
