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
#include "sources/svxlink_source.h"
#include "ui/last_heard_page.h"
#include "ui/live_page.h"
#include "ui/redraw.h"
#include "ui/time_texts.h"
#include "ui/popups.h"
#include "ui/touch.h"
#include "ui/widgets.h"

bool weatherConfigured() { return cfg.weatherEnabled && trimSafe(cfg.weatherLat).length() > 0 && trimSafe(cfg.weatherLon).length() > 0 && trimSafe(cfg.weatherApiKey).length() > 0; }
bool hamqslConfigured() { return cfg.hamqslEnabled && trimSafe(cfg.hamqslUrl).length() > 0; }

String normalizeHamCallsign(const String& input) { String s = trimSafe(input); s.toUpperCase(); return s; }
void normalizeLastHeardBrowseState() { if (lastHeardPageIndex < 0) lastHeardPageIndex = 0; }

bool isLiveActive() { return liveRecord.valid && (uint32_t)(millis() - liveRecordMillis) <= cfg.callsignHoldMs; }
bool applyRadioIdCacheToActiveData() { return false; }
void clearRadioIdLookupCache() { for (RadioIdLookupCacheEntry& e : radioIdLookupCache) e = RadioIdLookupCacheEntry(); radioIdLookupCacheWriteIndex = 0; }
void applyRadioIdCacheToList(HeardRecord*, int) {}
void queueRadioIdLookupForRecord(const HeardRecord&) {}
String normalizeHeardTimeDisplay(const String& apiTimeUtc) { return trimSafe(apiTimeUtc); }

bool fetchDvswitchData() { return false; }
bool fetchSvxlinkData() { return false; }

// Widgets.
void fillSoftPanel(int x, int y, int w, int h, uint16_t fill, uint16_t border, int) { tft.fillRect(x, y, w, h, fill); tft.drawRect(x, y, w, h, border); }
void fillPanel(int x, int y, int w, int h, uint16_t fill, uint16_t border) { tft.fillRect(x, y, w, h, fill); tft.drawRect(x, y, w, h, border); }
void drawInfoRow(int, int, int, const String&, const String&, uint16_t, uint16_t, uint16_t, uint16_t) {}
void drawInfoRowSized(int, int, int, int, const String&, const String&, uint16_t, uint16_t, uint16_t, uint16_t) {}
void drawLabelValue(int, int, const String&, const String&, uint16_t, uint16_t, uint16_t) {}
String normalizeSingleLineText(const String& input) { return trimSafe(input); }
String fitTextInCurrentFont(const String& input, int) { String s = trimSafe(input); return s.length() ? s : String("-"); }
String fitTextSliceInCurrentFont(const String& input, int) { return input; }
void drawWrappedTextInCurrentFont(const String&, int, int, int, int, int) {}
String scrollingTextFrameInCurrentFont(const String& input, int maxWidth) { return fitTextInCurrentFont(input, maxWidth); }
void drawScrollingTextInCurrentFont(const String&, int, int, int) {}
bool pointInRect(int px, int py, int x, int y, int w, int h) { return px >= x && px < x + w && py >= y && py < y + h; }


// Touch, popups and the last-heard page.
void handleTouch() {}
void drawDetailPopup(const HeardRecord&) {}
void drawModeConfirmPopup() {}
void drawQuickActionsPopup() {}
void drawWatchSourcePopup() {}
void drawLastPage() {}
void normalizeSvxlinkHeardBrowseState() { if (lastHeardPageIndex < 0) lastHeardPageIndex = 0; }
