/*
 * Turns free-text settings into fixed values and decides which watch sources can run. Each
 * canonical* function folds its input with matchingKey and looks it up in spelling lists,
 * returning a fixed value or a fallback. The normalized* and *FeatureEnabled functions apply this
 * to cfg, and isCurrentWatch* also check the current watch source. kStartPages drives start-page
 * parsing, targets and labels. State changes come from setCurrentWatchSource,
 * applyStartPageAfterBoot, resetWeatherPositionTakeover and weatherConfigured, which may copy the
 * node position into the weather coordinates.
 */
#include "canonical_values.h"

#include "globals.h"
#include "status_helpers.h"
#include "text_helpers.h"

namespace {

// Only blanks collapse; a tab inside the text stays and so matches nothing.
String matchingKey(const String& raw) {
  // "  Pi_STAR  Dash " becomes "pi_star  dash", then "pi-star  dash", then "pi-star dash".
  // Underscores turn into hyphens, not blanks, so they are never collapsed.
  String key = trimSafe(raw);
  key.toLowerCase();
  key.replace('_', '-');
  std::string collapsed;
  collapsed.reserve(key.length());
  for (char c : key.str()) {
    if (c == ' ' && !collapsed.empty() && collapsed.back() == ' ') continue;
    collapsed += c;
  }
  return String(collapsed);
}

template <size_t N>
bool keyIsOneOf(const String& key, const char* const (&spellings)[N]) {
  for (const char* s : spellings) {
    if (key == s) return true;
  }
  return false;
}

// Text made only of whitespace counts as unset.
bool isSet(const String& text) { return trimSafe(text).length() > 0; }

// One start page. value is the canonical form kept in cfg, keys are its other spellings, label is
// its display text, and source and page are where applyStartPageAfterBoot lands.
struct StartPageRow {
  const char* value;
  const char* const* keys;
  size_t keyCount;
  const char* label;
  WatchSource source;
  Page page;
};

// Spellings must already be in matchingKey form (lower case, "-" for "_", single blanks),
// otherwise no input can equal them.
const char* const kMmdvmLastKeys[] = {"mmdvm-last", "mmdvm-heard", "heard", "last", "last-heard"};
const char* const kDvswitchLiveKeys[] = {"dvswitch", "dvswitch-live", "dvswitch-watch", "dv-switch"};
const char* const kDvswitchLastKeys[] = {"dvswitch-last", "dvswitch-heard"};
const char* const kSvxlinkLiveKeys[] = {"svx", "svx-live", "svxlink", "svxlink-live", "svxlink-watch"};
const char* const kSvxlinkLastKeys[] = {"svx-last", "svx-heard", "svxlink-last", "svxlink-heard"};
const char* const kAprsKeys[] = {"aprs", "aprs-live", "aprs-watch"};
const char* const kWeatherKeys[] = {"wx", "weather", "weather-live", "weather-watch"};
const char* const kHamqslKeys[] = {"hamqsl",      "ham-qsl", "hamqsl-live",
                                   "hamqsl-watch", "solar",   "propagation"};
const char* const kScreenMirrorKeys[] = {"screen", "screen-mirror", "screenmirror",
                                         "mirror", "desktop-mirror", "pc-mirror"};
const char* const kAdsbKeys[] = {"adsb", "ads-b", "adsb-live", "adsb-watch", "aircraft", "dump1090"};

// keyCount is computed from the array at compile time, so adding a spelling needs no count change.
#define START_PAGE_ROW(value, keys, label, source, page) \
  {value, keys, sizeof(keys) / sizeof(keys[0]), label, source, page}

// Tried in this order; the first match wins. Every other key is "mmdvm_live".
const StartPageRow kStartPages[] = {
    START_PAGE_ROW("mmdvm_last", kMmdvmLastKeys, "MMDVM HEARD", WATCH_MMDVM, PAGE_LAST),
    START_PAGE_ROW("dvswitch_live", kDvswitchLiveKeys, "DVSwitch LIVE", WATCH_DVSWITCH, PAGE_LIVE),
    START_PAGE_ROW("dvswitch_last", kDvswitchLastKeys, "DVSwitch HEARD", WATCH_DVSWITCH, PAGE_LAST),
    START_PAGE_ROW("svxlink_live", kSvxlinkLiveKeys, "SVXLink LIVE", WATCH_SVXLINK, PAGE_LIVE),
    START_PAGE_ROW("svxlink_last", kSvxlinkLastKeys, "SVXLink HEARD", WATCH_SVXLINK, PAGE_LAST),
    START_PAGE_ROW("aprs_live", kAprsKeys, "APRS WATCH", WATCH_APRS, PAGE_LIVE),
    START_PAGE_ROW("weather_live", kWeatherKeys, "Weather WATCH", WATCH_WEATHER, PAGE_LIVE),
    START_PAGE_ROW("hamqsl_live", kHamqslKeys, "HAMQSL WATCH", WATCH_HAMQSL, PAGE_LIVE),
    START_PAGE_ROW("screen_mirror", kScreenMirrorKeys, "Screen Mirror", WATCH_SCREEN_MIRROR, PAGE_LIVE),
    START_PAGE_ROW("adsb_live", kAdsbKeys, "ADSB WATCH", WATCH_ADSB, PAGE_LIVE),
};

#undef START_PAGE_ROW

bool watching(WatchSource source, bool featureEnabled) {
  return currentWatchSource == source && featureEnabled;
}

}  // namespace

