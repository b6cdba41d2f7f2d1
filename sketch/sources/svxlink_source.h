#pragma once
// The SvxLink dashboard source.

// One poll of the SvxLink dashboard or display API; true when it yielded data.
bool fetchSvxlinkData();
