#pragma once

#include "sources/http_get.h"
// The poll step: one fetch for the watch source being shown. The MMDVM
// hotspot alternates its last-heard list and its status page, one per poll.

// One whole poll, waiting for its pages; true when it yielded data.
bool fetchAllData();

// The poll beside the main cycle. startDataFetch() asks for this poll's pages
// and returns at once (true only for a fetch that settled at once and
// yielded data); takeFinishedDataFetch(), called every turn, applies them once
// all are in, in fetchAllData()'s order, unless the watch source changed or
// the settings were loaded again meanwhile: then the answer is dropped.
// `screensaver`: the screensaver's lighter fetch (no status page, no APRS).
// Nothing starts while a poll is outstanding.
bool startDataFetch(bool screensaver);
bool dataFetchOutstanding();
// True when an outstanding poll ended this call; *okOut: it yielded data.
bool takeFinishedDataFetch(bool* okOut = nullptr);
void waitForDataFetch();
void abandonDataFetch();
// The last-heard answer of the Pi-Star or WPSD dashboard; true when it held a heard array.
bool fetchLastHeard();
// The status page (and WPSD's radio page); true when a mode or frequency was read.
bool fetchModeStatus();

// The halves of fetchLastHeard() and fetchModeStatus(): the plan (false, with
// the failure shown, when nothing can be fetched) and the answers applied.
bool planLastHeardFetch(FetchPlan& plan);
bool applyLastHeardAnswer(const FetchPlan& plan, const HttpAnswer* answers);
bool planModeStatusFetch(FetchPlan& plan);
bool applyModeStatusAnswers(const FetchPlan& plan, const HttpAnswer* answers);
