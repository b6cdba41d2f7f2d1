#pragma once
// The poll step: one fetch for the watch source being shown. The MMDVM
// hotspot alternates its last-heard list and its status page, one per poll.

// True when this poll's fetch (or fetches) succeeded; the main loop ignores it.
bool fetchAllData();
// The last-heard answer of the Pi-Star or WPSD dashboard; true when it held a heard array.
bool fetchLastHeard();
// The status page (and WPSD's radio page); true when a mode or frequency was read.
bool fetchModeStatus();
