/*
 * Polls the civil warning services as one chained run: beginRun starts it when the interval is
 * due, continueRun starts each step's request through a single PendingHttpGet, and advanceRun
 * takes the answer and hands it to applyStepAnswer, which records the status or error and passes
 * the payload to the matching parse*Response reader. The readers call showAlertToast, which fills
 * alertToastState. The run stops at the first step that shows a warning, and a step whose request
 * cannot start is answered at once so the chain moves on. All steps share one function-local
 * AlertRun, and pollAlertDataIfDue takes any waiting answer before it considers a new run.
 */
#include "alert_source.h"

#include <cstdlib>
#include <initializer_list>

#include "sources/dmr_user_lookup.h"  // urlEncodeComponent
#include "sources/html_text.h"
#include "sources/http_get.h"
#include "state/canonical_values.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/text_helpers.h"

namespace {

// How often pollAlertDataIfDue looks at whether a run is due; the run itself is governed by
// kAlertMinIntervalMs.
constexpr uint32_t kAlertPollCheckMs = 1000;
// The floor on the run interval: with alertRefreshMinutes 30, 30*60000 = 1,800,000 is below this,
// so runs stay an hour apart; with 90 it is 5,400,000.
constexpr uint32_t kAlertMinIntervalMs = 3600000;
constexpr char kAtomAccept[] = "application/atom+xml, application/xml;q=0.9, text/xml;q=0.8, */*;q=0.5";
constexpr char kJsonAccept[] = "application/geo+json, application/json;q=0.9";

// "https://host[:port]" of an absolute URL: everything before its path.
String originOf(const char* url) {
  const String text(url);
  const int scheme = text.indexOf("://");
  // Without "://" the result is empty, and onServiceBase then skips that built-in; an URL with no
  // path after the host is its own origin.
  if (scheme < 0) return String();
  const int path = text.indexOf('/', scheme + 3);
  return path < 0 ? text : text.substring(0, path);
}

// A request URL on one of the built-in hosts, moved to the test seam's base when it is set.
String onServiceBase(const String& url, const char* envName, std::initializer_list<const char*> builtIns) {
  // The environment variable is a test seam; trailing slashes are stripped so that base plus the
  // remaining path "/..." joins with one slash.
  const char* env = std::getenv(envName);
  String base = trimSafe(env ? String(env) : String());
  while (base.endsWith("/")) base = base.substring(0, base.length() - 1);
  if (base.length() == 0) return url;
  for (const char* builtIn : builtIns) {
    const String origin = originOf(builtIn);
    if (origin.length() == 0 || !startsWithIgnoreCase(url, origin.c_str())) continue;
    // The character right after the origin must end the host part, so a host that only shares the
    // origin's prefix (a longer name or another port) is not moved.
    const char next = url.charAt(origin.length());
    if (next == '\0' || next == '/' || next == '?') return base + url.substring(origin.length());
  }
  return url;
}

String settingOr(const String& setting, const char* fallback) {
  const String trimmed = trimSafe(setting);
  // A blank or white-space-only setting falls back to the built-in default.
  return trimmed.length() > 0 ? trimmed : String(fallback);
}

String lowerTrimmed(const String& text) {
  String out = trimSafe(text);
  out.toLowerCase();
  return out;
}

bool matchesAny(const String& text, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (text == name) return true;
  }
  return false;
}

MeteoAlarmAreaFilter configuredAreaFilter() {
  MeteoAlarmAreaFilter filter;
  filter.enabled = cfg.meteoalarmFilterByCoordinates;
  // The point is looked up only for an enabled filter; a disabled filter keeps pointValid false,
  // which the EDR reader never consults.
  if (filter.enabled) filter.pointValid = meteoalarmConfiguredCoordinates(filter.lat, filter.lon);
  return filter;
}

