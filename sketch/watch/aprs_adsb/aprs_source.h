#pragma once
// The APRS watch source: what the rest of the sketch uses of it.

// Back to no station, no nearby list, no failures or back-off.
void resetAprsState();
