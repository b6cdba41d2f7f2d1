/*
 * Builds the shared frame of every settings page: document head, CSS with the accent colour, top
 * bar, sidebar, and a status box of device facts. Pages are strings built from pageTop,
 * webSectionStart/webSectionEnd pairs and pageBottom, then sent in one response.
 * sendWebMessagePage puts a lead and detail inside that frame and answers 400 for errors or 200
 * otherwise. The chunk functions gather a response in webChunkBuffer between
 * beginChunkedHtmlResponse and endChunkedHtmlResponse, which sends it all at once.
 */
#include "page_frame.h"

#include <cstring>

#include "form_kit.h"
#include "sidebar.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"
#include "web_style.h"

// Shared by the chunk functions; the text is sent once, as a single response, when
// endChunkedHtmlResponse runs.
String webChunkBuffer;

namespace {

// Exactly "#" followed by six hex digits of either case: "#35c2ff" passes, while "#35C2F" and
// "35C2FFAA" fail.
bool isHexColorText(const String& text) {
  if (text.length() != 7 || text.charAt(0) != '#') return false;
  for (size_t i = 1; i < 7; ++i) {
    if (hexNibbleValue(text.charAt(i)) < 0) return false;
  }
  return true;
}

}  // namespace

String webAccentColor() {
  const String accent = trimSafe(cfg.themeColor);
  // Surrounding spaces are trimmed first; any other malformed colour falls back to the fixed
  // accent.
  return isHexColorText(accent) ? accent : String("#35C2FF");
}

String webDeviceAddress() {
  // The station address wins over the access-point address when both are up.
  if (wifiOk) return WiFi.localIP().toString();
  if (apModeActive) return WiFi.softAPIP().toString();
  return "not connected";
}

String webBackendLabel() {
  const String backend = canonicalBackendValue(cfg.backend);
  return backend.isEmpty() ? String("Pi-Star") : backend;
}

String webDocumentHead() {
  return String(
      "<!doctype html><html><head><meta charset='utf-8'>"
      "<meta name='viewport' content='width=device-width,initial-scale=1'>"
      "<title>Quorrel</title><style>");
}

// Only --accent follows the configured colour; every other variable, including --accent-soft, is
// fixed.
String webRootCssVariables(const String& accent) {
  return ":root{--bg:#0b1220;--bg2:#111827;--panel:rgba(15,23,42,.82);--panel-solid:#111827;"
         "--line:rgba(148,163,184,.20);--line2:rgba(148,163,184,.12);--text:#e5eefc;"
         "--muted:#94a3b8;--side:rgba(7,13,24,.76);--accent:" +
         accent +
         ";--accent-soft:rgba(53,194,255,.16);--danger:#f87171;--success:#34d399;"
         "--shadow:0 18px 45px rgba(2,6,23,.34)}";
}

String buildTopbarBrandHtml() {
  String out;
  out.reserve(240);
  out +=
      "<div class='topbar-left'><button type='button' class='sidebar-toggle' "
      "aria-label='Open navigation' onclick='toggleSidebar(true)'>&#9776;</button>"
      "<div><div class='brand'>Quorrel</div><div class='brand-sub'>Version ";
  out += QUORREL_VERSION_TEXT;
  out += "</div></div></div>";
  return out;
}

String buildTopbarHtml() {
  String out = "<div class='topbar'>" + buildTopbarBrandHtml() +
               "<div class='topbar-right'><div class='header-actions'>";
  out += "<a class='btn btn-secondary btn-compact' href='/export'>&#128228; Export config</a>";
  out +=
      "<form class='inline-form' method='POST' action='/import' enctype='multipart/form-data'>"
      "<input type='file' id='import_config_file' name='config_file' "
      "accept='.json,application/json' style='display:none' onchange='this.form.submit()'>"
      "<label class='btn btn-secondary btn-compact' for='import_config_file'>"
      "&#128229; Import config</label></form>";
  out += "</div></div></div>";
  return out;
}

String buildSidebarMobileScript() {
  return String(
      "<script>(function(){"
      "var mq=window.matchMedia('(max-width: 1080px)');"
      "function narrow(){return mq.matches;}"
      "window.toggleSidebar=function(open){"
      "if(!narrow()){document.body.classList.remove('sidebar-open');return;}"
      "if(open){document.body.classList.add('sidebar-open');}"
      "else{document.body.classList.remove('sidebar-open');}};"
      "window.addEventListener('resize',function(){"
      "if(!narrow())document.body.classList.remove('sidebar-open');});"
      "document.addEventListener('keydown',function(e){"
      "if(e.key==='Escape')document.body.classList.remove('sidebar-open');});"
      "document.addEventListener('click',function(e){"
      "var link=e.target.closest?e.target.closest('.sidebar a'):null;"
      "if(link&&narrow())document.body.classList.remove('sidebar-open');});"
      "})();</script>");
}

// The key is inserted raw and only the value is escaped.
String webStatusRow(const char* key, const String& value) {
  return String("<div class='status-row'><span class='status-key'>") + key +
         "</span><span class='status-val'>" + htmlEscape(value) + "</span></div>";
}

