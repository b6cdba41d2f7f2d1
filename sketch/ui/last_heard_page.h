#pragma once
// The last-heard page.

// Keeps the page index, filter and sort within the current heard list.
void normalizeLastHeardBrowseState();
