#pragma once

#include "sources/http_get.h"
// The poll step: one fetch for the watch source being shown, beside the main
// cycle. The MMDVM hotspot alternates its last-heard list and its status
// page, one per poll. Weather and solar data keep their own schedule.

// startDataFetch() asks for this poll's pages and returns at once (true only
// for a poll that settled at once and yielded data); takeFinishedDataFetch(),
// called every turn, applies them once all are in, unless the watch source
// changed or the settings were loaded again meanwhile: then the answer is
// dropped. `screensaver`: the screensaver's lighter fetch (no status page, no
// APRS). `force`: ADS-B ignores its refresh interval. Nothing starts while a
// poll is outstanding.
bool startDataFetch(bool screensaver, bool force = false);
// A source switched to that is fetched at once (DVSwitch, ADS-B): the poll in
// flight is given up and one for the source shown now asked for.
bool restartDataFetch(bool force);
// A REFRESH tap on the APRS or ADS-B page: the poll in flight is given up and
// a forced lookup asked for at once; its outcome reaches the footer when it
// ends (at once when none could start).
bool startWatchRefreshFetch();
bool dataFetchOutstanding();
// The live page shows one hotspot source's values (MMDVM under its backend
// settings, DVSwitch, SvxLink). When the source shown now is another than the
// one they came from, what it has not reported yet is cleared: frequencies,
// mode states, DMR slots, and the heard list and live record unless its own
// copy of them is kept. Watch-only sources (weather, solar, ADS-B, mirror)
// leave everything as it is. Cheap to call: it acts only after a switch of
// watch source or a reload of the settings. Every poll calls it first.
void forgetOtherSourceValues();
// As at the program's start: no source's values are on screen yet, and the
// first source checked owns what is shown.
void resetSourceValuesOwners();
// True when an outstanding poll ended this call; *okOut: it yielded data.
bool takeFinishedDataFetch(bool* okOut = nullptr);
void abandonDataFetch();

// The halves of the Pi-Star or WPSD polls: the last-heard answer (true when it
// held a heard array) and the status page with WPSD's radio page (true when a
// mode or frequency was read). The plan is false, with the failure shown,
// when nothing can be fetched.
bool planLastHeardFetch(FetchPlan& plan);
bool applyLastHeardAnswer(const FetchPlan& plan, const HttpAnswer* answers);
bool planModeStatusFetch(FetchPlan& plan);
bool applyModeStatusAnswers(const FetchPlan& plan, const HttpAnswer* answers);
