#pragma once
// The frame every page shares (head, style, top bar, sidebar, page head) and
// the two ways a page goes out: one String through pageTop/pageBottom, or
// pieces gathered in webChunkBuffer. Either way it leaves as one response
// with a Content-Length.

#include <Arduino.h>

// The page gathered by the chunked response functions; empty between requests.
extern String webChunkBuffer;

// The configured theme colour when it is "#" and six hex digits, else "#35C2FF":
// the only text of the configuration that reaches a style element.
String webAccentColor();
// Station address when connected, else the access point's, else "not connected".
String webDeviceAddress();
// The canonical backend, "Pi-Star" when it is not one we know.
String webBackendLabel();

// Document start up to and including the opening style tag.
String webDocumentHead();
// The root custom properties with the given accent.
String webRootCssVariables(const String& accent);
// The top bar with the export link and the import control.
String buildTopbarHtml();
String buildTopbarBrandHtml();
String buildSidebarMobileScript();
// One row of a page head's status box; the value is escaped.
String webStatusRow(const char* key, const String& value);

// Page start through the page head. title is HTML as given; subtitle is escaped.
String pageTop(const String& title, const String& activeNav, const String& subtitle);
String pageBottom();
// A section's head (h2 heading, and a paragraph when it is not empty; both
// HTML as given) and the opening of its body; webSectionEnd closes both.
String webSectionStart(const char* id, const String& heading, const String& paragraph);
String webSectionEnd();
// A result page: 200 and a check mark, or 400, a warning sign and "Action failed.".
void sendWebMessagePage(const String& title, const String& lead, const String& detail,
                        bool isError);
void sendNoCacheHeaders();

void beginChunkedHtmlResponse();
void sendWebChunk(const String& text);
void sendWebChunk(const char* text);
void sendWebCommonCss();
// Sends the gathered page (200, text/html) and empties the buffer.
void endChunkedHtmlResponse();
