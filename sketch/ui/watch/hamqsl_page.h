#pragma once
// The solar-propagation page.

// Draws the whole solar page: header tabs, body and footer.
void drawHamqslLivePage();
