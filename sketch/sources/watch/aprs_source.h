#pragma once
// The APRS watch source: its fetch. Its data and reset live in state/watch_state.h.

// One APRS location query for the heard call signs (force: ignore the refresh age); true when parsed.
bool fetchAprsData(bool force);
