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

// One fetch of the solar data; true when parsed.
bool fetchHamqslData();
// Its halves. A "file://" feed asks for no page: the answer is read from the
// storage when it is applied.
bool planHamqslFetch(FetchPlan& plan);
bool applyHamqslAnswer(const FetchPlan& plan, const HttpAnswer* answers);
// The poll dropped the answer of a fetch it ran: that fetch is over.
void dropHamqslPoll();

// "Fetching...", the age of the last good data, "HTTP <code>" (or "Failed"
// without a code) after only failures, or "Waiting".
String hamqslLastUpdatedText();
// The theme colour of a condition word: good, fair, poor or plain text.
uint16_t hamqslConditionColor(const String& value);
