#pragma once
// The solar-propagation watch source: its fetch. hamqslConfigured() is declared
// with the feature predicates, its data and reset in state/watch_state.h.

#include <Arduino.h>

#include "sources/http_get.h"

// The feed's URL: "" unless configured, else the trimmed setting.
String hamqslRequestUrl();
// A "file://" feed names a file below the working folder's "sdcard": its
// storage path ("file://sdcard/solar.xml" is "/solar.xml"), or "" for any
// other place. Only meaningful for a "file://" URL.
String hamqslStoragePathForFileUrl(const String& url);
// Reads a document into hamqslState when it is usable; false changes nothing.
bool parseHamqslXml(const String& payload);

// The solar data's fetch runs beside the main cycle. Asks for it now; false
// when none could start: not configured, offline, or one already running.
bool startHamqslFetch();
// The refresh rule: configured, and no fetch yet or the interval (at least an
// hour) passed since the last attempt.
bool hamqslRefreshDue();
// After a save or a switch of source: a fetch now only when the feed's URL
// changed since the last one (the old feed's data goes) or no good data is
// newer than the interval; otherwise the schedule stands. True when one started.
bool startHamqslFetchIfStale();
// Every turn: takes the answer that came in; *okOut is set when one was applied.
void serviceHamqslFetches(bool* okOut = nullptr);
bool hamqslFetchOutstanding();
// As at the start: no fetch outstanding or asked for, nothing logged yet.
void resetHamqslSource();
// A REFRESH tap: a fetch now (the page shows it is on its way); the outcome
// reaches the footer once the answer is applied, or at once when none could
// start.
void requestHamqslRefresh();
// The fetch's halves. A "file://" feed asks for no page: the answer is read
// from the storage when it is applied.
bool planHamqslFetch(FetchPlan& plan);
bool applyHamqslAnswer(const FetchPlan& plan, const HttpAnswer* answers);
// A fetch's answer was dropped (the source or the settings changed
// meanwhile): that fetch is over, and the attempt does not count.
void dropHamqslPoll();

// "Fetching...", the age of the last good data, the failure's words (or "Failed"
// without a code) after only failures, or "Waiting".
String hamqslLastUpdatedText();
// The theme colour of a condition word: good, fair, poor or plain text.
uint16_t hamqslConditionColor(const String& value);
