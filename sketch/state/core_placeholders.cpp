// Stand-ins for functions whose real definitions live elsewhere and have not
// landed yet. Each keeps the documented fallback; delete a line when its real
// definition arrives.
#include "canonical_values.h"
#include "globals.h"
#include "status_helpers.h"
#include "text_helpers.h"
#include "ui/last_heard_page.h"

bool weatherConfigured() { return cfg.weatherEnabled && trimSafe(cfg.weatherLat).length() > 0 && trimSafe(cfg.weatherLon).length() > 0 && trimSafe(cfg.weatherApiKey).length() > 0; }
bool hamqslConfigured() { return cfg.hamqslEnabled && trimSafe(cfg.hamqslUrl).length() > 0; }

String trimSafe(const String& s) { String t = s; t.trim(); return t; }
String normalizeModeName(String s) { s.trim(); s.toUpperCase(); return s; }
bool jsonValueToBoolLoose(JsonVariantConst, bool&) { return false; }
void parseFrequencyFieldsFromObject(JsonObjectConst) {}

void requestRedraw() { uiDirty = true; }

void normalizeLastHeardBrowseState() { if (lastHeardPageIndex < 0) lastHeardPageIndex = 0; }