bool showParsed(const char* source, bool parsed, const ParsedAlert& alert) {
  // Nothing is shown for a failed parse, and the result passes through so the run knows whether to
  // stop.
  if (parsed) showAlertToast(source, alert.id, alert.title, alert.detail, alert.severity);
  return parsed;
}

// ---- the run: NINA, then MeteoAlarm (EDR, its Atom feed on an EDR failure), then NOAA ----

enum class AlertStep : uint8_t { None, Nina, Edr, Atom, Noaa };

// These labels prefix the run's error texts; None never names a step.
const char* stepSource(AlertStep step) {
  switch (step) {
    case AlertStep::Nina: return "KATWARN/NINA";
    case AlertStep::Edr: return "METEOALARM_EDR";
    case AlertStep::Atom: return "METEOALARM";
    case AlertStep::Noaa: return "NOAA";
    case AlertStep::None: break;
  }
  return "";
}

String stepUrl(AlertStep step) {
  switch (step) {
    case AlertStep::Nina: return ninaDashboardAlertUrl();
    case AlertStep::Edr: return meteoalarmEdrLocationUrl();
    case AlertStep::Atom: return meteoalarmAtomFeedUrl();
    case AlertStep::Noaa: return noaaAlertsUrl();
    case AlertStep::None: break;
  }
  return String();
}

bool feedSet() { return trimSafe(cfg.meteoalarmFeed).length() > 0; }

AlertStep firstMeteoAlarmStep() {
  if (!cfg.meteoalarmEnabled) return AlertStep::None;
  // Without a token the EDR URL is empty and the feed stands in.
  if (lowerTrimmed(cfg.meteoalarmMode) == "edr" && meteoalarmEdrLocationUrl().length() > 0) return AlertStep::Edr;
  return feedSet() ? AlertStep::Atom : AlertStep::None;
}

// The step after `done` (None: the run's start) as the settings stand; None when the run is over.
AlertStep stepAfter(AlertStep done) {
  // NINA can only be the first step, and only with a location id to put in its URL.
  if (done == AlertStep::None && cfg.katwarnEnabled && trimSafe(cfg.katwarnLocationId).length() > 0)
    return AlertStep::Nina;
  // MeteoAlarm's first step is chosen only at the start or after NINA; after EDR this branch is
  // skipped, otherwise EDR would be chosen again and the run would loop.
  if (done == AlertStep::None || done == AlertStep::Nina) {
    const AlertStep meteo = firstMeteoAlarmStep();
    if (meteo != AlertStep::None) return meteo;
  }
  // A quiet EDR answer (no warning here, or 204) leaves no error and asks no feed.
  if (done == AlertStep::Edr && alertToastState.error.length() > 0 && feedSet()) return AlertStep::Atom;
  // NOAA follows any other step. With everything enabled in EDR mode and a feed set: None, NINA,
  // EDR, then Atom only if EDR left an error, then NOAA, then None.
  if (done != AlertStep::Noaa && cfg.noaaEnabled && trimSafe(cfg.noaaZone).length() > 0) return AlertStep::Noaa;
  return AlertStep::None;
}

// One answer of a step read: its status recorded, a failure as the run's
// error, a reply handed to its reader. True when it showed a warning.
bool applyStepAnswer(AlertStep step, const HttpAnswer& answer) {
  // Every answer's code is kept, including HTTP_CODE_NOT_STARTED for a request that never went
  // out.
  alertToastState.lastHttpCode = answer.code;
  if (!answer.ok) {
    // 204: the country has no warnings, which is no failure.
    if (step == AlertStep::Edr && answer.code == 204) {
      alertToastState.error = String();
    } else if (answer.tooLarge()) {
      alertToastState.error = String(stepSource(step)) + ": " + HTTP_TOO_LARGE_TEXT;
    } else {
      alertToastState.error = String(stepSource(step)) + " HTTP " + String(answer.code);
    }
    return false;
  }
  // Only a successful answer reaches a reader; the default case covers NINA, as None never reaches
  // this function.
  switch (step) {
    case AlertStep::Noaa: return parseNoaaAlertResponse(answer.payload);
    case AlertStep::Atom: return parseMeteoAlarmAtomResponse(answer.payload);
    case AlertStep::Edr: return parseMeteoAlarmEdrResponse(answer.payload);
    default: return parseNinaAlertResponse(answer.payload);
  }
}

