#pragma once
// The solar-propagation watch source: its fetch. hamqslConfigured() is declared
// with the feature predicates, its data and reset in state/watch_state.h.

// One fetch of the solar data; true when parsed.
bool fetchHamqslData();
