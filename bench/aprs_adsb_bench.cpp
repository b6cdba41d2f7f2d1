// The APRS and ADS-B watch sources: reading a receiver's aircraft document of
// 100, 500 and 1500 aircraft (time per parse, and the heap it takes at its
// peak beyond the document itself: each object is copied once, the array
// never), an APRS reply of 22 entries with its nearby list, and one full draw
// of each page and popup into the frame against the 1 ms of the other pages.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "sources/json_scanner.h"
#include "sources/watch/adsb_parse.h"
#include "sources/watch/aprs_parse.h"
#include "state/globals.h"
#include "state/status_helpers.h"
#include "state/theme_palette.h"
#include "ui/watch/adsb_pages.h"
#include "ui/watch/aprs_pages.h"

// The sanitizer runtime reports every allocation when it is linked in; a
// build without it measures the peak resident size instead.
extern "C" {
// Both are declared weak, so each resolves to null when no sanitizer runtime is linked;
// heapHooksReady tests both for null before calling either.
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) size_t __sanitizer_get_allocated_size(const volatile void*);
}

namespace {

// Byte counts shared by the two hooks and peakKiBOf; the hooks add to them only while heapCounting
// is set, so allocations made outside the measured call are left out.
long long heapLive = 0;
long long heapPeak = 0;
bool heapCounting = false;

// The allocation hook gets the requested size directly, but the free hook gets only the pointer,
// so onFree asks the runtime for that block's size.
void onAlloc(const volatile void*, size_t size) {
  if (!heapCounting) return;
  heapLive += static_cast<long long>(size);
  if (heapLive > heapPeak) heapPeak = heapLive;
}
void onFree(const volatile void* p) {
  if (heapCounting && p) heapLive -= static_cast<long long>(__sanitizer_get_allocated_size(p));
}

// The function-local static installs the hooks on the first call only, and every later call reuses
// that answer. A nonzero return from the install call counts as success.
bool heapHooksReady() {
  static const bool ready = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
                            __sanitizer_install_malloc_and_free_hooks(onAlloc, onFree) != 0;
  return ready;
}

// Returns the number after a field prefix of /proc/self/status. For example, "VmRSS:     12345 kB"
// gives 12345, because stol skips the blanks and stops at " kB". Returns 0 when no line starts
// with the field.
long statusKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

// The heap one call takes at its peak, in KiB (the resident peak without the sanitizer).
template <typename F>
double peakKiBOf(F call) {
  // With the hooks, both counters start at zero and only the call's allocations are counted; a
  // peak of 2 MiB of live heap returns 2048.
  if (heapHooksReady()) {
    heapLive = heapPeak = 0;
    heapCounting = true;
    call();
    heapCounting = false;
    return static_cast<double>(heapPeak) / 1024.0;
  }
  // Writing 5 to clear_refs resets the kernel's high-water mark to the present resident size, so
  // VmHWM after the call minus VmRSS before it is the growth the call caused.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long base = statusKiB("VmRSS:");
  call();
  return static_cast<double>(statusKiB("VmHWM:") - base);
}

std::string fixture(const char* name) {
  std::ifstream in(std::string(QUORREL_SOURCE_DIR) + "/tests/fixtures/services/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The first n aircraft of the busy receiver's document, in its own form.
std::string aircraftDocument(int n) {
  const std::string busy = fixture("adsb/aircraft_1500.json");
  std::string list;
  size_t pos = busy.find('[');
  std::string obj;
  for (int i = 0; i < n && desktopDataJsonNextObject(busy, pos, obj); ++i) list += (i ? ",\n" : "") + obj;
  return "{\"now\":1714565100.0,\"messages\":77000000,\"aircraft\":[" + list + "]}";
}

// The area handed to every ADS-B parse here: centre 50.0 N, 8.5 E, range 150.
AdsbArea frankfurt() {
  AdsbArea area;
  area.centerSet = true;
  area.lat = 50.0f;
  area.lon = 8.5f;
  area.rangeKm = 150;
  return area;
}

// One AdsbState is reused by every iteration, so the counters show the last parse. The peak is
// taken in a separate call after the timed loop, which keeps the allocation hooks out of the
// timing.
void BM_ParseAdsbAircraft(benchmark::State& state) {
  const std::string doc = aircraftDocument(static_cast<int>(state.range(0)));
  AdsbState s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(desktopParseAdsbAircraftResponseRaw(doc, frankfurt(), s));
  }
  state.counters["aircraft"] = s.totalAircraft;
  state.counters["listed"] = s.aircraftCount;
  state.counters["document_KiB"] = static_cast<double>(doc.size()) / 1024.0;
  state.counters["peak_heap_KiB"] = peakKiBOf([&] { desktopParseAdsbAircraftResponseRaw(doc, frankfurt(), s); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(doc.size()));
}
BENCHMARK(BM_ParseAdsbAircraft)->Arg(100)->Arg(500)->Arg(1500)->Unit(benchmark::kMicrosecond);

// Twenty-two entries: the most a lookup's batch and its reply can hold.
std::string aprsReply22() {
  std::string entries;
  // Latitudes step 0.004 degrees north from 52.0, so entry 21 sits at 52.084, about 9.3 km from
  // the centre (0.084 × 111 km). std::to_string writes it as "52.084000".
  for (int i = 0; i < 22; ++i) {
    const std::string lat = std::to_string(52.0 + 0.004 * i);
    entries += std::string(i ? "," : "") + "{\"class\":\"a\",\"name\":\"DL" + std::to_string(i) +
               "QRL-9\",\"type\":\"l\",\"time\":\"1714564800\",\"lasttime\":\"1714565100\",\"lat\":\"" + lat +
               "\",\"lng\":\"13.0\",\"course\":\"270\",\"speed\":\"45\",\"altitude\":\"35\",\"symbol\":\"/>\","
               "\"srccall\":\"DL" + std::to_string(i) + "QRL-9\",\"dstcall\":\"APDR16\",\"comment\":\"Mobile unit " +
               std::to_string(i) + "\",\"path\":\"TCPIP*,qAC,T2BERLIN\"}";
  }
  return "{\"command\":\"get\",\"result\":\"ok\",\"what\":\"loc\",\"found\":22,\"entries\":[" + entries + "]}";
}

// Each iteration times reading the reply and filling the nearby list together, into the same
// AprsState.
void BM_ParseAprsReply22(benchmark::State& state) {
  const std::string body = aprsReply22();
  AprsAreaCenter centre;
  centre.set = true;
  centre.lat = 52.0f;
  centre.lon = 13.0f;
  AprsState s;
  for (auto _ : state) {
    const AprsReply reply = readAprsLocationReply(body, false);
    desktopPopulateAprsNearbyFromEntries(s, reply.entries, centre, 50.0f, false);
    benchmark::DoNotOptimize(s.nearbyCount);
  }
  state.counters["nearby"] = s.nearbyCount;
}
BENCHMARK(BM_ParseAprsReply22)->Unit(benchmark::kMicrosecond);

// Fills the globals the APRS draw functions read (cfg, currentWatchSource, liveRecord, aprsState,
// footerText). The station fields come from the reply's station, and the nearby list comes from
// the same 22 entries.
void prepareAprs() {
  setDefaultTheme();
  cfg = AppConfig();
  cfg.aprsEnabled = true;
  cfg.aprsApiKey = "key";
  cfg.aprsCenterLat = "52.0";
  cfg.aprsCenterLon = "13.0";
  currentWatchSource = WATCH_APRS;
  liveRecord.callsign = "DL0QRL-9";
  liveRecord.valid = true;
  const AprsReply reply = readAprsLocationReply(aprsReply22(), false);
  aprsState = AprsState();
  aprsState.valid = true;
  aprsState.callsign = aprsState.sourceCallsign = "DL0QRL";
  aprsState.symbol = reply.station.symbol;
  aprsState.lat = reply.station.lat;
  aprsState.lng = reply.station.lng;
  aprsState.speedValid = aprsState.courseValid = aprsState.altitudeValid = true;
  aprsState.speedKmh = reply.station.speedKmh;
  aprsState.courseDeg = reply.station.courseDeg;
  aprsState.altitudeM = reply.station.altitudeM;
  aprsState.comment = reply.station.comment;
  aprsState.lastSeenText = reply.station.lastSeenText;
  AprsAreaCenter centre;
  centre.set = true;
  centre.lat = 52.0f;
  centre.lon = 13.0f;
  desktopPopulateAprsNearbyFromEntries(aprsState, reply.entries, centre, 50.0f, false);
  footerText = "APRS updated for DL0QRL";
}

// The aircraft come from the aircraft_current fixture, filtered by the same area.
// lastSuccessMillis is set to the present millis() value.
void prepareAdsb() {
  setDefaultTheme();
  cfg = AppConfig();
  cfg.adsbEnabled = true;
  cfg.adsbHost = "receiver.local:8080";
  cfg.adsbCenterLat = "50.0";
  cfg.adsbCenterLon = "8.5";
  currentWatchSource = WATCH_ADSB;
  adsbState = AdsbState();
  desktopParseAdsbAircraftResponseRaw(fixture("adsb/aircraft_current.json"), frankfurt(), adsbState);
  adsbState.lastSuccessMillis = millis();
  footerText = "ADSB: 6 aircraft in range";
}

// Prepare runs once, outside the timed loop. Each iteration then redraws into tft's frame, and
// DoNotOptimize on frameData keeps that drawing from being dropped.
template <void (*Prepare)(), void (*Draw)()>
void drawPage(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    Draw();
    benchmark::DoNotOptimize(tft.frameData());
  }
}

// The radar page is drawn first and the popup over it. Selecting nearby[1] needs prepareAprs to
// have left at least two nearby entries.
void aprsPopupOverRadar() {
  drawAprsHeardPage();
  selectedAprsNearbyCall = aprsState.nearby[1].callsign;
  aprsCommentPopupOpen = true;
  drawAprsCommentPopup();
}

// Selects the second aircraft through its key, so adsbState must hold at least two aircraft after
// prepareAdsb.
void adsbPopupOverRadar() {
  drawAdsbHeardPage();
  selectedAdsbAircraftHex = adsbAircraftKey(adsbState.aircraft[1]);
  adsbInfoPopupOpen = true;
  drawAdsbInfoPopup();
}

// Name gives each template instance a readable name in the report. Every pair shares one prepare
// function for its source and differs only in the draw function it times.
BENCHMARK(drawPage<prepareAprs, drawAprsLivePage>)->Name("BM_DrawAprsLocationPage")->Unit(benchmark::kMicrosecond);
BENCHMARK(drawPage<prepareAprs, drawAprsHeardPage>)->Name("BM_DrawAprsRadarPage")->Unit(benchmark::kMicrosecond);
BENCHMARK(drawPage<prepareAprs, aprsPopupOverRadar>)->Name("BM_DrawAprsRadarWithPopup")->Unit(benchmark::kMicrosecond);
BENCHMARK(drawPage<prepareAdsb, drawAdsbLivePage>)->Name("BM_DrawAdsbTrackerPage")->Unit(benchmark::kMicrosecond);
BENCHMARK(drawPage<prepareAdsb, drawAdsbHeardPage>)->Name("BM_DrawAdsbRadarPage")->Unit(benchmark::kMicrosecond);
BENCHMARK(drawPage<prepareAdsb, adsbPopupOverRadar>)->Name("BM_DrawAdsbRadarWithPopup")->Unit(benchmark::kMicrosecond);

}  // namespace