struct AlertRun {
  // ok is true once some step showed a warning; no later step is started then.
  AlertStep step = AlertStep::None;  // the step whose request is in flight
  bool ok = false;
  PendingHttpGet get;
};

AlertRun& alertRun() {
  // One run is shared by every caller; its state lasts for the program's life.
  static AlertRun run;
  return run;
}

void finishRun(AlertRun& run) {
  run.step = AlertStep::None;
  alertToastState.fetchInProgress = false;
  // Every service answered without a warning; an open toast stays open all the same.
  if (!run.ok && alertToastState.error.length() == 0) alertToastState.valid = false;
}

// Starts the steps after `done` until one is in flight or the run is over.
void continueRun(AlertRun& run, AlertStep done) {
  // After a shown warning the run ends without asking further services.
  AlertStep step = run.ok ? AlertStep::None : stepAfter(done);
  while (step != AlertStep::None) {
    // Clearing here lets stepAfter decide on Atom from EDR's own result alone: a NINA failure left
    // in the error would otherwise send a quiet EDR answer on to the feed.
    if (step == AlertStep::Edr) alertToastState.error = "";
    const String accept = step == AlertStep::Atom ? kAtomAccept : kJsonAccept;
    // A request that cannot start is answered at once with HTTP_CODE_NOT_STARTED, so the loop goes
    // on to the next step in this same call.
    if (run.get.start(stepUrl(step), accept, "", REPLY_LIMIT_ALERT_FEED)) {
      run.step = step;
      return;
    }
    HttpAnswer notStarted;
    notStarted.code = HTTP_CODE_NOT_STARTED;
    run.ok = applyStepAnswer(step, notStarted);
    step = run.ok ? AlertStep::None : stepAfter(step);
  }
  finishRun(run);
}

// Takes the answer of the request in flight and starts the next; false when none was in.
bool advanceRun() {
  AlertRun& run = alertRun();
  if (run.step == AlertStep::None) return false;
  HttpAnswer answer;
  // take stays false while the request is still pending; the step stays in flight until a later
  // turn.
  if (!run.get.take(answer)) return false;
  const AlertStep done = run.step;
  run.ok = applyStepAnswer(done, answer);
  continueRun(run, done);
  return true;
}

bool alertRunDue() {
  // Zero means no run was ever attempted, so the first run is due at once.
  if (alertToastState.lastAttemptMillis == 0) return true;
  const uint32_t interval = max<uint32_t>(kAlertMinIntervalMs, cfg.alertRefreshMinutes * 60000u);
  return millisSince(alertToastState.lastAttemptMillis) >= interval;
}

// Begins a run when one is due (it may be over at once, when nothing could be
// asked); true when one began.
bool beginRun() {
  if (!alertFeatureEnabled() || WiFi.status() != WL_CONNECTED || alertToastState.fetchInProgress) return false;
  if (!alertRunDue()) return false;
  AlertRun& run = alertRun();
  alertToastState.fetchInProgress = true;
  // The attempt time is taken at the start, so a run that fails still waits the full interval
  // before the next one.
  alertToastState.lastAttemptMillis = millis();
  alertToastState.error = "";
  run.ok = false;
  continueRun(run, AlertStep::None);
  return true;
}

}  // namespace

String configuredNinaDashboardBaseUrl() { return settingOr(cfg.ninaDashboardBaseUrl, NINA_DASHBOARD_BASE_URL_DEFAULT); }

String configuredNoaaAlertsBaseUrl() { return settingOr(cfg.noaaAlertsBaseUrl, NOAA_ALERTS_BASE_URL_DEFAULT); }

