#pragma once
// The SvxLink node's live and heard pages.

// Draws the whole page: header tabs, body and footer.
void drawSvxlinkLivePage();
// Draws the whole page: header tabs, the heard list four rows a page, footer.
void drawSvxlinkHeardPage();
// The newest station: the live record, else the first heard record, else a
// waiting text with the device's own flag.
void drawSvxlinkLastHeardCard(int x, int y, int w, int h);
