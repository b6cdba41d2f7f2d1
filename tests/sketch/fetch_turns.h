#pragma once
// The program's own fetch paths run to their end in a test: each is started
// as the program starts it and its answer taken on later turns.

#include <http_async.h>

#include "sources/dashboard_poll.h"
#include "sources/watch/adsb_source.h"
#include "sources/watch/aprs_source.h"
#include "sources/watch/hamqsl_source.h"
#include "sources/watch/weather_source.h"
#include "state/watch_state.h"
#include "turn_pump.h"

// Blocks until no request runs beside the cycle; the answers wait to be taken.
inline void waitForRequests() {
  pumpTurnsUntil([] {}, [] { return desktopHttpWorkersRunning() == 0; });
}

// One fetch of a source's own halves, run to its end; what the apply gave.
inline bool fetchUntilDone(FetchPlanner planner, FetchApplier apply) {
  FetchLane lane;
  if (!lane.start(planner, apply)) return false;
  bool ok = false;
  bool ended = false;
  pumpTurnsUntil([&] { ended = ended || lane.take(&ok); }, [&] { return ended; });
  return ok;
}

// Takes the poll in flight on later turns until it ends; its result.
inline bool finishDataFetch() {
  bool ok = false;
  bool ended = !dataFetchOutstanding();
  pumpTurnsUntil([&] { ended = ended || takeFinishedDataFetch(&ok); }, [&] { return ended; });
  return ok;
}

// One poll as the main cycle runs it; true when it yielded data.
inline bool pollDataOnce(bool screensaver = false, bool force = false) {
  const bool settled = startDataFetch(screensaver, force);
  if (!dataFetchOutstanding()) return settled;
  return finishDataFetch();
}

// The weather's fetches in flight run to their end (a good reading's forecast
// too); true when a reading came in good.
inline bool finishWeatherFetches() {
  bool ok = false;
  pumpTurnsUntil([&] { serviceWeatherFetches(&ok); }, [] { return !weatherFetchOutstanding(); });
  return ok;
}

// A weather reading and its forecast; true when the reading was good.
inline bool fetchWeatherUntilDone() { return startWeatherFetch() && finishWeatherFetches(); }

// The forecast alone (the forecast tab); true when it folded a day.
inline bool fetchForecastUntilDone() {
  if (!startWeatherForecastFetch()) return false;
  finishWeatherFetches();
  return weatherState.forecastCount > 0 && weatherState.forecastError.length() == 0;
}

// The solar fetch in flight runs to its end; true when it was read.
inline bool finishHamqslFetch() {
  bool ok = false;
  pumpTurnsUntil([&] { serviceHamqslFetches(&ok); }, [] { return !hamqslFetchOutstanding(); });
  return ok;
}

// The solar data; true when it was read.
inline bool fetchHamqslUntilDone() { return startHamqslFetch() && finishHamqslFetch(); }

// The APRS lookup through its gates, as the poll's step (force: as a REFRESH
// tap asks); true after a good reply, and without a request when the data
// held is for the station looked up now.
inline bool lookupAprsUntilDone(bool force) {
  bool held = false;
  if (!aprsLookupDue(force, &held)) return held;
  return fetchUntilDone(force ? planAprsForcedFetch : planAprsFetch, applyAprsAnswer);
}

// The receiver's list through its gate (force: as a REFRESH tap asks); true
// when parsed, and without a request the data's `valid` when not due.
inline bool pollAdsbUntilDone(bool force) {
  bool held = false;
  if (!adsbPollDue(force, &held)) return held;
  return fetchUntilDone(force ? planAdsbForcedFetch : planAdsbFetch, applyAdsbAnswer);
}