// The title is inserted unescaped so callers can pass character references such as icons; the
// subtitle is escaped. The status box is built fresh on each call from the current configuration
// and network state.
String pageTop(const String& title, const String& activeNav, const String& subtitle) {
  String out;
  out.reserve(17000);
  out += webDocumentHead();
  out += webRootCssVariables(webAccentColor());
  out += WEB_COMMON_CSS;
  out +=
      ".footer-actions,.sticky-actions{display:flex;flex-wrap:wrap;justify-content:flex-end;"
      "gap:12px;padding-top:8px}"
      ".theme-swatch{width:42px;height:42px;border-radius:14px;background:var(--accent)}"
      ".alert-card{background:rgba(248,113,113,.12);border:1px solid rgba(248,113,113,.32);"
      "border-radius:20px;padding:16px 18px;margin-bottom:18px;color:#fecaca}"
      ".alert-card strong{color:#fff}"
      ".mono{font-family:ui-monospace,SFMono-Regular,Menlo,Consolas,monospace}";
  out +=
      "@media (max-width:1080px){.layout{display:block}"
      ".sidebar{width:auto;height:auto;position:static;border-right:0;"
      "border-bottom:1px solid var(--line)}"
      ".content{padding:18px}.page-head{flex-direction:column}"
      ".form-grid,.quick-grid,.theme-grid,.startup-grid{grid-template-columns:1fr}"
      ".topbar{position:static}.topbar-right,.header-actions{justify-content:flex-start}"
      ".hero-card{align-items:flex-start}.hero-pill{white-space:normal}}";
  out += buildSidebarMobileCss();
  out += "</head><body>";
  out += buildTopbarHtml();
  out += "<div class='layout'>" + buildSidebarHtml(false, activeNav) + "<main class='content'>";
  out += "<div class='page-head'><div><h1>" + title + "</h1><div class='page-sub'>" +
         htmlEscape(subtitle) + "</div></div><div class='status-box'>";
  out += webStatusRow("Device IP", webDeviceAddress());
  out += webStatusRow("Device", getDisplayDeviceLabel());
  out += webStatusRow("Backend", webBackendLabel());
  out += webStatusRow("Hotspot", cfg.pistarHost);
  out += webStatusRow("Build", getBuildStamp());
  out += "</div></div>";
  return out;
}

String webSectionStart(const char* id, const String& heading, const String& paragraph) {
  String out = String("<section class='section' id='") + id + "'><div class='section-head'><h2>" +
               heading + "</h2>";
  // An empty paragraph leaves out the <p> element, as the OTA flow section relies on.
  if (!paragraph.isEmpty()) out += "<p>" + paragraph + "</p>";
  // Leaves the section body open; each webSectionStart must be closed by one webSectionEnd.
  return out + "</div><div class='section-body'>";
}

String webSectionEnd() { return "</div></section>"; }

String pageBottom() { return "</main></div>" + buildSidebarMobileScript() + "</body></html>"; }

void sendWebMessagePage(const String& title, const String& lead, const String& detail,
                        bool isError) {
  // The caller's title is escaped here because pageTop inserts titles raw; only the prefix icon
  // stays as markup.
  const String pageTitle = String(isError ? "&#9888; " : "&#10003; ") + htmlEscape(title);
  String page = pageTop(pageTitle, "", lead);
  page.reserve(page.length() + detail.length() + 1400);
  page += "<section class='section'><div class='section-body'>";
  if (isError) page += "<div class='alert-card'><strong>Action failed.</strong></div>";
  if (!detail.isEmpty())
    page += "<div class='mini-note' style='font-size:14px'>" + htmlEscape(detail) + "</div>";
  page +=
      "<div class='footer-actions' style='justify-content:flex-start;margin-top:18px'>"
      "<a class='btn btn-secondary' href='/'>Back to configuration</a></div>";
  page += "</div></section>";
  page += pageBottom();
  // Error pages answer 400, so scripts and the browser see the failure in the status as well.
  server.send(isError ? 400 : 200, "text/html", page);
}

void sendNoCacheHeaders() {
  server.sendHeader("Cache-Control", "no-store, no-cache, must-revalidate, max-age=0");
  server.sendHeader("Pragma", "no-cache");
  server.sendHeader("Expires", "0");
}

void beginChunkedHtmlResponse() {
  webChunkBuffer = String();
  // Drops any text left from an earlier response before the new one starts.
  webChunkBuffer.reserve(32768);
}

void sendWebChunk(const String& text) {
  if (!text.isEmpty()) webChunkBuffer += text;
}

void sendWebChunk(const char* text) {
  if (text && *text) webChunkBuffer += text;
}

void sendWebCommonCss() {
  // Through a fixed scratch piece, as the board does to keep its heap flat.
  char piece[1025];
  const size_t total = std::strlen(WEB_COMMON_CSS);
  // For example, 2500 bytes of CSS go out as pieces of 1024, 1024 and 452, each terminated in the
  // 1025-byte buffer.
  for (size_t offset = 0; offset < total; offset += 1024) {
    const size_t n = total - offset < 1024 ? total - offset : 1024;
    std::memcpy(piece, WEB_COMMON_CSS + offset, n);
    piece[n] = '\0';
    sendWebChunk(piece);
  }
}

void endChunkedHtmlResponse() {
  server.send(200, "text/html", webChunkBuffer);
  // Releases the buffer's memory once the response has been handed over.
  webChunkBuffer = String();
}
