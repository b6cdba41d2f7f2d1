#pragma once
// The SvxLink node's live and heard pages.

// Draws the whole page: header tabs, body and footer.
void drawSvxlinkLivePage();
// Draws the whole heard page: header tabs, body and footer.
void drawSvxlinkHeardPage();
