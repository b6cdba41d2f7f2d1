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

