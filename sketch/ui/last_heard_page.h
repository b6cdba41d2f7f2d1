#pragma once
// The last-heard page.

// Keeps the page index, filter and sort within the current heard list.
void normalizeLastHeardBrowseState();
// The page for the current watch source: the heard list, or that source's own.
void drawLastPage();
// The same clamps for the SvxLink heard page.
void normalizeSvxlinkHeardBrowseState();
