#pragma once
// The navigation sidebar of every page: jumps to the main page's sections and
// links to the application pages.

#include <Arduino.h>

// onRoot: the sidebar of the main page itself (section links stay on the page).
// activeApp: key of the application entry to mark, "" for none.
String buildSidebarHtml(bool onRoot, const String& activeApp);
