#pragma once
// The style sheets of the web UI: the common sheet every page carries and the
// rules of the narrow-screen sidebar drawer.

#include <Arduino.h>

// Plain rules only (no media queries); colours come from the root custom properties.
extern const char WEB_COMMON_CSS[];
// Hidden scroll bars everywhere, and the drawer for widths up to 1080px;
// ends with the closing tag of the style element.
String buildSidebarMobileCss();
