#pragma once
// DMR user names and countries for heard call signs.

// Applies the cached names to the heard list and the live record; true on a change.
bool applyRadioIdCacheToActiveData();
