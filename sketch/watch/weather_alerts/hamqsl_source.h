#pragma once
// The solar-propagation watch source: what the rest of the sketch uses of it.
// hamqslConfigured() is declared with the feature predicates.

// One fetch of the solar data; true when parsed.
bool fetchHamqslData();
void clearHamqslData();
// Draws the whole solar page: header tabs, body and footer.
void drawHamqslLivePage();
