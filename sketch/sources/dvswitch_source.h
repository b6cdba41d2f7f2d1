#pragma once
// The DVSwitch dashboard source.

// One poll of the DVSwitch dashboard; true when it yielded data.
bool fetchDvswitchData();