String configuredMeteoAlarmAtomBaseUrl() {
  return settingOr(cfg.meteoalarmAtomBaseUrl, METEOALARM_ATOM_BASE_URL_DEFAULT);
}

String configuredMeteoAlarmEdrBaseUrl() {
  return settingOr(cfg.meteoalarmEdrBaseUrl, METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT);
}

String ninaDashboardAlertUrl() {
  // A slash is added unless the base has one or carries a query; a location id X gives base +
  // "/X.json".
  String base = onServiceBase(configuredNinaDashboardBaseUrl(), ALERTS_NINA_BASE_ENV, {NINA_DASHBOARD_BASE_URL_DEFAULT});
  if (!base.endsWith("/") && base.indexOf('?') < 0) base += "/";
  return base + urlEncodeComponent(trimSafe(cfg.katwarnLocationId)) + ".json";
}

String noaaAlertsUrl() {
  // The encoded zone is appended with no separator added, so the base must end where the zone
  // begins.
  return onServiceBase(configuredNoaaAlertsBaseUrl(), ALERTS_NOAA_BASE_ENV, {NOAA_ALERTS_BASE_URL_DEFAULT}) +
         urlEncodeComponent(trimSafe(cfg.noaaZone));
}

String meteoalarmEdrLocationUrl() {
  const String token = trimSafe(cfg.meteoalarmApiToken);
  // An empty token gives an empty URL, which firstMeteoAlarmStep reads as "no EDR" and falls back
  // to the feed.
  if (token.length() == 0) return String();
  // Both built-in hosts are listed so the test seam also moves an EDR base that was set to the
  // Atom host.
  String base = onServiceBase(configuredMeteoAlarmEdrBaseUrl(), ALERTS_METEOALARM_BASE_ENV,
                              {METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT, METEOALARM_ATOM_BASE_URL_DEFAULT});
  if (!base.endsWith("/")) base += "/";
  String url = base + urlEncodeComponent(meteoalarmCountryCodeForRequest());
  url = appendRawQueryToUrl(url, cfg.meteoalarmEdrQuery);
  // The service takes its token in the query; the trace hides such values.
  return appendEncodedQueryParam(url, "token", token);
}

String meteoalarmAtomFeedUrl() {
  String feed = trimSafe(cfg.meteoalarmFeed);
  if (feed.length() == 0) feed = "germany";
  const String lower = lowerTrimmed(feed);
  // A full feed URL is used as written and is not moved by the test seam.
  if (lower.startsWith("http://") || lower.startsWith("https://")) return feed;
  return onServiceBase(configuredMeteoAlarmAtomBaseUrl(), ALERTS_METEOALARM_BASE_ENV,
                       {METEOALARM_ATOM_BASE_URL_DEFAULT, METEOALARM_EDR_LOCATIONS_BASE_URL_DEFAULT}) +
         urlEncodeComponent(meteoalarmAtomFeedSlugForRequest(feed));
}

String meteoalarmCountrySlugToCode(const String& slug) {
  static const struct {
    std::initializer_list<const char*> names;
    const char* code;
  } kCountries[] = {
      {{"germany", "deutschland"}, "DE"},
      {{"austria", "oesterreich"}, "AT"},
      {{"switzerland", "schweiz", "suisse"}, "CH"},
      {{"france", "frankreich"}, "FR"},
      {{"netherlands", "nederland"}, "NL"},
      {{"belgium", "belgien"}, "BE"},
      {{"luxembourg", "luxemburg"}, "LU"},
      {{"czechia", "czech-republic"}, "CZ"},
      {{"poland", "polen"}, "PL"},
      {{"italy", "italien"}, "IT"},
      {{"spain", "spanien"}, "ES"},
      {{"portugal"}, "PT"},
      {{"denmark", "daenemark"}, "DK"},
      {{"sweden", "schweden"}, "SE"},
      {{"norway", "norwegen"}, "NO"},
      {{"finland", "finnland"}, "FI"},
      {{"ireland", "irland"}, "IE"},
      {{"united-kingdom", "uk", "great-britain"}, "UK"},
  };
  const String name = lowerTrimmed(slug);
  for (const auto& country : kCountries) {
    // Names are matched trimmed and in lower case, so "Deutschland" gives "DE".
    if (matchesAny(name, country.names)) return country.code;
  }
  // An unknown two-letter name passes as a code: "fr" is not in the table but gives "FR"; any
  // other unknown name gives "DE".
  if (name.length() == 2) {
    String code = trimSafe(slug);
    code.toUpperCase();
    return code;
  }
  return "DE";
}