String canonicalBackendValue(const String& raw) {
  // Case, spacing and "_" do not matter: any text that folds to a kPistar entry gives the same
  // value. Anything unmatched gives an empty text, which isValidBackendValue treats as invalid.
  static const char* const kPistar[] = {"pi-star", "pistar", "pi star"};
  const String key = matchingKey(raw);
  if (key == "wpsd") return "WPSD";
  if (keyIsOneOf(key, kPistar)) return "Pi-Star";
  return "";
}

bool isValidBackendValue(const String& raw) { return canonicalBackendValue(raw).length() > 0; }

// An empty or unknown cfg.backend counts as "pistar".
String normalizedBackend() { return canonicalBackendValue(cfg.backend) == "WPSD" ? "wpsd" : "pistar"; }

String canonicalSvxlinkSourceValue(const String& raw) {
  static const char* const kApi[] = {"api", "svxlink-api", "svxlink api", "json"};
  static const char* const kUrl[] = {"url", "html", "dashboard", "svxlink-url", "svxlink url"};
  const String key = matchingKey(raw);
  if (keyIsOneOf(key, kApi)) return "api";
  if (keyIsOneOf(key, kUrl)) return "url";
  return "";
}

String normalizedSvxlinkSource() {
  const String source = canonicalSvxlinkSourceValue(cfg.svxlinkSource);
  // Unknown text falls back to "url", which is why isSvxlinkApiBackend and isSvxlinkUrlBackend
  // never agree.
  return source.length() > 0 ? source : String("url");
}

String canonicalStartPageAfterBootValue(const String& rawValue) {
  const String key = matchingKey(rawValue);
  // The canonical values themselves arrive here with "-" for "_".
  for (const StartPageRow& row : kStartPages) {
    // "SvxLink_Last" folds to "svxlink-last", misses the svxlink_live row, and matches the own
    // value of the svxlink_last row.
    String own = row.value;
    own.replace('_', '-');
    if (key == own) return row.value;
    for (size_t i = 0; i < row.keyCount; ++i) {
      if (key == row.keys[i]) return row.value;
    }
  }
  // "mmdvm_live" has no row, so it and every unknown text end up here alike.
  return "mmdvm_live";
}

// The dvswitch, svxlink, aprs and adsb checks need a non-blank host or key as well as the flag.
// Weather, hamqsl and screen mirror need only the flag here.
bool dvswitchFeatureEnabled() { return cfg.dvswitchEnabled && isSet(cfg.dvswitchHost); }
bool svxlinkFeatureEnabled() { return cfg.svxlinkEnabled && isSet(cfg.svxlinkHost); }
bool aprsFeatureEnabled() { return cfg.aprsEnabled && isSet(cfg.aprsApiKey); }
bool weatherFeatureEnabled() { return cfg.weatherEnabled; }
bool hamqslFeatureEnabled() { return cfg.hamqslEnabled; }
bool adsbFeatureEnabled() { return cfg.adsbEnabled && isSet(cfg.adsbHost); }
bool screenMirrorFeatureEnabled() { return cfg.screenMirrorEnabled; }

bool alertFeatureEnabled() {
  if (cfg.katwarnEnabled && isSet(cfg.katwarnLocationId)) return true;
  // Either a feed or a country code is enough. Both are set by the defaults, so with those
  // defaults the flag alone decides.
  if (cfg.meteoalarmEnabled && (isSet(cfg.meteoalarmFeed) || isSet(cfg.meteoalarmCountryCode))) return true;
  return cfg.noaaEnabled && isSet(cfg.noaaZone);
}

bool isCurrentWatchDvswitch() { return watching(WATCH_DVSWITCH, dvswitchFeatureEnabled()); }
bool isCurrentWatchSvxlink() { return watching(WATCH_SVXLINK, svxlinkFeatureEnabled()); }
bool isCurrentWatchAprs() { return watching(WATCH_APRS, aprsFeatureEnabled()); }
bool isCurrentWatchWeather() { return watching(WATCH_WEATHER, weatherFeatureEnabled()); }
bool isCurrentWatchHamqsl() { return watching(WATCH_HAMQSL, hamqslFeatureEnabled()); }
bool isCurrentWatchScreenMirror() { return watching(WATCH_SCREEN_MIRROR, screenMirrorFeatureEnabled()); }
bool isCurrentWatchAdsb() { return watching(WATCH_ADSB, adsbFeatureEnabled()); }

