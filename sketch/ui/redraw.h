#pragma once
// Full redraws of the current page.

// Draws the current page or the screensaver, then the open overlays, and flushes.
void redrawCurrentPage(bool fullRedraw);
