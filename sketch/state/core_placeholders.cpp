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
#include "sources/target_labels.h"
#include "ui/last_heard_page.h"
#include "ui/live_page.h"
#include "ui/redraw.h"
#include "ui/chrome.h"
#include "ui/svxlink_pages.h"
#include "ui/time_texts.h"
#include "ui/popups.h"
#include "ui/touch.h"
#include "ui/widgets.h"

bool weatherConfigured() { return cfg.weatherEnabled && trimSafe(cfg.weatherLat).length() > 0 && trimSafe(cfg.weatherLon).length() > 0 && trimSafe(cfg.weatherApiKey).length() > 0; }
bool hamqslConfigured() { return cfg.hamqslEnabled && trimSafe(cfg.hamqslUrl).length() > 0; }


bool hasConfiguredQuickActions(bool svx, bool dvs) { const QuickActionSlotConfig* s = svx ? cfg.svxlinkActions : dvs ? cfg.dvswitchActions : cfg.quickActions; for (int i = 0; i < 4; ++i) if (s[i].enabled && trimSafe(s[i].label).length() && trimSafe(s[i].command).length()) return true; return false; }
void drawSvxlinkLivePage() { drawTopTabs(); drawFooter(); }
// Touch handling.
void handleTouch() {}
bool isQuickActionSlotConfigured(int slot, bool svx, bool dvs) { if (slot < 0 || slot >= QUICK_ACTION_SLOT_COUNT) return false; const QuickActionSlotConfig& s = dvs ? cfg.dvswitchActions[slot] : svx ? cfg.svxlinkActions[slot] : cfg.quickActions[slot]; return s.enabled && trimSafe(s.label).length() > 0 && trimSafe(s.command).length() > 0; }
String quickActionSlotLabel(int slot, bool svx, bool dvs) { if (slot < 0 || slot >= QUICK_ACTION_SLOT_COUNT) return ""; const QuickActionSlotConfig& s = dvs ? cfg.dvswitchActions[slot] : svx ? cfg.svxlinkActions[slot] : cfg.quickActions[slot]; String l = trimSafe(s.label); return l.length() > 0 ? l : String(svx || dvs ? "Preset " : "Action ") + String(slot + 1); }
void processModeToggleTaskResult() {}
void processQuickActionTaskResult() {}
void drawSvxlinkHeardPage() { drawTopTabs(); drawFooter(); }
uint8_t quickActionSlotLimit(bool, bool) { return QUICK_ACTION_SLOT_COUNT; }
void getModeConfirmPopupLayout(int& popupX, int& popupY, int& popupW, int& popupH, int& noX, int& noY, int& noW, int& noH, int& yesX, int& yesY, int& yesW, int& yesH) { popupW = 600; popupH = 224; popupX = (SCREEN_W - popupW) / 2; popupY = (SCREEN_H - popupH) / 2; noW = yesW = 210; noH = yesH = 56; noX = popupX + 55; yesX = popupX + popupW - yesW - 55; noY = yesY = popupY + popupH - 56 - 36; }
