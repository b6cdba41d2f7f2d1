#pragma once
// The ADS-B watch source: its fetch. Its data and reset live in state/watch_state.h.

// One poll of the receiver's aircraft list (force: ignore the refresh interval); true when parsed.
bool fetchAdsbData(bool force);