bool isDvswitchBackend() { return isCurrentWatchDvswitch(); }
bool isSvxlinkBackend() { return isCurrentWatchSvxlink(); }
bool isAprsBackend() { return isCurrentWatchAprs(); }
bool isWeatherBackend() { return isCurrentWatchWeather(); }
bool isHamqslBackend() { return isCurrentWatchHamqsl(); }
bool isScreenMirrorBackend() { return isCurrentWatchScreenMirror(); }
bool isAdsbBackend() { return isCurrentWatchAdsb(); }

bool startPageAfterBootOptionsAvailable() {
  // Reads only the enable flags, not the hosts or keys the feature checks need.
  return cfg.dvswitchEnabled || cfg.svxlinkEnabled || cfg.aprsEnabled || cfg.weatherEnabled ||
         cfg.hamqslEnabled || cfg.adsbEnabled || cfg.screenMirrorEnabled;
}

bool startPageAfterBootChoiceAvailable(const String& value, bool requireRuntimeReady) {
  const String page = canonicalStartPageAfterBootValue(value);
  // With ready true, the full feature check decides; weather then also needs coordinates and an
  // API key via weatherConfigured, which may take over the node position. With ready false, the
  // flag alone decides.
  const bool ready = requireRuntimeReady;
  if (page == "dvswitch_live" || page == "dvswitch_last")
    return ready ? dvswitchFeatureEnabled() : cfg.dvswitchEnabled;
  if (page == "svxlink_live" || page == "svxlink_last")
    return ready ? svxlinkFeatureEnabled() : cfg.svxlinkEnabled;
  if (page == "aprs_live") return ready ? aprsFeatureEnabled() : cfg.aprsEnabled;
  if (page == "weather_live") return ready ? weatherConfigured() : cfg.weatherEnabled;
  if (page == "hamqsl_live") return ready ? hamqslConfigured() : cfg.hamqslEnabled;
  if (page == "adsb_live") return ready ? adsbFeatureEnabled() : cfg.adsbEnabled;
  if (page == "screen_mirror") return ready ? screenMirrorFeatureEnabled() : cfg.screenMirrorEnabled;
  return true;  // the two MMDVM pages
}

String normalizedStartPageAfterBoot(bool requireRuntimeReady) {
  // A choice that is unavailable becomes "mmdvm_live" instead of the stored text.
  if (!startPageAfterBootChoiceAvailable(cfg.startPageAfterBoot, requireRuntimeReady)) return "mmdvm_live";
  return canonicalStartPageAfterBootValue(cfg.startPageAfterBoot);
}

// Expects a canonical value and matches it exactly, so "mmdvm_live" or any other text gives MMDVM
// live.
void startPageAfterBootTarget(const String& value, WatchSource& source, Page& page) {
  source = WATCH_MMDVM;
  page = PAGE_LIVE;
  for (const StartPageRow& row : kStartPages) {
    if (value == row.value) {
      source = row.source;
      page = row.page;
      return;
    }
  }
}

String startPageAfterBootLabel(const String& value) {
  for (const StartPageRow& row : kStartPages) {
    if (value == row.value) return row.label;
  }
  return "MMDVM LIVE";
}

bool watchSourceEnabled(WatchSource source) {
  switch (source) {
    case WATCH_DVSWITCH: return dvswitchFeatureEnabled();
    case WATCH_SVXLINK: return svxlinkFeatureEnabled();
    case WATCH_APRS: return aprsFeatureEnabled();
    case WATCH_WEATHER: return weatherFeatureEnabled();
    case WATCH_HAMQSL: return hamqslFeatureEnabled();
    case WATCH_ADSB: return adsbFeatureEnabled();
    case WATCH_SCREEN_MIRROR: return screenMirrorFeatureEnabled();
    case WATCH_MMDVM: return true;
  }
  return false;  // a value outside the enumeration
}

namespace {

bool watchOnlySource(WatchSource source) {
  return source == WATCH_APRS || source == WATCH_WEATHER || source == WATCH_HAMQSL ||
         source == WATCH_ADSB || source == WATCH_SCREEN_MIRROR;
}

}  // namespace