String meteoalarmCountryCodeForRequest() {
  String code = trimSafe(cfg.meteoalarmCountryCode);
  // An explicit country code wins; otherwise the feed slug is turned into one.
  if (code.length() == 0) code = meteoalarmCountrySlugToCode(cfg.meteoalarmFeed);
  code.toUpperCase();
  return code.length() > 0 ? code : String("DE");
}

String meteoalarmAtomFeedSlugForRequest(const String& feed) {
  static const struct {
    std::initializer_list<const char*> names;
    const char* feed;
  } kFeeds[] = {
      {{"de", "deu", "deutschland"}, "germany"},
      {{"at", "aut", "oesterreich", "\xC3\xB6sterreich"}, "austria"},
      {{"ch", "che", "schweiz", "suisse"}, "switzerland"},
      {{"fr", "fra", "frankreich"}, "france"},
      {{"nl", "nld", "nederland"}, "netherlands"},
      {{"be", "bel", "belgien"}, "belgium"},
      {{"lu", "lux"}, "luxembourg"},
      {{"cz", "cze"}, "czechia"},
      {{"pl", "pol"}, "poland"},
      {{"it", "ita"}, "italy"},
      {{"es", "esp"}, "spain"},
      {{"pt", "prt"}, "portugal"},
      {{"dk", "dnk"}, "denmark"},
      {{"se", "swe"}, "sweden"},
      {{"no", "nor"}, "norway"},
      {{"fi", "fin"}, "finland"},
      {{"ie", "irl"}, "ireland"},
  };
  String name = lowerTrimmed(feed);
  if (name.length() == 0) name = "germany";
  for (const auto& country : kFeeds) {
    if (matchesAny(name, country.names)) return country.feed;
  }
  // An unknown name is kept lowercased with spaces turned into hyphens.
  name.replace(" ", "-");
  return name;
}

String appendRawQueryToUrl(const String& url, const String& rawQuery) {
  String query = trimSafe(rawQuery);
  while (query.startsWith("?") || query.startsWith("&")) query = trimSafe(query.substring(1));
  if (query.length() == 0) return url;
  return url + (url.indexOf('?') >= 0 ? "&" : "?") + query;
}

String appendEncodedQueryParam(const String& url, const String& key, const String& value) {
  // A blank key leaves the URL as it is; the key and the value are both encoded.
  if (trimSafe(key).length() == 0) return url;
  return url + (url.indexOf('?') >= 0 ? "&" : "?") + urlEncodeComponent(key) + "=" + urlEncodeComponent(value);
}

bool meteoalarmConfiguredCoordinates(float& lat, float& lon) {
  const String pairs[][2] = {
      {trimSafe(cfg.weatherLat), trimSafe(cfg.weatherLon)},
      {trimSafe(cfg.aprsCenterLat), trimSafe(cfg.aprsCenterLon)},
      {trimSafe(cfg.adsbCenterLat), trimSafe(cfg.adsbCenterLon)},
  };
  for (const auto& pair : pairs) {
    // The first pair with both texts set decides: if it is out of range the result is false, and
    // the later pairs are not tried.
    if (pair[0].length() == 0 || pair[1].length() == 0) continue;
    lat = pair[0].toFloat();
    lon = pair[1].toFloat();
    return lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180;
  }
  return false;
}

