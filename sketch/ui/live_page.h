#pragma once
// The live page of the hotspot sources.

// A station is live: the live record is valid and younger than the hold time.
bool isLiveActive();
