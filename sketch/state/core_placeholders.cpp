// Stand-ins for functions whose real definitions live elsewhere and have not
// landed yet. Each keeps the documented fallback; delete a line when its real
// definition arrives.
#include "canonical_values.h"
#include "config_apply.h"
#include "globals.h"
#include "status_helpers.h"
#include "text_helpers.h"
#include "sources/dmr_slots.h"
#include "sources/dmr_user_lookup.h"
#include "sources/dvswitch_source.h"
#include "sources/heard_parse.h"
#include "sources/pistar_status.h"
#include "sources/remote_actions.h"
#include "sources/svxlink_source.h"
#include "ui/last_heard_page.h"
#include "ui/live_page.h"
#include "ui/redraw.h"
#include "ui/time_texts.h"

bool weatherConfigured() { return cfg.weatherEnabled && trimSafe(cfg.weatherLat).length() > 0 && trimSafe(cfg.weatherLon).length() > 0 && trimSafe(cfg.weatherApiKey).length() > 0; }
bool hamqslConfigured() { return cfg.hamqslEnabled && trimSafe(cfg.hamqslUrl).length() > 0; }

String normalizeHamCallsign(const String& input) { String s = trimSafe(input); s.toUpperCase(); return s; }
void redrawCurrentPage(bool) {}
void normalizeLastHeardBrowseState() { if (lastHeardPageIndex < 0) lastHeardPageIndex = 0; }

bool isLiveActive() { return liveRecord.valid && (uint32_t)(millis() - liveRecordMillis) <= cfg.callsignHoldMs; }
bool applyRadioIdCacheToActiveData() { return false; }
void clearRadioIdLookupCache() { for (RadioIdLookupCacheEntry& e : radioIdLookupCache) e = RadioIdLookupCacheEntry(); radioIdLookupCacheWriteIndex = 0; }
void applyRadioIdCacheToList(HeardRecord*, int) {}
void queueRadioIdLookupForRecord(const HeardRecord&) {}
String normalizeHeardTimeDisplay(const String& apiTimeUtc) { return trimSafe(apiTimeUtc); }

bool fetchDvswitchData() { return false; }
bool fetchSvxlinkData() { return false; }

bool isQuickActionSlotConfigured(int slot, bool svx, bool dvs) { if (slot < 0 || slot >= QUICK_ACTION_SLOT_COUNT) return false; const QuickActionSlotConfig& s = dvs ? cfg.dvswitchActions[slot] : svx ? cfg.svxlinkActions[slot] : cfg.quickActions[slot]; return s.enabled && trimSafe(s.label).length() > 0 && trimSafe(s.command).length() > 0; }
String quickActionSlotLabel(int slot, bool svx, bool dvs) { if (slot < 0 || slot >= QUICK_ACTION_SLOT_COUNT) return ""; const QuickActionSlotConfig& s = dvs ? cfg.dvswitchActions[slot] : svx ? cfg.svxlinkActions[slot] : cfg.quickActions[slot]; String l = trimSafe(s.label); return l.length() > 0 ? l : String(svx || dvs ? "Preset " : "Action ") + String(slot + 1); }
