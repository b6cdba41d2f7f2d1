#include "dashboard_poll.h"

#include "sources/dvswitch_source.h"
#include "sources/heard_parse.h"
#include "sources/http_get.h"
#include "sources/pistar_status.h"
#include "sources/svxlink_source.h"
#include "state/backend_urls.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/aprs_source.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/weather_source.h"

namespace {

// A failure keeps the data shown before; its footer is news, not a reason to
// keep the screen awake.
void failureFooter(const String& text) { setFooterText(text, false); }

bool networkDown() {
  if (WiFi.status() == WL_CONNECTED) return false;
  wifiOk = false;
  failureFooter("Wi-Fi disconnected");
  requestRedraw();
  noteApiFetchResult(false, -1, 0);
  return true;
}

bool scheduleDue(uint32_t lastAttemptMillis, uint32_t intervalMs) {
  return lastAttemptMillis == 0 || millisSince(lastAttemptMillis) >= intervalMs;
}

uint32_t minutesAtLeast(uint16_t minutes, uint32_t floorMs) {
  const uint32_t ms = static_cast<uint32_t>(minutes) * 60000u;
  return ms > floorMs ? ms : floorMs;
}

bool fetchStatusPage(const String& url, int& code) {
  String payload;
  code = 0;
  if (!httpGetString(url, payload, code, "", "")) return false;
  return parseDashboardStatusHtml(payload);
}

}  // namespace

bool fetchLastHeard() {
  if (networkDown()) return false;
  const uint32_t startMs = millis();
  int code = 0;
  const String url = heardUrl();
  if (url.length() == 0) {
    failureFooter("Backend host missing");
    requestRedraw();
    noteApiFetchResult(false, -1, millisSince(startMs));
    return false;
  }
  String payload;
  if (!httpGetString(url, payload, code, "application/json", "")) {
    if (code == -1) {
      failureFooter("HTTP begin failed");
    } else if (code == -98) {
      failureFooter("Network busy");
    } else {
      failureFooter("HTTP error: " + String(code));
    }
    requestRedraw();
    noteApiFetchResult(false, code, millisSince(startMs));
    return false;
  }
  // The parser posts the success footer itself.
  const bool ok = parseHeardArray(payload);
  noteApiFetchResult(ok, code, millisSince(startMs));
  return ok;
}

bool fetchModeStatus() {
  if (networkDown()) return false;
  const uint32_t startMs = millis();
  int code = 0;
  const String statusUrl = dashboardStatusUrl();
  bool ok = fetchStatusPage(statusUrl, code);
  // WPSD keeps the frequencies on a page of their own; Pi-Star has one page.
  const String freqUrl = dashboardFreqUrl();
  if (freqUrl != statusUrl) ok = fetchStatusPage(freqUrl, code) || ok;
  if (!ok) {
    if (code == -1) {
      failureFooter("Dashboard begin failed");
    } else if (code != 0 && code != 200) {
      failureFooter("Dashboard HTTP: " + String(code));
    } else {
      failureFooter("Dashboard parse failed");
    }
  }
  noteApiFetchResult(ok, code, millisSince(startMs));
  return ok;
}

bool fetchAllData() {
  if (isCurrentWatchWeather()) {
    if (!scheduleDue(weatherState.lastAttemptMillis, minutesAtLeast(cfg.weatherRefreshMinutes, 60000u)))
      return false;
    return fetchWeatherData();
  }
  if (isCurrentWatchHamqsl()) {
    if (!scheduleDue(hamqslState.lastAttemptMillis, minutesAtLeast(cfg.hamqslRefreshMinutes, 3600000u)))
      return false;
    return fetchHamqslData();
  }
  if (isCurrentWatchAdsb()) return fetchAdsbData(false);
  if (isCurrentWatchScreenMirror()) return false;
  if (isCurrentWatchDvswitch()) return fetchDvswitchData();
  if (isCurrentWatchSvxlink()) {
    const bool svx = fetchSvxlinkData();
    const bool aprs = aprsFeatureEnabled() && fetchAprsData(false);
    return svx || aprs;
  }
  // MMDVM, and APRS, which shows the hotspot's calls.
  const bool ok = nextFetchHeard ? fetchLastHeard() : fetchModeStatus();
  if (ok) saveActiveHeardCache();
  nextFetchHeard = !nextFetchHeard;
  if (!isCurrentWatchAprs()) return ok;
  const bool aprs = fetchAprsData(false);
  return ok || aprs;
}
