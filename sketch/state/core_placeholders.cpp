// Stand-ins for functions whose real definitions live elsewhere and have not
// landed yet. Each keeps the documented fallback; delete a line when its real
// definition arrives.
#include "canonical_values.h"
#include "globals.h"
#include "status_helpers.h"
#include "text_helpers.h"
#include "ui/last_heard_page.h"
#include "ui/redraw.h"

bool dvswitchFeatureEnabled() { return cfg.dvswitchEnabled && trimSafe(cfg.dvswitchHost).length() > 0; }
bool svxlinkFeatureEnabled() { return cfg.svxlinkEnabled && trimSafe(cfg.svxlinkHost).length() > 0; }
bool aprsFeatureEnabled() { return cfg.aprsEnabled && trimSafe(cfg.aprsApiKey).length() > 0; }
bool weatherFeatureEnabled() { return cfg.weatherEnabled; }
bool hamqslFeatureEnabled() { return cfg.hamqslEnabled; }
bool adsbFeatureEnabled() { return cfg.adsbEnabled && trimSafe(cfg.adsbHost).length() > 0; }
bool screenMirrorFeatureEnabled() { return cfg.screenMirrorEnabled; }
String normalizedStartPageAfterBoot(bool) { return trimSafe(cfg.startPageAfterBoot); }

void noteScreenActivity(bool) { lastInteractionMillis = millis(); }
String normalizeHamCallsign(const String& input) { String s = trimSafe(input); s.toUpperCase(); return s; }
void redrawCurrentPage(bool) {}
void normalizeLastHeardBrowseState() { if (lastHeardPageIndex < 0) lastHeardPageIndex = 0; }