String combineAlertDetailParts(const String& description, const String& instruction) {
  const String d = trimSafe(description);
  const String i = trimSafe(instruction);
  // An instruction identical to the description is dropped rather than repeated.
  if (i.length() == 0 || d == i) return d;
  if (d.length() == 0) return i;
  return d + "\nInstruction: " + i;
}

void showAlertToast(const String& source, const String& id, const String& title, const String& detail,
                    const String& severity) {
  const String label = trimSafe(source);
  String alertId = trimSafe(id);
  String readableTitle = readableAsciiText(title);
  if (readableTitle.length() == 0) readableTitle = "Civil alert";
  // Without an id the warning is keyed by its title and the untrimmed source, so the same title
  // from the same service counts as the same warning.
  if (alertId.length() == 0) alertId = readableTitle + "|" + source;
  AlertToastState& t = alertToastState;
  // The state is marked valid and its texts are replaced on every call, even for a warning already
  // shown.
  t.valid = true;
  t.source = label;
  t.id = alertId;
  t.title = readableTitle;
  t.detail = readableAsciiText(detail);
  t.severity = readableAsciiText(severity);
  // The same warning again only refreshes the texts: a closed toast stays closed.
  if (alertId == t.lastShownId) return;
  t.visible = true;
  t.visibleUntilMillis = 0;
  // A new warning opens scrolled to its top with fresh paging limits.
  alertPopupScrollLines = 0;
  alertPopupMaxScrollLines = 0;
  alertPopupPageStepLines = 1;
  t.lastShownId = alertId;
  requestRedraw();
}

bool parseNinaAlertResponse(const String& body) {
  ParsedAlert alert;
  return showParsed(ALERT_SOURCE_NINA, desktopParseNinaAlertRaw(body, alert), alert);
}

bool parseNoaaAlertResponse(const String& body) {
  ParsedAlert alert;
  return showParsed(ALERT_SOURCE_NOAA, desktopParseNoaaAlertRaw(body, alert), alert);
}

bool parseMeteoAlarmEdrResponse(const String& body) {
  ParsedAlert alert;
  String error;
  const bool parsed = desktopParseMeteoAlarmEdrRaw(body, configuredAreaFilter(), alert, error);
  // The parser's error is copied only when it has one; the EDR step cleared the error before its
  // request, so a quiet area leaves none.
  if (error.length() > 0) alertToastState.error = error;
  return showParsed(ALERT_SOURCE_METEOALARM_EDR, parsed, alert);
}

bool parseMeteoAlarmAtomResponse(const String& body) {
  ParsedAlert alert;
  return showParsed(ALERT_SOURCE_METEOALARM, desktopParseMeteoAlarmAtomRaw(body, alert), alert);
}

bool pollAlertDataIfDue() {
  // A run in flight before this turn counts, so a run that ends during this turn still reports its
  // warning.
  const bool wasRunning = alertFetchOutstanding();
  // An answer that came in since the last turn is taken at once, not on the next check.
  advanceRun();
  bool began = false;
  if (millisSince(lastAlertPollCheck) >= kAlertPollCheckMs) {
    lastAlertPollCheck = millis();
    // Runs begin only on a station connection, outside setup and access-point mode.
    if (wifiOk && !setupRequired && !apModeActive && alertFeatureEnabled()) began = beginRun();
  }
  // True only on the turn a run finishes with a shown warning, whether it began earlier or began
  // and ended at once.
  return (wasRunning || began) && !alertFetchOutstanding() && alertRun().ok;
}

bool alertFetchOutstanding() { return alertRun().step != AlertStep::None; }

void resetAlertRun() {
  AlertRun& run = alertRun();
  // Drops the request in flight and forgets the run's step and outcome.
  run.get.abandon();
  run.step = AlertStep::None;
  run.ok = false;
}