void setCurrentWatchSource(WatchSource source) {
  // A disabled source falls back to WATCH_MMDVM, which watchSourceEnabled always accepts.
  if (!watchSourceEnabled(source)) source = WATCH_MMDVM;
  // Choosing the current source again only reloads its heard cache; the generation, page and poll
  // state stay as they are.
  if (source == currentWatchSource) {
    loadActiveHeardCache();
    return;
  }
  // The cache is saved while the old source is still current and loaded after the switch.
  // dataSourceGeneration rises once per real change.
  saveActiveHeardCache();
  currentWatchSource = source;
  ++dataSourceGeneration;
  loadActiveHeardCache();
  showCurrentSourceFooter();
  // These sources have only a live row in kStartPages. Other sources keep currentPage.
  if (watchOnlySource(source)) currentPage = PAGE_LIVE;
  lastPoll = 0;
  nextFetchHeard = false;
  requestRedraw();
}

void applyStartPageAfterBoot() {
  WatchSource source;
  Page page;
  // ready is true, so the boot page must pass the full feature checks; a failing page becomes
  // "mmdvm_live". currentPage is set after setCurrentWatchSource, so the row's page replaces
  // whatever the switch chose.
  startPageAfterBootTarget(normalizedStartPageAfterBoot(true), source, page);
  setCurrentWatchSource(source);
  currentPage = page;
  previousPage = currentPage;
  requestRedraw();
}

namespace {

// The SvxLink node position copied into the weather position last; 0/0 until the first.
float lastAppliedLat = 0.0f;
// Both zero means no position has been taken yet; resetWeatherPositionTakeover restores this
// state.
float lastAppliedLon = 0.0f;
// A smaller move of the node, in latitude or in longitude, keeps the weather where it is.
constexpr float MIN_DISTANCE_THRESHOLD = 0.04f;

// The weather follows a SvxLink node that reports its position. The texts may
// come from a dashboard page, so only real coordinates are taken over.
void takeOverNodePosition() {
  // Both texts must be non-empty and pass weatherCoordinateUsable, within ±90 for latitude and
  // ±180 for longitude.
  if (svxlinkLat.length() == 0 || svxlinkLon.length() == 0) return;
  if (!weatherCoordinateUsable(svxlinkLat, 90.0f) || !weatherCoordinateUsable(svxlinkLon, 180.0f)) return;
  const float currentLat = svxlinkLat.toFloat();
  const float currentLon = svxlinkLon.toFloat();
  // The first position is taken at once, with no threshold and without marking weatherState
  // invalid.
  if (lastAppliedLat == 0.0f && lastAppliedLon == 0.0f) {
    cfg.weatherLat = svxlinkLat;
    cfg.weatherLon = svxlinkLon;
    lastAppliedLat = currentLat;
    lastAppliedLon = currentLon;
    return;
  }
  const float diffLat = fabsf(currentLat - lastAppliedLat);
  const float diffLon = fabsf(currentLon - lastAppliedLon);
  // Last 50.00/8.00, now 50.03/8.05: the longitude moved 0.05, which is at least 0.04, so the
  // position is taken and weatherState.valid is cleared. 50.03/8.03 would be ignored.
  if (diffLat < MIN_DISTANCE_THRESHOLD && diffLon < MIN_DISTANCE_THRESHOLD) return;
  cfg.weatherLat = svxlinkLat;
  cfg.weatherLon = svxlinkLon;
  lastAppliedLat = currentLat;
  lastAppliedLon = currentLon;
  weatherState.valid = false;
  Serial.printf("[Weather] new coodinates %s %s \n", svxlinkLat.c_str(), svxlinkLon.c_str());
}

}  // namespace

// Accepts an optional sign, digits and at most one ".", with at least one digit. "+12.5" and "7."
// pass; ".", "1e5", "12.3.4" and an empty text fail. The parsed value must then lie within
// [-limit, limit].
bool weatherCoordinateUsable(const String& text, float limit) {
  const String trimmed = trimSafe(text);
  const std::string& t = trimmed.str();
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  const float value = String(t).toFloat();
  return value >= -limit && value <= limit;
}

// The next weatherConfigured call then takes the node position without the distance check.
void resetWeatherPositionTakeover() {
  lastAppliedLat = 0.0f;
  lastAppliedLon = 0.0f;
}

bool weatherConfigured() {
  // Runs the takeover first, so each call may rewrite cfg.weatherLat and cfg.weatherLon before
  // they are checked.
  takeOverNodePosition();
  return cfg.weatherEnabled && trimSafe(cfg.weatherLat).length() > 0 && trimSafe(cfg.weatherLon).length() > 0 &&
         trimSafe(cfg.weatherApiKey).length() > 0;
}

// Unlike weatherConfigured, nothing is taken over here; the URL only has to be non-blank.
bool hamqslConfigured() { return cfg.hamqslEnabled && trimSafe(cfg.hamqslUrl).length() > 0; }
